/*
 * Decodes request 15's 30-byte block into what lines B.0-B.4 carry. SimPcaDrive checks the header
 * and reads five 5-byte channel fields. The installed handler stores the block and the decoded
 * lines in the device state, where the bus functions read them.
 */
#include "platform/usbkit/sim_pca.h"

#include "platform/usbkit/sim_device.h"

#include <algorithm>
#include <cstring>

namespace quarvel::usbkit {

namespace {
constexpr uint8_t kSetPca = 15;
constexpr std::size_t kBlockSize = 30;

// True only when the text fits at `at` and matches byte for byte; the terminating zero is not
// compared.
bool Holds(std::span<const std::uint8_t> block, std::size_t at, const char* text) {
    const std::size_t n = std::strlen(text);
    return at + n <= block.size() &&
           std::equal(text, text + n, block.begin() + static_cast<std::ptrdiff_t>(at));
}
} // namespace

std::optional<std::array<std::optional<SimDigitalLine>, 5>> SimPcaDrive(std::span<const std::uint8_t> block) {
    std::array<std::optional<SimDigitalLine>, 5> lines{};
    if (block.size() < kBlockSize) return std::nullopt;
    if (Holds(block, 0, "-----")) return lines;
    if (!Holds(block, 0, "PCAOK")) return std::nullopt;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // Channel k holds "OK" at 5 + 5k, then the mode letter, then the value; channel 4 ends at
        // byte 29.
        const std::size_t at = 5 + 5 * k;
        if (!Holds(block, at, "OK")) continue;
        const int value = block[at + 3];
        if (block[at + 2] == 'F') {
            // F with value 100 gives 10 kHz at half duty.
            lines[k] = SimDigitalLine{SimLinePattern::Pulse, 1000000.0 / (value == 0 ? 256 : value), 0, 0.5};
        } else if (block[at + 2] == 'B') {
            // B with value 64 gives duty 0.75. An "OK" channel with any other letter stays
            // released.
            lines[k] = SimDigitalLine{SimLinePattern::Pulse, 7812.5, 0, 1.0 - value / 256.0};
        }
    }
    return lines;
}

void InstallPcaFirmware(SimDevice& device) {
    device.SetHandler(SimDevice::Mode::Application, kSetPca, [](SimDevice& d, const SimRequest& r) {
        const auto drive = SimPcaDrive(r.data);
        // A rejected block changes nothing, so the previous outputs stay.
        if (!drive) return;
        std::copy_n(r.data.begin(), kBlockSize, d.State().pcaBlock.begin());
        d.State().inputs.pcaOutputs = *drive;
    });
}

} // namespace quarvel::usbkit

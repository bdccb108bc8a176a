/*
 * Simulates a device boot loader on a SimDevice by registering four request handlers on the
 * boot-loader mode, all working on the device's SimState: its flash, the 512-byte page buffer, the
 * loadedSlots bit mask and the per-page erased flags. The begin-programming request must come
 * first, since it is the only one that marks pages erased and clears loadedSlots. Each page is
 * then filled 64 bytes at a time and programmed. The start request lets the device leave the boot
 * loader only when ValidImageVersion accepts the flash.
 */
#include "platform/usbkit/sim_boot_loader.h"

#include "platform/usbkit/sim_device.h"

#include <algorithm>

namespace quarvel::usbkit {

namespace {

constexpr uint8_t kStartApplication = 3;
constexpr uint8_t kLoadPage = 4;
constexpr uint8_t kProgramPage = 5;
constexpr uint8_t kBeginProgramming = 6;
constexpr size_t kPage = 512;
constexpr size_t kSlot = 64;

} // namespace

// Table-driven reflected CRC-32 whose 256-entry table is built once, on the first call. The
// register starts at all ones and is inverted at the end, so an empty span yields 0.
uint32_t Crc32(std::span<const uint8_t> bytes) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::optional<std::array<uint8_t, 5>> ValidImageVersion(std::span<const uint8_t> flash) {
    if (flash.size() < 16 || flash[0] != 'Q' || flash[1] != 'V' || flash[2] != 'F' || flash[3] != 'W')
        return std::nullopt;
    // Bytes 0-3 hold the magic, bytes 4-5 the image length (little-endian, so 0x00, 0x02 means
    // 512) and bytes 6-9 the stored CRC (little-endian).
    const size_t length = flash[4] | size_t(flash[5]) << 8;
    // A length of at least 15 keeps bytes 10-12 and the last two bytes of the image apart. A
    // length past the span is rejected before subspan could run out of range.
    if (length < 15 || length > 16384 || length > flash.size()) return std::nullopt;
    const uint32_t stored =
        flash[6] | uint32_t(flash[7]) << 8 | uint32_t(flash[8]) << 16 | uint32_t(flash[9]) << 24;
    if (Crc32(flash.subspan(10, length - 10)) != stored) return std::nullopt;
    // The version record is assembled from the image's last two bytes followed by its bytes 10, 11
    // and 12.
    return std::array<uint8_t, 5>{flash[length - 2], flash[length - 1], flash[10], flash[11], flash[12]};
}

void InstallBootLoader(SimDevice& device) {
    const auto boot = SimDevice::Mode::BootLoader;
    device.SetHandler(boot, kBeginProgramming, [](SimDevice& d, const SimRequest&) {
        SimState& s = d.State();
        std::fill(s.flash.begin(), s.flash.end(), 0xFF);
        s.pageBuffer.fill(0xFF);
        s.loadedSlots = 0;
        s.pageErased.fill(true);
        s.factoryApplication = false;
    });
    device.SetHandler(boot, kLoadPage, [](SimDevice& d, const SimRequest& r) {
        SimState& s = d.State();
        // The value must be a slot-aligned offset from 0 to 448 and the data exactly 64 bytes;
        // anything else is dropped without a reply. For example, value 128 fills bytes 128-191 and
        // sets bit 2 (0x04) of loadedSlots.
        if (r.value % kSlot != 0 || r.value >= kPage || r.data.size() != kSlot) return;
        std::copy(r.data.begin(), r.data.end(), s.pageBuffer.begin() + r.value);
        s.loadedSlots |= uint8_t(1u << (r.value / kSlot));
    });
    device.SetHandler(boot, kProgramPage, [](SimDevice& d, const SimRequest& r) {
        SimState& s = d.State();
        const size_t offset = r.value;
        uint8_t status = 1;
        // Programming needs a page-aligned offset inside the flash and all eight slot bits set
        // (0xFF). loadedSlots is cleared only by the begin-programming handler.
        if (offset % kPage == 0 && offset < s.flash.size() && s.loadedSlots == 0xFF) {
            const auto page = s.flash.begin() + static_cast<std::ptrdiff_t>(offset);
            if (s.pageErased[offset / kPage]) {
                std::copy(s.pageBuffer.begin(), s.pageBuffer.end(), page);
                // Once written, the page no longer counts as erased. A later write with different
                // data then replies status 1, and only an identical buffer replies 0.
                s.pageErased[offset / kPage] = false;
                status = 0;
            } else if (std::equal(s.pageBuffer.begin(), s.pageBuffer.end(), page)) {
                status = 0; // programmed already (its status was lost): the flash holds the page
            }
        }
        // The page buffer stays loaded, so a program request can be repeated.
        d.Reply({status});
    });
    device.SetHandler(boot, kStartApplication, [](SimDevice& d, const SimRequest&) {
        SimState& s = d.State();
        d.ClearIn();
        // The erase handler clears factoryApplication, so only a factory image skips the validity
        // check.
        if (!s.factoryApplication) {
            const auto version = ValidImageVersion(s.flash);
            if (!version) return; // no valid application: the boot loader stays
            s.firmwareVersion = *version;
        }
        s.bootLoader = false;
    });
}

} // namespace quarvel::usbkit

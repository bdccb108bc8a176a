/*
 * Simulates the device's I2C requests. SimI2CTransaction answers one bus transaction from the
 * simulated EEPROM, the sensor, the stuck slave or the outside master, and keeps the EEPROM and
 * sensor pointers in SimState. SimI2CDurationMs turns the bytes moved into bus time.
 * InstallI2CFirmware adds request 14 and wraps the existing capture handlers so that request 6
 * returns either capture data or the last I2C read. It looks those handlers up, so it must run
 * after they are installed.
 */
#include "platform/usbkit/sim_i2c.h"

#include "platform/usbkit/sim_device.h"

#include <algorithm>

namespace quarvel::usbkit {

namespace {
constexpr uint8_t kReadBuffer = 6;
constexpr uint8_t kAnalogBlock = 5;
constexpr uint8_t kLanBlock = 7;
constexpr uint8_t kI2CTransfer = 14;
constexpr std::size_t kChunk = 512;
constexpr int kSensorAcceptsBytes = 3; // pointer and a two-byte register
} // namespace

// Cell i holds 255 - i, so cell 0 reads 255 and cell 255 reads 0.
std::array<uint8_t, 256> SimEepromContents() {
    std::array<uint8_t, 256> cells{};
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = static_cast<uint8_t>(255 - i);
    return cells;
}

SimI2CResult SimI2CTransaction(SimState& state, int count, std::uint8_t addressByte, std::uint8_t mode,
                               const std::vector<std::uint8_t>& data) {
    SimI2CResult result;
    // A clear 0x80 bit makes the device a slave to the outside master, and 0x40 then means the
    // device is sending.
    const bool write = (mode & 0x40) != 0;
    const bool master = (mode & 0x80) != 0;
    // Bytes past the end of `data` read as 0, so a count longer than the buffer never indexes out
    // of range.
    auto dataAt = [&data](int i) -> std::uint8_t {
        return static_cast<std::size_t>(i) < data.size() ? data[static_cast<std::size_t>(i)] : 0;
    };
    if (!master) {
        if (write) {
            result.transferred = std::min(count, SimOutsideMasterReads);
        } else {
            result.transferred = std::min(count, static_cast<int>(SimOutsideMasterBytes.size()));
            result.received.assign(SimOutsideMasterBytes.begin(),
                                   SimOutsideMasterBytes.begin() + result.transferred);
        }
        return result;
    }
    // The low bit only marks a read, so 0xA0 and 0xA1 both reach the EEPROM at 0x50.
    const std::uint8_t address = addressByte >> 1;
    if (address == SimStuckAddress) {
        // Neither a status nor a reply follows, so the transfer stays open.
        result.finishes = false;
        return result;
    }
    if (address == SimEepromAddress) {
        result.transferred = count;
        if (write) {
            for (int i = 0; i < count; ++i) {
                // The first byte sets the pointer and each later byte is stored at it, moving it
                // on: writing {0x10, 7, 8} stores 7 at 0x10 and 8 at 0x11, and leaves the pointer
                // at 0x12.
                if (i == 0)
                    state.eepromAddress = dataAt(0);
                else
                    state.eeprom[state.eepromAddress++] = dataAt(i);
            }
        } else {
            // A read continues from wherever the last write or read left the pointer.
            for (int i = 0; i < count; ++i)
                result.received.push_back(state.eeprom[state.eepromAddress++]);
        }
    } else if (address == SimSensorAddress) {
        if (write) {
            result.transferred = std::min(count, kSensorAcceptsBytes); // refused after the third byte
            // Only the pointer byte is kept; the register bytes are acknowledged but not stored.
            if (count > 0) state.sensorPointer = dataAt(0);
        } else {
            result.transferred = count;
            for (int i = 0; i < count; ++i)
                result.received.push_back(i % 2 == 0 ? 0x19 : 0x80);
        }
    }
    // Any other address is not acknowledged: nothing is transferred.
    return result;
}

std::uint32_t SimI2CDurationMs(int bytes, std::uint8_t speedByte) {
    // Speed byte 248 gives divider 8 (1000 kbit/s). Three bytes are 36 clocks, and 288 / 8000
    // rounds up to 1 ms.
    const int divider = 256 - speedByte; // speed = 8000 / divider kbit/s
    const long long bits = 9LL * (bytes + 1);
    return static_cast<std::uint32_t>((bits * divider + 7999) / 8000);
}

void InstallI2CFirmware(SimDevice& device) {
    const auto app = SimDevice::Mode::Application;
    device.SetHandler(app, kI2CTransfer, [](SimDevice& d, const SimRequest& r) {
        // An empty payload means mode 0, a slave read. The address comes from the index's high
        // byte and the speed from its low byte.
        const std::uint8_t mode = r.data.empty() ? 0 : r.data[0];
        const int count = r.value;
        SimState& state = d.State();
        // Written bytes come from memory 1, not from the request's payload.
        const SimI2CResult result =
            SimI2CTransaction(state, count, static_cast<std::uint8_t>(r.index >> 8), mode, state.memory[1]);
        // Any read, master or slave, replaces the I2C buffer and points request 6 at it; writes
        // leave both alone.
        if ((mode & 0x40) == 0) {
            state.i2cReceived = result.received;
            state.readBufferIsI2C = true;
        }
        d.ClearIn();
        if (!result.finishes) return;
        // Replies with the bytes not transferred, low byte first: a 5-byte sensor write transfers
        // 3 and replies {2, 0}.
        const int left = std::max(0, count - result.transferred);
        d.Reply({static_cast<std::uint8_t>(left & 0xFF), static_cast<std::uint8_t>(left >> 8)},
                SimI2CDurationMs(result.transferred, static_cast<std::uint8_t>(r.index & 0xFF)));
    });

    // Request 6 serves whichever came last: a capture or an I2C read.
    for (const uint8_t request : {kAnalogBlock, kLanBlock}) {
        // Each capture handler is taken as it is now and is called after the flag is cleared.
        SimDevice::Handler capture = device.HandlerOf(app, request);
        device.SetHandler(app, request, [capture](SimDevice& d, const SimRequest& r) {
            d.State().readBufferIsI2C = false;
            if (capture) capture(d, r);
        });
    }
    SimDevice::Handler captureChunk = device.HandlerOf(app, kReadBuffer);
    device.SetHandler(app, kReadBuffer, [captureChunk](SimDevice& d, const SimRequest& r) {
        if (!d.State().readBufferIsI2C) {
            if (captureChunk) captureChunk(d, r);
            return;
        }
        const std::vector<std::uint8_t>& bytes = d.State().i2cReceived;
        // With 1200 bytes, chunk 2 is bytes 1024-1199 (176 bytes), and chunk 3 gets no reply.
        const std::size_t from = kChunk * r.value;
        if (from >= bytes.size()) return;
        const std::size_t n = std::min(kChunk, bytes.size() - from);
        d.Reply({bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + n)});
    });
}

} // namespace quarvel::usbkit

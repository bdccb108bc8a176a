#pragma once
// The simulated device's I2C bus behind request 14: an EEPROM at 0x50, a temperature sensor at 0x48 and a
// slave at 0x7F that holds the clock low for ever; in the slave roles an outside master writes 10 bytes to
// the device or reads 8 from it.

#include <cstdint>
#include <vector>

namespace quarvel::usbkit {

class SimDevice;
struct SimState;

inline constexpr std::uint8_t SimEepromAddress = 0x50;
inline constexpr std::uint8_t SimSensorAddress = 0x48;
inline constexpr std::uint8_t SimStuckAddress = 0x7F;
// What the outside master writes when the device reads as a slave.
inline const std::vector<std::uint8_t> SimOutsideMasterBytes = {'I', '2', 'C', ' ', 's',
                                                                'l', 'a', 'v', 'e', '!'};
inline constexpr int SimOutsideMasterReads = 8;

struct SimI2CResult {
    bool finishes = true; // false: the clock is held low and no status ever comes
    int transferred = 0;
    std::vector<std::uint8_t> received; // a read's bytes
};

// One transaction: count bytes, the address byte (address x 2, plus 1 for a master read), the mode byte
// (0x40 write, 0x80 master); a write takes its bytes from `data`.
SimI2CResult SimI2CTransaction(SimState& state, int count, std::uint8_t addressByte, std::uint8_t mode,
                               const std::vector<std::uint8_t>& data);

// Milliseconds a transaction of n bytes takes at the speed byte's rate (nine clocks per byte, address
// included).
std::uint32_t SimI2CDurationMs(int bytes, std::uint8_t speedByte);

// Installs request 14 and makes request 6 hand out the last read's bytes in 512-byte chunks when it came
// after the last capture. Install after the captures.
void InstallI2CFirmware(SimDevice& device);

} // namespace quarvel::usbkit

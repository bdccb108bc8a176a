/*
 * Exercises the simulated I2C bus in a SimState: an EEPROM with a wrapping word address, a sensor,
 * one address that never finishes and others that are absent, slave roles facing an outside
 * master, and transfer time by speed byte.
 */
#include "platform/usbkit/sim_i2c.h"

#include "platform/usbkit/sim_device.h"

#include <gtest/gtest.h>

using namespace quarvel::usbkit;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint8_t kWriteMaster = 0xC0;
constexpr std::uint8_t kReadMaster = 0x80;

// The address byte is the 7-bit address doubled, plus 1 for a read, so 0x50 gives 0xA0 to write
// and 0xA1 to read.
SimI2CResult Master(SimState& state, bool write, std::uint8_t address, int count, const Bytes& data = {}) {
    return SimI2CTransaction(state, count, static_cast<std::uint8_t>(address * 2 + (write ? 0 : 1)),
                             write ? kWriteMaster : kReadMaster, data);
}

} // namespace

// The first byte written sets the cell, so 1, 2, 3 land in 0xFE, 0xFF and 0x00. The one-byte write
// only moves the pointer back to 0xFE, and the read then wraps past 0xFF.
TEST(SimI2C, EepromTakesAWordAddressAndWrapsAt256) {
    SimState state;
    EXPECT_EQ(Master(state, true, 0x50, 4, {0xFE, 1, 2, 3}).transferred, 4);
    EXPECT_EQ(Master(state, true, 0x50, 1, {0xFE}).transferred, 1);
    const SimI2CResult read = Master(state, false, 0x50, 4);
    EXPECT_EQ(read.received, (Bytes{1, 2, 3, 255 - 1})); // cells 0xFE, 0xFF, 0x00, 0x01
    EXPECT_EQ(state.eeprom[0], 3);
}

TEST(SimI2C, SensorStuckSlaveAndAbsentAddresses) {
    SimState state;
    // The sensor accepts only 3 of the 5 bytes offered.
    EXPECT_EQ(Master(state, true, 0x48, 5, {1, 2, 3, 4, 5}).transferred, 3);
    EXPECT_EQ(Master(state, false, 0x48, 3).received, (Bytes{0x19, 0x80, 0x19}));
    // Address 0x7F never finishes, while an absent address finishes with nothing moved.
    EXPECT_FALSE(Master(state, false, 0x7F, 3).finishes);
    const SimI2CResult absent = Master(state, false, 0x33, 3);
    EXPECT_TRUE(absent.finishes);
    EXPECT_EQ(absent.transferred, 0);
}

TEST(SimI2C, SlaveRolesMeetAnOutsideMaster) {
    SimState state;
    const SimI2CResult read = SimI2CTransaction(state, 16, 0, 0x00, {});
    EXPECT_EQ(read.transferred, 10);
    EXPECT_EQ(read.received, SimOutsideMasterBytes);
    EXPECT_EQ(SimI2CTransaction(state, 16, 0, 0x40, {}).transferred, 8);
    EXPECT_EQ(SimI2CTransaction(state, 4, 0, 0x40, {}).transferred, 4);
}

TEST(SimI2C, TransferTimeFollowsTheSpeed) {
    // Both bit counts match nine bits per byte plus nine more: 16×9+9 = 153 and 1024×9+9 = 9225.
    // That is 1.53 ms and 184.5 ms, reported as whole milliseconds not below the exact time.
    EXPECT_EQ(SimI2CDurationMs(16, 0xB0), 2u);     // 153 bits at 100 kbit/s
    EXPECT_EQ(SimI2CDurationMs(1024, 0x60), 185u); // 9225 bits at 50 kbit/s
}

/*
 * Checks how calibration records pass between the simulated USB device and the host structures.
 * The block helpers are tested on their byte layout alone. The fixture tests go through
 * ReadCalibration and WriteCalibration against the simulator, whose stored record, setup-packet
 * log, clock and injected faults show what crossed the bus. Where a test edits the device's record
 * directly, it does so under the simulator lock. Failure cases check that the start coefficients
 * and an unset device type remain, and that a failed chunk or store request leaves the device's
 * record unchanged.
 */
#include "support/sim_fixture.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <cstring>

using namespace quarvel;
using usbkit::SimDirection;
using usbkit::SimFault;
using Bytes = std::vector<uint8_t>;
using Block = std::array<uint8_t, kCalibrationBlockSize>;

namespace {

// Copies the IEEE-754 bit pattern of v into eight bytes at offset, lowest byte first, which is how
// the block stores its doubles. This lets a test plant out-of-band values straight into the
// simulator's record.
void SetDouble(Block& b, int offset, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        b[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

} // namespace

// Doubles sit at eight-byte steps from offset 0 in coefficient order, so 1.0 lands at 0 (…F0 3F),
// 2.0 at 8 and -0.5 at 56 (…E0 BF). Byte 256 holds the type and bytes 257..258 the number, low
// byte first, so 34 12 reads back as 0x1234.
TEST(CalibrationBlock, LayoutIsLittleEndianDoublesTypeAndNumber) {
    Block b{};
    CoefsToBlock({1.0, 2.0, 0, 0, 0, 0, 0, -0.5}, b);
    b[256] = 4;
    b[257] = 0x34;
    b[258] = 0x12;
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 16),
              (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x40}));
    EXPECT_EQ(Bytes(b.begin() + 56, b.begin() + 64), (Bytes{0, 0, 0, 0, 0, 0, 0xE0, 0xBF}));
    EXPECT_EQ(CoefsFromBlock(b), (TRCalibCoefs{1.0, 2.0, 0, 0, 0, 0, 0, -0.5}));
    EXPECT_EQ(DeviceTypeFromBlock(b), 4);
    EXPECT_EQ(DeviceNumberFromBlock(b), 0x1234);
}

TEST_F(SimDeviceTest, ReadTakesAFreshDevicesPlausibleCalibration) {
    TRCalibration calibration;
    CalibrationReadStatus status;
    const uint32_t t0 = device.Now();
    EXPECT_EQ(ReadCalibration(calibration, &status), 512);
    // A whole read advances the simulated clock by exactly 100.
    EXPECT_EQ(device.Now() - t0, 100u);
    EXPECT_EQ(status, CalibrationReadStatus::Taken);
    EXPECT_EQ(sim().SetupPackets().back(), (Bytes{0x40, 0x0B, 0, 0, 0, 0, 0, 0}));
    const auto& record = sim().Device().State().calibration;
    // The host block is a byte-for-byte copy of the device's record, and the type and number are
    // decoded from that block.
    EXPECT_TRUE(std::equal(record.begin(), record.end(), calibration.CalibrationBlock.begin()));
    EXPECT_EQ(calibration.CalibDeviceType, DeviceTypeFromBlock(calibration.CalibrationBlock));
    EXPECT_EQ(calibration.CalibDeviceNumber, DeviceNumberFromBlock(calibration.CalibrationBlock));
    const double start[8] = {kStartCalibCoefs.Ch1K_U0,    kStartCalibCoefs.Ch1K_K,
                             kStartCalibCoefs.Ch1Kx10_U0, kStartCalibCoefs.Ch1Kx10_K,
                             kStartCalibCoefs.Ch2K_U0,    kStartCalibCoefs.Ch2K_K,
                             kStartCalibCoefs.Ch2Kx10_U0, kStartCalibCoefs.Ch2Kx10_K};
    const double taken[8] = {calibration.CalibCoefs.Ch1K_U0,    calibration.CalibCoefs.Ch1K_K,
                             calibration.CalibCoefs.Ch1Kx10_U0, calibration.CalibCoefs.Ch1Kx10_K,
                             calibration.CalibCoefs.Ch2K_U0,    calibration.CalibCoefs.Ch2K_K,
                             calibration.CalibCoefs.Ch2Kx10_U0, calibration.CalibCoefs.Ch2Kx10_K};
    // Comparing ratios lets the large U0 terms and the small K terms share one 1% tolerance.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(taken[i] / start[i], 1.0, 0.01) << i;
}

TEST_F(SimDeviceTest, WrittenCalibrationSurvivesADeviceRestart) {
    TRCalibration calibration;
    ASSERT_EQ(ReadCalibration(calibration), 512);
    const Block before = calibration.CalibrationBlock;
    const TRCalibCoefs coefs{22.5, 0.0007, 2.25, 7.1e-05, 22.1, 0.00069, 2.21, 6.9e-05};
    // Replaces only the coefficients, type and number in the block just read; every other byte is
    // kept as read.
    PrepareCalibrationBlock(calibration, coefs, 3, 65535);
    sim().ClearLog();
    EXPECT_EQ(WriteCalibration(calibration), CalibrationWriteStatus::Written);

    // Eight 64-byte chunks into memory 1, the store request, then the read-back.
    const auto packets = sim().SetupPackets();
    ASSERT_EQ(packets.size(), 10u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(packets[i], (Bytes{0x40, 0x08, 0x01, 0x00, static_cast<uint8_t>(64 * i),
                                     static_cast<uint8_t>(i / 4), 0x40, 0x00}));
    EXPECT_EQ(packets[8][1], cmdStoreCalibration);
    EXPECT_EQ(packets[9][1], cmdReadCalibration);

    // Unedited bytes are written back as read; the number 65535 is FF FF.
    EXPECT_TRUE(
        std::equal(before.begin() + 64, before.begin() + 256, calibration.CalibrationBlock.begin() + 64));
    EXPECT_TRUE(std::equal(before.begin() + 259, before.end(), calibration.CalibrationBlock.begin() + 259));
    EXPECT_EQ(calibration.CalibrationBlock[257], 0xFF);
    EXPECT_EQ(calibration.CalibrationBlock[258], 0xFF);
    const Block written = calibration.CalibrationBlock;

    // After the restart, the second read shows what the device kept rather than what the host
    // still holds.
    ASSERT_TRUE(device.Restart());
    TRCalibration nextRun;
    CalibrationReadStatus status;
    EXPECT_EQ(ReadCalibration(nextRun, &status), 512);
    EXPECT_EQ(status, CalibrationReadStatus::Taken);
    EXPECT_EQ(nextRun.CalibrationBlock, written);
    EXPECT_EQ(nextRun.CalibCoefs, coefs);
    EXPECT_EQ(nextRun.CalibDeviceType, 3);
    EXPECT_EQ(nextRun.CalibDeviceNumber, 65535);
}

TEST_F(SimDeviceTest, ErasedRecordLeavesTheStartCoefficients) {
    TRCalibration calibration;
    sim().Device().EraseCalibration();
    CalibrationReadStatus status;
    EXPECT_EQ(ReadCalibration(calibration, &status), 512);
    // The erased record still reads as 512 bytes, but none of it replaces the start values.
    EXPECT_EQ(status, CalibrationReadStatus::Blank);
    EXPECT_EQ(calibration.CalibCoefs, kStartCalibCoefs);
    EXPECT_EQ(calibration.CalibDeviceType, kDeviceTypeNotSet);
    EXPECT_TRUE(CalibrationBlank(calibration.CalibrationBlock));
}

TEST_F(SimDeviceTest, FailedOrShortReadTakesNothing) {
    struct Case {
        const char* name;
        SimFault fault;
    };
    for (const Case& c : {Case{"short", SimFault::ShortReply}, Case{"error", SimFault::ErrorStatus},
                          Case{"time-out", SimFault::Timeout}}) {
        SCOPED_TRACE(c.name);
        TRCalibration calibration;
        // Each fault hits a read transfer. Every field must stay as a fresh TRCalibration has it,
        // down to an all-zero block.
        sim().InjectFault(c.fault, SimDirection::Read);
        CalibrationReadStatus status;
        EXPECT_LT(ReadCalibration(calibration, &status), 512);
        EXPECT_EQ(status, CalibrationReadStatus::ReadFailed);
        EXPECT_EQ(calibration.CalibCoefs, kStartCalibCoefs);
        EXPECT_EQ(calibration.CalibDeviceType,
                  kDeviceTypeNotSet); // not 0, which would mean a logic-analyser-only device
        EXPECT_EQ(calibration.CalibrationBlock, Block{});
    }
}

TEST_F(SimDeviceTest, UnusableCoefficientsAreNotTaken) {
    struct Case {
        const char* name;
        int offset;
        double value;
    };
    // Offsets are the eight-byte coefficient slots (0 is the first U0, 8 its K, and so on up to
    // 56). The values are zero, negative, NaN, infinite, far out of range, or just outside the
    // band CoefsValid accepts.
    for (const Case& c :
         {Case{"K zero", 8, 0.0}, Case{"K negative", 40, -1e-4}, Case{"not a number", 24, std::nan("")},
          Case{"infinite U0", 48, INFINITY}, Case{"huge K", 8, 1e300}, Case{"tiny K", 56, 1e-300},
          Case{"huge U0", 0, 1e300}, Case{"U0 zero", 16, 0.0}, Case{"K over twice the start", 40, 0.00131},
          Case{"U0 under half the start", 32, 10.9}}) {
        SCOPED_TRACE(c.name);
        {
            // The lock is held only while the record is edited, and the closing brace releases it
            // before the read.
            auto lock = sim().Lock();
            // Reloading restores the default record, so each case differs in a single coefficient.
            sim().Device().LoadCalibration();
            SetDouble(sim().Device().State().calibration, c.offset, c.value);
        }
        TRCalibration calibration;
        CalibrationReadStatus status;
        EXPECT_EQ(ReadCalibration(calibration, &status), 512);
        EXPECT_EQ(status, CalibrationReadStatus::Invalid);
        EXPECT_EQ(calibration.CalibCoefs, kStartCalibCoefs);
        EXPECT_EQ(calibration.CalibDeviceType, kDeviceTypeNotSet);
    }
}

TEST_F(SimDeviceTest, WriteFailuresAreReportedAndAPartialRecordIsNeverStored) {
    TRCalibration calibration;
    struct Case {
        const char* name;
        SimFault fault;
        SimDirection direction;
        int after;
        CalibrationWriteStatus expected;
        bool stored;
    };
    // after counts the transfers in that direction that are let through before the single fault.
    // So 3 fails the fourth chunk, and 8 fails the store request that follows the eight chunks.
    // stored says whether the device's record ends up changed.
    const Case cases[] = {
        {"chunk 4 fails", SimFault::ErrorStatus, SimDirection::Write, 3, CalibrationWriteStatus::WriteFailed,
         false},
        {"chunk times out", SimFault::Timeout, SimDirection::Write, 0, CalibrationWriteStatus::WriteFailed,
         false},
        {"store fails", SimFault::ErrorStatus, SimDirection::Write, 8, CalibrationWriteStatus::StoreFailed,
         false},
        {"read-back garbled", SimFault::Garbage, SimDirection::Read, 0,
         CalibrationWriteStatus::ReadBackDiffers, true},
        {"read-back short", SimFault::ShortReply, SimDirection::Read, 0,
         CalibrationWriteStatus::ReadBackFailed, true},
        {"read-back fails", SimFault::ErrorStatus, SimDirection::Read, 0,
         CalibrationWriteStatus::ReadBackFailed, true},
    };
    ASSERT_EQ(ReadCalibration(calibration), 512);
    const auto original = sim().Device().State().calibration;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto lock = sim().Lock();
            // Restoring the record on each pass lets the comparison with original show whether
            // this case stored anything.
            sim().Device().State().calibration = original;
        }
        PrepareCalibrationBlock(calibration, {23, 0.0008, 2.3, 8e-05, 23, 0.0008, 2.3, 8e-05}, 2, 7);
        sim().InjectFault(c.fault, c.direction, 1, c.after);
        EXPECT_EQ(WriteCalibration(calibration), c.expected);
        // Read-back faults come after the store, so the record changes even though the write is
        // reported as failing or differing.
        const bool stored = sim().Device().State().calibration != original;
        EXPECT_EQ(stored, c.stored);
        sim().ClearFaults();
    }
    sim().Unplug();
    // With the device unplugged, the first chunk cannot be sent.
    EXPECT_EQ(WriteCalibration(calibration), CalibrationWriteStatus::WriteFailed);
}

TEST(SimCalibrationFile, FreshDeviceWritesItsRecordIntoTheProgramFolder) {
    SimDeviceSetup device;
    // Constructing the setup makes a fresh simulated device write its default record to this
    // 512-byte file in the setup's home folder.
    const QString path = QDir(device.home.path()).filePath("SimDevice.clb");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto expected = usbkit::SimDefaultCalibration();
    ASSERT_EQ(bytes.size(), 512);
    EXPECT_EQ(std::memcmp(bytes.constData(), expected.data(), 512), 0);
}

TEST(CalibrationBand, CoefficientsNearTheBuiltInOnesAreValid) {
    EXPECT_TRUE(CoefsValid(kStartCalibCoefs));
    EXPECT_TRUE(CoefsValid(kDefaultCalibCoefs));
    struct Case {
        double factor;
        bool valid;
    } cases[] = {{0.51, true}, {1.99, true}, {0.49, false}, {2.01, false}};
    for (const Case& c : cases) {
        TRCalibCoefs coefs = kStartCalibCoefs;
        coefs.Ch2Kx10_K *= c.factor;
        EXPECT_EQ(CoefsValid(coefs), c.valid) << c.factor;
        coefs = kStartCalibCoefs;
        coefs.Ch1K_U0 *= c.factor;
        EXPECT_EQ(CoefsValid(coefs), c.valid) << c.factor;
    }
}

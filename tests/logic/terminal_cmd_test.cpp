/*
 * Checks the I2C request helpers, which map settings to an index, a mode and a speed byte, handle
 * seven-bit address texts and compute limits and the status time-out. Also runs I2CTransfer
 * against the simulated device of SimDeviceTest. Each run pumps the Qt event loop until the
 * completion callback fires, and the setup packets the simulator logged show which requests were
 * sent. Injected read faults check that failed or malformed replies count only the bytes that
 * arrived, and that each failure resets the device once.
 */
#include "logic/terminal_cmd.h"

#include "support/sim_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

using namespace quarvel;
using Bytes = std::vector<uint8_t>;

TEST(I2CRequest, IndexAndModeOfTheTransaction) {
    struct Case {
        bool write;
        bool master;
        int address;
        int speed;
        uint16_t index;
        uint8_t mode;
    };
    // The high byte is the address shifted left once, with bit 0 set for a master read or a slave
    // write, so 0x50 gives 0xA1 or 0xA0; address 0 stays 0x00 either way. The low byte is the
    // speed byte. The mode sets 0x80 for master and 0x40 for write.
    const Case cases[] = {
        {false, false, 0x00, 100, 0x00B0, 0x00}, // slave read at address 0
        {false, true, 0x50, 100, 0xA1B0, 0x80},  // master read at 0x50
        {true, true, 0x50, 400, 0xA0EC, 0xC0},   // master write at 400 kbit/s
        {true, false, 0x50, 400, 0xA1EC, 0x40},  // slave write
        {true, false, 0x00, 100, 0x00B0, 0x40},  // slave write at address 0 stays 0
        {false, false, 0x50, 100, 0xA0B0, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.write << c.master << c.address);
        I2CTransferSettings s;
        s.write = c.write;
        s.master = c.master;
        s.address = c.address;
        s.speed = c.speed;
        EXPECT_EQ(s.Index(), c.index);
        EXPECT_EQ(I2CMode(c.write, c.master), c.mode);
    }
}

TEST(I2CRequest, SpeedBytes) {
    // Speeds out of range clamp: 0 gives the 50 kbit/s byte (0x60) and 9999 gives the 400 kbit/s
    // byte (0xEC).
    const std::pair<int, uint8_t> cases[] = {{50, 0x60},  {75, 0x95},  {100, 0xB0}, {150, 0xCB},
                                             {333, 0xE8}, {400, 0xEC}, {0, 0x60},   {9999, 0xEC}};
    for (const auto& [speed, byte] : cases)
        EXPECT_EQ(I2CSpeedByte(speed), byte) << speed;
}

TEST(I2CRequest, AddressesAreSevenBits) {
    EXPECT_EQ(I2CAddressFromText("1010000"), 0x50);
    EXPECT_EQ(I2CAddressFromText("11111111"), 0x7F); // an eighth digit must not reach the speed byte
    EXPECT_EQ(I2CAddressFromText(""), 0);
    // Reading stops at the first character that is not a binary digit, so only "10" counts.
    EXPECT_EQ(I2CAddressFromText("10x1"), 2);
    EXPECT_EQ(I2CAddressText(0x50), "1010000");
    EXPECT_EQ(I2CAddressText(0x1FF), "1111111");
    I2CTransferSettings s;
    s.address = 0xFF;
    s.master = true;
    s.count = 9999;
    s.speed = 0;
    // Limited clamps the count to 1024 and the speed to 50. Index 0xFF60 is the seven-bit address
    // 0x7F shifted with the master-read bit, then the 50 kbit/s speed byte.
    const I2CTransferSettings limited = s.Limited();
    EXPECT_EQ(limited.count, 1024);
    EXPECT_EQ(limited.speed, 50);
    EXPECT_EQ(limited.Index(), 0xFF60);
}

namespace {

class I2CTransferTest : public SimDeviceTest {
protected:
    void SetUp() override {
        SimDeviceTest::SetUp();
        // Pause scale 0 removes the transfer's pauses so runs end quickly. The log is cleared so
        // Requests sees only this test's packets.
        transfer.SetPauseScale(0);
        sim().ClearLog();
    }
    // Runs one transaction to its end.
    I2CTransfer::Outcome Run(const I2CTransferSettings& s, bool* fetchFailed = nullptr) {
        std::optional<I2CTransfer::Outcome> outcome;
        EXPECT_TRUE(transfer.Start(s, TerminalBuffer{}, [&](I2CTransfer::Outcome o, bool failed) {
            outcome = o;
            if (fetchFailed) *fetchFailed = failed;
        }));
        // The transfer advances through queued events, so they are pumped in 5 ms slices for at
        // most 10 s. A run that never ends fails the expectation and returns Aborted.
        QDeadlineTimer deadline(10000);
        while (!outcome && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_TRUE(outcome.has_value());
        return outcome.value_or(I2CTransfer::Outcome::Aborted);
    }
    // Request code, value and index of each setup packet.
    std::vector<std::array<int, 3>> Requests() {
        std::vector<std::array<int, 3>> out;
        for (const auto& p : sim().SetupPackets())
            out.push_back({p[1], p[2] | p[3] << 8, p[4] | p[5] << 8});
        return out;
    }
    I2CTransfer transfer;
};

} // namespace

TEST_F(I2CTransferTest, WritesUploadSixtyFourByteChunks) {
    for (const int count : {64, 65, 1024}) {
        SCOPED_TRACE(count);
        sim().ClearLog();
        I2CTransferSettings s;
        s.write = true;
        s.master = true;
        s.address = 0x50;
        s.count = count;
        EXPECT_EQ(Run(s), I2CTransfer::Outcome::Completed);
        std::vector<std::array<int, 3>> expected;
        // Each started 64-byte chunk is one request 8 with value 1 and the chunk's offset as
        // index: 65 bytes give offsets 0 and 64, and 1024 give 16 chunks. Then request 14 follows
        // with the count and the write index 0xA0B0.
        for (int k = 0; 64 * k < count; ++k)
            expected.push_back({8, 1, 64 * k});
        expected.push_back({14, count, 0xA0B0});
        EXPECT_EQ(Requests(), expected);
        EXPECT_EQ(transfer.ModeByte(), 0xC0);
        EXPECT_EQ(transfer.ReceivedCount(), count);
    }
}

TEST_F(I2CTransferTest, ReadsFetchTheirBytesWithRequestSix) {
    I2CTransferSettings s;
    s.master = true;
    s.address = 0x50;
    s.count = 1024;
    bool failed = true;
    EXPECT_EQ(Run(s, &failed), I2CTransfer::Outcome::Completed);
    EXPECT_FALSE(failed);
    // A read sends request 14 first, then two request-6 fetches with values 0 and 1.
    EXPECT_EQ(Requests(), (std::vector<std::array<int, 3>>{{14, 1024, 0xA1B0}, {6, 0, 0}, {6, 1, 0}}));
    EXPECT_EQ(transfer.ReceivedCount(), 1024);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(DeviceLink().UsbInBuffer[i], 255 - i % 256) << i;
}

TEST_F(I2CTransferTest, ShortOrFailedFetchNeverCountsStatusBytesAsData) {
    I2CTransferSettings s;
    s.master = true;
    s.address = 0x48;
    s.count = 16;
    sim().InjectFault(usbkit::SimFault::Timeout, usbkit::SimDirection::Read, 1, 1); // the status read passes
    bool failed = false;
    // A failed fetch still ends as Completed; only the flag reports it, and nothing counts as
    // received.
    EXPECT_EQ(Run(s, &failed), I2CTransfer::Outcome::Completed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(transfer.ReceivedCount(), 0);

    sim().ClearFaults();
    sim().InjectFault(usbkit::SimFault::ShortReply, usbkit::SimDirection::Read, 1, 1);
    EXPECT_EQ(Run(s, &failed), I2CTransfer::Outcome::Completed);
    EXPECT_TRUE(failed);
    // A short reply counts only the 8 bytes that arrived, not the 16 asked for.
    EXPECT_EQ(transfer.ReceivedCount(), 8);
    EXPECT_EQ(DeviceLink().UsbInBuffer[0], 0x19);
    EXPECT_EQ(DeviceLink().UsbInBuffer[1], 0x80);
}

TEST_F(I2CTransferTest, StatusPollTimeOutsAreNotReported) {
    transfer.SetTimeoutScale(1e6); // the bus stays held until the abort
    DeviceLink().show_exchange_error = true;
    int reports = 0;
    SetExchangeErrorReporter([&reports](uint32_t, const std::string&) { ++reports; });
    I2CTransferSettings s;
    s.master = true;
    s.address = 0x7F; // holds the clock low
    std::optional<I2CTransfer::Outcome> outcome;
    transfer.Start(s, TerminalBuffer{}, [&](I2CTransfer::Outcome o, bool) { outcome = o; });
    // Fifty rounds of events must leave the transfer waiting, with no exchange error reported for
    // its status polls even though showing them is enabled.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(transfer.Busy());
    EXPECT_FALSE(outcome.has_value());
    EXPECT_EQ(reports, 0);
    const uint32_t resets = sim().Device().State().resetCount;
    // Abort delivers the Aborted outcome before it returns and resets the device once.
    transfer.Abort();
    EXPECT_EQ(outcome, I2CTransfer::Outcome::Aborted);
    EXPECT_EQ(transfer.ReceivedCount(), 0);
    auto lock = sim().Lock();
    EXPECT_EQ(sim().Device().State().resetCount, resets + 1);
}

TEST(I2CRequest, StatusTimeOutIsTheBusTimePlusAMargin) {
    struct Case {
        bool master;
        int count;
        int speed;
        int timeoutMs;
    };
    // As master the time-out is 2000 ms plus the bus time of 9 × (count + 1) bits, rounded up to
    // whole milliseconds: 16 bytes at 100 kbit/s are 153 bits, 2 ms, so 2002. As slave the margin
    // is 30000 ms. The last case is first limited to 1024 bytes at 50 kbit/s, so it matches the
    // second.
    const Case cases[] = {
        {true, 16, 100, 2002},   // 153 bits at 100 kbit/s: 1.53 ms, rounded up
        {true, 1024, 50, 2185},  // 9225 bits at 50 kbit/s: 184.5 ms
        {true, 1, 400, 2001},    // 18 bits
        {false, 16, 100, 30002}, // as slave the outside master may come late
        {true, 9999, 0, 2185},   // limited as the transaction limits them
    };
    for (const Case& c : cases) {
        I2CTransferSettings s;
        s.master = c.master;
        s.count = c.count;
        s.speed = c.speed;
        EXPECT_EQ(s.StatusTimeoutMs(), c.timeoutMs) << c.master << " " << c.count << " " << c.speed;
    }
}

// A slave that holds the clock low for ever: the transaction waits its whole time-out (on the simulated
// clock), ends as failed without an exchange error per poll, and the reset frees the bus.
TEST_F(I2CTransferTest, AHeldClockEndsTheTransactionAtItsStatusTimeOut) {
    DeviceLink().show_exchange_error = true;
    int reports = 0;
    SetExchangeErrorReporter([&reports](uint32_t, const std::string&) { ++reports; });
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write);
        I2CTransferSettings s;
        s.write = write;
        s.master = true;
        s.address = 0x7F;
        s.count = 16;
        const uint32_t resets = sim().Device().State().resetCount;
        // With the speed left unset, the wait must reach the 2002 ms time-out of 16 bytes but end
        // within 500 ms after it.
        const uint32_t start = device.Now();
        EXPECT_EQ(Run(s), I2CTransfer::Outcome::Failed);
        const uint32_t waited = device.Now() - start;
        EXPECT_EQ(transfer.FailReason(), I2CTransfer::Failure::NoStatus);
        EXPECT_EQ(transfer.StatusTimeoutMs(), 2002u);
        EXPECT_GE(waited, 2002u);
        EXPECT_LT(waited, 2002u + 500u);
        EXPECT_EQ(transfer.ReceivedCount(), 0);
        auto lock = sim().Lock();
        EXPECT_EQ(sim().Device().State().resetCount, resets + 1);
    }
    EXPECT_EQ(reports, 0);
    // The reporter captures the local counter by reference, so it is removed before the test
    // returns.
    SetExchangeErrorReporter(nullptr);
}

// A status reply that is not two bytes, or counts more bytes than asked for, is not the status: the
// transaction ends at once with what came, and the device is reset.
TEST_F(I2CTransferTest, AStatusReplyThatBreaksItsFormatEndsTheTransactionAtOnce) {
    struct Case {
        const char* name;
        usbkit::SimFault fault;
        bool write;
    };
    for (const Case& c : {Case{"short read", usbkit::SimFault::ShortReply, false},
                          Case{"short write", usbkit::SimFault::ShortReply, true},
                          Case{"garbage read", usbkit::SimFault::Garbage, false},
                          Case{"garbage write", usbkit::SimFault::Garbage, true}}) {
        SCOPED_TRACE(c.name);
        // Faults and log are cleared per case, so each case sees one fault and only its own
        // packets.
        sim().ClearFaults();
        sim().ClearLog();
        sim().InjectFault(c.fault, usbkit::SimDirection::Read, 1);
        I2CTransferSettings s;
        s.write = c.write;
        s.master = true;
        s.address = 0x50;
        s.count = 16;
        const uint32_t resets = sim().Device().State().resetCount;
        const uint32_t start = device.Now();
        EXPECT_EQ(Run(s), I2CTransfer::Outcome::Failed);
        // This is well below the 2002 ms time-out, so the bad reply ends the wait at once.
        EXPECT_LT(device.Now() - start, 500u);
        EXPECT_EQ(transfer.FailReason(), I2CTransfer::Failure::BadStatus);
        Bytes reply;
        // The last data-in entry in the log is the malformed reply, which BadStatusReply must
        // return byte for byte.
        for (const usbkit::SimLogEntry& e : sim().Log())
            if (e.kind == usbkit::SimLogEntry::Kind::DataIn) reply = e.bytes;
        ASSERT_FALSE(reply.empty());
        EXPECT_EQ(transfer.BadStatusReply(), reply);
        if (c.fault == usbkit::SimFault::ShortReply) {
            EXPECT_EQ(reply.size(), 1u);
        }
        EXPECT_EQ(transfer.ReceivedCount(), 0);
        // No fetch of bytes the device never reported.
        for (const auto& p : sim().SetupPackets())
            EXPECT_NE(p[1], 6);
        auto lock = sim().Lock();
        EXPECT_EQ(sim().Device().State().resetCount, resets + 1);
    }
}

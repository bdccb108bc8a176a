/*
 * Tests that drive the command helpers against a simulated USB device. They check that each helper
 * sends its exact 8-byte setup packet and data bytes, and that it changes the simulated device's
 * state. They also cover how the shared request record carries fields from one request to the
 * next, boot-loader mode, failed or short replies, Identify's pause, and concurrent senders. Cases
 * that loop reset the shared record and clear the simulator's log first, so each check sees only
 * its own exchange.
 */
#include "support/sim_fixture.h"

#include <functional>
#include <thread>

using namespace quarvel;
using usbkit::SimDirection;
using usbkit::SimFault;
using Bytes = std::vector<uint8_t>;

namespace {

// Walks the log from the newest entry back and returns the bytes of the latest data-out stage, or
// an empty vector when none was logged. Requests with no data stage therefore expect {}.
Bytes LastDataOut(usbkit::SimKit& sim) {
    const auto log = sim.Log();
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (it->kind == usbkit::SimLogEntry::Kind::DataOut) return it->bytes;
    return {};
}

} // namespace

TEST_F(SimDeviceTest, ShortRequestsSendTheirExactSetupPackets) {
    // The setup bytes follow the USB setup layout: request type, request code, then value, index
    // and length as little-endian 16-bit pairs. Byte 6 is 1 wherever a single data byte follows.
    struct Case {
        const char* name;
        std::function<void()> send;
        Bytes setup;
        Bytes data;
    };
    TRFirmwareVersion version;
    const std::vector<Case> cases = {
        {"identify", [] { Identify(); }, {0x40, 0x00, 0, 0, 0, 0, 0, 0}, {}},
        {"version", [&] { ReadFirmwareVersion(version); }, {0x40, 0x0A, 0, 0, 0, 0, 0, 0}, {}},
        {"led on", [] { LedOn(); }, {0x40, 0x01, 0, 0, 0, 0, 0, 0}, {}},
        {"led off", [] { LedOff(); }, {0x40, 0x02, 0, 0, 0, 0, 0, 0}, {}},
        {"release outputs", [] { LANSetOutputs(); }, {0x40, 0x09, 0, 0, 0, 0, 0, 0}, {}},
        {"calibration select", [] { CalibSelect(0x06); }, {0x40, 0x10, 0, 0, 0, 0, 1, 0}, {0x06}},
        {"coupling", [] { SetCoupling(0x60); }, {0x40, 0x11, 0, 0, 0, 0, 1, 0}, {0x60}},
        {"boot loader", [] { SwitchToBootLoader(); }, {0x40, 0x03, 0, 0, 0, 0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fields left in the shared record by an earlier case would otherwise carry into this
        // case's packet, as FieldsNotSetAreKeptFromThePreviousRequest shows.
        DeviceLink().SetupPacket = {};
        // Clearing the log makes the size check count only this case's packet.
        sim().ClearLog();
        c.send();
        const auto packets = sim().SetupPackets();
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0], c.setup);
        EXPECT_EQ(LastDataOut(sim()), c.data);
    }
}

TEST_F(SimDeviceTest, ShortRequestsReachTheDevice) {
    TRFirmwareVersion version;
    // The expected return of 5 matches the five record fields compared below. A short reply
    // returns 2 in ShortVersionReplyLeavesTheRecord.
    EXPECT_EQ(ReadFirmwareVersion(version), 5);
    const auto& v = sim().Device().State().firmwareVersion;
    EXPECT_EQ((Bytes{version.major, version.minor, version.day, version.month, version.year}),
              Bytes(v.begin(), v.end()));
    LedOn();
    EXPECT_TRUE(sim().Device().State().led);
    LedOff();
    EXPECT_FALSE(sim().Device().State().led);
    SetCoupling(CouplingByte(true, false));
    EXPECT_EQ(sim().Device().State().coupling, 0x40);
    CalibSelect(CalibSelectByte(true, -0.5));
    EXPECT_EQ(sim().Device().State().calibSelect, 6);
    LANSetOutputs();
    EXPECT_TRUE(sim().Device().State().outputsReleased);
}

TEST_F(SimDeviceTest, FieldsNotSetAreKeptFromThePreviousRequest) {
    const Bytes chunk(8, 0xC3);
    // Sends value 1, index 0x0140 and 8 data bytes, which the simulator stores in memory bank 1 at
    // offset 0x140.
    SendRequest(cmdWriteMemory, chunk.data(), 8, 1, 0x0140);
    LedOn();
    const auto packets = sim().SetupPackets();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0], (Bytes{0x40, 0x08, 0x01, 0x00, 0x40, 0x01, 0x08, 0x00}));
    // LedOn sets its request code and a zero length but keeps the previous value and index bytes.
    EXPECT_EQ(packets[1], (Bytes{0x40, 0x01, 0x01, 0x00, 0x40, 0x01, 0x00, 0x00}));
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), sim().Device().State().memory[1].begin() + 0x140));
}

TEST_F(SimDeviceTest, BootLoaderAnswersIdentifyWith55AndIgnoresApplicationRequests) {
    EXPECT_EQ(Identify(), kIdApplication);
    SwitchToBootLoader();
    EXPECT_EQ(Identify(), kIdBootLoader);
    // The record is prefilled with 9s, so any write from a rejected request would show.
    TRFirmwareVersion version{9, 9, 9, 9, 9};
    EXPECT_EQ(ReadFirmwareVersion(version), 0);
    EXPECT_EQ(version.major, 9); // left as it was
    SwitchToBootLoader();        // the boot loader starts the application
    EXPECT_EQ(Identify(), kIdApplication);
}

TEST_F(SimDeviceTest, IdentifyCountsOnlyASingleByteReply) {
    struct Case {
        const char* name;
        SimFault fault;
    };
    for (const Case& c : {Case{"time-out", SimFault::Timeout}, Case{"error", SimFault::ErrorStatus},
                          Case{"short", SimFault::ShortReply}}) {
        SCOPED_TRACE(c.name);
        // The preloaded byte would look like a valid boot-loader answer. Identify must still
        // return 0, so it has to check the reply itself rather than read a leftover byte.
        DeviceLink().UsbInBuffer[0] = kIdBootLoader; // what an earlier exchange may have left
        sim().InjectFault(c.fault, SimDirection::Read);
        EXPECT_EQ(Identify(), 0);
    }
    sim().Unplug();
    DeviceLink().UsbInBuffer[0] = kIdBootLoader;
    EXPECT_EQ(Identify(), 0);
}

TEST_F(SimDeviceTest, IdentifyPausesUnlessAskedNotTo) {
    // device.Now() is the simulated clock. Identify() moves it 50 units, and Identify(false) moves
    // it none.
    uint32_t t0 = device.Now();
    EXPECT_EQ(Identify(), kIdApplication);
    EXPECT_EQ(device.Now() - t0, 50u);
    t0 = device.Now();
    EXPECT_EQ(Identify(false), kIdApplication);
    EXPECT_EQ(device.Now() - t0, 0u);
}

TEST_F(SimDeviceTest, ShortVersionReplyLeavesTheRecord) {
    sim().InjectFault(SimFault::ShortReply, SimDirection::Read);
    TRFirmwareVersion version{1, 2, 3, 4, 5};
    EXPECT_EQ(ReadFirmwareVersion(version), 2);
    EXPECT_EQ(version.major, 1);
    EXPECT_EQ(version.year, 5);
}

TEST(UsbCmd, CalibSelectAndCouplingBytes) {
    EXPECT_EQ(CalibSelectByte(true, 1.5), 2);
    EXPECT_EQ(CalibSelectByte(false, 1.5), 1);
    EXPECT_EQ(CalibSelectByte(true, 0.0), 6);
    EXPECT_EQ(CalibSelectByte(false, -1.0), 5);
    EXPECT_EQ(CalibSelectByte(false, std::nullopt), 1); // no number: 1.0 assumed
    EXPECT_EQ(CalibSelectByte(true, std::nan("")), 2);
    EXPECT_EQ(CouplingByte(false, false), 0x00);
    EXPECT_EQ(CouplingByte(true, false), 0x40);
    EXPECT_EQ(CouplingByte(false, true), 0x20);
    EXPECT_EQ(CouplingByte(true, true), 0x60);
}

// Two threads fill the shared request record and send: every packet the device sees is one sender's whole.
TEST_F(SimDeviceTest, FillingAndSendingIsOneStep) {
    // Each sender's index is its value + 1, so a packet holding one thread's request code with the
    // other's value or index fails the checks below.
    auto sender = [](uint8_t request, uint16_t value) {
        return [=] {
            for (int i = 0; i < 300; ++i)
                SendRequest(request, nullptr, 0, value, static_cast<uint16_t>(value + 1));
        };
    };
    std::thread a(sender(cmdLedOn, 0x1111));
    std::thread b(sender(cmdLedOff, 0x2222));
    a.join();
    b.join();
    const auto packets = sim().SetupPackets();
    ASSERT_EQ(packets.size(), 600u);
    for (const auto& p : packets) {
        const auto setup = TRSetupPacket::FromBytes({p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]});
        // The request code decides which sender's value and index the packet must carry.
        const uint16_t value = setup.request == cmdLedOn ? 0x1111 : 0x2222;
        ASSERT_EQ(setup.value, value);
        ASSERT_EQ(setup.index, value + 1);
    }
}

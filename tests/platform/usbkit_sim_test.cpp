/*
 * Exercises the simulated USB kit directly on a manual clock. SetUp initialises it with callbacks
 * that keep the attached device handle in the global taken, and helpers send vendor control
 * requests and read replies from the in pipe. Tests inspect the simulated device's state, its log
 * and the returned statuses. A subclass turns on device pauses so that replies follow the clock.
 */
#include "platform/clock.h"
#include "platform/usbkit/sim_device.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

using namespace quarvel;
using namespace quarvel::usbkit;
using Bytes = std::vector<uint8_t>;

namespace {

// Handle of the attached device, set by TakeFirstSeen and cleared by ForgetTaken; every helper
// transfers on it.
DeviceHandle taken = 0;
bool TakeFirstSeen(DeviceHandle device, const DeviceInfo& info, void*) {
    EXPECT_EQ(info.vendorId, kVendorId);
    EXPECT_EQ(info.productId, kProductId);
    // Only the first device is taken; returning false refuses any later one.
    if (taken != 0) return false;
    taken = device;
    return true;
}
void ForgetTaken(DeviceHandle device, void*) {
    if (device == taken) taken = 0;
}

// The simulated kit started directly (without the device link) on a simulated clock.
class SimKitTest : public ::testing::Test {
protected:
    explicit SimKitTest(SimOptions options = {}) : sim(options) {}
    void SetUp() override {
        taken = 0;
        MatchRecord match{kVendorId, kProductId};
        EventTable events{&TakeFirstSeen, &ForgetTaken, nullptr};
        // The attach callback runs inside Init, which the next assertion requires.
        ASSERT_EQ(sim.Init(&driver, &match, 1, events, 1), kStatusSuccess);
        ASSERT_NE(taken, 0u);
    }
    void TearDown() override { sim.Uninit(driver); }

    Status Send(uint8_t request, uint16_t value, uint16_t index, Bytes data = {}) {
        // The setup packet holds request type 0x40, the request, then value, index and data
        // length, each little-endian. A value of 0x1234 becomes 0x34, 0x12.
        const uint8_t setup[8] = {0x40,
                                  request,
                                  static_cast<uint8_t>(value),
                                  static_cast<uint8_t>(value >> 8),
                                  static_cast<uint8_t>(index),
                                  static_cast<uint8_t>(index >> 8),
                                  static_cast<uint8_t>(data.size()),
                                  static_cast<uint8_t>(data.size() >> 8)};
        uint32_t n = 0;
        return sim.Transfer(taken, usbkit::kControlPipe, false, 0, data.empty() ? nullptr : data.data(),
                            static_cast<uint32_t>(data.size()), &n, setup, 50);
    }
    Bytes Read(uint32_t length, uint32_t timeout = 50, Status* status = nullptr) {
        Bytes buffer(length);
        uint32_t n = 0;
        const Status s =
            sim.Transfer(taken, usbkit::kInPipe, true, 0x90, buffer.data(), length, &n, nullptr, timeout);
        if (status) *status = s;
        // The buffer is cut to the bytes actually returned, so a timed-out read yields an empty
        // vector.
        buffer.resize(n);
        return buffer;
    }

    // By declaration order, clock and scopedClock are built before sim and destroyed after it.
    TempHome home;
    ManualClock clock;
    ScopedClock scopedClock{clock};
    SimKit sim;
    usbkit::DriverHandle driver = 0;
};

class SimKitRealTimeTest : public SimKitTest {
protected:
    static SimOptions WithPauses() {
        SimOptions options;
        options.devicePauses = true;
        return options;
    }
    SimKitRealTimeTest() : SimKitTest(WithPauses()) {}
};

} // namespace

TEST_F(SimKitTest, MemoryWritesLandAtTheirOffsetAndStopAtTheEnd) {
    EXPECT_EQ(Send(8, 0, 0x70, Bytes(64, 0x11)), kStatusSuccess);
    // 0x7F8 plus 64 runs past the end, so only the bytes up to 0x7FF land and the memory keeps its
    // size.
    EXPECT_EQ(Send(8, 1, 0x7F8, Bytes(64, 0x22)), kStatusSuccess); // runs past the end: clipped
    EXPECT_EQ(Send(8, 2, 0, Bytes(8, 0x33)), kStatusSuccess);      // no memory 2: ignored
    const auto& state = sim.Device().State();
    EXPECT_EQ(state.memory[0][0x6F], 0);
    EXPECT_EQ(state.memory[0][0x70], 0x11);
    // 64 bytes from 0x70 fill 0x70 through 0xAF; the bytes on either side stay zero.
    EXPECT_EQ(state.memory[0][0xAF], 0x11);
    EXPECT_EQ(state.memory[0][0xB0], 0);
    EXPECT_EQ(state.memory[1][0x7FF], 0x22);
    EXPECT_EQ(state.memory[1].size(), kSimMemorySize);
}

TEST_F(SimKitTest, LogsSetupPacketsDataAndReplies) {
    sim.ClearLog();
    // A request with data logs Setup then DataOut, one without data logs only Setup, and a read
    // logs DataIn: four entries in all.
    Send(16, 0x1234, 0xABCD, {0x05});
    Send(0, 0, 0);
    EXPECT_EQ(Read(1), Bytes{0xAA});
    const auto log = sim.Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].kind, SimLogEntry::Kind::Setup);
    EXPECT_EQ(log[0].bytes, (Bytes{0x40, 16, 0x34, 0x12, 0xCD, 0xAB, 1, 0}));
    EXPECT_EQ(log[1].kind, SimLogEntry::Kind::DataOut);
    EXPECT_EQ(log[1].bytes, Bytes{0x05});
    EXPECT_EQ(log[2].kind, SimLogEntry::Kind::Setup);
    EXPECT_EQ(log[3].kind, SimLogEntry::Kind::DataIn);
    EXPECT_EQ(log[3].pipe, usbkit::kInPipe);
    EXPECT_EQ(log[3].bytes, Bytes{0xAA});
}

TEST_F(SimKitTest, ANewRequestReplacesAnUnreadReplyAndResetDropsIt) {
    Send(0, 0, 0);
    Send(10, 0, 0);
    // Request 10's reply replaces request 0's unread one, so five bytes come back instead of the
    // single identity byte.
    EXPECT_EQ(Read(8).size(), 5u); // the version, not the identity byte
    Send(0, 0, 0);
    // The reset drops the pending reply, so the read then times out.
    EXPECT_EQ(sim.ResetDevice(taken, 1), kStatusSuccess);
    Status status;
    EXPECT_TRUE(Read(1, 50, &status).empty());
    EXPECT_EQ(status, kStatusTimeout);
}

TEST_F(SimKitTest, UnknownRequestsAreAcceptedAndIgnored) {
    EXPECT_EQ(Send(13, 0, 0), kStatusSuccess);
    EXPECT_EQ(Send(0x7F, 1, 2, {1, 2, 3}), kStatusSuccess);
    Status status;
    Read(1, 50, &status);
    EXPECT_EQ(status, kStatusTimeout);
}

TEST_F(SimKitTest, HaltedPipeFailsUntilReset) {
    ASSERT_EQ(sim.HaltTransfer(taken, usbkit::kControlPipe), kStatusSuccess);
    // While the control pipe is halted, request 1 is refused and the LED stays off. After
    // ResetPipe the same request switches it on.
    EXPECT_EQ(Send(1, 0, 0), kStatusHalted);
    EXPECT_FALSE(sim.Device().State().led);
    ASSERT_EQ(sim.ResetPipe(taken, usbkit::kControlPipe), kStatusSuccess);
    EXPECT_EQ(Send(1, 0, 0), kStatusSuccess);
    EXPECT_TRUE(sim.Device().State().led);
}

TEST_F(SimKitTest, ReplugGivesANewHandleAndOldHandlesFail) {
    const DeviceHandle first = taken;
    // Unplug runs the detach callback, which clears taken; Plug attaches again with a different
    // handle.
    sim.Unplug();
    EXPECT_EQ(taken, 0u);
    EXPECT_EQ(Send(1, 0, 0), kStatusNoDevice);
    sim.Plug();
    EXPECT_NE(taken, 0u);
    EXPECT_NE(taken, first);
    uint32_t n;
    EXPECT_EQ(sim.Transfer(first, usbkit::kInPipe, true, 0x90, nullptr, 0, &n, nullptr, 50), kStatusNoDevice);
}

TEST_F(SimKitTest, MismatchedDataLengthIsRefused) {
    // The setup's length field says 2 bytes while only 1 is given.
    const uint8_t setup[8] = {0x40, 16, 0, 0, 0, 0, 2, 0};
    uint8_t data = 1;
    uint32_t n = 9;
    EXPECT_EQ(sim.Transfer(taken, usbkit::kControlPipe, false, 0, &data, 1, &n, setup, 50),
              kStatusInvalidParameter);
    EXPECT_EQ(n, 0u);
}

TEST_F(SimKitRealTimeTest, RepliesAreReadyAfterTheDevicesOwnTime) {
    // The calibration record takes the device longer than a read's 50 ms: the program's 100 ms pause covers
    // it.
    Send(11, 0, 0);
    Status status;
    // Request 11's 512-byte reply is not ready within a 50 ms read, so the read times out empty.
    EXPECT_TRUE(Read(512, 50, &status).empty());
    EXPECT_EQ(status, kStatusTimeout);
    Send(11, 0, 0);
    // Advancing the manual clock by 100 ms before reading gives the reply time to become ready.
    clock.Sleep(100);
    EXPECT_EQ(Read(512).size(), 512u);
    // A read waits for a reply that becomes ready within its time-out.
    Send(0, 0, 0);
    const uint32_t t0 = clock.TickCount();
    EXPECT_EQ(Read(1), Bytes{0xAA});
    EXPECT_LT(clock.TickCount() - t0, 50u);
}

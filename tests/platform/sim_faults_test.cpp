/*
 * Checks that fault-plan text parses into timed or per-transfer events, and that a SimFaultDriver
 * applies those events to a simulated USB kit. The fixture starts the kit with callbacks that keep
 * one device handle in the atomic held and clear it when that device leaves. Each driver test
 * installs a plan and then sends identity requests, each a write followed by a one-byte read.
 * Faults tied to a transfer number strike inside those calls, while timed faults strike from the
 * driver's timer. TearDown destroys the driver before the kit is uninitialised.
 */
#include "platform/usbkit/sim_faults.h"
#include "support/temp_home.h"

#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

using namespace quarvel::usbkit;
using When = SimFaultEvent::When;
using K = SimFaultKind;

// Items are comma-separated, and spaces and letter case are tolerated. A bare number is a transfer
// index, every:N repeats, and s or ms gives a delay, so 5s becomes 5000. Each rejected item adds
// one error and no event, and valid items before it are kept.
TEST(SimFaultPlan, ItemsAndTheirMoments) {
    struct Case {
        const char* text;
        std::vector<SimFaultEvent> events;
        int errors;
    } cases[] = {
        {"", {}, 0},
        {"unplug@5s", {{K::Unplug, When::AfterMs, 5000}}, 0},
        {"replug@250ms", {{K::Replug, When::AfterMs, 250}}, 0},
        {"timeout@every:20", {{K::Timeout, When::EveryTransfers, 20}}, 0},
        {"short@3", {{K::Short, When::AtTransfer, 3}}, 0},
        {" Garbage@1 , error@every:2,second@0s,interface@7",
         {{K::Garbage, When::AtTransfer, 1},
          {K::Error, When::EveryTransfers, 2},
          {K::Second, When::AfterMs, 0},
          {K::Interface, When::AtTransfer, 7}},
         0},
        // Unknown faults, missing or bad moments, a repeated unplug, counts from zero or out of reach.
        {"melt@3,unplug,short@,short@x,unplug@every:5,short@0,timeout@every:0,error@-1", {}, 8},
        {"short@3,timeout@99999999999999s", {{K::Short, When::AtTransfer, 3}}, 1},
    };
    for (const Case& c : cases) {
        const SimFaultPlan plan = ParseSimFaults(QString::fromLatin1(c.text));
        EXPECT_EQ(plan.events, c.events) << c.text;
        EXPECT_EQ(plan.errors.size(), c.errors) << c.text;
    }
    // The message quotes the rejected item and says it is left out.
    EXPECT_EQ(ParseSimFaults("melt@3").errors.value(0),
              "QUARVEL_SIM_FAULTS: \"melt@3\" is not a fault@when item; left out");
}

namespace {

const std::pair<Status, Status> kBothOk{kStatusSuccess, kStatusSuccess};

std::atomic<DeviceHandle> held{0}; // written by the kit's callbacks, also from the fault timer
// The exchange succeeds only while held is 0, so the first device is taken and every later one is
// declined.
bool TakeFirst(DeviceHandle device, const DeviceInfo&, void*) {
    DeviceHandle none = 0;
    return held.compare_exchange_strong(none, device);
}
// Clears held only when the departing handle is the one held; on a mismatch the exchange just
// rewrites the local copy.
void Forget(DeviceHandle device, void*) {
    held.compare_exchange_strong(device, 0);
}
// Takes the device only while the interface can be selected, as the device link does.
SimKit* interfaceKit = nullptr;
// A device whose interface 0 cannot be selected is declined and never reaches held.
bool TakeWithInterface(DeviceHandle device, const DeviceInfo& info, void* data) {
    if (interfaceKit->SetInterface(device, 0, 0) != kStatusSuccess) return false;
    return TakeFirst(device, info, data);
}

class SimFaultDriverTest : public ::testing::Test {
protected:
    // held is a global, so it is reset for each test. The assertion relies on Init reporting the
    // matching device through the callbacks before it returns.
    void SetUp() override {
        held = 0;
        interfaceKit = &sim;
        MatchRecord match{kVendorId, kProductId};
        EventTable events{&TakeWithInterface, &Forget, nullptr};
        ASSERT_EQ(sim.Init(&driver, &match, 1, events, 1), kStatusSuccess);
        ASSERT_NE(held.load(), 0u);
    }
    // The fault driver refers to sim and may still fire its timer, so it goes first.
    void TearDown() override {
        faults.reset();
        sim.Uninit(driver);
    }
    // Parse errors are dropped: only the events reach the driver, which replaces any earlier one.
    void Plan(const char* text) {
        faults = std::make_unique<SimFaultDriver>(sim, ParseSimFaults(QString::fromLatin1(text)).events);
    }
    // An identity request: the write, then the one-byte reply.
    std::pair<Status, Status> Identify(uint32_t* got = nullptr) {
        const uint8_t setup[8] = {0x40, 0, 0, 0, 0, 0, 0, 0};
        uint32_t n = 0;
        const Status w =
            sim.Transfer(held, quarvel::usbkit::kControlPipe, false, 0, nullptr, 0, &n, setup, 50);
        uint8_t reply[64] = {};
        // Asks for one byte; n reports how many arrived, which is 0 after a refused write.
        const Status r = sim.Transfer(held, quarvel::usbkit::kInPipe, true, 0, reply, 1, &n, nullptr, 50);
        if (got) *got = n;
        return {w, r};
    }

    // The device keeps its calibration record in the program folder: a temporary one, not the test's own.
    TempHome home;
    SimKit sim{SimOptions{}};
    quarvel::usbkit::DriverHandle driver = 0;
    std::unique_ptr<SimFaultDriver> faults;
};

} // namespace

// Transfers run 1 to 10. Transfer 3 (write of request two) stalls under error@3. Transfer 5 (write
// of request three) stalls under every:5, and transfer 10 (read of request five) stalls too. The
// two stalled writes leave timed-out reads behind them, and refused transfers still count toward
// the total of 10.
TEST_F(SimFaultDriverTest, TransferCountsStrikeTheirTransfer) {
    Plan("error@3,error@every:5");
    std::vector<Status> statuses;
    for (int i = 0; i < 5; ++i) {
        const auto [w, r] = Identify();
        statuses.push_back(w);
        statuses.push_back(r);
    }
    // A refused request leaves no reply for its read, which then times out.
    const std::vector<Status> expected = {kStatusSuccess, kStatusSuccess, kStatusStall,   kStatusTimeout,
                                          kStatusStall,   kStatusTimeout, kStatusSuccess, kStatusSuccess,
                                          kStatusSuccess, kStatusStall};
    EXPECT_EQ(statuses, expected);
    EXPECT_EQ(faults->Transfers(), 10);
}

// Transfer 1 is a write, so the short fault carries over to transfer 2, the read.
TEST_F(SimFaultDriverTest, ReadFaultsWaitForTheNextRead) {
    Plan("short@1");
    uint32_t got = 9;
    const auto [w, r] = Identify(&got);
    EXPECT_EQ(w, kStatusSuccess);
    EXPECT_EQ(r, kStatusSuccess);
    EXPECT_EQ(got, 0u); // half of one byte
    Identify(&got);
    EXPECT_EQ(got, 1u);
}

// Transfer 2 is the first read. It finds the device gone, and Forget has cleared held. Transfer 4
// brings back a device under a new handle.
TEST_F(SimFaultDriverTest, UnplugUntilReplug) {
    Plan("unplug@2,replug@4");
    const DeviceHandle first = held;
    EXPECT_EQ(Identify().second, kStatusNoDevice);
    EXPECT_EQ(held.load(), 0u);
    Identify(); // the fourth transfer plugs the device back in
    EXPECT_NE(held.load(), 0u);
    EXPECT_NE(held.load(), first);
    EXPECT_EQ(Identify(), kBothOk);
}

// After the first request held is 0, and the replug at transfer 3, the second request's write,
// brings a device back that answers normally.
TEST_F(SimFaultDriverTest, RefusedInterfaceKeepsTheDeviceAwayUntilReplug) {
    Plan("interface@1,replug@3");
    Identify();
    EXPECT_EQ(held.load(), 0u);
    Identify();
    EXPECT_NE(held.load(), 0u);
    EXPECT_EQ(Identify(), kBothOk);
}

// The second device is declined by TakeFirst because held is already set, yet the kit still gives
// it handle 2.
TEST_F(SimFaultDriverTest, SecondDeviceLeavesTheFirstInUse) {
    Plan("second@1");
    const DeviceHandle first = held;
    EXPECT_EQ(Identify(), kBothOk);
    EXPECT_EQ(held.load(), first);
    EXPECT_NE(sim.Handle(2), 0u);
}

// Each round drops the driver and plugs the device back, so the next plan starts with a held
// device again.
TEST_F(SimFaultDriverTest, AFaultAtZeroMillisecondsIsThereBeforeTheFirstTransfer) {
    // Struck while the plan is set up, so the first request already meets it: no race with the timer.
    for (int round = 0; round < 20; ++round) {
        Plan("unplug@0ms");
        EXPECT_EQ(held.load(), 0u) << round;
        EXPECT_EQ(Identify().second, kStatusNoDevice) << round;
        faults.reset();
        sim.Plug();
    }
}

// Sends no transfers: it polls every millisecond, within a 5 s deadline, first for the unplug and
// then for the replug.
TEST_F(SimFaultDriverTest, TimedFaultsStrikeWithoutATransfer) {
    Plan("unplug@10ms,replug@40ms");
    const DeviceHandle first = held;
    QDeadlineTimer deadline(5000);
    while (held == first && !deadline.hasExpired())
        QThread::msleep(1);
    while (held == 0 && !deadline.hasExpired())
        QThread::msleep(1);
    EXPECT_NE(held.load(), 0u);
    EXPECT_NE(held.load(), first);
}

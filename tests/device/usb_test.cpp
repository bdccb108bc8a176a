/*
 * Tests the USB layer against a simulated kit and clock, plus one pass with the libusb kit. It
 * covers opening a device within one second, releasing the kit before the attach event, per-link
 * state, refusing a second device, and reporting exchange errors only after the request lock is
 * free. It also covers per-direction timeouts, the reset pause, and stream reads that retry, halt
 * or lose their device. Which kit calls happened, and in what order, is checked through the kit's
 * log, compared by entry kind. Durations are read from the simulated clock through Now(), so waits
 * cost no real time; only the pending-read test switches to the system clock, because its reader
 * must really block.
 */
#include "platform/usbkit/libusb_kit.h"
#include "support/sim_fixture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace quarvel;
using usbkit::SimDirection;
using usbkit::SimFault;
using usbkit::SimLogEntry;
using usbkit::SimOptions;

namespace {

// Keeps only each log entry's kind, so a test can compare the order of kit calls without their
// bytes or statuses.
std::vector<SimLogEntry::Kind> Kinds(const std::vector<SimLogEntry>& log) {
    std::vector<SimLogEntry::Kind> kinds;
    for (const auto& e : log)
        kinds.push_back(e.kind);
    return kinds;
}

// Each instance installs a reporter that appends every status and text in arrival order; the
// lambda captures this, so the instance must outlive any report made during the test.
struct ReportedErrors {
    ReportedErrors() {
        SetExchangeErrorReporter([this](uint32_t status, const std::string& text) {
            statuses.push_back(status);
            texts.push_back(text);
        });
    }
    std::vector<uint32_t> statuses;
    std::vector<std::string> texts;
};

} // namespace

TEST(UsbOpen, TakesThePresentDeviceAndSelectsItsInterface) {
    SimDeviceSetup device;
    ASSERT_TRUE(device.Open());
    // The link's device handle is the one the simulated kit handed out on attach.
    EXPECT_EQ(UsbDevice(), device.sim->Handle());
    const auto log = device.sim->Log();
    // The interface is selected only after the attach callback, and nothing else reaches the kit
    // during a good open.
    ASSERT_EQ(Kinds(log), (std::vector{SimLogEntry::Kind::Attach, SimLogEntry::Kind::SetInterface}));
    EXPECT_EQ(log[1].bytes, (std::vector<uint8_t>{0, 0})); // interface 0, alternate setting 0
    EXPECT_EQ(log[1].status, usbkit::kStatusSuccess);
}

TEST(UsbOpen, FailsAfterOneSecondWithoutDeviceAndReleasesTheKit) {
    SimOptions options;
    options.plugged = false;
    SimDeviceSetup device(options);
    const uint32_t t0 = device.Now();
    EXPECT_FALSE(device.Open());
    // The open waits exactly one second for an attach; on the simulated clock this advances Now()
    // by 1000 without delay.
    EXPECT_EQ(device.Now() - t0, 1000u);
    // A failed open uninitialises the kit and clears the driver handle, the device and the attach
    // event.
    EXPECT_FALSE(device.sim->Initialised());
    EXPECT_EQ(DeviceLink().DriverHandle, 0u);
    EXPECT_EQ(UsbDevice(), 0u);
    EXPECT_EQ(DeviceLink().DeviceContext.AttachEvent.load(), nullptr);
    // A device plugged in later is not taken: the kit is released.
    device.sim->Plug();
    EXPECT_EQ(UsbDevice(), 0u);
}

// Each link keeps its own state: one installed for a while leaves the one before as it was, and a link that
// goes away while it holds a device releases its kit.
TEST(DeviceLinkObject, KeepsItsOwnStateAndReleasesItsKitWhenItGoes) {
    SimDeviceSetup device;
    ASSERT_TRUE(device.Open());
    // Values differing from the defaults, so a later check shows whether the second link touched
    // this link's state.
    DeviceLink().usb_rd_timeout = 77;
    DeviceLink().UsbInBuffer[0] = 0x5A;
    auto secondKit = std::make_shared<usbkit::SimKit>();
    {
        TRDeviceLink second;
        ScopedDeviceLink secondInstalled(second);
        // A new link starts from its own defaults (read timeout 50, zeroed input buffer), not from
        // the installed one.
        EXPECT_EQ(DeviceLink().usb_rd_timeout, 50);
        EXPECT_EQ(DeviceLink().UsbInBuffer[0], 0);
        EXPECT_EQ(UsbDevice(), 0u);
        // The second kit is given while the second link is installed, so its open and its release
        // belong to that link.
        SetUsbKit(secondKit);
        ASSERT_TRUE(UsbOpen());
        EXPECT_TRUE(secondKit->Initialised());
    }
    // Leaving the scope destroys the second link while it holds a device, which uninitialises its
    // kit.
    EXPECT_FALSE(secondKit->Initialised());
    // The scoped install puts the first link back, with its values and its open device unchanged.
    EXPECT_EQ(&DeviceLink(), &device.link);
    EXPECT_EQ(DeviceLink().usb_rd_timeout, 77);
    EXPECT_EQ(DeviceLink().UsbInBuffer[0], 0x5A);
    EXPECT_EQ(UsbDevice(), device.sim->Handle());
    EXPECT_TRUE(device.sim->Initialised());
}

TEST(UsbOpen, FailsWhenTheInterfaceCannotBeSelected) {
    SimDeviceSetup device;
    device.sim->FailSetInterface(true);
    EXPECT_FALSE(device.Open());
    EXPECT_EQ(UsbDevice(), 0u);
    EXPECT_FALSE(device.sim->Initialised());
}

TEST(UsbClose, ReleasesTheKitBeforeTheAttachEvent) {
    // A kit whose release still delivers an attach callback in flight: the event must then still be there.
    struct LateAttachKit final : usbkit::Kit {
        usbkit::EventTable events;
        bool eventOpenDuringUninit = false;
        // Keeps the event table so Uninit can fire an attach late, and reports success with driver
        // handle 7.
        usbkit::Status Init(usbkit::DriverHandle* driver, const usbkit::MatchRecord*, uint32_t,
                            const usbkit::EventTable& table, uint32_t) override {
            events = table;
            *driver = 7;
            return usbkit::kStatusSuccess;
        }
        // Records whether the attach event still exists during release, then delivers an attach
        // for device 42 through it.
        void Uninit(usbkit::DriverHandle) override {
            eventOpenDuringUninit = DeviceLink().DeviceContext.AttachEvent.load() != nullptr;
            events.attach(42, {}, events.userData);
        }
        usbkit::Status SetInterface(usbkit::DeviceHandle, uint32_t, uint32_t) override { return 0; }
        usbkit::Status Transfer(usbkit::DeviceHandle, uint32_t, bool, uint32_t, uint8_t*, uint32_t, uint32_t*,
                                const uint8_t*, uint32_t) override {
            return 0;
        }
        usbkit::Status TransferIsoch(usbkit::DeviceHandle, uint32_t, bool, uint32_t, uint8_t*, uint32_t,
                                     uint32_t*, uint32_t) override {
            return 0;
        }
        usbkit::Status HaltTransfer(usbkit::DeviceHandle, uint32_t) override { return 0; }
        usbkit::Status ResetPipe(usbkit::DeviceHandle, uint32_t) override { return 0; }
        usbkit::Status ResetDevice(usbkit::DeviceHandle, uint32_t) override { return 0; }
    };
    SimDeviceSetup setup;
    auto kit = std::make_shared<LateAttachKit>();
    SetUsbKit(kit);
    // Init never calls attach, so the open runs out its one second and releases the kit.
    EXPECT_FALSE(UsbOpen()); // no device attaches within the second
    EXPECT_TRUE(kit->eventOpenDuringUninit);
    // The attach delivered during release is not taken as the open device, and the event is
    // cleared once release has returned.
    EXPECT_EQ(UsbDevice(), 0u);
    EXPECT_EQ(DeviceLink().DeviceContext.AttachEvent.load(), nullptr);
}

TEST_F(SimDeviceTest, SecondDeviceIsRefusedAndTheFirstKeepsWorking) {
    const auto first = UsbDevice();
    sim().ClearLog();
    sim().AttachSecondDevice();
    EXPECT_EQ(UsbDevice(), first);
    // The second device only appears as an attach on unit 2; no interface is selected on it.
    EXPECT_EQ(Kinds(sim().Log()), (std::vector{SimLogEntry::Kind::Attach})); // no interface selected on it
    EXPECT_EQ(sim().Log()[0].unit, 2);
    // The first device still answers; every entry other than the attach is on unit 1.
    EXPECT_EQ(Identify(), kIdApplication);
    for (const auto& e : sim().Log())
        EXPECT_EQ(e.unit, e.kind == SimLogEntry::Kind::Attach ? 2 : 1);
}

TEST_F(SimDeviceTest, AfterAnUnplugRequestsReturnZeroWithoutKitCallOrMessage) {
    DeviceLink().show_exchange_error = true;
    ReportedErrors errors;
    sim().Unplug();
    EXPECT_EQ(UsbDevice(), 0u);
    sim().ClearLog();
    uint8_t buffer[16] = {1, 2, 3};
    // After the unplug, both calls return zero bytes and set NoDevice without reaching the kit, as
    // the empty log shows.
    EXPECT_EQ(UsbWrite(buffer, 3), 0);
    EXPECT_EQ(UsbRead(buffer, 16), 0);
    EXPECT_EQ(DeviceLink().LastWriteStatus, usbkit::kStatusNoDevice);
    EXPECT_EQ(DeviceLink().LastReadStatus, usbkit::kStatusNoDevice);
    EXPECT_TRUE(sim().Log().empty());
    // Even with reporting switched on, a missing device is not reported as an exchange error.
    EXPECT_TRUE(errors.statuses.empty());
}

TEST_F(SimDeviceTest, ExchangeErrorsAreReportedOnlyWhenSwitchedOn) {
    // A fresh ReportedErrors on each pass starts both lists empty.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        DeviceLink().show_exchange_error = on;
        ReportedErrors errors;
        // The injected fault makes the write fail with Stall; nothing is queued for the read, so
        // it times out.
        sim().InjectFault(SimFault::ErrorStatus, SimDirection::Write);
        EXPECT_EQ(UsbWrite(DeviceLink().UsbOutBuffer.data(), 4), 0);
        EXPECT_EQ(DeviceLink().LastWriteStatus, usbkit::kStatusStall);
        uint8_t reply[4];
        EXPECT_EQ(UsbRead(reply, 4), 0); // nothing to read: the read times out
        EXPECT_EQ(DeviceLink().LastReadStatus, usbkit::kStatusTimeout);
        if (on) {
            // Both failures are reported in the order they happened, with the kit's text for each
            // status.
            EXPECT_EQ(errors.statuses, (std::vector<uint32_t>{usbkit::kStatusStall, usbkit::kStatusTimeout}));
            EXPECT_EQ(errors.texts[0], usbkit::StatusText(usbkit::kStatusStall));
        } else {
            EXPECT_TRUE(errors.statuses.empty());
        }
        // A successful transfer reports nothing.
        errors.statuses.clear();
        EXPECT_EQ(Identify(), kIdApplication);
        EXPECT_TRUE(errors.statuses.empty());
    }
}

// The reporter may wait for the main thread (a message box); the request lock must be free by then, or a
// request the main thread makes meanwhile would never return.
TEST_F(SimDeviceTest, ExchangeErrorsAreReportedAfterTheRequestLockIsReleased) {
    DeviceLink().show_exchange_error = true;
    // Static because the detached thread's lambda captures nothing and may outlive this frame.
    static std::atomic<bool> otherThreadSent;
    otherThreadSent = false;
    bool lockFree = false;
    int reports = 0;
    SetExchangeErrorReporter([&](uint32_t, const std::string&) {
        ++reports;
        // Detached: if the lock were still held here, the thread could only finish after this returns.
        std::thread([] {
            // Takes the request lock; this only completes while the reporter runs if the failing
            // request has already released the lock.
            RequestScope scope;
            otherThreadSent = true;
        }).detach();
        // Waits up to two seconds of real time rather than forever, so a held lock fails the test
        // instead of hanging it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!otherThreadSent && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        lockFree = otherThreadSent;
    });
    sim().InjectFault(SimFault::ErrorStatus, SimDirection::Read);
    // The injected read fault makes Identify fail with 0, which triggers exactly one report.
    EXPECT_EQ(Identify(), 0);
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(lockFree);
    // Waits for the detached thread before the test ends, so it cannot run on into the next test.
    while (!otherThreadSent)
        std::this_thread::yield();
}

TEST_F(SimDeviceTest, WriteAndReadUseTheirTimeouts) {
    DeviceLink().usb_wr_timeout = 70;
    DeviceLink().usb_rd_timeout = 30;
    // Two timeout faults in any direction: the write takes the first and the read the second, each
    // advancing the clock by its own timeout, 70 then 30.
    sim().InjectFault(SimFault::Timeout, SimDirection::Any, 2);
    uint32_t t0 = device.Now();
    UsbWrite(DeviceLink().UsbOutBuffer.data(), 0);
    EXPECT_EQ(DeviceLink().LastWriteStatus, usbkit::kStatusTimeout);
    EXPECT_EQ(device.Now() - t0, 70u);
    t0 = device.Now();
    uint8_t b;
    UsbRead(&b, 1);
    EXPECT_EQ(DeviceLink().LastReadStatus, usbkit::kStatusTimeout);
    EXPECT_EQ(device.Now() - t0, 30u);
}

TEST_F(SimDeviceTest, ResetResetsTheDeviceAndPauses) {
    DeviceLink().usb_reset_timeout = 120;
    sim().ClearLog();
    const uint32_t t0 = device.Now();
    // UsbReset resets the device, then waits usb_reset_timeout on the clock (120 ms here).
    UsbReset();
    EXPECT_EQ(device.Now() - t0, 120u);
    EXPECT_EQ(Kinds(sim().Log()), (std::vector{SimLogEntry::Kind::ResetDevice}));
}

TEST_F(SimDeviceTest, ReadStreamFromASilentDeviceFailsAfterItsTimeout) {
    // A count of -1 makes every read time out, so the stream never receives a packet.
    sim().InjectFault(SimFault::Timeout, SimDirection::Read, -1);
    uint8_t packet[512];
    uint32_t n = 99;
    const uint32_t t0 = device.Now();
    const auto status =
        UsbReadStream(UsbDevice(), quarvel::kInPipe, true, kInPipeOptions, packet, 512, &n, StreamTimeoutMs);
    const uint32_t elapsed = device.Now() - t0;
    EXPECT_NE(status, usbkit::kStatusSuccess);
    // n starts at 99, so this shows a failed stream sets the count to zero.
    EXPECT_EQ(n, 0u);
    // The stream gives up between 10 and 20 seconds of simulated time.
    EXPECT_GE(elapsed, 10000u);
    EXPECT_LE(elapsed, 20000u);
}

TEST_F(SimDeviceTest, ReadStreamRetriesFailedPacketsUntilOneArrives) {
    sim().Device().SetInSource(
        [](usbkit::SimDevice&, bool isochronous, uint32_t length, std::vector<uint8_t>& block) {
            // Isochronous blocks are filled with 0x5A, so the packet's last byte shows which kind
            // of transfer filled it.
            block.assign(length, isochronous ? 0x5A : 0);
            return true;
        });
    sim().InjectFault(SimFault::ErrorStatus, SimDirection::Read, 3);
    uint8_t packet[512] = {};
    uint32_t n = 0;
    const uint32_t t0 = device.Now();
    EXPECT_EQ(
        UsbReadStream(UsbDevice(), quarvel::kInPipe, true, kInPipeOptions, packet, 512, &n, StreamTimeoutMs),
        usbkit::kStatusSuccess);
    EXPECT_EQ(n, 512u);
    EXPECT_EQ(packet[511], 0x5A);
    EXPECT_LT(device.Now() - t0, 10u); // failed tries are repeated without spinning, not after seconds
    int isochReads = 0;
    for (const auto& e : sim().Log())
        isochReads += e.kind == SimLogEntry::Kind::Isoch;
    // Three failed isochronous reads plus the one that succeeded make four.
    EXPECT_EQ(isochReads, 4);
}

TEST_F(SimDeviceTest, ReadStreamReturnsAtOnceWhenHaltedOrWithoutDevice) {
    uint8_t packet[512];
    uint32_t n = 0;
    ASSERT_EQ(UsbHaltTransfer(quarvel::kInPipe), usbkit::kStatusSuccess);
    uint32_t t0 = device.Now();
    EXPECT_EQ(
        UsbReadStream(UsbDevice(), quarvel::kInPipe, true, kInPipeOptions, packet, 512, &n, StreamTimeoutMs),
        usbkit::kStatusHalted);
    // A halted pipe returns Halted at once, with no wait on the clock.
    EXPECT_EQ(device.Now() - t0, 0u);
    // Worker-side reads see the halt too, until the device is reset.
    EXPECT_EQ(UsbTransfer(quarvel::kInPipe, true, kInPipeOptions, packet, 512, &n, nullptr, 10000),
              usbkit::kStatusHalted);
    // The reset clears the halt, so the next read gets the three queued bytes.
    UsbReset();
    sim().Device().QueueIn({1, 2, 3});
    EXPECT_EQ(UsbTransfer(quarvel::kInPipe, true, kInPipeOptions, packet, 512, &n, nullptr, 10000),
              usbkit::kStatusSuccess);
    EXPECT_EQ(n, 3u);

    // The handle is kept from before the unplug, so the stream is given a handle the link no
    // longer holds.
    const auto held = UsbDevice();
    sim().Unplug();
    sim().ClearLog();
    t0 = device.Now();
    EXPECT_EQ(UsbReadStream(held, quarvel::kInPipe, true, kInPipeOptions, packet, 512, &n, StreamTimeoutMs),
              usbkit::kStatusNoDevice);
    EXPECT_EQ(UsbTransfer(quarvel::kInPipe, true, kInPipeOptions, packet, 512, &n, nullptr, 10000),
              usbkit::kStatusNoDevice);
    EXPECT_EQ(device.Now() - t0, 0u);
    // Neither call reached the kit.
    EXPECT_TRUE(sim().Log().empty());
}

// A reader blocked in a pending transfer on another thread returns as soon as the pipe is halted or the
// device goes (real time: the wait must really block for this to matter).
TEST(UsbPendingRead, EndsAtOnceWhenHaltedOrUnplugged) {
    struct Case {
        const char* name;
        bool stream; // UsbReadStream, else a worker's direct read without time-out
        std::function<void(usbkit::SimKit&)> stop;
        usbkit::Status expected;
    };
    // Halts both the control and the input pipe.
    const auto halt = [](usbkit::SimKit&) {
        UsbHaltTransfer(quarvel::kControlPipe);
        UsbHaltTransfer(quarvel::kInPipe);
    };
    const auto unplug = [](usbkit::SimKit& sim) { sim.Unplug(); };
    const Case cases[] = {{"stream, halt", true, halt, usbkit::kStatusHalted},
                          {"stream, unplug", true, unplug, usbkit::kStatusNoDevice},
                          {"read, halt", false, halt, usbkit::kStatusHalted},
                          {"read, unplug", false, unplug, usbkit::kStatusNoDevice}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimDeviceSetup device;
        SystemClock realTime;
        // Real time is used here: on the simulated clock a blocked transfer would not really wait.
        ScopedClock useRealTime(realTime);
        ASSERT_TRUE(device.Open());
        std::atomic<usbkit::Status> status{usbkit::kStatusSuccess};
        const auto start = std::chrono::steady_clock::now();
        std::thread reader([&] {
            uint8_t packet[512];
            uint32_t n = 0;
            status = c.stream
                         ? UsbReadStream(UsbDevice(), quarvel::kInPipe, true, kInPipeOptions, packet, 512, &n,
                                         StreamTimeoutMs)
                         : UsbTransfer(quarvel::kInPipe, true, kInPipeOptions, packet, 512, &n, nullptr, 0);
        });
        // Stops only once the sim holds the pending transfer, so the stop meets a reader that is
        // already blocked.
        while (device.sim->PendingTransfers() == 0)
            std::this_thread::yield();
        c.stop(*device.sim);
        reader.join();
        EXPECT_EQ(status, c.expected);
        // Well under the stream's own timeout (at least 10 seconds, as tested above), so the read
        // ended because of the stop.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST(UsbOpenLibusb, ReportsNoDeviceCleanly) {
    SimDeviceSetup setup; // simulated clock: the second's wait costs no time
    // Uses the real libusb kit; the surrounding setup still supplies the simulated clock.
    SetUsbKit(std::make_shared<usbkit::LibusbKit>());
    const uint32_t t0 = setup.Now();
    EXPECT_FALSE(UsbOpen());
    // Whatever the kit does, the open takes at most the one-second wait.
    EXPECT_LE(setup.Now() - t0, 1000u);
    EXPECT_EQ(DeviceLink().DriverHandle, 0u);
    EXPECT_EQ(UsbDevice(), 0u);
    // With no device open, a write returns zero and records NoDevice.
    EXPECT_EQ(UsbWrite(DeviceLink().UsbOutBuffer.data(), 0), 0);
    EXPECT_EQ(DeviceLink().LastWriteStatus, usbkit::kStatusNoDevice);
}

#pragma once
// Runs acquisition workers on the simulated device: the device opened on a simulated clock (so the
// workers' pauses and the device's time-outs cost no real time), the shared acquisition state reset, and a
// way to let the main thread's event loop deliver the completion handlers within a real-time bound.

#include "device/usb_decode.h"
#include "device/usb_params.h"
#include "device/usb_workers.h"
#include "support/sim_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class WorkerTest : public SimDeviceTest {
protected:
    void SetUp() override {
        SimDeviceTest::SetUp();
        // These tests decode bus A as it comes (the runs' busAInverse off), so the device sends it straight.
        sim().Device().State().inputs.busAReversed = false;
        // The program takes the device's own coefficients, so volts read back as the device was given them.
        ASSERT_EQ(quarvel::ReadCalibration(calibration), 512);
        sim().ClearLog();
    }
    void TearDown() override {
        // Leave nothing running for the next test.
        quarvel::OscStop();
        quarvel::LANStop();
        PumpUntil([] { return quarvel::AcqWorker::Count() == 0; });
    }

    // The calibration the runs are built with.
    quarvel::TRCalibration calibration;

    // Processes the main thread's events until done() holds; false after 20 s of real time.
    static bool PumpUntil(const std::function<bool()>& done) {
        QDeadlineTimer deadline(20000);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::yieldCurrentThread();
        }
        return true;
    }

    // Holds the device's transfers back once `transfers` have passed (a millisecond of real time each), so a
    // stop lands in the middle of a stream; waits until they have passed.
    bool SlowTransfersAfter(int transfers) {
        auto count = std::make_shared<std::atomic<int>>(0);
        sim().SetTransferHook([count, transfers] {
            if (++*count > transfers) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        return PumpUntil([count, transfers] { return count->load() > transfers; });
    }

    // An oscilloscope's or spectrum's completion that counts its calls and keeps the capture handed to it in
    // `delivered`.
    quarvel::OscDoneHandler Counting(int& calls) {
        return [&calls, this](std::shared_ptr<quarvel::OscCapture> capture) {
            delivered = std::move(capture);
            ++calls;
        };
    }
    // The capture the last oscilloscope or spectrum completion made by Counting received.
    std::shared_ptr<quarvel::OscCapture> delivered;
    // A logic-analyser completion that counts its calls and keeps the capture it was handed.
    quarvel::LanDoneHandler Keeping(int& calls, std::shared_ptr<quarvel::LanCapture>& capture) {
        return [&calls, &capture](std::shared_ptr<quarvel::LanCapture> c) {
            ++calls;
            capture = std::move(c);
        };
    }

    // The simulated device's analog inputs.
    void SetAnalogInputs(const quarvel::usbkit::SimAnalogSignal& a,
                         const quarvel::usbkit::SimAnalogSignal& b) {
        auto lock = sim().Lock();
        sim().Device().State().inputs.analog = {a, b};
    }
};

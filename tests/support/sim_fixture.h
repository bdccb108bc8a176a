#pragma once

#include "device/calibration.h"
#include "device/usb.h"
#include "device/usb_cmd.h"
#include "platform/clock.h"
#include "platform/usbkit/sim_device.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <memory>

// A simulated device installed as the device link's kit, on a simulated clock, with the program folder in a
// temporary folder (where the device keeps its calibration record). The link starts closed with fresh state;
// Open() opens it. Nothing goes through the environment.
class SimDeviceSetup {
public:
    explicit SimDeviceSetup(quarvel::usbkit::SimOptions options = {}) {
        ResetLinkState();
        sim = std::make_shared<quarvel::usbkit::SimKit>(options);
        quarvel::SetUsbKit(sim);
    }
    ~SimDeviceSetup() {
        quarvel::UsbClose();
        quarvel::SetUsbKit(nullptr);
        ResetLinkState();
    }
    SimDeviceSetup(const SimDeviceSetup&) = delete;
    SimDeviceSetup& operator=(const SimDeviceSetup&) = delete;

    bool Open() { return quarvel::UsbOpen(); }

    // Power-cycles the device: a new model that starts from its calibration file, opened again.
    bool Restart(quarvel::usbkit::SimOptions options = {}) {
        quarvel::UsbClose();
        sim = std::make_shared<quarvel::usbkit::SimKit>(options);
        quarvel::SetUsbKit(sim);
        return quarvel::UsbOpen();
    }

    uint32_t Now() { return clock.TickCount(); }

    static void ResetLinkState() {
        quarvel::SetupPacket = {};
        quarvel::LastWriteStatus = 0;
        quarvel::LastReadStatus = 0;
        quarvel::show_exchange_error = false;
        quarvel::SetExchangeErrorReporter(nullptr);
        quarvel::usb_wr_timeout = 50;
        quarvel::usb_rd_timeout = 50;
        quarvel::usb_reset_timeout = 50;
        quarvel::UsbInBuffer.fill(0);
        quarvel::CalibrationBlock.fill(0);
        quarvel::CalibCoefs = quarvel::kStartCalibCoefs;
        quarvel::CalibDeviceType = quarvel::kDeviceTypeNotSet;
        quarvel::CalibDeviceNumber = 0;
    }

    TempHome home;
    quarvel::ManualClock clock;
    quarvel::ScopedClock scopedClock{clock};
    std::shared_ptr<quarvel::usbkit::SimKit> sim;
};

// The same as a GoogleTest fixture, with the device opened.
class SimDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(device.Open()); }

    SimDeviceSetup device;
    quarvel::usbkit::SimKit& sim() { return *device.sim; }
};

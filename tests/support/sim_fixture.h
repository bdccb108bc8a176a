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
// temporary folder (where the device keeps its calibration record). A fresh link of its own is installed for
// the fixture's life; it starts closed and Open() opens it. Nothing goes through the environment.
class SimDeviceSetup {
public:
    explicit SimDeviceSetup(quarvel::usbkit::SimOptions options = {}) {
        sim = std::make_shared<quarvel::usbkit::SimKit>(options);
        quarvel::SetUsbKit(sim);
    }
    ~SimDeviceSetup() { quarvel::UsbClose(); }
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

    quarvel::TRDeviceLink link;
    quarvel::ScopedDeviceLink linkInstalled{link};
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

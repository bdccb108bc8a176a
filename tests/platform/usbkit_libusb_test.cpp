/*
 * Runs the libusb-backed kit where the device is absent. It checks that Init succeeds without
 * attaching anything and that each transfer, halt, reset and interface call on an unattached
 * handle reports kStatusNoDevice. It also checks that every status code has its own text.
 */
#include "platform/usbkit/libusb_kit.h"
#include "platform/usbkit/sim_device.h"

#include <gtest/gtest.h>
#include <libusb.h>

using namespace quarvel::usbkit;

namespace {

// True when a device with our IDs is really plugged in (then "no device" cannot be tested here).
bool RealDevicePresent() {
    libusb_context* context = nullptr;
    if (libusb_init(&context) != LIBUSB_SUCCESS) return false;
    libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, kVendorId, kProductId);
    libusb_device** list = nullptr;
    bool present = false;
    // Walks the whole device list and compares each descriptor's vendor and product IDs, so the
    // result is set only inside this loop.
    const ssize_t n = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor d;
        if (libusb_get_device_descriptor(list[i], &d) == LIBUSB_SUCCESS && d.idVendor == kVendorId &&
            d.idProduct == kProductId)
            present = true;
    }
    // The second argument 1 unreferences each listed device as the list is freed.
    if (list) libusb_free_device_list(list, 1);
    if (handle) libusb_close(handle);
    libusb_exit(context);
    return present;
}

// Counts attach callbacks. It is a global, so the test resets it to zero before Init.
int attachCalls = 0;
bool CountAttach(DeviceHandle, const DeviceInfo&, void*) {
    ++attachCalls;
    return true;
}

} // namespace

TEST(LibusbKit, WithoutTheDeviceNothingAttachesAndTransfersReportNoDevice) {
    if (RealDevicePresent()) GTEST_SKIP() << "a real device is plugged in";
    LibusbKit kit;
    MatchRecord match;
    match.vendorId = kVendorId;
    match.productId = kProductId;
    EventTable events;
    events.attach = &CountAttach;
    quarvel::usbkit::DriverHandle driver = 0;
    attachCalls = 0;
    const Status status = kit.Init(&driver, &match, 1, events, 1);
    // With no usable USB at all, Init fails with kStatusNotInitialised and nothing further can be
    // checked.
    if (status != kStatusSuccess) {
        // No USB on this system at all: that is reported, not crashed on.
        EXPECT_EQ(status, kStatusNotInitialised);
        return;
    }
    EXPECT_NE(driver, 0u);
    EXPECT_EQ(attachCalls, 0);
    // 0x40 in the first setup byte marks a vendor request from host to device.
    uint8_t setup[8] = {0x40, 0, 0, 0, 0, 0, 0, 0};
    uint8_t buffer[8];
    // n starts non-zero so the check below shows that a failed transfer sets it to 0.
    uint32_t n = 5;
    EXPECT_EQ(kit.Transfer(1, quarvel::usbkit::kControlPipe, false, 0, nullptr, 0, &n, setup, 50),
              kStatusNoDevice);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(kit.Transfer(1, quarvel::usbkit::kInPipe, true, 0x90, buffer, 8, &n, nullptr, 50),
              kStatusNoDevice);
    EXPECT_EQ(kit.TransferIsoch(1, quarvel::usbkit::kInPipe, true, 0x90, buffer, 8, &n, 50), kStatusNoDevice);
    EXPECT_EQ(kit.HaltTransfer(1, quarvel::usbkit::kInPipe), kStatusNoDevice);
    EXPECT_EQ(kit.ResetDevice(1, 1), kStatusNoDevice);
    EXPECT_EQ(kit.SetInterface(1, 0, 0), kStatusNoDevice);
    kit.Uninit(driver);
    EXPECT_EQ(attachCalls, 0);
}

TEST(UsbKitStatus, EveryStatusHasAText) {
    // Steps through every code from kStatusTimeout to kStatusNoMemory; a text containing "Unknown"
    // means a code has no text of its own.
    for (Status s = kStatusTimeout; s <= kStatusNoMemory; ++s)
        EXPECT_EQ(StatusText(s).find("Unknown"), std::string::npos) << std::hex << s;
    EXPECT_EQ(StatusText(0x1234), "Unknown status 0x1234");
}

/*
 * Opens the device through the backend the environment selects and refuses one in boot loader
 * mode. It then reads the firmware version and calibration, resets USB, and checks that the device
 * is still present. It also turns stream stop codes into the page's texts.
 */
#include "cli/cli_device.h"

#include "device/usb_cmd.h"
#include "language/device_texts.h"
#include "language/message_texts.h"
#include "platform/usbkit/usbkit.h"

namespace quarvel::cli {

OpenedDevice OpenDevice() {
    OpenedDevice d;
    d.simulated = qEnvironmentVariable("QUARVEL_DEVICE") == QLatin1String("sim");
    SetUsbKit(usbkit::CreateKitFromEnvironment());
    // A device already held is not opened again.
    d.opened = UsbDevice() != 0 || UsbOpen();
    if (!d.opened) {
        d.error = DeviceAbsentText();
        return d;
    }
    if (Identify() == kIdBootLoader) {
        d.opened = false;
        d.error = Text(MessageTextId::strErrorBL);
        return d;
    }
    // The version counts as read only when the read returns 5.
    d.versionRead = ReadFirmwareVersion(DeviceLink().FirmwareVersion) == 5;
    d.version = DeviceLink().FirmwareVersion;
    ReadCalibration(d.calibration, &d.calibrationStatus);
    UsbReset();
    // A device that went while it was asked holds nothing to capture with.
    if (UsbDevice() == 0) {
        d.opened = false;
        d.error = RunFailureText();
    }
    return d;
}

QString DeviceFaultText() {
    return RunFailureText();
}

QString StreamStopText(std::uint16_t code) {
    // The page's words for a stream's stop code.
    if (code == 1) return RunFailureText();
    // Code 2 gives strLanErrOutMemAs. Any code other than 1 and 2 gives strLanErrOutMemRe.
    return Text(code == 2 ? MessageTextId::strLanErrOutMemAs : MessageTextId::strLanErrOutMemRe);
}

} // namespace quarvel::cli

#include "platform/usbkit/usbkit.h"

#include "platform/usbkit/libusb_kit.h"
#include "platform/usbkit/sim_device.h"
#include "platform/usbkit/sim_faults.h"

#include <QtGlobal>
#include <cstdio>

namespace quarvel::usbkit {

std::string StatusText(Status status) {
    switch (status) {
    case kStatusSuccess:
        return "Success";
    case kStatusTimeout:
        return "Time-out expired";
    case kStatusNoDevice:
        return "No device";
    case kStatusHalted:
        return "Transfer halted";
    case kStatusStall:
        return "Request refused by the device (stall)";
    case kStatusIoError:
        return "Input/output error";
    case kStatusInvalidParameter:
        return "Invalid parameter";
    case kStatusNotInitialised:
        return "USB layer not initialised";
    case kStatusAccessDenied:
        return "Access denied";
    case kStatusBusy:
        return "Device busy";
    case kStatusOverflow:
        return "Overflow";
    case kStatusNotSupported:
        return "Not supported";
    case kStatusNoMemory:
        return "Out of memory";
    }
    char text[40];
    std::snprintf(text, sizeof text, "Unknown status 0x%X", status);
    return text;
}

std::shared_ptr<Kit> CreateKitFromEnvironment() {
    if (qEnvironmentVariable("QUARVEL_DEVICE").trimmed().compare("sim", Qt::CaseInsensitive) == 0) {
        SimOptions options;
        options.devicePauses = true;
        options.keepLog = false;
        options.inputs =
            SimSignals::Named(qEnvironmentVariable("QUARVEL_SIM_LINES").trimmed().toUtf8().constData());
        return CreateSimKitWithFaults(options, qEnvironmentVariable("QUARVEL_SIM_FAULTS"));
    }
    return std::make_shared<LibusbKit>();
}

} // namespace quarvel::usbkit

/*
 * Turns kit status codes into message text and picks the USB backend from the environment. Both
 * variables are first checked, and each value nothing here knows is printed on standard error.
 * QUARVEL_DEVICE, trimmed and compared without regard to case, then decides between the simulated
 * device, built with its signal lines and faults, and libusb.
 */
#include "platform/usbkit/usbkit.h"

#include "platform/usbkit/libusb_kit.h"
#include "platform/usbkit/sim_device.h"
#include "platform/usbkit/sim_faults.h"

#include <QtGlobal>
#include <algorithm>
#include <cctype>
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
    // Codes outside the enum fall out of the switch. The buffer holds the prefix plus up to eight
    // hex digits of a 32-bit code, e.g. "Unknown status 0x30000001".
    char text[40];
    std::snprintf(text, sizeof text, "Unknown status 0x%X", status);
    return text;
}

namespace {

std::string_view Trimmed(std::string_view text) {
    // Only space, tab, newline and carriage return are trimmed.
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Each char is cast to unsigned char first, because std::tolower is undefined for
               // negative values other than EOF.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::vector<std::string> KitEnvironmentWarnings(std::string_view device, std::string_view lines) {
    std::vector<std::string> warnings;
    device = Trimmed(device);
    // "SIM" and " Sim " pass, since trimming and case-blind comparison match the test in
    // CreateKitFromEnvironment; an empty or unset value draws no warning.
    if (!device.empty() && !SameLetters(device, "sim") && !SameLetters(device, "usb"))
        warnings.push_back("QUARVEL_DEVICE: \"" + std::string(device) +
                           "\" is not known (sim or usb); the device on USB is used");
    lines = Trimmed(lines);
    // Compared exactly, unlike the device name, so "Protocols" is reported.
    if (!lines.empty() && lines != "protocols")
        warnings.push_back("QUARVEL_SIM_LINES: \"" + std::string(lines) +
                           "\" is not known (protocols); the plain signals are used");
    return warnings;
}

std::shared_ptr<Kit> CreateKitFromEnvironment() {
    // The warnings only report. The variables are read again below, and the decision does not
    // depend on what was printed.
    for (const std::string& warning :
         KitEnvironmentWarnings(qEnvironmentVariable("QUARVEL_DEVICE").toStdString(),
                                qEnvironmentVariable("QUARVEL_SIM_LINES").toStdString()))
        std::fprintf(stderr, "quarvel: %s\n", warning.c_str());
    if (qEnvironmentVariable("QUARVEL_DEVICE").trimmed().compare("sim", Qt::CaseInsensitive) == 0) {
        SimOptions options;
        options.devicePauses = true;
        options.keepLog = false;
        options.inputs =
            SimSignals::Named(qEnvironmentVariable("QUARVEL_SIM_LINES").trimmed().toUtf8().constData());
        // QUARVEL_SIM_FAULTS is handed over as it stands; CreateSimKitWithFaults interprets it.
        return CreateSimKitWithFaults(options, qEnvironmentVariable("QUARVEL_SIM_FAULTS"));
    }
    // Every other device value, including unset and "usb", selects libusb.
    return std::make_shared<LibusbKit>();
}

} // namespace quarvel::usbkit

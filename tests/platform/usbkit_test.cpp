/*
 * Checks which QUARVEL_DEVICE and QUARVEL_SIM_LINES values KitEnvironmentWarnings reports. Empty
 * and known values give no warning. The device value ignores surrounding spaces and letter case,
 * while the lines value must match exactly. Each unknown value gets its own warning line.
 */
#include "platform/usbkit/usbkit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quarvel::usbkit;

namespace {

// A value that names nothing is said, with what the program does instead; known and unset values are not.
TEST(KitEnvironment, ValuesThatNameNothingAreSaid) {
    const struct {
        const char* device;
        const char* lines;
        std::vector<std::string> warnings;
    } cases[] = {
        {"", "", {}},
        {"sim", "protocols", {}},
        {" SIM ", "", {}},
        {"usb", "", {}},
        {"Usb", "", {}},
        {"simulated",
         "",
         {"QUARVEL_DEVICE: \"simulated\" is not known (sim or usb); the device on USB is used"}},
        {"sim",
         "proto",
         {"QUARVEL_SIM_LINES: \"proto\" is not known (protocols); the plain signals are used"}},
        {"sim",
         "Protocols",
         {"QUARVEL_SIM_LINES: \"Protocols\" is not known (protocols); the plain signals are used"}},
        {"1",
         "x",
         {"QUARVEL_DEVICE: \"1\" is not known (sim or usb); the device on USB is used",
          "QUARVEL_SIM_LINES: \"x\" is not known (protocols); the plain signals are used"}},
    };
    for (const auto& c : cases) {
        // Labels a failure with both inputs, since the cases have no names.
        SCOPED_TRACE(std::string(c.device) + " / " + c.lines);
        EXPECT_EQ(KitEnvironmentWarnings(c.device, c.lines), c.warnings);
    }
}

} // namespace

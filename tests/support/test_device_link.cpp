// The device link of a test program, installed before the first test as the program's main installs its
// own. Fixtures that open a device install a fresh link of their own for the test.
#include "device/usb.h"

namespace {

quarvel::TRDeviceLink& TestProgramLink() {
    static quarvel::TRDeviceLink link;
    return link;
}

const bool testLinkInstalled = (quarvel::SetDeviceLink(&TestProgramLink()), true);

} // namespace

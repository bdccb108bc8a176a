// The device link of a test or benchmark program, made as the program's main makes its own. Fixtures that
// open a device install a fresh link of their own on top (SimDeviceSetup).
#include "device/usb.h"
#include "support/program_state.h"

namespace {

struct InstalledLink {
    quarvel::TRDeviceLink link;
    quarvel::ScopedDeviceLink installed{link};
};

const bool linkAdded = quarvel::testing::AddProgramState(quarvel::testing::StateLayer::Device,
                                                         [] { return std::make_shared<InstalledLink>(); });

} // namespace

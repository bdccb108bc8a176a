// The joints of the frame folder's windows: what they call on other windows, handed over by type.
#include "app/program_windows.h"

namespace quarvel {

void WireFrameWindows(const ProgramWindowSet& set) {
    (void)set;
}

} // namespace quarvel

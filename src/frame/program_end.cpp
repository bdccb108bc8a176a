/*
 * Keeps the program-end request as a flag in the installed frame state, so it holds until it is
 * cleared.
 */
#include "frame/program_end.h"

#include "frame/frame_state.h"

namespace quarvel {

void RequestProgramEnd() {
    InstalledFrameState().programEndRequested = true;
}
bool ProgramEndRequested() {
    return InstalledFrameState().programEndRequested;
}
void ClearProgramEndRequest() {
    InstalledFrameState().programEndRequested = false;
}

} // namespace quarvel

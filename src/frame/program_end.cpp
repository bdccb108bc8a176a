#include "frame/program_end.h"

namespace quarvel {

namespace {
bool g_endRequested = false;
}

void RequestProgramEnd() {
    g_endRequested = true;
}
bool ProgramEndRequested() {
    return g_endRequested;
}
void ClearProgramEndRequest() {
    g_endRequested = false;
}

} // namespace quarvel

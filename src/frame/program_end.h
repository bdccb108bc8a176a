#pragma once

namespace quarvel {

// A window other than the main window asks the program to end (the rules installer's close): the start-up
// goes on to its end, and the program then ends without running the main window's shutdown. A flag, not a
// posted quit: a quit handled by a nested loop during the start-up would be lost when the main loop starts.
void RequestProgramEnd();
bool ProgramEndRequested();
void ClearProgramEndRequest();

} // namespace quarvel

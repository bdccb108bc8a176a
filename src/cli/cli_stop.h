#pragma once
// Ctrl+C and SIGTERM end a capture as the window's Stop does: the signal only sets a flag, which the capture
// polls on its event loop.

namespace quarvel::cli {

// SIGINT and SIGTERM set the flag from now on.
void InstallStopSignals();
bool StopRequested();

} // namespace quarvel::cli

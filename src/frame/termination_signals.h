#pragma once
// SIGTERM and SIGINT (Ctrl+C in the terminal, a desktop logout) end the program through the main window's
// normal close, so that the shutdown stops the running acquisition and writes the settings file.

class QWidget;

namespace quarvel {

// Routes both signals to window->close() on the main thread (a self-pipe read by a socket notifier); a
// second signal while the close runs is ignored. Call once, after the window exists.
void CloseOnTerminationSignals(QWidget* window);
// Gives both signals back their default action and forgets a signal received (tests).
void RestoreTerminationSignals();

// A termination signal has arrived: windows that would ask or inform on closing stay silent, and the start-up
// ends after the step it is in.
bool TerminationRequested();

} // namespace quarvel

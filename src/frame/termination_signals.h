#pragma once
// SIGTERM, SIGINT (Ctrl+C in the terminal, a desktop logout) and SIGHUP (the terminal that started it closed)
// end the program through the main window's normal close, so that the shutdown stops the running acquisition
// and writes the settings file. A program started to ignore SIGHUP (nohup) goes on ignoring it.

class QWidget;

namespace quarvel {

// Routes the signals to window->close() on the main thread (a self-pipe read by a socket notifier); a
// second signal while the close runs is ignored. Call once, after the window exists.
void CloseOnTerminationSignals(QWidget* window);
// Gives the signals back their default action (SIGHUP stays ignored where it was) and forgets a signal
// received (tests).
void RestoreTerminationSignals();

// A termination signal has arrived: windows that would ask or inform on closing stay silent, and the start-up
// ends after the step it is in.
bool TerminationRequested();

} // namespace quarvel

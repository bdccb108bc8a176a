#pragma once
// SIGTERM and SIGINT (Ctrl+C in the terminal, a desktop logout) end the program through the main window's
// normal close, so that the shutdown stops the running acquisition and writes the settings file.

class QWidget;

namespace quarvel {

// Routes both signals to window->close() on the main thread (a self-pipe read by a socket notifier); a
// second signal while the close runs is ignored. Call once, after the window exists.
void CloseOnTerminationSignals(QWidget* window);
// Gives both signals back their default action (tests).
void RestoreTerminationSignals();

} // namespace quarvel

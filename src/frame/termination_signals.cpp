#include "frame/termination_signals.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quarvel {
namespace {

int g_pipe[2] = {-1, -1};
QSocketNotifier* g_notifier = nullptr;
QPointer<QWidget> g_window;
bool g_closing = false;
bool g_terminationRequested = false;
bool g_hangUpIgnored = false; // started to outlive its terminal (nohup)

// Closes the modal windows from the top one down; true when there was one.
bool CloseModalWindows() {
    bool closed = false;
    QWidget* previous = nullptr;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == previous) {
            modal->hide(); // a window that refused to close
            continue;
        }
        previous = modal;
        closed = true;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    return closed;
}

extern "C" void OnTerminationSignal(int) {
    // Only async-signal-safe work here: one byte into the pipe.
    const char byte = 1;
    const ssize_t written = ::write(g_pipe[0], &byte, 1);
    (void)written;
}

} // namespace

void CloseOnTerminationSignals(QWidget* window) {
    g_window = window;
    g_closing = false;
    if (g_pipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0) return;
        for (int fd : g_pipe)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        g_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read);
        QObject::connect(g_notifier, &QSocketNotifier::activated, [] {
            char buffer[16];
            while (::read(g_pipe[1], buffer, sizeof buffer) > 0) {
            }
            if (g_closing || g_window.isNull()) return;
            g_terminationRequested = true;
            // A modal window (the installers of -SETUP and -INF, a message box) runs a loop of its own: it
            // goes first, and the main window closes once that loop has given control back.
            if (CloseModalWindows()) {
                QMetaObject::invokeMethod(g_window.data(), &QWidget::close, Qt::QueuedConnection);
                return;
            }
            g_closing = true;
            g_window->close();
            g_closing = false;
        });
    }
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // The terminal that started the program closed, or the session ended: as SIGTERM, unless the program was
    // started to outlive its terminal.
    struct sigaction hangUp = {};
    ::sigaction(SIGHUP, nullptr, &hangUp);
    if (hangUp.sa_handler == SIG_IGN) g_hangUpIgnored = true;
    if (!g_hangUpIgnored) ::sigaction(SIGHUP, &action, nullptr);
}

void RestoreTerminationSignals() {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGHUP, g_hangUpIgnored ? SIG_IGN : SIG_DFL);
    g_window = nullptr;
    g_terminationRequested = false;
}

bool TerminationRequested() {
    return g_terminationRequested;
}

} // namespace quarvel

#include "frame/termination_signals.h"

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
}

void RestoreTerminationSignals() {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    g_window = nullptr;
}

} // namespace quarvel

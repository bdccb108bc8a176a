/*
 * SIGINT and SIGTERM run a handler that only sets a sig_atomic_t flag, and StopRequested reads
 * that flag.
 */
#include "cli/cli_stop.h"

#include <csignal>

namespace quarvel::cli {

namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void OnStopSignal(int) {
    stopRequested = 1;
}

} // namespace

void InstallStopSignals() {
    // The zero-initialised action has no flags, and its empty mask blocks no further signals while
    // the handler runs.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() {
    return stopRequested != 0;
}

} // namespace quarvel::cli

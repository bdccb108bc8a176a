#pragma once
// The main window talks to the device once it is on screen, from the event loop: a test that shows it as the
// program does waits for that before it looks.

#include "frame/main_window_session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace quarvel {

inline void FinishMainWindowStartup() {
    QDeadlineTimer deadline(10000);
    while (MainWindowDeviceStepsPending() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace quarvel

#pragma once

#include <QApplication>
#include <QCursor>

namespace quarvel {

// Shows the hourglass for its lifetime, for work the user waits on (files, long tables). Without a widget
// application (benchmarks, pure logic tests) it does nothing.
class WaitCursor {
public:
    WaitCursor() : active_(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        if (active_) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor() {
        if (active_) QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool active_;
};

} // namespace quarvel

#include "frame/frame_windows.h"

#include <utility>

namespace quarvel {

namespace {

FrameWindows& FrameWindowSlots() {
    static FrameWindows windows;
    return windows;
}

} // namespace

const FrameWindows& WiredFrameWindows() {
    return FrameWindowSlots();
}

void SetFrameWindows(FrameWindows windows) {
    FrameWindowSlots() = std::move(windows);
}

QWidget* WiredWindowNamed(const QString& name) {
    for (const QPointer<QWidget>& w : FrameWindowSlots().all)
        if (w && w->objectName() == name) return w.data();
    return nullptr;
}

} // namespace quarvel

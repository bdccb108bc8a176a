/*
 * Keeps the wiring's FrameWindows inside the installed FrameState, so every call here needs a
 * state installed first, and finds wired windows by a language section's name.
 */
#include "frame/frame_windows.h"

#include "frame/frame_state.h"
#include "platform/file_key.h"

#include <utility>

namespace quarvel {

namespace {

FrameWindows& FrameWindowSlots() {
    return InstalledFrameState().windows;
}

} // namespace

const FrameWindows& WiredFrameWindows() {
    return FrameWindowSlots();
}

void SetFrameWindows(FrameWindows windows) {
    FrameWindowSlots() = std::move(windows);
}

QWidget* WiredWindowNamed(const QString& section) {
    // Windows already destroyed are null in all and are skipped; each object name is compared with
    // FileKey of the section, not with the raw section.
    for (const QPointer<QWidget>& w : FrameWindowSlots().all)
        if (w && w->objectName() == FileKey(section)) return w.data();
    return nullptr;
}

} // namespace quarvel

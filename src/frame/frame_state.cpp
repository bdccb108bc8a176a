/*
 * Holds the one installed FrameState in a file-local slot; SetFrameState swaps it and returns the
 * previous one, and InstalledFrameState Q_ASSERTs one is installed before returning it.
 */
#include "frame/frame_state.h"

#include <QTranslator>

namespace quarvel {

namespace {

InstalledSlot<FrameState> installedState;

} // namespace

FrameState::FrameState() = default;
FrameState::~FrameState() = default;

FrameState& InstalledFrameState() {
    Q_ASSERT(installedState.get());
    return *installedState.get();
}

FrameState* SetFrameState(FrameState* state) {
    return installedState.install(state);
}

} // namespace quarvel

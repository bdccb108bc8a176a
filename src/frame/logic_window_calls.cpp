/*
 * Keeps the logic windows' callbacks in the installed frame state and forwards calls to them:
 * SetLogicWindowCalls replaces the whole set and LogicWindows reads it. The three wrappers call a
 * callback only when it is set, so calls before wiring do nothing.
 */
#include "frame/logic_window_calls.h"

#include "frame/TfmMain.h"
#include "frame/frame_state.h"

#include <utility>

namespace quarvel {

namespace {

LogicWindowCalls& LogicWindowCallsSlot() {
    return InstalledFrameState().logicWindows;
}

} // namespace

// Null for a null window or one without a tsLAN page.
LogicPageCalls* LogicPageOf(TfmMain* window) {
    ModePage* page = window ? window->tsLAN() : nullptr;
    return page ? page->LogicCalls() : nullptr;
}

LogicPageCalls* LogicPageOf(QWidget* window) {
    return LogicPageOf(qobject_cast<TfmMain*>(window));
}

void SetLogicWindowCalls(LogicWindowCalls calls) {
    LogicWindowCallsSlot() = std::move(calls);
}

const LogicWindowCalls& LogicWindows() {
    return LogicWindowCallsSlot();
}

void InitTerminalGrids() {
    if (LogicWindows().initTerminalGrids) LogicWindows().initTerminalGrids();
}

void ApplyGeneratorOffAll() {
    if (LogicWindows().applyGeneratorOffAll) LogicWindows().applyGeneratorOffAll();
}

void AbortTerminalTransaction() {
    if (LogicWindows().abortTerminalTransaction) LogicWindows().abortTerminalTransaction();
}

} // namespace quarvel

// The joints of the logic folder's windows: what they call on other windows, handed over by type.
#include "app/program_windows.h"
#include "frame/logic_window_calls.h"

#include <QPointer>

namespace quarvel {

void WireLogicWindows(const ProgramWindowSet& set) {
    // What the frame's start-up, shutdown and menus call in the logic windows.
    LogicWindowCalls calls;
    const QPointer<TfmTerminal> terminal(set.fmTerminal);
    const QPointer<TfmConfigPCA> generator(set.fmConfigPCA);
    const QPointer<TfmLANStat> statistics(set.fmLANStat);
    calls.initTerminalGrids = [terminal] {
        if (terminal) terminal->InitBufferGrids();
    };
    calls.abortTerminalTransaction = [terminal] {
        if (terminal) terminal->AbortTransaction();
    };
    calls.applyGeneratorOffAll = [generator] {
        if (generator && generator->OffAllChecked()) generator->btApplyClick(nullptr);
    };
    calls.statisticsWindow = [statistics]() -> QWidget* { return statistics.data(); };
    SetLogicWindowCalls(std::move(calls));
}

} // namespace quarvel

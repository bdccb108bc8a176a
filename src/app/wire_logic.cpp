// The joints of the logic folder's windows: what they call on other windows, handed over by type.
#include "app/program_windows.h"
#include "frame/logic_window_calls.h"
#include "frame/session.h"
#include "logic/LANChannelCaptions.h"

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

    // The windows with file dialogs keep their folders in the session's.
    DialogFolders* folders = &Session().frame.dialogFolders;
    if (set.fmTerminal) set.fmTerminal->SetDialogFolders(folders);
    if (set.tsLAN) set.tsLAN->SetDialogFolders(folders);

    // The logic windows work on the main window's logic-analyser page.
    LANInstrumentPage* page = set.tsLAN;
    std::initializer_list<LanProtocolWindow*> protocols = {set.fmLAN_UART, set.fmLAN_SPI, set.fmLAN_I2C,
                                                           set.fmLAN_1Wire};
    for (LanProtocolWindow* w : protocols) {
        if (!w) continue;
        if (page) w->SetPage(page);
        if (set.fmTerminal) w->SetTerminal(set.fmTerminal);
    }
    if (set.fmLANStat) {
        if (page) set.fmLANStat->SetPage(page);
        if (set.fmMain) set.fmLANStat->SetOnTopItem(set.fmMain->LANStatOnTopItem());
    }
    if (set.fmConfigPCA && page) set.fmConfigPCA->SetPage(page);
    if (page && set.fmLANSetup) page->Captions().SetSetupDialog(set.fmLANSetup);
    if (set.fmTerminal) set.fmTerminal->SetMainWindow(set.fmMain);
    if (set.fmTerminal && set.fmTerminalStatus) {
        set.fmTerminal->SetStatusWindow(set.fmTerminalStatus);
        set.fmTerminalStatus->SetTerminal(set.fmTerminal);
    }
}

} // namespace quarvel

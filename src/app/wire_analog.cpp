// The joints of the analog folder's windows: what they call on other windows, handed over by type.
#include "app/program_windows.h"
#include "frame/session.h"

namespace quarvel {

void WireAnalogWindows(const ProgramWindowSet& set) {
    // The windows with file dialogs keep their folders in the session's.
    DialogFolders* folders = &Session().frame.dialogFolders;
    if (set.fmClbr) set.fmClbr->SetDialogFolders(folders);
    if (set.fmFiltr) set.fmFiltr->SetDialogFolders(folders);
    if (set.fmOSC_Buzzer) set.fmOSC_Buzzer->SetDialogFolders(folders);
    if (set.tsOsc) {
        set.tsOsc->SetAlarmWindow(set.fmOSC_Buzzer);
        set.tsOsc->SetFilterEditor(set.fmFiltr);
    }
    if (set.tsFFT) {
        set.tsFFT->SetAlarmWindow(set.fmOSC_Buzzer);
        set.tsFFT->SetFilterEditor(set.fmFiltr);
    }
    // One pair of filter curves for both pages, as the editor shows them.
    if (set.tsOsc && set.tsFFT) {
        auto curves = std::make_shared<TRFilterCurves>();
        set.tsOsc->SetFilterCurves(curves);
        set.tsFFT->SetFilterCurves(curves);
    }
    if (set.fmClbr) set.fmClbr->SetOscPage(set.tsOsc);
    if (set.fmClbr && set.fmMain) set.fmClbr->SetCalibration(set.fmMain->sharedCalibration());
}

} // namespace quarvel

// The composition root's joints: which window calls which, wired once after every window exists.
#include "app/program_windows.h"
#include "frame/skins.h"

namespace quarvel {

namespace {

template <typename T> void Take(T*& slot, QWidget* window) {
    if (auto* typed = dynamic_cast<T*>(window)) slot = typed;
}

} // namespace

ProgramWindowSet WindowSetOf(const std::vector<QWidget*>& windows) {
    ProgramWindowSet set;
    for (QWidget* w : windows) {
        Take(set.fmMain, w);
        Take(set.fmTerminal, w);
        Take(set.fmTerminalStatus, w);
        Take(set.fmColor, w);
        Take(set.fmConfigPCA, w);
        Take(set.frmInstallInf, w);
        Take(set.fmAutomaticUpdateInf, w);
        Take(set.fmSkins, w);
        Take(set.testform, w);
        Take(set.fmFiltr, w);
        Take(set.fmOptions, w);
        Take(set.fmLANSetup, w);
        Take(set.fmOSC_Buzzer, w);
        Take(set.fmLANStat, w);
        Take(set.fmLAN_UART, w);
        Take(set.fmLAN_SPI, w);
        Take(set.fmLAN_I2C, w);
        Take(set.fmLAN_1Wire, w);
        Take(set.fmAbout, w);
        Take(set.fmClbr, w);
        Take(set.fmUpDateSoft, w);
        Take(set.fmRemark, w);
        Take(set.fmInstall, w);
    }
    if (set.fmMain) {
        Take(set.tsOsc, set.fmMain->tsOsc());
        Take(set.tsFFT, set.fmMain->tsFFT());
        Take(set.tsRec, set.fmMain->tsRec());
        Take(set.tsLAN, set.fmMain->tsLAN());
    }
    return set;
}

void WireProgramWindows(const ProgramWindowSet& set) {
    WireFrameWindows(set);
    WireAnalogWindows(set);
    WireLogicWindows(set);
}

std::vector<QWidget*> CreateWiredProgramWindows(SplashProgress& splash,
                                                std::shared_ptr<TRCalibration> calibration) {
    // The controls take their colours as they are built (the knobs' discs, the search panel's pictures):
    // the program's own skin is in place first, whatever palette the desktop's theme handed over.
    LoadDefaultSkin(nullptr);
    std::vector<QWidget*> windows = CreateProgramWindows(ProgramWindows(), splash);
    const ProgramWindowSet set = WindowSetOf(windows);
    if (set.fmMain && calibration) set.fmMain->SetCalibration(std::move(calibration));
    WireProgramWindows(set);
    return windows;
}

} // namespace quarvel

#pragma once

#include "analog/FFTInstrumentPage.h"
#include "analog/OscInstrumentPage.h"
#include "analog/RecInstrumentPage.h"
#include "analog/TfmClbr.h"
#include "analog/TfmFiltr.h"
#include "analog/TfmOSC_Buzzer.h"
#include "frame/TfmAbout.h"
#include "frame/TfmAutomaticUpdateInf.h"
#include "frame/TfmColor.h"
#include "frame/TfmInstall.h"
#include "frame/TfmMain.h"
#include "frame/TfmOptions.h"
#include "frame/TfmRemark.h"
#include "frame/TfmSkins.h"
#include "frame/TfmUpDateSoft.h"
#include "frame/Ttestform.h"
#include "frame/window_list.h"
#include "logic/LANInstrumentPage.h"
#include "logic/TfmConfigPCA.h"
#include "logic/TfmLANSetup.h"
#include "logic/TfmLANStat.h"
#include "logic/TfmLAN_1Wire.h"
#include "logic/TfmLAN_I2C.h"
#include "logic/TfmLAN_SPI.h"
#include "logic/TfmLAN_UART.h"
#include "logic/TfmTerminal.h"
#include "logic/TfmTerminalStatus.h"

#include <vector>

namespace quarvel {

// Every program window and mode page by its type, for the wiring. Null where a window was not made.
struct ProgramWindowSet {
    TfmMain* fmMain = nullptr;
    OscInstrumentPage* tsOsc = nullptr;
    FFTInstrumentPage* tsFFT = nullptr;
    RecInstrumentPage* tsRec = nullptr;
    LANInstrumentPage* tsLAN = nullptr;
    TfmTerminal* fmTerminal = nullptr;
    TfmTerminalStatus* fmTerminalStatus = nullptr;
    TfmColor* fmColor = nullptr;
    TfmConfigPCA* fmConfigPCA = nullptr;
    TfrmInstallInf* frmInstallInf = nullptr;
    TfmAutomaticUpdateInf* fmAutomaticUpdateInf = nullptr;
    TfmSkins* fmSkins = nullptr;
    Ttestform* testform = nullptr;
    TfmFiltr* fmFiltr = nullptr;
    TfmOptions* fmOptions = nullptr;
    TfmLANSetup* fmLANSetup = nullptr;
    TfmOSC_Buzzer* fmOSC_Buzzer = nullptr;
    TfmLANStat* fmLANStat = nullptr;
    TfmLAN_UART* fmLAN_UART = nullptr;
    TfmLAN_SPI* fmLAN_SPI = nullptr;
    TfmLAN_I2C* fmLAN_I2C = nullptr;
    TfmLAN_1Wire* fmLAN_1Wire = nullptr;
    TfmAbout* fmAbout = nullptr;
    TfmClbr* fmClbr = nullptr;
    TfmUpDateSoft* fmUpDateSoft = nullptr;
    TfmRemark* fmRemark = nullptr;
    TfmInstall* fmInstall = nullptr;
};

// The windows of a creation, by type (the pages through the main window).
ProgramWindowSet WindowSetOf(const std::vector<QWidget*>& windows);

// Hands each window the typed calls it makes on the others. The joints are wired per folder of the
// windows that make the calls (program_wiring.cpp).
void WireProgramWindows(const ProgramWindowSet& set);
void WireFrameWindows(const ProgramWindowSet& set);
void WireAnalogWindows(const ProgramWindowSet& set);
void WireLogicWindows(const ProgramWindowSet& set);

// Creates the program's windows group by group (moving the splash) and wires them; returns them in
// creation order, the main window first. The main window takes the calibration (its own when none is
// given) and the wiring hands it to the windows that use it.
std::vector<QWidget*> CreateWiredProgramWindows(SplashProgress& splash,
                                                std::shared_ptr<TRCalibration> calibration = nullptr);

// The main window's four mode pages. The page classes live where their instruments are built; the frame
// knows them only as ModePage.
inline ModePage* CreateModePage(ModePageIndex index) {
    switch (index) {
    case kPageOsc:
        return new OscInstrumentPage();
    case kPageFFT:
        return new FFTInstrumentPage();
    case kPageRec:
        return new RecInstrumentPage();
    case kPageLAN:
        break;
    }
    return new LANInstrumentPage();
}

// The program's windows in creation order, with the splash group of each. The first is the main form.
// The full order is
//   group 1: fmMain, fmTerminal, fmTerminalStatus, fmColor, fmConfigPCA, frmInstallInf,
//            fmAutomaticUpdateInf, fmSkins, testform
//   group 2: fmFiltr, fmOptions, fmLANSetup, fmOSC_Buzzer
//   group 3: fmLANStat, fmLAN_UART, fmLAN_SPI, fmLAN_I2C, fmLAN_1Wire
//   group 4: fmAbout, fmClbr, fmUpDateSoft, fmRemark, fmInstall
// and each window joins this list in its place once it is built. The list lives here, above every
// window's folder, because the windows come from all of them.
inline const std::vector<ProgramWindow>& ProgramWindows() {
    static const std::vector<ProgramWindow> windows = {
        {"fmMain", 1, [] { return static_cast<QWidget*>(new TfmMain(CreateModePage)); }},
        {"fmTerminal", 1, [] { return static_cast<QWidget*>(new TfmTerminal()); }},
        {"fmTerminalStatus", 1, [] { return static_cast<QWidget*>(new TfmTerminalStatus()); }},
        {"fmColor", 1, [] { return static_cast<QWidget*>(new TfmColor()); }},
        {"fmConfigPCA", 1, [] { return static_cast<QWidget*>(new TfmConfigPCA()); }},
        {"frmInstallInf", 1, [] { return static_cast<QWidget*>(new TfrmInstallInf()); }},
        {"fmAutomaticUpdateInf", 1, [] { return static_cast<QWidget*>(new TfmAutomaticUpdateInf()); }},
        {"fmSkins", 1, [] { return static_cast<QWidget*>(new TfmSkins()); }},
        {"testform", 1, [] { return static_cast<QWidget*>(new Ttestform()); }},
        {"fmFiltr", 2, [] { return static_cast<QWidget*>(new TfmFiltr()); }},
        {"fmOptions", 2, [] { return static_cast<QWidget*>(new TfmOptions()); }},
        {"fmLANSetup", 2, [] { return static_cast<QWidget*>(new TfmLANSetup()); }},
        {"fmOSC_Buzzer", 2, [] { return static_cast<QWidget*>(new TfmOSC_Buzzer()); }},
        {"fmLANStat", 3, [] { return static_cast<QWidget*>(new TfmLANStat()); }},
        {"fmLAN_UART", 3, [] { return static_cast<QWidget*>(new TfmLAN_UART()); }},
        {"fmLAN_SPI", 3, [] { return static_cast<QWidget*>(new TfmLAN_SPI()); }},
        {"fmLAN_I2C", 3, [] { return static_cast<QWidget*>(new TfmLAN_I2C()); }},
        {"fmLAN_1Wire", 3, [] { return static_cast<QWidget*>(new TfmLAN_1Wire()); }},
        {"fmAbout", 4, [] { return static_cast<QWidget*>(new TfmAbout()); }},
        {"fmClbr", 4, [] { return static_cast<QWidget*>(new TfmClbr()); }},
        {"fmUpDateSoft", 4, [] { return static_cast<QWidget*>(new TfmUpDateSoft()); }},
        {"fmRemark", 4, [] { return static_cast<QWidget*>(new TfmRemark()); }},
        {"fmInstall", 4, [] { return static_cast<QWidget*>(new TfmInstall()); }},
    };
    return windows;
}

} // namespace quarvel

// The joints of the frame folder's windows: what they call on other windows, handed over by type.
#include "app/program_windows.h"
#include "frame/frame_windows.h"
#include "frame/session.h"

#include "logic/lan_result_grid.h"

#include <QAbstractButton>
#include <QTableWidget>

namespace quarvel {

// Fills one FrameWindows record with the windows the frame's free functions reach, hands it to
// SetFrameWindows, then gives single windows their session pointers and main window. Any pointer
// in the set may be null. Each typed field then stays null, the window is left out of `all`, and
// the grid and setter steps are skipped, except the SetMainWindow calls, which pass set.fmMain as
// it is.
void WireFrameWindows(const ProgramWindowSet& set) {
    FrameWindows w;
    w.fmRemark = set.fmRemark;
    w.fmOptions = set.fmOptions;
    w.fmColor = set.fmColor;
    w.fmAbout = set.fmAbout;
    w.fmUpDateSoft = set.fmUpDateSoft;
    w.frmInstallInf = set.frmInstallInf;
    w.fmInstall = set.fmInstall;
    w.testform = set.testform;
    w.fmOSC_Buzzer = set.fmOSC_Buzzer;
    w.fmFiltr = set.fmFiltr;
    w.fmConfigPCA = set.fmConfigPCA;
    w.fmTerminal = set.fmTerminal;
    w.fmLAN_UART = set.fmLAN_UART;
    w.fmLAN_SPI = set.fmLAN_SPI;
    w.fmLAN_I2C = set.fmLAN_I2C;
    w.fmLAN_1Wire = set.fmLAN_1Wire;
    w.fmClbr = set.fmClbr;
    // `all` takes the windows in creation order, the order of ProgramWindows' groups, and null
    // entries are dropped. A window that was not made therefore shifts the later ones forward
    // instead of leaving a gap.
    for (QWidget* window : std::initializer_list<QWidget*>{set.fmMain,
                                                           set.fmTerminal,
                                                           set.fmTerminalStatus,
                                                           set.fmColor,
                                                           set.fmConfigPCA,
                                                           set.frmInstallInf,
                                                           set.fmAutomaticUpdateInf,
                                                           set.fmSkins,
                                                           set.testform,
                                                           set.fmFiltr,
                                                           set.fmOptions,
                                                           set.fmLANSetup,
                                                           set.fmOSC_Buzzer,
                                                           set.fmLANStat,
                                                           set.fmLAN_UART,
                                                           set.fmLAN_SPI,
                                                           set.fmLAN_I2C,
                                                           set.fmLAN_1Wire,
                                                           set.fmAbout,
                                                           set.fmClbr,
                                                           set.fmUpDateSoft,
                                                           set.fmRemark,
                                                           set.fmInstall})
        if (window) w.all.emplace_back(window);

    // Each callback holds a QPointer and not the raw window. When the window has been deleted
    // before the frame calls it, the callback answers with the fallback: an empty device type
    // here, OscAxisMode::YT for the shown mode, and nothing done for the filter texts.
    w.calibrationDeviceType = [clbr = QPointer<TfmClbr>(set.fmClbr)] {
        return clbr ? clbr->TypedDeviceType() : QString();
    };
    w.shownOscMode = [osc = QPointer<OscInstrumentPage>(set.tsOsc)] {
        return osc ? osc->ShownAxisMode() : OscAxisMode::YT;
    };
    // The result grids are read once, here. For each protocol window the inner Grid() is taken
    // from the object its own Grid() returns, and the widget found then is the one the frame
    // keeps.
    if (set.fmLAN_UART) w.grids.uartResult = set.fmLAN_UART->Grid().Grid();
    if (set.fmLAN_SPI) w.grids.spiResult = set.fmLAN_SPI->Grid().Grid();
    if (set.fmLAN_I2C) w.grids.i2cResult = set.fmLAN_I2C->Grid().Grid();
    if (set.fmLAN_1Wire) w.grids.oneWireResult = set.fmLAN_1Wire->Grid().Grid();
    if (set.fmClbr) w.grids.calibrationData = set.fmClbr->DataGrid();
    w.refreshFilterEditorTexts = [filter = QPointer<TfmFiltr>(set.fmFiltr)] {
        if (filter) filter->RefreshUnitTexts();
    };
    // The record is moved in whole, only after every field is set. A change made to w after this
    // line would not reach the frame.
    SetFrameWindows(std::move(w));

    // The pointers handed out point into the one Session() object. fmColor and fmSkins get the
    // same CurrentSkinName, so a skin chosen in one of them is the name the other reads.
    if (set.fmMain) set.fmMain->SetSession(&Session());
    if (set.fmRemark) set.fmRemark->SetDialogFolders(&Session().frame.dialogFolders);
    if (set.fmColor) set.fmColor->SetSkinName(&Session().frame.CurrentSkinName);
    if (set.fmSkins) set.fmSkins->SetSkinName(&Session().frame.CurrentSkinName);

    // The windows that work on the main window's pages, charts and knobs.
    if (set.fmOptions) set.fmOptions->SetMainWindow(set.fmMain);
    // fmColor and fmSkins both work on the main window and also share the skin name set above.
    if (set.fmColor) set.fmColor->SetMainWindow(set.fmMain);
    if (set.fmSkins) set.fmSkins->SetMainWindow(set.fmMain);

    // The oscilloscope page's hidden test button opens the test window.
    if (set.fmMain && set.tsOsc)
        QObject::connect(set.tsOsc->TestButton(), &QAbstractButton::clicked, set.fmMain,
                         &TfmMain::PngSpeedButton1Click, Qt::UniqueConnection);
}

} // namespace quarvel

#pragma once

#include "frame/chart_colours.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QTableWidget;

namespace quarvel {

class TfmAbout;
class TfmColor;
class TfmOptions;
class TfmRemark;
class TfmUpDateSoft;

// The windows the frame's code calls on, and its calls up into the pages, handed over by the program's
// wiring (src/app). A window that was not made, or is gone, is null, and a call not handed over is empty:
// what would reach it is then skipped.
struct FrameWindows {
    QPointer<TfmRemark> fmRemark;
    QPointer<TfmOptions> fmOptions;
    QPointer<TfmColor> fmColor;
    QPointer<TfmAbout> fmAbout;
    QPointer<TfmUpDateSoft> fmUpDateSoft;
    QPointer<QDialog> frmInstallInf;
    QPointer<QDialog> fmInstall;
    QPointer<QWidget> testform;
    // The instrument folders' windows the main window's commands open (the frame only shows them).
    QPointer<QWidget> fmOSC_Buzzer;
    QPointer<QWidget> fmConfigPCA;
    QPointer<QWidget> fmTerminal;
    QPointer<QWidget> fmLAN_UART;
    QPointer<QWidget> fmLAN_SPI;
    QPointer<QWidget> fmLAN_I2C;
    QPointer<QWidget> fmLAN_1Wire;
    QPointer<QWidget> fmClbr;
    QPointer<QWidget> fmFiltr;
    // Every program window in creation order: a language file names the windows it fills by their
    // object names (its sections).
    std::vector<QPointer<QWidget>> all;
    // The grids of other windows whose header rows the frame writes (at start-up and after a language load;
    // the pages hand theirs over themselves, ModePage::HeaderedGrid).
    struct HeaderedGrids {
        QPointer<QTableWidget> uartResult;
        QPointer<QTableWidget> spiResult;
        QPointer<QTableWidget> i2cResult;
        QPointer<QTableWidget> oneWireResult;
        QPointer<QTableWidget> calibrationData; // the calibration window's points
    } grids;
    // The filter editor sets its unit texts again (a language load).
    std::function<void()> refreshFilterEditorTexts;

    // The display mode the oscilloscope page's buttons select (the colours window's axes follow it).
    std::function<OscAxisMode()> shownOscMode;
    // The calibration window's device type text.
    std::function<QString()> calibrationDeviceType;
};

// What the wiring handed over last (all null before), kept in the installed FrameState (frame_state.h).
const FrameWindows& WiredFrameWindows();
void SetFrameWindows(FrameWindows windows);

// The wired program window a language file's section names (its object name), or null.
QWidget* WiredWindowNamed(const QString& section);

} // namespace quarvel

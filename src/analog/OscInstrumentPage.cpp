/*
 * Builds the oscilloscope page, which has two channel traces and one X/Y trace on a single chart,
 * volts and time-per-division knobs, trigger controls, and draggable overlay labels for the zero
 * points, trigger levels and time markers. A run cycle object drives acquisition through this
 * page. StartWorker hands a settings snapshot and a reusable capture buffer to the acquisition
 * hooks, OscReadDone receives the finished capture, and OscProcessAndPlot turns the displayed
 * capture into series and auto-ranged axes. Control handlers rescale axes and raise Flags bits,
 * and chOscAfterDraw consumes those bits after each chart paint to re-place overlays, re-read
 * marker times and keep trigger levels and lines in step. The display mode (Y/T, A/B or B/A)
 * decides which axis carries which channel; leaving Y/T saves the time axis and coming back
 * restores it.
 */
#include "analog/OscInstrumentPage.h"

#include "analog/TfmFiltr.h"
#include "analog/TfmOSC_Buzzer.h"

#include "analog/analog_page_common.h"
#include "analog/analog_widgets.h"
#include "analog/osc_controls.h"
#include "analog/osc_data_file.h"
#include "analog/osc_device_acquisition.h"
#include "analog/osc_readouts.h"
#include "device/calibration.h"
#include "device/filter_curve.h"
#include "device/osc_axes.h"
#include "device/osc_scale.h"
#include "device/usb.h"
#include "device/usb_decode.h"
#include "device/usb_math.h"
#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/chart_colours.h"
#include "frame/data_file.h"
#include "frame/main_menu_commands.h"
#include "frame/page_settings.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "platform/clock.h"
#include "platform/dialogs/dialogs.h"
#include "ui_OscInstrumentPage.h"

#include <QAction>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {

using M = MessageTextId;

} // namespace

// Scale lines for the time-per-division knob, in descending order so that a higher index means a
// shorter division. The first group has 23 millisecond values, 10 down to 0.1, at indices 0 to 22.
// The second has 16 microsecond values, 90 down to 5, at indices 23 to 38. That makes 39 lines,
// which is why SetUpKnob gives the time knob 38 as its last index.
QStringList OscTimeDivScaleCode() {
    QStringList lines;
    for (double v : {10.0, 9.0, 8.0, 7.0, 6.0, 5.0, 4.0, 3.0,  2.5, 2.0,  1.5, 1.0,
                     0.9,  0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.25, 0.2, 0.15, 0.1})
        lines << ScaleLine(v, -3, "ms", v == 10.0 || v == 1.0 || v == 0.1);
    // The microsecond group starts at 90 us, just below the 0.1 ms (100 us) that ends the
    // millisecond group, so the knob's steps continue without a repeat.
    for (double v :
         {90.0, 80.0, 70.0, 60.0, 50.0, 40.0, 30.0, 25.0, 20.0, 15.0, 10.0, 9.0, 8.0, 7.0, 6.0, 5.0})
        lines << ScaleLine(v, -6, "us", v == 10.0 || v == 5.0 || v == 50.0);
    return lines;
}

// savedTimeAxis_ is a detached bottom axis that holds the Y/T time axis's settings while an X/Y
// mode borrows the chart's bottom axis for volts.
OscInstrumentPage::OscInstrumentPage(QWidget* parent)
    : ModePage(parent), ui_(std::make_unique<Ui::OscInstrumentPage>()),
      savedTimeAxis_(std::make_unique<ChartAxis>(AxisSide::Bottom)) {
    ui_->setupUi(this);
    ApplyKnobPresets(*this);
    // Channel A is drawn in red against the left axis and channel B in blue against the right one.
    // srAB is a line series for the X/Y modes, where one channel is plotted against the other.
    srOsc_Ch1 = AddChannelSeries(*ui_->chOsc, QStringLiteral("srOsc_Ch1"), AxisSide::Left, QColor(255, 0, 0));
    srOsc_Ch2 =
        AddChannelSeries(*ui_->chOsc, QStringLiteral("srOsc_Ch2"), AxisSide::Right, QColor(0, 0, 255));
    srAB = AddChannelSeries(*ui_->chOsc, QStringLiteral("srAB"), AxisSide::Left, QColor(0, 255, 0),
                            SeriesKind::Line);
    // Channel B's axis labels its scale; the grid is channel A's alone (a second grid at B's steps would
    // cross it).
    ui_->chOsc->RightAxis().SetGridVisible(false);
    connect(ui_->sbOscRun, &QAbstractButton::clicked, this, [this] { ClickCyclicRun(ui_->sbOscRun); });
    // Copies the designer widgets into f_. This must come before every later step in this
    // constructor that goes through f_, starting with the chart reference below.
    FindFrameControls();
    // The run timer ticks every 50 ms and the reset-trigger timer every 300 ms. ResetTimer
    // overwrites the latter interval with cycle_.waitResetTrigger each time it is armed.
    timerRunOsc = MakePageTimer(this, "timerRunOsc", 50);
    connect(timerRunOsc, &QTimer::timeout, this, [this] { timerRunOscTimer(); });
    timerResetOscTrigger = MakePageTimer(this, "timerResetOscTrigger", 300);
    // Its handler tests the waiting time once and arms no new timer, so it must not fire early (a coarse
    // timer may, by up to 5 %): a change just after a start would then never be re-sent.
    timerResetOscTrigger->setTimerType(Qt::PreciseTimer);
    connect(timerResetOscTrigger, &QTimer::timeout, this, [this] { timerResetOscTriggerTimer(); });
    // The acquisition hooks (start, stop, resend, decode, runningBuffered) are optional
    // std::function-like members. StartWorker, StopWorker, ResendParams and DecodeBuffer each test
    // their hook before calling it.
    acq_ = DeviceOscAcquisition(*this);
    // A single-shot timer that StartWorker arms for triggered runs. If no capture arrives before
    // it fires, TriggerWaitTimeout switches the status bar to the waiting-for-trigger text.
    triggerWaitTimer_ = new QTimer(this);
    triggerWaitTimer_->setSingleShot(true);
    connect(triggerWaitTimer_, &QTimer::timeout, this, [this] { TriggerWaitTimeout(); });
    SetDataFile(std::make_unique<OscDataFile>(*this));
    readingMode_.label = ui_->lbOscViewReadType;
    // The reading mode's panel: its double click opens the options; the marker read-outs have a box of
    // their own, so hiding the panel leaves them in sight.
    f_.pnOscViewReadType = ui_->pnOscViewReadType;

    Chart& ch = *f_.chOsc;
    // Room beside the axis labels for the zero handles, which sit at the chart's outer edges.
    ch.SetMargins(26, 10, 24, 0);
    SetUpChannelAxes(ch);
    ch.BottomAxis().SetTitleColor(kGreen);
    // srAB is bound to the left axis again after the channel axes have been set up.
    srAB->SetVerticalAxis(AxisSide::Left);
    SetUpKnobs();
    SetUpOverlays();
    ConnectHandlers();
    ReserveSignalParamWidths(SignalLabels());
    // Reserves a fixed width for each marker read-out, so that changing figures do not resize the
    // labels and shift the layout.
    for (QLabel* l : {f_.lbOscMarker1Time, f_.lbOscMarker2Time, f_.lbOscMarker2Sub1Time})
        ReserveMarkerTimeWidth(*l);
    for (QLabel* l : {f_.lbOscMarker1VoltA, f_.lbOscMarker1VoltB, f_.lbOscMarker2VoltA, f_.lbOscMarker2VoltB,
                      f_.lbOscMarker2Sub1VoltA, f_.lbOscMarker2Sub1VoltB})
        ReserveMarkerVoltsWidth(*l);

    // Starting state: the title of the time axis, channel A on and channel B off. The click
    // handlers are then run by hand so that traces, trigger sources and the time knob agree with
    // those button states. sbYtoTClick runs last and enters Y/T mode.
    SetOscTimeUnit(OscTimeUnit);
    f_.sbOscOnCh1->setChecked(true);
    f_.sbOscOnCh2->setChecked(false);
    sbOscOnCh1Click();
    sbOscOnCh2Click();
    sbYtoTClick();
    // The run buttons keep their designed captions until a run changes them.
    for (QAbstractButton* b : {f_.sbOscRun, f_.sbOscRunSingle})
        SetTextColor(b, kGreen);
}

OscInstrumentPage::~OscInstrumentPage() = default;

Chart* OscInstrumentPage::PageChart() const {
    return ui_->chOsc;
}

QAbstractButton* OscInstrumentPage::CyclicRunButton() const {
    return ui_->sbOscRun;
}

// Moves both volts knobs to the same position. Each knob's OnChange handler then rescales its own
// axis.
void OscInstrumentPage::SetVoltsKnobs(int position) {
    for (TOscKnob* knob : {ui_->knOscCh1, ui_->knOscCh2})
        knob->SetIndexSelectData(position);
}

// A/B is tested before B/A; when neither mode button is checked, the page reports Y/T.
OscAxisMode OscInstrumentPage::ShownAxisMode() const {
    if (ui_->sbAToB->isChecked()) return OscAxisMode::AB;
    if (ui_->sbBToA->isChecked()) return OscAxisMode::BA;
    return OscAxisMode::YT;
}

QAbstractButton* OscInstrumentPage::TestButton() const {
    return ui_->PngSpeedButton1;
}

std::vector<QAbstractButton*> OscInstrumentPage::RunButtons() const {
    return {ui_->sbOscRun, ui_->sbOscRunSingle};
}

// Channel numbers other than 1 and 2 give nullptr.
QAbstractButton* OscInstrumentPage::CouplingButton(int channel) const {
    return channel == 1 ? ui_->sbOscModeCh1 : channel == 2 ? ui_->sbOscModeCh2 : nullptr;
}

// Re-runs the handler of whichever mode button is checked, which rebuilds axes, overlays and
// colours for the current mode.
void OscInstrumentPage::ShowDisplayModeAgain() {
    if (ui_->sbAToB->isChecked())
        sbAtoBClick();
    else if (ui_->sbBToA->isChecked())
        sbBtoAClick();
    else
        sbYtoTClick();
}

int OscInstrumentPage::MinimumSetupWidth() const {
    return ui_->pnOscSetupIn->minimumSizeHint().width();
}

// OscDisplayMode values 1 and 2 are taken here as the two X/Y modes; ShowXYMode and sbYtoTClick
// set the same bold state when the mode changes.
void OscInstrumentPage::PageShown() {
    // The axis titles of chOsc are bold in the XY display modes.
    const bool xy = OscDisplayMode == 1 || OscDisplayMode == 2;
    ui_->chOsc->BottomAxis().SetTitleBold(xy);
    ui_->chOsc->LeftAxis().SetTitleBold(xy);
}

TfmMain* OscInstrumentPage::Frame() const {
    // Null when the page is not inside the main frame window. Every caller below tests the result
    // before using it.
    return qobject_cast<TfmMain*>(window());
}

// Gathers the widgets into f_, which the handlers and the shared helpers reach through.
// pnOscViewReadType is set separately in the constructor.
void OscInstrumentPage::FindFrameControls() {
    f_.chOsc = ui_->chOsc;
    f_.imOscMarkerLine_1 = ui_->imOscMarkerLine_1;
    f_.imOscMarkerLine_2 = ui_->imOscMarkerLine_2;
    f_.imOscMarker_1 = ui_->imOscMarker_1;
    f_.imOscMarker_2 = ui_->imOscMarker_2;
    f_.imOscTriggerMarkerCh1 = ui_->imOscTriggerMarkerCh1;
    f_.imOscTriggerMarkerCh2 = ui_->imOscTriggerMarkerCh2;
    f_.imOscTriggerMarkerLineCh1 = ui_->imOscTriggerMarkerLineCh1;
    f_.imOscTriggerMarkerLineCh2 = ui_->imOscTriggerMarkerLineCh2;
    f_.imOscZeroCh1 = ui_->imOscZeroCh1;
    f_.imOscZeroCh2 = ui_->imOscZeroCh2;
    f_.imOscZeroChAB = ui_->imOscZeroChAB;
    f_.lbOscMarker1Time = ui_->lbOscMarker1Time;
    f_.lbOscMarker1VoltA = ui_->lbOscMarker1VoltA;
    f_.lbOscMarker1VoltB = ui_->lbOscMarker1VoltB;
    f_.lbOscMarker2Sub1Time = ui_->lbOscMarker2Sub1Time;
    f_.lbOscMarker2Sub1VoltA = ui_->lbOscMarker2Sub1VoltA;
    f_.lbOscMarker2Sub1VoltB = ui_->lbOscMarker2Sub1VoltB;
    f_.lbOscMarker2Time = ui_->lbOscMarker2Time;
    f_.lbOscMarker2VoltA = ui_->lbOscMarker2VoltA;
    f_.lbOscMarker2VoltB = ui_->lbOscMarker2VoltB;
    f_.knOscCh1 = ui_->knOscCh1;
    f_.knOscCh2 = ui_->knOscCh2;
    f_.knOscTimeDiv = ui_->knOscTimeDiv;
    f_.sbOscModeCh1 = ui_->sbOscModeCh1;
    f_.sbOscModeCh2 = ui_->sbOscModeCh2;
    f_.sbOscOnCh1 = ui_->sbOscOnCh1;
    f_.sbOscOnCh2 = ui_->sbOscOnCh2;
    f_.sbOscRun = ui_->sbOscRun;
    f_.sbOscRunSingle = ui_->sbOscRunSingle;
    f_.pnOscSetup = ui_->pnOscSetup;
    f_.pnOscSetupIn = ui_->pnOscSetupIn;
    f_.pnOscSetupShow = ui_->pnOscSetupShow;
    f_.layOscPage = ui_->layOscPage;
    f_.layOscSetup = ui_->layOscSetup;
}

void OscInstrumentPage::SetUpKnobs() {
    // Both volts knobs get the same scale and start at their last position, that is the last entry
    // of kOscVoltsPositions.
    for (TOscKnob* knob : {f_.knOscCh1, f_.knOscCh2})
        SetUpKnob(*knob, OscVoltsScaleCode(), static_cast<int>(kOscVoltsPositions.size()) - 1);
    SetUpKnob(*f_.knOscTimeDiv, OscTimeDivScaleCode(), 38);
    // Both vertical axes open symmetric around zero at the largest volts position. For example, if
    // that value were 20, each axis would span -20 to 20.
    const double v = kOscVoltsPositions.back();
    f_.chOsc->LeftAxis().SetMinMax(-v, v);
    f_.chOsc->RightAxis().SetMinMax(-v, v);
}

void OscInstrumentPage::SetUpOverlays() {
    // Each entry gives an overlay label its pixmap size, colour and arrow direction. Entries with
    // no arrow are the 2-px trigger and marker lines; their lengths of 100 are replaced at the
    // first relayout in chOscAfterDraw.
    const OverlayLook looks[] = {
        {f_.imOscZeroCh1, {20, 15}, kRed, Qt::RightArrow},
        {f_.imOscZeroCh2, {20, 15}, kBlue, Qt::LeftArrow},
        {f_.imOscZeroChAB, {21, 20}, kBlue, Qt::UpArrow},
        {f_.imOscTriggerMarkerCh1, {8, 16}, kRed, Qt::LeftArrow},
        {f_.imOscTriggerMarkerCh2, {8, 16}, kBlue, Qt::RightArrow},
        {f_.imOscMarker_1, {16, 8}, kGreen, Qt::DownArrow},
        {f_.imOscMarker_2, {16, 8}, kGreen, Qt::DownArrow},
        {f_.imOscTriggerMarkerLineCh1, {100, 2}, kRed, Qt::NoArrow},
        {f_.imOscTriggerMarkerLineCh2, {100, 2}, kBlue, Qt::NoArrow},
        {f_.imOscMarkerLine_1, {2, 100}, kPurple, Qt::NoArrow},
        {f_.imOscMarkerLine_2, {2, 100}, kGreen, Qt::NoArrow},
    };
    DressChartOverlays(looks);
    // All overlays except the A/B zero handle start visible, since the page opens in Y/T. Each
    // gets this page as event filter, so that eventFilter can turn its mouse events into drags.
    for (const OverlayLook& l : looks) {
        l.label->setVisible(l.label != f_.imOscZeroChAB);
        l.label->installEventFilter(this);
    }
    // Initial places: the marker heads sit near the top, and the marker lines start 10 px down,
    // below the 8-px-high heads.
    f_.imOscMarker_1->move(0, 2);
    f_.imOscMarker_2->move(0, 2);
    f_.imOscMarkerLine_1->move(0, 10);
    f_.imOscMarkerLine_2->move(0, 10);
    f_.imOscZeroCh1->move(4, 0);
    f_.imOscTriggerMarkerCh1->setToolTip(Text(M::strOscTriggerMarkerCh1Hint));
    f_.imOscTriggerMarkerCh2->setToolTip(Text(M::strOscTriggerMarkerCh2Hint));
    // The zero handles' right-click menus: the share of the span above zero.
    zeroMenus_[0] =
        MakeZeroMenu(f_.imOscZeroCh1, "Osc", 1, this, [this](int tag) { miOscZeroCh1_10Click(tag); });
    zeroMenus_[1] =
        MakeZeroMenu(f_.imOscZeroCh2, "Osc", 2, this, [this](int tag) { miOscZeroCh2_10Click(tag); });
}

void OscInstrumentPage::ConnectHandlers() {
    Ui::OscInstrumentPage& c = *ui_;
    // The cyclic run button's click reaches sbOscRunClick through ModePage's CyclicRunClicked
    // signal, which the constructor raises through ClickCyclicRun. The single-run button is
    // connected directly.
    connect(this, &ModePage::CyclicRunClicked, this, [this] { sbOscRunClick(); });
    connect(f_.sbOscRunSingle, &QAbstractButton::clicked, this, [this] { sbOscRunSingleClick(); });
    connect(f_.knOscCh1, &TOscKnob::OnChange, this, [this] { knOscCh1Change(); });
    connect(f_.knOscCh2, &TOscKnob::OnChange, this, [this] { knOscCh2Change(); });
    connect(f_.knOscTimeDiv, &TOscKnob::OnChange, this, [this] { knOscTimeDivChange(); });
    connect(f_.sbOscOnCh1, &QAbstractButton::clicked, this, [this] { sbOscOnCh1Click(); });
    connect(f_.sbOscOnCh2, &QAbstractButton::clicked, this, [this] { sbOscOnCh2Click(); });
    connect(c.cbOscZoom, &QComboBox::activated, this, [this] { cbOscZoomChange(); });
    connect(c.sbOscZoomIn, &QAbstractButton::clicked, this, [this] { sbOscZoomInClick(); });
    connect(c.sbOscZoomOut, &QAbstractButton::clicked, this, [this] { sbOscZoomOutClick(); });
    connect(c.sbOscZoomUndo, &QAbstractButton::clicked, this, [this] { sbOscZoomUndoClick(); });
    connect(c.scbrOsc, &QScrollBar::valueChanged, this, [this](int v) { scbrOscScroll(v); });
    connect(c.sbOscTriggerOn, &QAbstractButton::clicked, this, [this] { sbOscTriggerOnClick(); });
    // All seven trigger buttons share one handler, which receives the sender. Only the three
    // source buttons get the Tag property, so the handler re-enables the level/difference choice
    // only when the source changes.
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(c.sbOscTriggerSourceCh1),
          static_cast<QAbstractButton*>(c.sbOscTriggerSourceCh2),
          static_cast<QAbstractButton*>(c.sbOscTriggerSourceExt),
          static_cast<QAbstractButton*>(c.sbOscTriggerEdgeRising),
          static_cast<QAbstractButton*>(c.sbOscTriggerEdgeFailling),
          static_cast<QAbstractButton*>(c.spOscTriggerAbs), static_cast<QAbstractButton*>(c.spOscTriggerDif)})
        connect(b, &QAbstractButton::clicked, this, [this, b] { sbOscTriggerSourceCh1Click(b); });
    for (QAbstractButton* b : {c.sbOscTriggerSourceCh1, c.sbOscTriggerSourceCh2, c.sbOscTriggerSourceExt})
        b->setProperty("Tag", 1);
    // The difference edit's key presses are filtered for number entry, and double clicks on the
    // reading-mode panel or its label open the options. Both are handled in eventFilter.
    c.edOscTriggerDif->installEventFilter(this);
    f_.pnOscViewReadType->installEventFilter(this);
    c.lbOscViewReadType->installEventFilter(this);
    connect(c.spbtOscFiltrationSetCh1, &QAbstractButton::clicked, this,
            [this] { spbtOscFiltrationSetCh1Click(); });
    connect(c.spbtOscFiltrationSetCh2, &QAbstractButton::clicked, this,
            [this] { spbtOscFiltrationSetCh2Click(); });
    connect(c.sbOscAvtoRangeCh1, &QAbstractButton::clicked, this, [this] { sbOscAvtoRangeCh1Click(); });
    connect(c.sbOscAvtoRangeCh2, &QAbstractButton::clicked, this, [this] { sbOscAvtoRangeCh2Click(); });
    connect(c.spbtnDPCH1, &QAbstractButton::clicked, this, [this] { spbtnDPCH1Click(); });
    connect(c.spbtnDPCH2, &QAbstractButton::clicked, this, [this] { spbtnDPCH2Click(); });
    connect(c.lsbOscSetupHide, &QAbstractButton::clicked, this, [this] { lsbOscSetupHideClick(); });
    connect(c.lsbOscSetupShow, &QAbstractButton::clicked, this, [this] { lsbOscSetupShowClick(); });
    connect(c.sbYToT, &QAbstractButton::clicked, this, [this] { sbYtoTClick(); });
    connect(c.sbAToB, &QAbstractButton::clicked, this, [this] { sbAtoBClick(); });
    connect(c.sbBToA, &QAbstractButton::clicked, this, [this] { sbBtoAClick(); });
    // AfterDraw is where the overlays follow the axes. Resized only raises the relayout flag,
    // which that same after-draw handling consumes.
    connect(f_.chOsc, &Chart::AfterDraw, this, [this] { chOscAfterDraw(); });
    connect(f_.chOsc, &Chart::Resized, this, [this] { chOscResize(); });
    connect(f_.chOsc, &Chart::MouseMoved, this, [this](int x, int y) { chOscMouseMove(x, y); });
}

// ---- Run cycle
// ---------------------------------------------------------------------------------------------

bool OscInstrumentPage::RunButtonDown() const {
    // A released button whose worker is still being stopped keeps the run on.
    return cycle_.Running() || ui_->sbOscRun->isChecked() || ui_->sbOscRunSingle->isChecked();
}

// The run buttons only pass their checked state on. cycle_ decides whether to start or stop and
// calls back into StartWorker, StopWorker and the timers.
void OscInstrumentPage::sbOscRunClick() {
    cycle_.sbOscRunClick(f_.sbOscRun->isChecked());
}

void OscInstrumentPage::sbOscRunSingleClick() {
    cycle_.sbOscRunSingleClick(f_.sbOscRunSingle->isChecked());
}

void OscInstrumentPage::timerRunOscTimer() {
    cycle_.timerRunOscTimer();
}

void OscInstrumentPage::timerResetOscTriggerTimer() {
    cycle_.timerResetOscTriggerTimer();
}

// Called from the worker's completion callback with the capture, which may be null. ready is true
// only for a non-null capture that has AcqReady set. The capture is parked in arrivedCapture_, so
// that DecodeBuffer and OscProcessAndPlot, reached through cycle_, can use it.
void OscInstrumentPage::OscReadDone(std::shared_ptr<OscCapture> capture) {
    const bool ready = capture && capture->AcqReady;
    arrivedCapture_ = std::move(capture);
    // The worker is done, so the trigger-wait timer is no longer needed. Stopping it keeps a late
    // timeout from claiming a wait that has already ended.
    workerLive_ = false;
    triggerWaitTimer_->stop();
    if (waitingForTrigger_ && ready) {
        // The trigger came: the status bar says the run is measuring again.
        waitingForTrigger_ = false;
        if (TfmMain* frame = Frame()) frame->SetStatusText(RunStatus());
    }
    // The cycle is given the buffered mode that the worker actually ran in, not the page's current
    // OscBufMode. The user may have turned the time knob since the start.
    cycle_.OscReadDone(workerBuffered_, ready);
    // A capture the cycle did not plot serves the next run.
    if (arrivedCapture_) spareCapture_ = std::move(arrivedCapture_);
}

// The capture shown until now becomes the spare only when this page holds its only reference
// (use_count 1). A capture still referenced elsewhere is never handed back to a worker for reuse.
void OscInstrumentPage::ShowCapture(std::shared_ptr<OscCapture> capture) {
    if (shownCapture_ && shownCapture_.use_count() == 1) spareCapture_ = std::move(shownCapture_);
    shownCapture_ = std::move(capture);
}

std::array<bool, 2> OscInstrumentPage::ShownChannelsOn() const {
    // With nothing shown yet, both channels count as off, so the signal-parameter labels and
    // alarms treat them as silent.
    if (!shownCapture_) return {false, false};
    return {shownCapture_->params.AcqCh1On, shownCapture_->params.AcqCh2On};
}

void OscInstrumentPage::SetFilterCurves(std::shared_ptr<TRFilterCurves> curves) {
    // A null argument is ignored and the current curves are kept; OscProcessAndPlot and the filter
    // editors dereference curves_.
    if (curves) curves_ = std::move(curves);
}

void OscInstrumentPage::OscApplySettings(bool force) {
    cycle_.OscApplySettings(force);
}

// Returns false without starting anything when no start hook is set. The settings are gathered
// from the controls at this moment, so later control changes reach a running worker only through
// ResendParams.
bool OscInstrumentPage::StartWorker() {
    if (!acq_.start) return false;
    const OscPageSettings s = GatherSettings();
    // The spare goes to the worker only when nobody else holds it.
    std::shared_ptr<OscCapture> reuse = spareCapture_.use_count() == 1 ? std::move(spareCapture_) : nullptr;
    spareCapture_.reset();
    // The callback holds a QPointer rather than this. A capture that completes after the page is
    // destroyed is then dropped instead of reaching a dead object.
    QPointer<OscInstrumentPage> self(this);
    workerLive_ = acq_.start(s, std::move(reuse), [self](std::shared_ptr<OscCapture> capture) {
        if (self) self->OscReadDone(std::move(capture));
    });
    acqStartTick_ = TickCount();
    // startRefused_ records a start the hook turned down. RunStateChanged uses it to show the init
    // error once, when the cycle reports that it has stopped.
    startRefused_ = !workerLive_;
    if (workerLive_ && s.triggerOn) {
        // Twice the capture's own time, and at least a second.
        const double captureMs = s.sampleCount * s.timeDiv * 1000.0;
        triggerWaitTimer_->start(static_cast<int>(std::clamp(2.0 * captureMs, 1000.0, 60000.0)));
    }
    // The worker's own reading mode decides how it is decoded and re-sent to.
    workerBuffered_ = acq_.runningBuffered ? acq_.runningBuffered() : s.bufMode;
    return workerLive_;
}

void OscInstrumentPage::StopWorker() {
    if (acq_.stop) acq_.stop();
}

bool OscInstrumentPage::WorkerRunning() const {
    return workerLive_;
}

bool OscInstrumentPage::WorkerBuffered() const {
    return workerBuffered_;
}

bool OscInstrumentPage::TriggerOn() const {
    return ui_->sbOscTriggerOn->isChecked();
}

std::uint32_t OscInstrumentPage::AcqStartTick() const {
    return acqStartTick_;
}

// Sends the current settings to the running worker and restarts acqStartTick_. Any waiting time
// that cycle_ measures from AcqStartTick then counts from this re-send.
void OscInstrumentPage::ResendParams() {
    if (!acq_.resend) return;
    acq_.resend(GatherSettings());
    acqStartTick_ = TickCount();
}

// Decodes the arrived capture in place, using the small-buffer option and each channel's filter
// switch. It does nothing when there is no decode hook or no capture.
void OscInstrumentPage::DecodeBuffer() {
    if (acq_.decode && arrivedCapture_)
        acq_.decode(*arrivedCapture_, osc_force_small_buf, ui_->chboxOscFiltrationOnCh1->isChecked(),
                    ui_->chboxOscFiltrationOnCh2->isChecked());
}

void OscInstrumentPage::LockUi() {
    if (TfmMain* frame = Frame()) frame->LockUiForRun(this);
}

void OscInstrumentPage::UnlockUi() {
    if (TfmMain* frame = Frame()) frame->UnlockUiAfterRun();
}

QTimer* OscInstrumentPage::RunTimer() {
    return timerRunOsc;
}

QTimer* OscInstrumentPage::ResetTimer() {
    // The interval is reloaded from cycle_.waitResetTrigger each time, so a value loaded from
    // settings takes effect at the next arming.
    timerResetOscTrigger->setInterval(cycle_.waitResetTrigger);
    return timerResetOscTrigger;
}

void OscInstrumentPage::ArmRunTimer(bool on) {
    ArmTimer(RunTimer(), on);
}

void OscInstrumentPage::ArmResetTimer(bool on) {
    ArmTimer(ResetTimer(), on);
}

// The oscilloscope's entries in the options window. Each row binds an options control to a stored
// key and to the page variable it sets; numeric rows carry a range through refused and, for
// up-downs, a step.
std::vector<OptionRow> OscInstrumentPage::Options() {
    using K = OptionKind;
    return {
        IntegerOption(&OptionControls::cbOscTdBufIndex, K::IndexList, "count_osc_index_buf",
                      count_osc_index_buf)
            .refused(0, 39),
        // Streamed samples per channel, within the sample arrays.
        IntegerOption(&OptionControls::cbOscPipeSize, K::NumberList, "count_osc_sample_pipe",
                      count_osc_sample_pipe)
            .refused(16, 262144),
        IntegerOption(&OptionControls::udOscBufPreTrigger, K::UpDown, "count_osc_pass_sample_buf",
                      count_osc_pass_sample_buf)
            .refused(8, 200)
            .steps(4),
        IntegerOption(&OptionControls::udOscPipePreTrigger, K::UpDown, "count_osc_pass_sample_pipe",
                      count_osc_pass_sample_pipe)
            .refused(10, 1000)
            .steps(10),
        SwitchOption(&OptionControls::rbOscSnapA, K::SignalRadio, "f_snap_trigger_level_ch1",
                     f_snap_trigger_level_ch1),
        SwitchOption(&OptionControls::rbOscSnapB, K::SignalRadio, "f_snap_trigger_level_ch2",
                     f_snap_trigger_level_ch2),
        SwitchOption(&OptionControls::cbOscForceSmallBuf, K::Check, "osc_force_small_buf",
                     osc_force_small_buf),
        SwitchOption(&OptionControls::cbOscDisableAverage, K::Check, "osc_disable_average",
                     osc_disable_average),
        SwitchOption(&OptionControls::cbOscAvtoOnFlt, K::Check, "osc_avto_on_flt", osc_avto_on_flt),
        SwitchOption(&OptionControls::cbOscAvtoOnTrigger, K::Check, "osc_avto_on_trigger",
                     osc_avto_on_trigger),
        PanelShownOption(&OptionControls::cbOscViewIcon, "pnOscViewReadTypeVisible", f_.pnOscViewReadType),
    };
}

// Which settings rows belong to each place in the settings file. The caller decides the order of
// places, so a row appears only under the place listed here.
std::vector<SettingsRow> OscInstrumentPage::SettingsRows(PageSettingsPlace place) {
    using S = SettingsStep;
    Ui::OscInstrumentPage& u = *ui_;
    std::vector<SettingsRow> rows;
    switch (place) {
    case PageSettingsPlace::System:
        // The wait time is kept in the low 16 bits and accepted only within 0 to 10000 ms, which
        // keeps the uint16 cast in SetWaitResetTrigger from wrapping.
        rows.push_back(IntegerKey(
                           S::System, "system", "wait_reset_trigger", [this] { return WaitResetTrigger(); },
                           [this](int ms) { SetWaitResetTrigger(ms); })
                           .lowBits(16)
                           .accept(0, 10000));
        break;
    case PageSettingsPlace::ChannelKnobs:
        rows.push_back(KnobKey(S::MainFirst, f_.knOscCh1));
        rows.push_back(KnobKey(S::MainFirst, f_.knOscCh2));
        break;
    case PageSettingsPlace::Controls: {
        Chart& chart = *f_.chOsc;
        // Each chart axis contributes a minimum key and a maximum key, named after the axis.
        for (auto [name, axis] : {std::pair<const char*, ChartAxis*>{"chOscLeftAxis", &chart.LeftAxis()},
                                  {"chOscRightAxis", &chart.RightAxis()},
                                  {"chOscBottomAxis", &chart.BottomAxis()}}) {
            auto [minimum, maximum] = AxisKeys(QString::fromLatin1(name), *axis);
            rows.push_back(std::move(minimum));
            rows.push_back(std::move(maximum));
        }
        rows.push_back(RealKey(S::MainFirst, "main", "trigger_level_ch1", OscTriggerLevelCh1)
                           .figure(datafile::kLargestVolts));
        rows.push_back(RealKey(S::MainFirst, "main", "trigger_level_ch2", OscTriggerLevelCh2)
                           .figure(datafile::kLargestVolts));
        rows.push_back(ButtonKey(S::MainFirst, "main", f_.sbOscOnCh1));
        rows.push_back(ButtonKey(S::MainFirst, "main", f_.sbOscOnCh2));
        break;
    }
    case PageSettingsPlace::DisplayModes: {
        // Written before the coupling keys but read after them.
        const std::pair<QAbstractButton*, bool> modes[] = {
            {u.sbYToT, true}, {u.sbAToB, false}, {u.sbBToA, false}};
        for (const auto& [button, down] : modes)
            rows.push_back(ButtonKey(S::MainFirst, "main", button).fixed(down).writtenBefore("sbOscModeCh1"));
        break;
    }
    case PageSettingsPlace::AfterModes:
        for (QAbstractButton* button :
             {u.sbOscAvtoRangeCh1, u.sbOscAvtoZeroCh1, u.sbOscAvtoRangeCh2, u.sbOscAvtoZeroCh2})
            rows.push_back(ButtonKey(S::MainFirst, "main", button));
        break;
    case PageSettingsPlace::RateKnobs:
        rows.push_back(KnobKey(S::MainSecond, f_.knOscTimeDiv));
        break;
    }
    return rows;
}

void OscInstrumentPage::SetWaitResetTrigger(int ms) {
    // The narrowing cast relies on the 0 to 10000 range enforced by the settings row. ResetTimer
    // then copies the value into the timer's interval.
    cycle_.waitResetTrigger = static_cast<std::uint16_t>(ms);
    ResetTimer();
}

void OscInstrumentPage::RunStateChanged() {
    ShowRunButtons();
    // startRefused_ is cleared here, so the error box appears once for each refused start and not
    // again on later state changes.
    if (startRefused_ && !cycle_.Running()) {
        // The run ended because the device took no start: say why, once for the press.
        startRefused_ = false;
        const QString why = Text(M::strErrorInit);
        // The status bar gets only the message's first line, cut at the first carriage return and
        // trimmed. The full text goes into the message box.
        if (TfmMain* frame = Frame()) frame->SetStatusText(why.section(QLatin1Char('\r'), 0, 0).trimmed());
        dialogs::ShowMessage(why, QString::fromLatin1(kProgramTitle), dialogs::Icon::Error);
        return;
    }
    // A run the device ended is said once, in the status bar: a message box per failed capture of a
    // cyclic run would pile up.
    if (!cycle_.Running()) waitingForTrigger_ = false;
    if (TfmMain* frame = Frame()) frame->SetStatusText(RunStatus());
}

QString OscInstrumentPage::RunStatus() const {
    // The waiting text shows only while the cycle is running; otherwise the cycle's own status
    // text is shown.
    return waitingForTrigger_ && cycle_.Running() ? Text(M::strWaitTrigger) : RunStatusText(cycle_);
}

void OscInstrumentPage::TriggerWaitTimeout() {
    // A timeout that comes after the run stopped, after the capture arrived or after the trigger
    // was switched off does not mark the run as waiting.
    if (!cycle_.Running() || !workerLive_ || !TriggerOn()) return;
    waitingForTrigger_ = true;
    // Not while a trigger head is dragged: the status bar shows its level then.
    if (dragged_ != f_.imOscTriggerMarkerCh1 && dragged_ != f_.imOscTriggerMarkerCh2)
        if (TfmMain* frame = Frame()) frame->SetStatusText(RunStatus());
}

void OscInstrumentPage::ShowRunButtons() {
    quarvel::ShowRunButtons(cycle_, f_.sbOscRun, f_.sbOscRunSingle);
}

bool OscInstrumentPage::AnyRunRed() const {
    return cycle_.Running();
}

// A by-value snapshot of everything the worker needs. limitTimeDiv is the time knob's value at
// position count_osc_index_buf, the same threshold that knOscTimeDivChange passes to
// OscChooseReading.
OscPageSettings OscInstrumentPage::GatherSettings() const {
    const Ui::OscInstrumentPage& c = *ui_;
    OscPageSettings s;
    s.timeDiv = f_.knOscTimeDiv->CurValueReal();
    s.countIndexBuf = count_osc_index_buf;
    s.limitTimeDiv = KnobValueAt(*f_.knOscTimeDiv, count_osc_index_buf);
    s.voltsDivCh1 = f_.knOscCh1->CurValueReal();
    s.voltsDivCh2 = f_.knOscCh2->CurValueReal();
    s.chOnCh1 = OscChOnCh1;
    s.chOnCh2 = OscChOnCh2;
    s.couplingDownCh1 = f_.sbOscModeCh1->isChecked();
    s.couplingDownCh2 = f_.sbOscModeCh2->isChecked();
    s.triggerOn = c.sbOscTriggerOn->isChecked();
    s.sourceExt = c.sbOscTriggerSourceExt->isChecked();
    s.sourceCh1 = c.sbOscTriggerSourceCh1->isChecked();
    s.edgeRising = c.sbOscTriggerEdgeRising->isChecked();
    s.edgeFalling = c.sbOscTriggerEdgeFailling->isChecked();
    s.levelTrigger = c.spOscTriggerAbs->isChecked();
    s.triggerDifText = c.edOscTriggerDif->text();
    s.previousTriggerDif = OscTriggerDif;
    s.triggerLevelCh1 = OscTriggerLevelCh1;
    s.triggerLevelCh2 = OscTriggerLevelCh2;
    s.bufMode = OscBufMode;
    s.sampleCount = OscSampleCount;
    s.passCount = OscPassCount;
    s.disableAverage = osc_disable_average;
    // The 8-bit mode comes from the device link, not from a page control.
    s.mode8Bit = DeviceLink().Mode8Bit;
    return s;
}

// ---- Processing
// ---------------------------------------------------------------------------------------------

void OscInstrumentPage::OscProcessAndPlot() {
    // A newly arrived capture replaces the shown one, and the previous one may become the spare.
    // With no arrival, the last shown capture is processed again, so menu or filter changes can be
    // replotted without a new run.
    if (arrivedCapture_) ShowCapture(std::move(arrivedCapture_));
    if (!shownCapture_) return;
    OscCapture& capture = *shownCapture_;
    const OscRunParams& params = capture.params;
    const TfmMain* frame = Frame();
    OscProcessSettings s;
    const AnalogMenuState menu = frame ? frame->analogMenu() : AnalogMenuState{};
    // Only one math operation is applied, tested in the order A+B, A−B, B+A, B−A. If the menu
    // state had both A+B and A−B set, A+B would win.
    s.math = menu.mathApB   ? OscMathOp::ApB
             : menu.mathAmB ? OscMathOp::AmB
             : menu.mathBpA ? OscMathOp::BpA
             : menu.mathBmA ? OscMathOp::BmA
                            : OscMathOp::None;
    s.measureAfter = menu.measureAfter;
    s.ch1.invert = menu.invertCh1;
    s.ch2.invert = menu.invertCh2;
    const TRSmoothing smoothing = frame ? frame->smoothing() : TRSmoothing{};
    s.ch1.smoothingLevel = smoothing.EvenningLevelCh1;
    s.ch1.smoothingOrder = smoothing.EvenningOrderCh1;
    s.ch2.smoothingLevel = smoothing.EvenningLevelCh2;
    s.ch2.smoothingOrder = smoothing.EvenningOrderCh2;
    s.ch1.filterOn = ui_->chboxOscFiltrationOnCh1->isChecked();
    s.ch2.filterOn = ui_->chboxOscFiltrationOnCh2->isChecked();
    // The filter curves are reached through curves_, which SetFilterCurves must have set before
    // the first plot.
    s.ch1.curve = &curves_->FilterCurveCh1;
    s.ch2.curve = &curves_->FilterCurveCh2;
    s.samplePeriod = params.OscSamplePeriod;

    const OscChannelSamples a{capture.SamplesCh1, capture.SampleCountCh1, params.AcqCh1On,
                              capture.TriggerIndexCh1};
    const OscChannelSamples b{capture.SamplesCh2, capture.SampleCountCh2, params.AcqCh2On,
                              capture.TriggerIndexCh2};
    // The processing fills SignalParamsCh1 and SignalParamsCh2 and reports which channels were
    // measured, plus the offset that OscFillSeries uses to place the samples.
    const OscProcessResult r = OscProcessSamples(a, b, s, SignalParamsCh1, SignalParamsCh2);
    OscFillSeries(a, b, r.halfOffset, static_cast<std::uint8_t>(OscDisplayMode), params.OscSamplePeriod,
                  OscTimeUnit, *srOsc_Ch1, *srOsc_Ch2, *srAB);
    Chart& ch = *f_.chOsc;
    // In Y/T, each measured channel auto-ranges its own axis. In A/B, the X/Y trace's Y values are
    // channel A on the left axis and its X values are channel B on the bottom axis; B/A swaps the
    // two. OscAutoRange takes the channel number, so each axis still uses its own channel's knob.
    if (OscDisplayMode == kOscYT) {
        if (r.measuredCh1) OscAutoRangeCh1(srOsc_Ch1->YValues(), ch.LeftAxis());
        if (r.measuredCh2) OscAutoRangeCh2(srOsc_Ch2->YValues(), ch.RightAxis());
    } else if (srAB->Count() > 0) {
        if (OscDisplayMode == kOscAB) {
            OscAutoRangeCh1(srAB->YValues(), ch.LeftAxis());
            OscAutoRangeCh2(srAB->XValues(), ch.BottomAxis());
        } else {
            OscAutoRangeCh1(srAB->XValues(), ch.BottomAxis());
            OscAutoRangeCh2(srAB->YValues(), ch.LeftAxis());
        }
    }
    ShowSignalParams();
    OscSetAxes();
}

void OscInstrumentPage::OscAutoRangeCh1(const ValueList& values, ChartAxis& axis) {
    OscAutoRange(1, values, axis);
}

void OscInstrumentPage::OscAutoRangeCh2(const ValueList& values, ChartAxis& axis) {
    OscAutoRange(2, values, axis);
}

// Does nothing for an empty series. With auto-range on, the knob moves to the position
// OscAutoRangePosition picks from the knob's values, the series extremes and the current index.
// The knob's change handler then rescales the axis.
void OscInstrumentPage::OscAutoRange(int channel, const ValueList& values, ChartAxis& axis) {
    if (values.Empty()) return;
    TOscKnob* knob = channel == 1 ? f_.knOscCh1 : f_.knOscCh2;
    QAbstractButton* range = channel == 1 ? ui_->sbOscAvtoRangeCh1 : ui_->sbOscAvtoRangeCh2;
    QAbstractButton* zero = channel == 1 ? ui_->sbOscAvtoZeroCh1 : ui_->sbOscAvtoZeroCh2;
    const double mx = values.MaxValue();
    const double mn = values.MinValue();
    // Auto-zero needs its button both checked and enabled. sbOscAvtoRange*Click enables it only
    // while auto-range is checked.
    const bool autoZero = zero->isChecked() && zero->isEnabled();
    if (range->isChecked()) {
        std::vector<double> positions;
        for (const TROscKnobData& d : knob->OscKnobData())
            positions.push_back(d.ValueReal);
        knob->SetIndexSelectData(OscAutoRangePosition(mx, mn, positions, knob->IndexSelectData(), autoZero));
    }
    if (!autoZero) return;
    // The new span is computed from the knob value after any auto-range step above. An empty
    // result means the axis stays as it is.
    const auto shifted = OscAutoZeroAxis(mx, mn, knob->CurValueReal(), {axis.Minimum(), axis.Maximum()});
    if (!shifted) return;
    axis.SetMinMax(shifted->minimum, shifted->maximum);
    // In the X/Y modes the shifted axis carries volts, so the channel-1 and A/B zero flags are
    // raised. chOscAfterDraw clears the axis-changed flags there, so trigger levels are left alone
    // outside Y/T.
    if (channel == 1 || OscDisplayMode != kOscYT) {
        Flags.OscAxisCh1Changed = Flags.OscZeroCh1Moved = Flags.OscZeroABMoved = true;
    } else {
        Flags.OscAxisCh2Changed = Flags.OscZeroCh2Moved = true;
    }
}

void OscInstrumentPage::ShowSignalParams() {
    // Channels count as on by the shown capture's parameters, not by the switches, so a channel
    // switched on after a run shows no figures until it has been captured.
    const std::array<bool, 2> on = ShownChannelsOn();
    CheckSignalAlarms(alarms_, {f_.knOscCh1, f_.knOscCh2}, on, {SignalParamsCh1, SignalParamsCh2});
    ShowSignalParamLabels(SignalLabels(), on, {SignalParamsCh1, SignalParamsCh2});
}

void OscInstrumentPage::SetAlarmWindow(TfmOSC_Buzzer* alarms) {
    alarms_ = alarms;
}

void OscInstrumentPage::SetFilterEditor(TfmFiltr* editor) {
    filterEditor_ = editor;
}

SignalParamLabels OscInstrumentPage::SignalLabels() const {
    const Ui::OscInstrumentPage& u = *ui_;
    return {{u.lbOscUcCh1, u.lbOscUcCh2}, {u.lbOscUvCh1, u.lbOscUvCh2}, {u.lbOscFCh1, u.lbOscFCh2}};
}

// ---- Controls
// -----------------------------------------------------------------------------------------------

ChartAxis& OscInstrumentPage::ChannelAxis(int channel) {
    // Maps a channel to the axis that carries its volts in the current mode. Channel A is on the
    // bottom axis in B/A and on the left otherwise. Channel B is on the right in Y/T, the bottom
    // in A/B and the left in B/A.
    Chart& ch = *f_.chOsc;
    if (channel == 1) return OscDisplayMode == kOscBA ? ch.BottomAxis() : ch.LeftAxis();
    if (OscDisplayMode == kOscYT) return ch.RightAxis();
    return OscDisplayMode == kOscAB ? ch.BottomAxis() : ch.LeftAxis();
}

void OscInstrumentPage::knOscCh1Change() {
    // The channel-1 axis flag is raised even in the X/Y modes; chOscAfterDraw discards it there.
    RescaleChannelAxis(ChannelAxis(1), f_.knOscCh1->CurValueReal());
    Flags.OscAxisCh1Changed = true;
    OscApplySettings(false);
}

void OscInstrumentPage::knOscCh2Change() {
    ChartAxis& axis = ChannelAxis(2);
    RescaleChannelAxis(axis, f_.knOscCh2->CurValueReal());
    // The flag follows the axis that was rescaled. In B/A, channel B is on the left axis, so the
    // channel-1 flag is raised.
    if (axis.Side() == AxisSide::Right)
        Flags.OscAxisCh2Changed = true;
    else
        Flags.OscAxisCh1Changed = true;
    OscApplySettings(false);
}

// Picks the reading from the time knob. Up to the threshold position, the buffered or streamed
// mode, sample count, pass count and knob period come from OscChooseReading, which is also told
// whether both channels are on.
void OscInstrumentPage::knOscTimeDivChange() {
    Ui::OscInstrumentPage& c = *ui_;
    const double threshold = KnobValueAt(*f_.knOscTimeDiv, count_osc_index_buf);
    OscReadingOptions o;
    o.countIndexBuf = count_osc_index_buf;
    o.countSamplePipe = count_osc_sample_pipe;
    o.countPassSampleBuf = count_osc_pass_sample_buf;
    o.countPassSamplePipe = count_osc_pass_sample_pipe;
    const OscReadingChoice r =
        OscChooseReading(f_.knOscTimeDiv->CurValueReal(), threshold, OscChOnCh1 && OscChOnCh2, o);
    OscKnobPeriod = r.knobPeriod;
    OscBufMode = r.bufMode;
    OscSampleCount = r.sampleCount;
    OscPassCount = r.passCount;
    // The external source is available only in buffered mode. If it was selected when the mode
    // turns unbuffered, the trigger moves to channel A when that source is enabled, and to channel
    // B otherwise.
    if (!OscBufMode) {
        if (c.sbOscTriggerSourceExt->isChecked()) {
            if (c.sbOscTriggerSourceCh1->isEnabled())
                c.sbOscTriggerSourceCh1->setChecked(true);
            else
                c.sbOscTriggerSourceCh2->setChecked(true);
        }
        c.sbOscTriggerSourceExt->setEnabled(false);
    } else {
        c.sbOscTriggerSourceExt->setEnabled(true);
    }
    readingMode_.Show(OscBufMode);
    // With no trace shown, the time axis is laid out again from the new reading settings. An
    // existing trace keeps its axis until the next plot.
    if (OscMaxX() == 0.0) OscSetAxes();
}

void OscInstrumentPage::sbOscOnCh1Click() {
    ChannelSwitched(1);
}

void OscInstrumentPage::sbOscOnCh2Click() {
    ChannelSwitched(2);
}

// The shared ShowChannelSwitch reports whether the button ends up on. A switched-off channel's
// trace is cleared only when no run is active; during a run the next capture decides what is
// shown.
void OscInstrumentPage::ChannelSwitched(int channel) {
    Ui::OscInstrumentPage& c = *ui_;
    QAbstractButton* button = channel == 1 ? f_.sbOscOnCh1 : f_.sbOscOnCh2;
    const bool on = ShowChannelSwitch(button, f_.sbOscOnCh1, f_.sbOscOnCh2, channel == 1 ? kRed : kBlue);
    if (!on && !AnyRunRed()) (channel == 1 ? srOsc_Ch1 : srOsc_Ch2)->Clear();
    (channel == 1 ? OscChOnCh1 : OscChOnCh2) = on;
    QAbstractButton* source = channel == 1 ? c.sbOscTriggerSourceCh1 : c.sbOscTriggerSourceCh2;
    QAbstractButton* other = channel == 1 ? c.sbOscTriggerSourceCh2 : c.sbOscTriggerSourceCh1;
    source->setEnabled(on);
    // A channel that is off cannot be the trigger source. If it was the source, the other channel
    // takes over.
    if (!on && source->isChecked()) other->setChecked(true);
    // The time knob is capped at position 34 while both channels are on and given -1 otherwise.
    // The reading is then chosen again for the new channel set.
    f_.knOscTimeDiv->SetIndexMaxEnable(OscChOnCh1 && OscChOnCh2 ? 34 : -1);
    knOscTimeDivChange();
    if (OscDisplayMode == kOscYT)
        knOscTimeDivChange();
    else
        CopyAxisSettings(OscDisplayMode == kOscAB ? f_.chOsc->RightAxis() : f_.chOsc->LeftAxis());
    OscSetAxes();
    OscApplySettings(false);
}

void OscInstrumentPage::cbOscZoomChange() {
    Ui::OscInstrumentPage& c = *ui_;
    // The zoom factor is parsed from the combo's text. The zoom buttons are then enabled to match
    // the combo position, and the time axis is rebuilt with the new factor.
    OscZoomFactor = OscZoomOfItem(c.cbOscZoom->currentText());
    ShowZoomButtons(*c.cbOscZoom, c.sbOscZoomIn, c.sbOscZoomOut, c.sbOscZoomUndo, 0);
    OscSetAxes();
}

void OscInstrumentPage::sbOscZoomInClick() {
    StepZoom(*ui_->cbOscZoom, 1);
    cbOscZoomChange();
}

void OscInstrumentPage::sbOscZoomOutClick() {
    StepZoom(*ui_->cbOscZoom, -1);
    cbOscZoomChange();
}

// Index 0 is the unzoomed entry.
void OscInstrumentPage::sbOscZoomUndoClick() {
    ui_->cbOscZoom->setCurrentIndex(0);
    cbOscZoomChange();
}

void OscInstrumentPage::scbrOscScroll(int scrollPos) {
    // Focus goes to the page while it is visible, so that the scroll bar does not keep the
    // keyboard.
    if (isVisible()) setFocus();
    // When the bottom axis really moves, OscAxisChanged makes the next after-draw re-read the
    // marker times at the markers' unchanged screen places.
    if (ScrollBottomAxis(*ui_->scbrOsc, f_.chOsc->BottomAxis(), OscMinX(), OscMaxX(), scrollPosition_,
                         scrollPage_, scrollPos))
        Flags.OscAxisChanged = true;
}

void OscInstrumentPage::sbOscTriggerOnClick() {
    // A buffered run waiting for a trigger is re-armed without it.
    if (!ui_->sbOscTriggerOn->isChecked()) OscApplySettings(true);
    ShowTriggerButton();
    OscSetAxes();
}

void OscInstrumentPage::ShowTriggerButton() {
    QAbstractButton* b = ui_->sbOscTriggerOn;
    b->setText(Text(b->isChecked() ? M::strTriggerOn : M::strTriggerOff));
    // Dark green text means on, black means off.
    SetTextColor(b, b->isChecked() ? QColor(0, 0x46, 0) : QColor(Qt::black));
}

void OscInstrumentPage::RefreshStateTexts() {
    ShowChannelSwitchTexts(f_.sbOscOnCh1, f_.sbOscOnCh2);
    ShowRunButtons();
    ShowTriggerButton();
    readingMode_.TakeLanguageWord(OscBufMode);
    RetranslateSignalParamLabels(SignalLabels(), {SignalParamsCh1, SignalParamsCh2});
}

// The time-knob handler runs again so that the empty chart's time axis is laid out from the
// reading settings.
void OscInstrumentPage::EditClear() {
    // The figures of a trace no longer shown go with it, as before the first run.
    ShowSignalParamLabels(SignalLabels(), {false, false}, {});
    knOscTimeDivChange();
}

// Handles every trigger button. With auto-trigger enabled in the options, any of them also
// switches the trigger on.
void OscInstrumentPage::sbOscTriggerSourceCh1Click(QAbstractButton* sender) {
    Ui::OscInstrumentPage& c = *ui_;
    if (osc_avto_on_trigger && !c.sbOscTriggerOn->isChecked()) {
        c.sbOscTriggerOn->setChecked(true);
        sbOscTriggerOnClick();
    }
    // In level mode the difference entry is disabled, and the level heads and lines are shown only
    // in Y/T, where the vertical axes carry channel volts.
    const bool level = c.spOscTriggerAbs->isChecked();
    c.edOscTriggerDif->setEnabled(!level);
    c.lbOscTriggerDifDimersion->setEnabled(!level);
    const bool showLevels = level && OscDisplayMode == kOscYT;
    for (QLabel* l : {f_.imOscTriggerMarkerCh1, f_.imOscTriggerMarkerCh2, f_.imOscTriggerMarkerLineCh1,
                      f_.imOscTriggerMarkerLineCh2})
        l->setVisible(showLevels);
    OscApplySettings(false);
    // The level and difference choice applies only to channel sources, so it is disabled while the
    // external source is selected. It is updated only when a source button was the sender.
    if (sender != nullptr && sender->property("Tag").toInt() == 1) {
        const bool ext = c.sbOscTriggerSourceExt->isChecked();
        c.spOscTriggerAbs->setEnabled(!ext);
        c.spOscTriggerDif->setEnabled(!ext);
    }
}

// Return (character 13) commits the entry. OscTriggerDifEntered gives the value to keep together
// with the text to show, and it receives the previous value to fall back on. Focus then leaves the
// edit.
bool OscInstrumentPage::edOscTriggerDifKeyPress(QChar key) {
    Ui::OscInstrumentPage& c = *ui_;
    if (key == QChar(13)) {
        const OscTriggerDifEntry e = OscTriggerDifEntered(c.edOscTriggerDif->text(), OscTriggerDif);
        OscTriggerDif = e.value;
        c.edOscTriggerDif->setText(e.text);
        setFocus();
        if (osc_avto_on_trigger && !c.sbOscTriggerOn->isChecked()) {
            c.sbOscTriggerOn->setChecked(true);
            sbOscTriggerOnClick();
        }
        return false;
    }
    // Any other key is judged from the key, the current text and the locale's decimal separator,
    // so a comma is accepted where the locale uses one.
    return OscTriggerDifKeyAccepted(key, c.edOscTriggerDif->text(), QLocale().decimalPoint().at(0));
}

void OscInstrumentPage::spbtOscFiltrationSetCh1Click() {
    // The auto-on option is passed as a lambda, so it is read when the editor needs it rather than
    // at the click.
    EditFilterCurve(filterEditor_, &curves_->FilterCurveCh1, ui_->chboxOscFiltrationOnCh1,
                    [this] { return osc_avto_on_flt; });
}

void OscInstrumentPage::spbtOscFiltrationSetCh2Click() {
    EditFilterCurve(filterEditor_, &curves_->FilterCurveCh2, ui_->chboxOscFiltrationOnCh2,
                    [this] { return osc_avto_on_flt; });
}

// Auto-zero works only together with auto-range, so its button follows the range button's state.
void OscInstrumentPage::sbOscAvtoRangeCh1Click() {
    ui_->sbOscAvtoZeroCh1->setEnabled(ui_->sbOscAvtoRangeCh1->isChecked());
}

void OscInstrumentPage::sbOscAvtoRangeCh2Click() {
    ui_->sbOscAvtoZeroCh2->setEnabled(ui_->sbOscAvtoRangeCh2->isChecked());
}

void OscInstrumentPage::spbtnDPCH1Click() {
    PhosphorClicked(1);
}

void OscInstrumentPage::spbtnDPCH2Click() {
    PhosphorClicked(2);
}

void OscInstrumentPage::PhosphorClicked(int channel) {
    // One channel at a time is drawn with digital phosphor; 255 is none.
    QAbstractButton* own = channel == 1 ? ui_->spbtnDPCH1 : ui_->spbtnDPCH2;
    QAbstractButton* other = channel == 1 ? ui_->spbtnDPCH2 : ui_->spbtnDPCH1;
    // Example: pressing channel B's button releases channel A's and sets DPMode to 1. Releasing
    // channel B's button afterwards sets it to 255.
    if (own->isChecked()) {
        other->setChecked(false);
        DPMode = static_cast<std::uint8_t>(channel - 1);
    } else {
        DPMode = 255;
    }
}

void OscInstrumentPage::lsbOscSetupHideClick() {
    ShowSetupPanel(f_.pnOscSetup, f_.pnOscSetupShow, false);
}

void OscInstrumentPage::lsbOscSetupShowClick() {
    ShowSetupPanel(f_.pnOscSetup, f_.pnOscSetupShow, true);
}

void OscInstrumentPage::pnOscViewReadTypeDblClick() {
    // The options window on its oscilloscope tab; its thresholds take effect through the knob handlers.
    if (cycle_.Running()) return;
    if (TfmMain* frame = Frame())
        frame->ShowOptions(kPageOsc);
    else
        knOscTimeDivChange();
}

// ---- Overlays, axes and display modes
// -----------------------------------------------------------------------

double OscInstrumentPage::OscMaxX() const {
    // 0.0 means that no shown trace has points. OscSetAxes and knOscTimeDivChange take that value
    // as an empty chart.
    double a = 0.0, b = 0.0;
    if (f_.sbOscOnCh1->isChecked() && srOsc_Ch1->Count() > 0) a = srOsc_Ch1->XValues().Last();
    if (f_.sbOscOnCh2->isChecked() && srOsc_Ch2->Count() > 0) b = srOsc_Ch2->XValues().Last();
    return std::max(a, b);
}

double OscInstrumentPage::OscMinX() const {
    // Channel A's first X wins when it is shown and has points; otherwise channel B's is used.
    if (f_.sbOscOnCh1->isChecked() && srOsc_Ch1->Count() > 0) return srOsc_Ch1->XValues().First();
    if (f_.sbOscOnCh2->isChecked() && srOsc_Ch2->Count() > 0) return srOsc_Ch2->XValues().First();
    return 0.0;
}

// Only range, increment, label font and label colour are copied. Title and boldness are set by the
// mode handlers.
void OscInstrumentPage::CopyAxisSettings(const ChartAxis& source) {
    ChartAxis& bottom = f_.chOsc->BottomAxis();
    bottom.SetMinMax(source.Minimum(), source.Maximum());
    bottom.SetIncrement(source.Increment());
    bottom.SetLabelsFont(source.LabelsFont());
    bottom.SetLabelsColor(source.LabelsColor());
}

void OscInstrumentPage::SetOscTimeUnit(double unit) {
    OscTimeUnit = unit;
    // Only 1e6 and 1000 are recognised; any other factor gets the seconds title.
    const M title = unit == 1e6 ? M::strOscTime_us : unit == 1000.0 ? M::strOscTime_ms : M::strOscTime_sek;
    f_.chOsc->BottomAxis().SetTitle(Text(title));
}

void OscInstrumentPage::OscSetAxes() {
    // Only Y/T has a time axis; the X/Y modes set the bottom axis to volts themselves.
    if (OscDisplayMode != kOscYT) return;
    SetOscTimeUnit(OscTimeUnit);
    ChartAxis& bottom = f_.chOsc->BottomAxis();
    OscTimeAxis r;
    // With an empty chart the span comes from the reading settings, trigger and zoom, and the
    // previous zoom is reset to 1 so that the next real trace starts from a clean zoom.
    if (OscMaxX() == 0.0) {
        OscEmptyAxisInput in;
        in.timeUnit = OscTimeUnit;
        in.triggerOn = ui_->sbOscTriggerOn->isChecked();
        in.passCount = OscPassCount;
        in.sampleCount = OscSampleCount;
        in.bufMode = OscBufMode;
        in.bothChannels = OscChOnCh1 && OscChOnCh2;
        in.knobPeriod = OscKnobPeriod;
        in.zoom = OscZoomFactor;
        r = OscEmptyTimeAxis(in);
        OscPrevZoomFactor = 1.0;
    } else {
        OscDataAxisInput in;
        in.timeUnit = OscTimeUnit;
        in.maxPointCount = std::max(srOsc_Ch1->Count(), srOsc_Ch2->Count());
        in.samplePeriod = ShownSamplePeriod();
        in.minX = OscMinX();
        in.maxX = OscMaxX();
        in.scrollPosition = scrollPosition_;
        in.scrollPageSize = scrollPage_;
        in.axisMaximum = bottom.Maximum();
        in.zoom = OscZoomFactor;
        in.prevZoom = OscPrevZoomFactor;
        r = OscDataTimeAxis(in);
        // When the data branch picks another unit, both channel series are rescaled by new/old.
        // Moving from ms (1000) to us (1e6) gives f = 1000, so a point at X 2.5 moves to 2500.
        if (r.unit != OscTimeUnit) {
            const double f = r.unit / OscTimeUnit;
            for (ChartSeries* s : {srOsc_Ch1, srOsc_Ch2})
                ScaleSeriesValues(*s, f);
        }
        // The zoom factor is remembered, so the next call can tell a zoom change apart from a
        // replot at the same zoom.
        OscPrevZoomFactor = OscZoomFactor;
    }
    if (r.unit != OscTimeUnit) SetOscTimeUnit(r.unit);
    bottom.SetMinMax(r.minimum, r.maximum);
    bottom.SetIncrement(r.increment);
    Flags.OscAxisChanged = true;
}

void OscInstrumentPage::PlaceTriggerLine(QLabel* line, QLabel* head, double level, ChartAxis& axis) {
    const QRect r = f_.chOsc->PlotRect();
    // The level's pixel is clamped to the plot rectangle, so an off-scale level leaves the line at
    // the plot's top or bottom edge instead of outside the chart.
    const int top = std::clamp(axis.PixelOf(level), r.top(), r.bottom());
    line->move(line->x(), top);
    // The head is 16 px tall and sits 7 px above the line's top, so its point lies across the 2-px
    // line.
    head->move(head->x(), top - 7);
}

void OscInstrumentPage::chOscAfterDraw() {
    Chart& ch = *f_.chOsc;
    const QRect r = ch.PlotRect();
    ChartAxis& bottom = ch.BottomAxis();
    OscFrameControls& u = f_;

    // 1. Scroll bar.
    FollowAxisOnScrollBar(*ui_->scbrOsc, bottom, OscMinX(), OscMaxX(), scrollPosition_, scrollPage_);
    auto readMarkerTimes = [&] {
        // The times are read one pixel into each 2-px marker line.
        OscMarker1Time = bottom.ValueAt(u.imOscMarkerLine_1->x() + 1);
        OscMarker2Time = bottom.ValueAt(u.imOscMarkerLine_2->x() + 1);
    };
    // Only in Y/T is the bottom axis the time axis and the left axis channel A's: in the XY modes they carry
    // volts of either channel, and the marker times and trigger levels wait for Y/T, which lays them out
    // again from what they were.
    const bool yt = OscDisplayMode == kOscYT;
    // 2. The markers keep their screen places; their times follow the axis.
    if (Flags.OscAxisChanged && !Flags.OscRelayout && yt) {
        Flags.OscAxisChanged = false;
        readMarkerTimes();
    }
    // 3. Zero handles on request.
    auto placeZero1 = [&] { u.imOscZeroCh1->move(u.imOscZeroCh1->x(), ch.LeftAxis().PixelOf(0.0) - 7); };
    auto placeZero2 = [&] { u.imOscZeroCh2->move(u.imOscZeroCh2->x(), ch.RightAxis().PixelOf(0.0) - 7); };
    auto placeZeroAB = [&] { u.imOscZeroChAB->move(bottom.PixelOf(0.0) - 10, r.bottom() + 2); };
    if (Flags.OscZeroCh1Moved) placeZero1();
    if (Flags.OscZeroCh2Moved) placeZero2();
    if (Flags.OscZeroABMoved) placeZeroAB();
    // 4. Full layout after a resize or a loaded file.
    if (Flags.OscRelayout) {
        Flags.OscRelayout = false;
        // The scroll bar spans its strip through the strip's layout.
        if (!Flags.OscZeroCh1Moved) placeZero1();
        if (!Flags.OscZeroCh2Moved) placeZero2();
        if (!Flags.OscZeroABMoved) placeZeroAB();
        // Marker lines span the plot's height and trigger lines its width minus 8, both at least 1
        // px, so a collapsed plot still gives valid sizes.
        for (QLabel* l : {u.imOscMarkerLine_1, u.imOscMarkerLine_2})
            l->resize(2, std::max(1, r.bottom() - r.top()));
        for (QLabel* l : {u.imOscTriggerMarkerLineCh1, u.imOscTriggerMarkerLineCh2})
            l->resize(std::max(1, r.right() - r.left() - 8), 2);
        // The right-hand overlays keep their distance from the chart's right edge.
        if (OscDisplayMode == kOscYT) u.imOscZeroCh2->move(ch.width() - 22, u.imOscZeroCh2->y());
        // Head B straddles the plot's right edge as head A does the left one, clear of the axis labels.
        u.imOscTriggerMarkerCh2->move(r.right() - 4, u.imOscTriggerMarkerCh2->y());
        u.imOscTriggerMarkerCh1->move(r.left() - 4, u.imOscTriggerMarkerCh1->y());
        u.imOscTriggerMarkerLineCh1->move(r.left() + 4, u.imOscTriggerMarkerLineCh1->y());
        u.imOscTriggerMarkerLineCh2->move(r.left(), u.imOscTriggerMarkerLineCh2->y());
        PlaceTriggerLine(u.imOscTriggerMarkerLineCh1, u.imOscTriggerMarkerCh1, OscTriggerLevelCh1,
                         ch.LeftAxis());
        PlaceTriggerLine(u.imOscTriggerMarkerLineCh2, u.imOscTriggerMarkerCh2, OscTriggerLevelCh2,
                         ch.RightAxis());
        if (yt) {
            PlaceMarkerLines(u.imOscMarkerLine_1, u.imOscMarkerLine_2, r, bottom, OscMarker1Time,
                             OscMarker2Time, Flags.OscMarkersToEdges);
            Flags.OscMarkersToEdges = false;
            u.imOscMarker_1->move(u.imOscMarkerLine_1->x() - 7, u.imOscMarker_1->y());
            u.imOscMarker_2->move(u.imOscMarkerLine_2->x() - 7, u.imOscMarker_2->y());
        }
        RepaintAfterChartPaint({u.imOscMarkerLine_1, u.imOscMarkerLine_2, u.imOscTriggerMarkerLineCh1,
                                u.imOscTriggerMarkerLineCh2});
        // The axis change is read back only after the markers have been placed for the new plot
        // size.
        if (Flags.OscAxisChanged && yt) {
            Flags.OscAxisChanged = false;
            readMarkerTimes();
        }
    }
    // Markers pushed back inside a shrunken plot have moved on screen, so their times are read
    // again.
    if (yt &&
        KeepMarkersInPlot({u.imOscMarkerLine_1, u.imOscMarker_1}, {u.imOscMarkerLine_2, u.imOscMarker_2}, r))
        readMarkerTimes();
    // 5.
    Flags.OscZeroCh1Moved = Flags.OscZeroCh2Moved = Flags.OscZeroABMoved = false;
    // 6. Trigger levels: kept in volts (the line moves) or kept on the screen (the level follows).
    if (!yt) Flags.OscAxisCh1Changed = Flags.OscAxisCh2Changed = false;
    // Example with snapping on: after channel A's range changes, a 1.5 V level keeps its value and
    // the line moves to the new pixel of 1.5 V. With snapping off, the line stays where it is and
    // the level becomes whatever voltage now lies under it.
    if (Flags.OscAxisCh1Changed) {
        Flags.OscAxisCh1Changed = false;
        if (f_snap_trigger_level_ch1)
            PlaceTriggerLine(u.imOscTriggerMarkerLineCh1, u.imOscTriggerMarkerCh1, OscTriggerLevelCh1,
                             ch.LeftAxis());
        else
            OscTriggerLevelCh1 = ch.LeftAxis().ValueAt(u.imOscTriggerMarkerLineCh1->y());
    }
    if (Flags.OscAxisCh2Changed) {
        Flags.OscAxisCh2Changed = false;
        if (f_snap_trigger_level_ch2)
            PlaceTriggerLine(u.imOscTriggerMarkerLineCh2, u.imOscTriggerMarkerCh2, OscTriggerLevelCh2,
                             ch.RightAxis());
        else
            OscTriggerLevelCh2 = ch.RightAxis().ValueAt(u.imOscTriggerMarkerLineCh2->y());
    }
    // 7.
    OscShowMarkerValues();
}

void OscInstrumentPage::chOscResize() {
    Flags.OscRelayout = true;
}

// Only the X/Y modes track the cursor; its two axis readings become the A and B voltages in the
// read-out.
void OscInstrumentPage::chOscMouseMove(int x, int y) {
    if (OscDisplayMode == kOscYT) return;
    OscCursorX = static_cast<float>(f_.chOsc->BottomAxis().ValueAt(x));
    OscCursorY = static_cast<float>(f_.chOsc->LeftAxis().ValueAt(y));
    OscShowMarkerValues();
}

void OscInstrumentPage::OscShowMarkerValues() {
    OscFrameControls& u = f_;
    const bool xy = OscDisplayMode != kOscYT;
    for (QLabel* l : {u.lbOscMarker1Time, u.lbOscMarker2Time, u.lbOscMarker2VoltA, u.lbOscMarker2VoltB,
                      u.lbOscMarker2Sub1Time, u.lbOscMarker2Sub1VoltA, u.lbOscMarker2Sub1VoltB})
        l->setVisible(!xy);
    const QString& v = Text(M::strDim_V);
    // The X/Y modes show only the first marker's two voltage labels, filled from the cursor. In
    // A/B, A is the vertical reading and B the horizontal one; B/A swaps them.
    if (xy) {
        const double a = OscDisplayMode == kOscAB ? OscCursorY : OscCursorX;
        const double b = OscDisplayMode == kOscAB ? OscCursorX : OscCursorY;
        u.lbOscMarker1VoltA->setText(FormatMarkerVolts(a, v));
        u.lbOscMarker1VoltB->setText(FormatMarkerVolts(b, v));
        return;
    }
    const QString& unit = OscTimeUnit == 1.0      ? Text(M::strDim_sek)
                          : OscTimeUnit == 1000.0 ? Text(M::strDim_ms)
                                                  : Text(M::strDim_us);
    // The sample step is converted into the current time unit. For example, a 1e-5 s period shown
    // in us (1e6) gives 10.
    const double step = ShownSamplePeriod() * OscTimeUnit;
    ChartAxis& bottom = f_.chOsc->BottomAxis();
    // Times are read at each head's middle (x + 8 of 16 px), which is the pixel its line sits at.
    const double t1 = bottom.ValueAt(u.imOscMarker_1->x() + 8);
    const double t2 = bottom.ValueAt(u.imOscMarker_2->x() + 8);
    ShowMarkerTexts({u.lbOscMarker1Time, u.lbOscMarker2Time, u.lbOscMarker2Sub1Time, u.lbOscMarker1VoltA,
                     u.lbOscMarker2VoltA, u.lbOscMarker2Sub1VoltA, u.lbOscMarker1VoltB, u.lbOscMarker2VoltB,
                     u.lbOscMarker2Sub1VoltB},
                    OscMarkerValues(t1, t2, srOsc_Ch1, srOsc_Ch2, step, unit, v));
}

// Recording the handle in dragged_ makes the move and release handlers act only on the label that
// was pressed.
void OscInstrumentPage::imOscZeroCh1MouseDown(QLabel* handle, QPoint p) {
    dragged_ = handle;
    dragOrigin_ = p;
}

void OscInstrumentPage::imOscZeroCh1MouseMove(QLabel* handle, QPoint p) {
    if (dragged_ != handle) return;
    Chart& ch = *f_.chOsc;
    const QRect r = ch.PlotRect();
    // The A/B handle moves sideways. The bottom axis is then scrolled by minus the value under the
    // handle's middle (left + 10 of its 21 px), so that 0 V follows the handle.
    if (handle == f_.imOscZeroChAB) {
        const int d = p.x() - dragOrigin_.x();
        const int left = DragPosition(handle->x(), d, r.left(), 5, -10, r.right(), 8, -8);
        handle->move(left, handle->y());
        ch.BottomAxis().Scroll(-ch.BottomAxis().ValueAt(left + 10));
        Flags.OscZeroABMoved = true;
        return;
    }
    const bool left = handle == f_.imOscZeroCh1;
    // A vertical handle shifts its own axis. Raising the axis-changed flag lets chOscAfterDraw
    // either move that channel's trigger line or re-read its level.
    DragZeroHandle(handle, p.y() - dragOrigin_.y(), r, left ? ch.LeftAxis() : ch.RightAxis());
    (left ? Flags.OscAxisCh1Changed : Flags.OscAxisCh2Changed) = true;
}

// The new axis is sent to the device once, on release, not on every move.
void OscInstrumentPage::imOscZeroCh1MouseUp(QLabel* handle) {
    if (dragged_ != handle) return;
    dragged_ = nullptr;
    OscApplySettings(false);
}

void OscInstrumentPage::miOscZeroCh1_10Click(int tag) {
    ZeroSplit(1, tag);
}

void OscInstrumentPage::miOscZeroCh2_10Click(int tag) {
    ZeroSplit(2, tag);
}

void OscInstrumentPage::ZeroSplit(int channel, int tag) {
    // The split is computed from the channel's current volts value and the menu tag. Both flags
    // are raised, so the next paint moves the zero handle and updates the trigger level.
    SplitAxisAtZero(channel == 1 ? f_.chOsc->LeftAxis() : f_.chOsc->RightAxis(),
                    (channel == 1 ? f_.knOscCh1 : f_.knOscCh2)->CurValueReal(), tag);
    if (channel == 1)
        Flags.OscAxisCh1Changed = Flags.OscZeroCh1Moved = true;
    else
        Flags.OscAxisCh2Changed = Flags.OscZeroCh2Moved = true;
    OscApplySettings(false);
}

void OscInstrumentPage::imOscTriggerMarkerCh1MouseDown(QLabel* head, QPoint p) {
    dragged_ = head;
    dragOrigin_ = p;
    // The hint is cleared while dragging, so the tooltip does not cover the level shown in the
    // status bar. MouseUp restores it.
    head->setToolTip(QString());
    head->raise();
}

void OscInstrumentPage::imOscTriggerMarkerCh1MouseMove(QLabel* head, QPoint p) {
    const bool a = head == f_.imOscTriggerMarkerCh1;
    QLabel* line = a ? f_.imOscTriggerMarkerLineCh1 : f_.imOscTriggerMarkerLineCh2;
    // Line and head are raised above the other overlays on every move over the head, even when
    // nothing is dragged, so a hovered head is never hidden behind another line.
    line->raise();
    head->raise();
    if (dragged_ != head) return;
    Chart& ch = *f_.chOsc;
    const int top = DragVertically(head, p.y() - dragOrigin_.y(), ch.PlotRect());
    line->move(line->x(), top + 7);
    // The level is read at the line's own top, which lies 7 px below the head. This mirrors
    // PlaceTriggerLine, so placing a level and reading it back land on the same pixel.
    const double level = (a ? ch.LeftAxis() : ch.RightAxis()).ValueAt(line->y());
    (a ? OscTriggerLevelCh1 : OscTriggerLevelCh2) = level;
    if (TfmMain* frame = Frame()) frame->SetStatusText(FormatText(M::strOscTriggerMarkerCh1, {level}));
}

void OscInstrumentPage::imOscTriggerMarkerCh1MouseUp(QLabel* head) {
    const bool wasDragged = dragged_ == head;
    dragged_ = nullptr;
    // The new level is sent to the device only when a drag actually ended here.
    if (wasDragged) OscApplySettings(false);
    head->setToolTip(Text(head == f_.imOscTriggerMarkerCh1 ? M::strOscTriggerMarkerCh1Hint
                                                           : M::strOscTriggerMarkerCh2Hint));
    // The level's text goes; a run keeps saying what it waits for.
    if (TfmMain* frame = Frame()) frame->SetStatusText(RunStatus());
}

void OscInstrumentPage::imOscMarker_1MouseDown(QLabel* head, QPoint p) {
    dragged_ = head;
    dragOrigin_ = p;
    head->raise();
}

// The time is read at the line's x while dragging, and OscShowMarkerValues runs at once, so the
// read-outs follow the pointer.
void OscInstrumentPage::imOscMarker_1MouseMove(QLabel* head, QPoint p) {
    const bool first = head == f_.imOscMarker_1;
    QLabel* line = first ? f_.imOscMarkerLine_1 : f_.imOscMarkerLine_2;
    line->raise();
    if (dragged_ != head) return;
    Chart& ch = *f_.chOsc;
    DragMarker(head, line, p.x() - dragOrigin_.x(), ch.PlotRect());
    (first ? OscMarker1Time : OscMarker2Time) = ch.BottomAxis().ValueAt(line->x());
    OscShowMarkerValues();
}

void OscInstrumentPage::imOscMarker_1MouseUp(QLabel* head) {
    if (dragged_ == head) dragged_ = nullptr;
}

// Enters Y/T mode. Both channel switches become usable again, the A/B handle is hidden, and the
// markers are shown.
void OscInstrumentPage::sbYtoTClick() {
    OscFrameControls& u = f_;
    Chart& ch = *u.chOsc;
    const int w = ch.width();
    OscDisplayMode = kOscYT;
    u.sbOscOnCh1->setEnabled(true);
    u.sbOscOnCh2->setEnabled(true);
    Flags.OscZeroABMoved = false;
    u.imOscZeroChAB->hide();
    for (QLabel* l : {u.imOscMarker_1, u.imOscMarker_2, u.imOscMarkerLine_1, u.imOscMarkerLine_2})
        l->show();
    // A second marker lying past the chart's right edge is pulled back inside it. For example,
    // with w = 600 the head moves to x 557 and its line to 564, which is the head's x plus 7 as
    // elsewhere.
    if (u.imOscMarker_2->x() + 15 > w) {
        u.imOscMarker_2->move(w - 43, u.imOscMarker_2->y());
        u.imOscMarkerLine_2->move(w - 36, u.imOscMarkerLine_2->y());
    }
    u.imOscZeroCh1->setPixmap(Arrow({20, 15}, kRed, Qt::RightArrow));
    u.imOscZeroCh1->move(4, u.imOscZeroCh1->y());
    u.imOscZeroCh2->setPixmap(Arrow({20, 15}, kBlue, Qt::LeftArrow));
    u.imOscZeroCh2->move(w - 22, u.imOscZeroCh2->y());
    u.imOscZeroCh2->show();
    // The level heads and lines are shown only in level mode, as in the trigger handler.
    const bool levels = ui_->spOscTriggerAbs->isChecked();
    for (QLabel* l : {u.imOscTriggerMarkerCh1, u.imOscTriggerMarkerCh2, u.imOscTriggerMarkerLineCh1,
                      u.imOscTriggerMarkerLineCh2})
        l->setVisible(levels);
    // Provisional line widths from the chart width. After a return from an X/Y mode, the relayout
    // requested at the end sets them again from the plot rectangle.
    u.imOscTriggerMarkerLineCh1->resize(std::max(1, w - 79), 2);
    u.imOscTriggerMarkerLineCh2->resize(std::max(1, w - 80), 2);
    u.imOscTriggerMarkerCh2->move(ch.PlotRect().right() - 4, u.imOscTriggerMarkerCh2->y());
    ch.RightAxis().SetVisible(true);
    ch.LeftAxis().SetTitle(QString());
    // The time axis as it was before the XY mode.
    if (OscPrevDisplayMode != kOscYT) ch.BottomAxis().AssignSettings(*savedTimeAxis_);
    ApplyOscModeAxisColours(ch, OscAxisMode::YT, CurrentChartColours());
    ch.BottomAxis().SetTitleBold(false);
    ch.LeftAxis().SetTitleBold(false);
    const bool fromXY = OscPrevDisplayMode != kOscYT;
    // Only B/A put channel B on the left axis, so only a return from B/A resets the left axis to
    // ±channel A's volts and asks for channel A's zero handle to be placed again.
    if (OscPrevDisplayMode == kOscBA) {
        // The left axis carried channel B: it goes back to channel A.
        const double v1 = u.knOscCh1->CurValueReal();
        ch.LeftAxis().SetMinMax(-v1, v1);
        Flags.OscZeroCh1Moved = true;
    }
    knOscCh1Change();
    knOscCh2Change();
    // Coming back from an XY mode the relayout puts the trigger lines at their levels; reading the levels
    // back from the lines would only round them to a pixel.
    if (fromXY) Flags.OscAxisCh1Changed = Flags.OscAxisCh2Changed = false;
    // The time-knob handler may lay out a new axis. After a return from an X/Y mode the restored
    // range is put back, so the user's zoom and scroll survive the round trip.
    const double lo = ch.BottomAxis().Minimum(), hi = ch.BottomAxis().Maximum();
    knOscTimeDivChange();
    if (fromXY) ch.BottomAxis().SetMinMax(lo, hi);
    OscPrevDisplayMode = kOscYT;
    ch.setCursor(Qt::ArrowCursor);
    if (fromXY) SetOscTimeUnit(OscTimeUnit);
    // On a plain Y/T click the axes are laid out again from the data. After a return from an X/Y
    // mode only the title is refreshed, since the restored axis already carries the right unit.
    if (!fromXY) OscSetAxes();
    Flags.OscAxisChanged = true;
    // The plot took back the right axis' room: the trigger heads and lines are placed on it again.
    if (fromXY) Flags.OscRelayout = true;
}

void OscInstrumentPage::sbAtoBClick() {
    ShowXYMode(kOscAB);
}

void OscInstrumentPage::sbBtoAClick() {
    ShowXYMode(kOscBA);
}

// Shared by A/B and B/A. Both channels are forced on and their switches disabled, because the X/Y
// trace needs both samples.
void OscInstrumentPage::ShowXYMode(int mode) {
    OscFrameControls& u = f_;
    Chart& ch = *u.chOsc;
    // A/B: channel A vertical against channel B; B/A the other way round.
    const bool ab = mode == kOscAB;
    const QColor vertical = ab ? kRed : kBlue;
    const QColor horizontal = ab ? kBlue : kRed;
    OscDisplayMode = mode;
    Flags.OscZeroABMoved = true;
    u.imOscZeroChAB->show();
    for (QAbstractButton* b : {u.sbOscOnCh1, u.sbOscOnCh2}) {
        b->setChecked(true);
        b->setEnabled(false);
    }
    // Coming from Y/T the time axis is saved for sbYtoTClick. Coming from the other X/Y mode there
    // is no time axis to save, so the bottom axis takes the vertical channel's settings instead.
    if (OscPrevDisplayMode == kOscYT)
        savedTimeAxis_->AssignSettings(ch.BottomAxis());
    else
        CopyAxisSettings(ab ? ch.RightAxis() : ch.LeftAxis());
    // The right axis is hidden, so the plot gains its room; sbYtoTClick therefore asks for a
    // relayout when it shows the axis again.
    ch.RightAxis().SetVisible(false);
    // These two titles are not translated.
    ch.BottomAxis().SetTitle(ab ? QStringLiteral("Channel B") : QStringLiteral("Channel A"));
    ch.LeftAxis().SetTitle(ab ? QStringLiteral("Channel A") : QStringLiteral("Channel B"));
    ApplyOscModeAxisColours(ch, ab ? OscAxisMode::AB : OscAxisMode::BA, CurrentChartColours());
    ch.BottomAxis().SetTitleBold(true);
    ch.LeftAxis().SetTitleBold(true);
    u.imOscZeroChAB->setPixmap(Arrow({21, 20}, horizontal, Qt::UpArrow));
    u.imOscZeroCh1->setPixmap(Arrow({20, 15}, vertical, Qt::RightArrow));
    u.imOscZeroCh1->move(16, u.imOscZeroCh1->y());
    // Zero handle B, the trigger overlays and the time markers have no meaning when the bottom
    // axis carries volts.
    for (QLabel* l : {u.imOscZeroCh2, u.imOscTriggerMarkerCh1, u.imOscTriggerMarkerCh2,
                      u.imOscTriggerMarkerLineCh1, u.imOscTriggerMarkerLineCh2, u.imOscMarker_1,
                      u.imOscMarker_2, u.imOscMarkerLine_1, u.imOscMarkerLine_2})
        l->hide();
    OscPrevDisplayMode = mode;
    // The channel handlers run after OscDisplayMode has been set, so they take the X/Y branch and
    // copy axis settings into the bottom axis.
    sbOscOnCh1Click();
    sbOscOnCh2Click();
    // The bottom axis takes the horizontal channel's scale around zero.
    const double v = (ab ? u.knOscCh2 : u.knOscCh1)->CurValueReal();
    // Example: in A/B with channel B's knob at 5, the bottom axis spans -5 to 5.
    ch.BottomAxis().SetMinMax(-v, v);
    // The channel switches copied the vertical axis' settings, its colour too, to the horizontal one.
    ApplyOscModeAxisColours(ch, ab ? OscAxisMode::AB : OscAxisMode::BA, CurrentChartColours());
    knOscCh1Change();
    knOscCh2Change();
    ch.setCursor(Qt::CrossCursor);
    ch.update();
    // The axis already spans -v .. v: 0 V lies in the middle of the plot. (The chart's own middle is not
    // the plot's, the axis labels take room on one side only; scrolling 0 there cut one end of the range.)
    u.imOscZeroChAB->move(ch.BottomAxis().PixelOf(0.0) - 10, u.imOscZeroChAB->y());
    OscSetAxes();
}

// Routes events from the watched child widgets. Key presses in the difference edit and double
// clicks on the reading-mode panel are handled first. Mouse events on the overlay labels become
// drags, and everything else goes to ModePage.
bool OscInstrumentPage::eventFilter(QObject* watched, QEvent* event) {
    OscFrameControls& u = f_;
    // FilterNumberKey decides from the handler's answer what happens to the key event.
    if (watched == ui_->edOscTriggerDif && event->type() == QEvent::KeyPress)
        return FilterNumberKey(*static_cast<QKeyEvent*>(event),
                               [this](QChar key) { return edOscTriggerDifKeyPress(key); });

    if ((watched == u.pnOscViewReadType || watched == ui_->lbOscViewReadType) &&
        event->type() == QEvent::MouseButtonDblClick) {
        pnOscViewReadTypeDblClick();
        return true;
    }
    auto* label = qobject_cast<QLabel*>(watched);
    if (label == nullptr) return ModePage::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return ModePage::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint p = mouse->position().toPoint();
    // Only a left-button press starts a drag, while moves and releases of any button are passed
    // on. The handlers' dragged_ checks keep a move or release from acting on a label that was not
    // pressed.
    const bool press = type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton;
    const bool release = type == QEvent::MouseButtonRelease;
    if (label == u.imOscZeroCh1 || label == u.imOscZeroCh2 || label == u.imOscZeroChAB) {
        if (press) imOscZeroCh1MouseDown(label, p);
        if (type == QEvent::MouseMove) imOscZeroCh1MouseMove(label, p);
        if (release) imOscZeroCh1MouseUp(label);
        // The chart is repainted after each move or release of a zero handle, so chOscAfterDraw
        // can act on the flags that the drag raised.
        if (type == QEvent::MouseMove || release) f_.chOsc->update();
        // True consumes the event, so overlay mouse events do not reach the labels or the chart
        // underneath.
        return true;
    }
    if (label == u.imOscTriggerMarkerCh1 || label == u.imOscTriggerMarkerCh2) {
        if (press) imOscTriggerMarkerCh1MouseDown(label, p);
        if (type == QEvent::MouseMove) imOscTriggerMarkerCh1MouseMove(label, p);
        if (release) imOscTriggerMarkerCh1MouseUp(label);
        return true;
    }
    if (label == u.imOscMarker_1 || label == u.imOscMarker_2) {
        if (press) imOscMarker_1MouseDown(label, p);
        if (type == QEvent::MouseMove) imOscMarker_1MouseMove(label, p);
        if (release) imOscMarker_1MouseUp(label);
        return true;
    }
    return ModePage::eventFilter(watched, event);
}

} // namespace quarvel

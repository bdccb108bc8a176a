/*
 * The spectrum page of the analog instrument: a chart with one series per channel (A in red on the
 * left axis, B in blue on the right), volts and rate knobs, decibel buttons, two draggable
 * frequency markers and read-outs of harmonic figures. A worker started through the FFTAcquisition
 * function set hands its capture to FFTReadDone, which passes it to the run cycle; ProcessAndPlot
 * makes it the shown capture and calls FFTCalcSpectrum. FFTCalcSpectrum collects per-channel state
 * and settings from the controls, runs the free quarvel::FFTCalcSpectrum, then loads the outcome
 * into the series, labels and axis ranges before FFTSetAxes fixes the frequency axis. Captures are
 * recycled through shownCapture_ and spareCapture_ only while the page holds the sole reference.
 * After each chart draw, chFFTAfterDraw uses the Flags FFTAxisChanged and FFTRelayout to keep the
 * scroll bar and marker overlays in step with the axis.
 */
#include "analog/FFTInstrumentPage.h"

#include "analog/TfmFiltr.h"
#include "analog/TfmOSC_Buzzer.h"

#include "analog/analog_page_common.h"
#include "analog/analog_widgets.h"
#include "analog/fft_data_file.h"
#include "analog/osc_controls.h"
#include "analog/osc_readouts.h"
#include "device/calibration.h"
#include "device/filter_curve.h"
#include "device/osc_axes.h"
#include "device/osc_scale.h"
#include "device/spectrum_data.h"
#include "device/usb.h"
#include "device/usb_decode.h"
#include "device/usb_math.h"
#include "device/usb_workers.h"
#include "formats/spectrum_record.h"
#include "frame/ModePage.h"
#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/data_file.h"
#include "frame/page_settings.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "platform/clock.h"
#include "ui_FFTInstrumentPage.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {

using M = MessageTextId;

// Most characters the fundamental-frequency edit accepts while typing; edFFTKNIFKeyPress enforces
// it and the text set after Enter may exceed it.
constexpr int kFFTFundamentalEditLength = 5;

// Read-out labels get the width of their widest usual text in their font, so that the panel does not move
// when a text appears.
void ReserveWidth(QLabel* label, const QString& sample) {
    ReserveReadoutWidth(*label, [sample] { return QStringList{sample}; });
}

} // namespace

// One scale line per rate position: below 1000 in Hz with no decimals, otherwise in kHz with three
// decimals, e.g. 50000 gives ScaleLine(50, 3, "kHz", false); only 100, 1000, 10000, 100000 and
// 200000 carry a label.
QStringList FFTFrecDivScaleCode() {
    QStringList lines;
    for (double v : kFFTRatePositions) {
        const bool label = v == 100 || v == 1000 || v == 10000 || v == 100000 || v == 200000;
        if (v < 1000)
            lines << ScaleLine(v, 0, "Hz", label);
        else
            lines << ScaleLine(v / 1000.0, 3, "kHz", label);
    }
    return lines;
}

FFTInstrumentPage::FFTInstrumentPage(QWidget* parent)
    : ModePage(parent), ui_(std::make_unique<Ui::FFTInstrumentPage>()) {
    ui_->setupUi(this);
    ApplyKnobPresets(*this);
    // Both series are created before any axis setup so later calls such as SetVoltsAxis find their
    // channel's series and axis.
    srFFT_Ch1 = AddChannelSeries(*ui_->chFFT, QStringLiteral("srFFT_Ch1"), AxisSide::Left, QColor(255, 0, 0));
    srFFT_Ch2 =
        AddChannelSeries(*ui_->chFFT, QStringLiteral("srFFT_Ch2"), AxisSide::Right, QColor(0, 0, 255));
    // Channel B's axis labels its scale; the grid is channel A's alone (a second grid at B's steps would
    // cross it).
    ui_->chFFT->RightAxis().SetGridVisible(false);
    connect(ui_->sbFFTRun, &QAbstractButton::clicked, this, [this] { ClickCyclicRun(ui_->sbFFTRun); });
    // A 50 ms page timer whose ticks go to the run cycle through timerRunFFTTimer.
    timerRunFFT = MakePageTimer(this, "timerRunFFT", 50);
    connect(timerRunFFT, &QTimer::timeout, this, [this] { timerRunFFTTimer(); });
    // The acquisition functions capture this page by reference and read its calibration at each
    // start.
    acq_ = DeviceFFTAcquisition(*this);
    SetDataFile(std::make_unique<FFTDataFile>(*this));
    DressControls();
    Chart& ch = *ui().chFFT;
    ch.SetMargins(5, 10, 5, 0);
    SetUpChannelAxes(ch);
    ch.BottomAxis().SetTitleColor(kGreen);
    SetUpKnobs();
    SetUpOverlays();
    ConnectHandlers();

    // Sets the bottom axis title from the current frequency unit before any spectrum exists.
    SetFFTFreqUnit(FFTFreqUnit);
    // setChecked does not emit clicked, so the two click handlers are called by hand to run
    // ChannelSwitched for both channels and set FFTChOnCh1/FFTChOnCh2 and the reading mode.
    ui().sbFFTOnCh1->setChecked(true);
    ui().sbFFTOnCh2->setChecked(false);
    sbFFTOnCh1Click();
    sbFFTOnCh2Click();
    // Volts ranges from the knobs; SetVoltsAxis leaves a channel alone when its decibel button is
    // checked.
    SetVoltsAxis(1);
    SetVoltsAxis(2);
    // The run buttons keep their designed captions until a run changes them.
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(ui().sbFFTRun), static_cast<QAbstractButton*>(ui().sbFFTRunSingle)})
        SetTextColor(b, kGreen);
}

FFTInstrumentPage::~FFTInstrumentPage() = default;

Chart* FFTInstrumentPage::PageChart() const {
    return ui_->chFFT;
}

// Snapshot for the data file. The decibel flags are ordered A dB, A reference, B dB, B reference;
// markers are stored in Hz by multiplying by FFTFreqUnit, e.g. a marker at 2.5 with the unit 1000
// is saved as 2500.
SpectrumState FFTInstrumentPage::DataFileState() const {
    const Ui::FFTInstrumentPage& u = *ui_;
    const Chart& ch = *u.chFFT;
    SpectrumState s;
    s.sampleRate = FFTSampleRate();
    s.zoom = u.cbFFTZoom->currentIndex();
    s.channelOn = {u.sbFFTOnCh1->isChecked(), u.sbFFTOnCh2->isChecked()};
    s.decibels = {u.spbtFFTCh1dB->isChecked(), u.spbtFFTCh10dB->isChecked(), u.spbtFFTCh2dB->isChecked(),
                  u.spbtFFTCh20dB->isChecked()};
    s.scaleKnob = {u.knFFTCh1->IndexSelectData(), u.knFFTCh2->IndexSelectData()};
    s.left = LimitsOf(ch.LeftAxis());
    s.right = LimitsOf(ch.RightAxis());
    s.bottom = LimitsOf(ch.BottomAxis());
    s.signalParamsCh1 = SignalParamsCh1;
    s.signalParamsCh2 = SignalParamsCh2;
    s.results = FFTResults;
    s.kniMax = u.cbFFTKNIMax->isChecked();
    s.texts = {u.edFFTKNIF->text(),    u.lbFFTKNI1Ch1->text(), u.lbFFTKNI3Ch1->text(), u.lbFFTF1Ch1->text(),
               u.lbFFTKNI1Ch2->text(), u.lbFFTKNI3Ch2->text(), u.lbFFTF1Ch2->text()};
    s.markers = {FFTMarker1Freq * FFTFreqUnit, FFTMarker2Freq * FFTFreqUnit};
    s.window = SpectrumWindow;
    s.spectrumCh1 = SpectrumCh1;
    s.spectrumCh2 = SpectrumCh2;
    // Point counts of the series as currently shown, not of the stored spectra.
    s.shownValues = {srFFT_Ch1->Count(), srFFT_Ch2->Count()};
    return s;
}

QAbstractButton* FFTInstrumentPage::CyclicRunButton() const {
    return ui_->sbFFTRun;
}

std::vector<QAbstractButton*> FFTInstrumentPage::RunButtons() const {
    return {ui_->sbFFTRun, ui_->sbFFTRunSingle};
}

QAbstractButton* FFTInstrumentPage::CouplingButton(int channel) const {
    // Any channel number other than 1 or 2 gives nullptr.
    return channel == 1 ? ui_->sbFFTModeCh1 : channel == 2 ? ui_->sbFFTModeCh2 : nullptr;
}

void FFTInstrumentPage::SetAlarmWindow(TfmOSC_Buzzer* alarms) {
    alarms_ = alarms;
}

void FFTInstrumentPage::SetFilterEditor(TfmFiltr* editor) {
    filterEditor_ = editor;
}

// Each row binds an options control to a setting key and its getter/setter; the buffer index is
// clamped to 0..39 and the harmonic count to 2..10.
std::vector<OptionRow> FFTInstrumentPage::Options() {
    using K = OptionKind;
    return {
        IntegerOption(
            &OptionControls::cbFFTFdBufIndex, K::IndexList, "count_fft_index_buf",
            [this] { return CountFftIndexBuf(); }, [this](int v) { SetCountFftIndexBuf(v); })
            .clamped(0, 39),
        IntegerOption(
            &OptionControls::cbFFTPipeSize, K::NumberList, "count_fft_sample_pipe",
            [this] { return CountFftSamplePipe(); }, [this](int v) { SetCountFftSamplePipe(v); }),
        SwitchOption(&OptionControls::cbFFTDisableAverage, K::Check, "fft_disable_average",
                     fft_disable_average),
        SwitchOption(&OptionControls::cbFFTAvtoOnFlt, K::Check, "fft_avto_on_flt", fft_avto_on_flt),
        IntegerOption(
            &OptionControls::udFFTCountKNIHam, K::UpDown, "fft_count_kni_ham",
            [this] { return FftCountKniHam(); }, [this](int v) { SetFftCountKniHam(v); })
            .clamped(2, 10),
        PanelShownOption(&OptionControls::cbFFTViewIcon, "pnFFTViewReadTypeVisible", ui_->pnFFTViewReadType),
    };
}

// Rows per settings place; System and DisplayModes add none, so their lists stay empty.
std::vector<SettingsRow> FFTInstrumentPage::SettingsRows(PageSettingsPlace place) {
    using S = SettingsStep;
    Ui::FFTInstrumentPage& u = *ui_;
    std::vector<SettingsRow> rows;
    switch (place) {
    case PageSettingsPlace::System:
    case PageSettingsPlace::DisplayModes:
        break;
    case PageSettingsPlace::ChannelKnobs:
        rows.push_back(KnobKey(S::MainFirst, u.knFFTCh1));
        rows.push_back(KnobKey(S::MainFirst, u.knFFTCh2));
        break;
    case PageSettingsPlace::Controls:
        rows.push_back(ButtonKey(S::MainFirst, "main", u.sbFFTOnCh1));
        rows.push_back(ButtonKey(S::MainFirst, "main", u.sbFFTOnCh2));
        break;
    case PageSettingsPlace::AfterModes:
        for (QAbstractButton* button : {u.spbtFFTCh1dB, u.spbtFFTCh10dB, u.spbtFFTCh2dB, u.spbtFFTCh20dB})
            rows.push_back(ButtonKey(S::MainFirst, "main", button));
        rows.push_back(ButtonKey(S::MainFirst, "main", u.cbFFTKNIMax));
        break;
    case PageSettingsPlace::RateKnobs:
        rows.push_back(KnobKey(S::MainSecond, u.knFFTFrecDiv));
        break;
    }
    return rows;
}

const TOscKnob* FFTInstrumentPage::OptionsKnob() const {
    return ui_->knFFTFrecDiv;
}

SignalParamLabels FFTInstrumentPage::SignalLabels() const {
    const Ui::FFTInstrumentPage& u = *ui_;
    return {{u.lbFFTUcCh1, u.lbFFTUcCh2}, {u.lbFFTUvCh1, u.lbFFTUvCh2}, {u.lbFFTFCh1, u.lbFFTFCh2}};
}

TfmMain* FFTInstrumentPage::Frame() const {
    return qobject_cast<TfmMain*>(window());
}

// Width reservations keep the panels from shifting when read-outs fill in; figures in row 0 belong
// to channel A (red), row 1 to channel B (blue).
void FFTInstrumentPage::DressControls() {
    Ui::FFTInstrumentPage& u = ui();
    Ui::FFTInstrumentPage& c = *ui_;
    // The run and coupling buttons keep the room of their longest caption.
    for (QWidget* w : {static_cast<QWidget*>(u.sbFFTRun), static_cast<QWidget*>(u.sbFFTRunSingle),
                       static_cast<QWidget*>(u.sbFFTOnCh1), static_cast<QWidget*>(u.sbFFTOnCh2),
                       static_cast<QWidget*>(u.sbFFTModeCh1), static_cast<QWidget*>(u.sbFFTModeCh2)})
        w->setMinimumSize(w->sizeHint());

    // The reading mode's text inside its panel (the panel's double click opens the options).
    viewReadType_ = u.lbFFTViewReadType;
    readingMode_.label = viewReadType_;
    ReserveWidth(viewReadType_, QStringLiteral("Pipe "));

    ReserveSignalParamWidths(SignalLabels());
    QLabel* figures[2][3] = {{u.lbFFTF1Ch1, u.lbFFTKNI1Ch1, u.lbFFTKNI3Ch1},
                             {u.lbFFTF1Ch2, u.lbFFTKNI1Ch2, u.lbFFTKNI3Ch2}};
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) {
            ReserveWidth(figures[row][col], QStringLiteral("9999K"));
            SetTextColor(figures[row][col], row == 0 ? kRed : kBlue);
        }
    QLabel* markers[3][3] = {{u.lbFFTMarker1Frec, u.lbFFTMarker1VoltA, u.lbFFTMarker1VoltB},
                             {u.lbFFTMarker2Frec, u.lbFFTMarker2VoltA, u.lbFFTMarker2VoltB},
                             {u.lbFFTMarker2Sub1Frec, u.lbFFTMarker2Sub1VoltA, u.lbFFTMarker2Sub1VoltB}};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // Column 0 of the marker grid shows frequencies, the other columns decibel or volt
            // values, so each column reserves room for its own widest sample.
            ReserveWidth(markers[row][col],
                         col == 0 ? QStringLiteral("-99999 kHz") : QStringLiteral("-999.99 dB"));
        }
    for (QLabel* l : {u.lbFFTUcCh1, u.lbFFTUvCh1, u.lbFFTFCh1, u.lbFFTMarker1VoltA, u.lbFFTMarker2VoltA})
        SetTextColor(l, kRed);
    for (QLabel* l : {u.lbFFTUcCh2, u.lbFFTUvCh2, u.lbFFTFCh2, u.lbFFTMarker1VoltB, u.lbFFTMarker2VoltB})
        SetTextColor(l, kBlue);
    // The fundamental edit is capped at the width of six '8' digits plus 12 pixels of frame.
    c.edFFTKNIF->setMaximumWidth(c.edFFTKNIF->fontMetrics().horizontalAdvance(QStringLiteral("888888")) + 12);
}

void FFTInstrumentPage::SetUpKnobs() {
    Ui::FFTInstrumentPage& u = ui();
    // Each knob's highest index is its position count minus one.
    for (TOscKnob* knob : {u.knFFTCh1, u.knFFTCh2})
        SetUpKnob(*knob, OscVoltsScaleCode(), static_cast<int>(kOscVoltsPositions.size()) - 1);
    SetUpKnob(*u.knFFTFrecDiv, FFTFrecDivScaleCode(), static_cast<int>(kFFTRatePositions.size()) - 1);
}

// The marker heads are 16x8 arrows that receive mouse events through this page's eventFilter; the
// 2-pixel lines get their height from the plot rectangle in chFFTAfterDraw.
void FFTInstrumentPage::SetUpOverlays() {
    Ui::FFTInstrumentPage& u = ui();
    for (QLabel* head : {u.imFFTMarker_1, u.imFFTMarker_2}) {
        DressOverlay(head, {16, 8}, kGreen, Qt::DownArrow);
        head->move(0, 2);
        head->show();
        head->installEventFilter(this);
    }
    for (QLabel* line : {u.imFFTMarkerLine_1, u.imFFTMarkerLine_2}) {
        // The first marker line is purple and the second green, so the two can be told apart.
        DressOverlay(line, {2, 100}, line == u.imFFTMarkerLine_1 ? kPurple : kGreen, Qt::NoArrow);
        line->move(0, 10);
        line->show();
    }
}

// sbFFTRun's own clicked signal goes to ClickCyclicRun in the constructor; the run handler listens
// on ModePage's CyclicRunClicked instead.
void FFTInstrumentPage::ConnectHandlers() {
    Ui::FFTInstrumentPage& u = ui();
    Ui::FFTInstrumentPage& c = *ui_;
    connect(this, &ModePage::CyclicRunClicked, this, [this] { sbFFTRunClick(); });
    connect(u.sbFFTRunSingle, &QAbstractButton::clicked, this, [this] { sbFFTRunSingleClick(); });
    connect(u.knFFTCh1, &TOscKnob::OnChange, this, [this] { knFFTCh1Change(); });
    connect(u.knFFTCh2, &TOscKnob::OnChange, this, [this] { knFFTCh2Change(); });
    connect(u.knFFTFrecDiv, &TOscKnob::OnChange, this, [this] { knFFTFrecDivChange(); });
    connect(u.sbFFTOnCh1, &QAbstractButton::clicked, this, [this] { sbFFTOnCh1Click(); });
    connect(u.sbFFTOnCh2, &QAbstractButton::clicked, this, [this] { sbFFTOnCh2Click(); });
    // QComboBox::activated fires only on user choice; programmatic zoom changes call
    // cbFFTZoomChange themselves.
    connect(c.cbFFTZoom, &QComboBox::activated, this, [this] { cbFFTZoomChange(); });
    connect(c.sbFFTZoomIn, &QAbstractButton::clicked, this, [this] { sbFFTZoomInClick(); });
    connect(c.sbFFTZoomOut, &QAbstractButton::clicked, this, [this] { sbFFTZoomOutClick(); });
    connect(c.sbFFTZoomUndo, &QAbstractButton::clicked, this, [this] { sbFFTZoomUndoClick(); });
    connect(c.scbrFFT, &QScrollBar::valueChanged, this, [this](int v) { scbrFFTScroll(v); });
    connect(c.sbFFTFrecLog, &QAbstractButton::clicked, this, [this] { sbFFTFrecLogClick(); });
    connect(c.spbtFFTCh1dB, &QAbstractButton::clicked, this, [this] { spbtFFTCh1dBClick(); });
    connect(c.spbtFFTCh2dB, &QAbstractButton::clicked, this, [this] { spbtFFTCh2dBClick(); });
    connect(c.spbtFFTCh10dB, &QAbstractButton::clicked, this, [this] { spbtFFTCh10dBClick(); });
    connect(c.spbtFFTCh20dB, &QAbstractButton::clicked, this, [this] { spbtFFTCh20dBClick(); });
    connect(c.cbFFTKNIMax, &QAbstractButton::clicked, this, [this] { cbFFTKNIMaxClick(); });
    connect(c.spbtFFTFiltrationSetCh1, &QAbstractButton::clicked, this,
            [this] { spbtFFTFiltrationSetCh1Click(); });
    connect(c.spbtFFTFiltrationSetCh2, &QAbstractButton::clicked, this,
            [this] { spbtFFTFiltrationSetCh2Click(); });
    connect(c.lsbFFTSetupHide, &QAbstractButton::clicked, this, [this] { lsbFFTSetupHideClick(); });
    connect(c.lsbFFTSetupShow, &QAbstractButton::clicked, this, [this] { lsbFFTSetupShowClick(); });
    // The filters let eventFilter screen keys typed into the fundamental edit and catch double
    // clicks on the reading-mode panel and its label.
    c.edFFTKNIF->installEventFilter(this);
    u.pnFFTViewReadType->installEventFilter(this);
    viewReadType_->installEventFilter(this);
    connect(u.chFFT, &Chart::AfterDraw, this, [this] { chFFTAfterDraw(); });
    connect(u.chFFT, &Chart::Resized, this, [this] { chFFTResize(); });
}

TOscKnob* FFTInstrumentPage::VoltsKnob(int channel) const {
    return channel == 1 ? ui().knFFTCh1 : ui().knFFTCh2;
}

QAbstractButton* FFTInstrumentPage::OnButton(int channel) const {
    return channel == 1 ? ui().sbFFTOnCh1 : ui().sbFFTOnCh2;
}

QAbstractButton* FFTInstrumentPage::DbButton(int channel) const {
    return channel == 1 ? ui_->spbtFFTCh1dB : ui_->spbtFFTCh2dB;
}

QAbstractButton* FFTInstrumentPage::DbUmaxButton(int channel) const {
    return channel == 1 ? ui_->spbtFFTCh10dB : ui_->spbtFFTCh20dB;
}

// Channel 1 uses the left axis; any other value gives the right axis.
ChartAxis& FFTInstrumentPage::ChannelAxis(int channel) const {
    return channel == 1 ? ui().chFFT->LeftAxis() : ui().chFFT->RightAxis();
}

ChartSeries* FFTInstrumentPage::Series(int channel) const {
    return channel == 1 ? srFFT_Ch1 : srFFT_Ch2;
}

// ---- Run cycle
// ---------------------------------------------------------------------------------------------

bool FFTInstrumentPage::RunButtonDown() const {
    // A released button whose worker is still being stopped keeps the run on.
    return cycle_.Running() || ui_->sbFFTRun->isChecked() || ui_->sbFFTRunSingle->isChecked();
}

void FFTInstrumentPage::sbFFTRunClick() {
    cycle_.sbOscRunClick(ui().sbFFTRun->isChecked());
}

void FFTInstrumentPage::sbFFTRunSingleClick() {
    cycle_.sbOscRunSingleClick(ui().sbFFTRunSingle->isChecked());
}

void FFTInstrumentPage::timerRunFFTTimer() {
    cycle_.timerRunOscTimer();
}

// A capture counts as ready only when present and marked AcqReady.
void FFTInstrumentPage::FFTReadDone(std::shared_ptr<OscCapture> capture) {
    const bool ready = capture && capture->AcqReady;
    // Stored before the cycle is told, so DecodeBuffer and ProcessAndPlot find it if the cycle
    // calls them while handling the result.
    arrivedCapture_ = std::move(capture);
    workerLive_ = false;
    // The worker that finished decides how its data are decoded, whatever the rate knob says now.
    cycle_.OscReadDone(workerBuffered_, ready);
    // A capture the cycle did not compute serves the next run.
    if (arrivedCapture_) spareCapture_ = std::move(arrivedCapture_);
}

// The previous capture is recycled as the spare only when this page holds its sole reference;
// otherwise the page simply drops its share.
void FFTInstrumentPage::ShowCapture(std::shared_ptr<OscCapture> capture) {
    if (shownCapture_ && shownCapture_.use_count() == 1) spareCapture_ = std::move(shownCapture_);
    shownCapture_ = std::move(capture);
}

// A null set of curves is ignored and the previous curves stay in use.
void FFTInstrumentPage::SetFilterCurves(std::shared_ptr<TRFilterCurves> curves) {
    if (curves) curves_ = std::move(curves);
}

// Moves the arrived capture into view, then computes the spectra from scratch (neither redraw-only
// nor keep-spectrum).
void FFTInstrumentPage::ProcessAndPlot() {
    if (arrivedCapture_) ShowCapture(std::move(arrivedCapture_));
    FFTCalcSpectrum(false, false);
}

// Without a start function no worker can run, so the run reports failure.
bool FFTInstrumentPage::StartWorker() {
    if (!acq_.start) return false;
    const FFTPageSettings s = GatherSettings();
    // The spare goes to the worker only when nobody else holds it.
    std::shared_ptr<OscCapture> reuse = spareCapture_.use_count() == 1 ? std::move(spareCapture_) : nullptr;
    // Releases the spare whether or not it was handed over, so a shared one is no longer kept
    // here.
    spareCapture_.reset();
    // The done handler holds a QPointer, so a capture delivered after the page is destroyed is
    // dropped.
    QPointer<FFTInstrumentPage> self(this);
    workerLive_ = acq_.start(s, std::move(reuse), [self](std::shared_ptr<OscCapture> capture) {
        if (self) self->FFTReadDone(std::move(capture));
    });
    acqStartTick_ = TickCount();
    // Uses the mode the worker reports if it can, otherwise the buffered mode from the gathered
    // settings; FFTReadDone decodes by this value.
    workerBuffered_ = acq_.runningBuffered ? acq_.runningBuffered() : s.bufMode;
    return workerLive_;
}

void FFTInstrumentPage::StopWorker() {
    if (acq_.stop) acq_.stop();
}

std::uint32_t FFTInstrumentPage::AcqStartTick() const {
    return acqStartTick_;
}

void FFTInstrumentPage::DecodeBuffer() {
    // Decodes in place only when a capture has arrived and a decode function exists.
    if (acq_.decode && arrivedCapture_) acq_.decode(*arrivedCapture_);
}

void FFTInstrumentPage::LockUi() {
    if (TfmMain* frame = Frame()) frame->LockUiForRun(this);
}

void FFTInstrumentPage::UnlockUi() {
    if (TfmMain* frame = Frame()) frame->UnlockUiAfterRun();
}

QTimer* FFTInstrumentPage::RunTimer() {
    return timerRunFFT;
}

void FFTInstrumentPage::ArmRunTimer(bool on) {
    ArmTimer(RunTimer(), on);
}

void FFTInstrumentPage::RefreshStateTexts() {
    ShowChannelSwitchTexts(ui().sbFFTOnCh1, ui().sbFFTOnCh2);
    ShowRunButtons(cycle_, ui().sbFFTRun, ui().sbFFTRunSingle);
    readingMode_.TakeLanguageWord(FFTBufMode);
    RetranslateSignalParamLabels(SignalLabels(), {SignalParamsCh1, SignalParamsCh2});
}

void FFTInstrumentPage::EditClear() {
    // The figures of a spectrum no longer shown go with it, as before the first run.
    ShowSignalParamLabels(SignalLabels(), {false, false}, {});
    const Ui::FFTInstrumentPage& u = *ui_;
    for (QLabel* l :
         {u.lbFFTF1Ch1, u.lbFFTKNI1Ch1, u.lbFFTKNI3Ch1, u.lbFFTF1Ch2, u.lbFFTKNI1Ch2, u.lbFFTKNI3Ch2})
        l->clear();
    // Recomputes the reading mode and, when no series has points, the empty frequency axis.
    knFFTFrecDivChange();
}

void FFTInstrumentPage::RunStateChanged() {
    ShowRunButtons(cycle_, ui().sbFFTRun, ui().sbFFTRunSingle);
    // A run the device ended is said once, in the status bar, as on the oscilloscope page.
    if (TfmMain* frame = Frame()) frame->SetStatusText(RunStatusText(cycle_));
}

// limitRate is the rate-knob value at the index chosen in the options; the worker gets it
// alongside the current knob rate.
FFTPageSettings FFTInstrumentPage::GatherSettings() const {
    const Ui::FFTInstrumentPage& u = ui();
    FFTPageSettings s;
    s.rate = u.knFFTFrecDiv->CurValueReal();
    s.countIndexBuf = count_fft_index_buf;
    s.limitRate = KnobValueAt(*u.knFFTFrecDiv, count_fft_index_buf);
    s.voltsDivCh1 = u.knFFTCh1->CurValueReal();
    s.voltsDivCh2 = u.knFFTCh2->CurValueReal();
    s.chOnCh1 = FFTChOnCh1;
    s.chOnCh2 = FFTChOnCh2;
    s.couplingDownCh1 = u.sbFFTModeCh1->isChecked();
    s.couplingDownCh2 = u.sbFFTModeCh2->isChecked();
    s.bufMode = FFTBufMode;
    s.sampleCount = FFTSampleCount;
    s.disableAverage = fft_disable_average;
    s.mode8Bit = DeviceLink().Mode8Bit;
    return s;
}

// ---- Spectrum
// ----------------------------------------------------------------------------------------------

void FFTInstrumentPage::FFTCalcSpectrum(bool redrawOnly, bool keepSpectrum) {
    Ui::FFTInstrumentPage& u = ui();
    Ui::FFTInstrumentPage& c = *ui_;
    // One state per channel in the order samples, count, on, spectrum store, spectrum count,
    // filter curve, filter switch, dB, dB reference, signal figures.
    std::array<FFTChannelState, 2> st;
    // Without a capture (or for a file's) there are no samples: only the spectra are drawn again.
    OscCapture none;
    OscCapture& capture = shownCapture_ ? *shownCapture_ : none;
    st[0] = {capture.SamplesCh1,
             capture.SampleCountCh1,
             capture.params.AcqCh1On,
             SpectrumCh1,
             FFTSpectrumCount[0],
             &curves_->FilterCurveCh1,
             c.chboxFFTFiltrationOnCh1->isChecked(),
             c.spbtFFTCh1dB->isChecked(),
             c.spbtFFTCh10dB->isChecked(),
             &SignalParamsCh1};
    st[1] = {capture.SamplesCh2,
             capture.SampleCountCh2,
             capture.params.AcqCh2On,
             SpectrumCh2,
             FFTSpectrumCount[1],
             &curves_->FilterCurveCh2,
             c.chboxFFTFiltrationOnCh2->isChecked(),
             c.spbtFFTCh2dB->isChecked(),
             c.spbtFFTCh20dB->isChecked(),
             &SignalParamsCh2};
    FFTCalcSettings s;
    // The sample rate comes from the shown capture, not from the knob, so a redraw matches the
    // data.
    s.fs = capture.params.FFTSampleRate;
    s.freqUnit = FFTFreqUnit;
    s.redrawOnly = redrawOnly;
    s.keepSpectrum = keepSpectrum;
    // The window list index is clamped to 0..4, e.g. an index of 7 is used as 4.
    s.window = static_cast<std::uint8_t>(std::clamp(c.cbFFTWinParam->currentIndex(), 0, 4));
    s.autoFundamental = c.cbFFTKNIMax->isChecked();
    s.fundamentalText = c.edFFTKNIF->text();
    s.fundamental = FFTKNIFreq;
    s.knobRate = FFTKnobRate;
    s.harmonics = fft_count_kni_ham;
    const FFTCalcResult r = quarvel::FFTCalcSpectrum(st, s);
    // Only a fresh computation records its window, so the data file names the window of the
    // spectrum shown.
    if (!redrawOnly && !keepSpectrum) SpectrumWindow = s.window;
    // Spectrum counts are read back from the channel states after the call.
    FFTSpectrumCount = {st[0].spectrumCount, st[1].spectrumCount};
    // When the calculation chose the fundamental, its value and text replace the entry.
    if (r.fundamentalRead) {
        FFTKNIFreq = r.fundamental.value;
        c.edFFTKNIF->setText(r.fundamental.text);
    }
    QLabel* f1Labels[2] = {u.lbFFTF1Ch1, u.lbFFTF1Ch2};
    QLabel* hdLabels[2] = {u.lbFFTKNI1Ch1, u.lbFFTKNI1Ch2};
    QLabel* k3Labels[2] = {u.lbFFTKNI3Ch1, u.lbFFTKNI3Ch2};
    double* maxes[2] = {&FFTResults.MaxCh1, &FFTResults.MaxCh2};
    double* a1s[2] = {&FFTResults.A1Ch1, &FFTResults.A1Ch2};
    double* f1s[2] = {&FFTResults.F1Ch1, &FFTResults.F1Ch2};
    for (int i = 0; i < 2; ++i) {
        const FFTChannelOutcome& o = r.channels[static_cast<size_t>(i)];
        const int channel = i + 1;
        ChartSeries* series = Series(channel);
        // Cleared first so a channel without a computed outcome shows no curve.
        series->Clear();
        if (!o.computed) {
            hdLabels[i]->clear();
            k3Labels[i]->clear();
            // A refused spectrum shows nothing at all.
            if (o.status != SpectrumStatus::Done) f1Labels[i]->clear();
            continue;
        }
        // Figures are copied only when the outcome carries them; otherwise the labels keep their
        // previous text.
        if (o.figures) {
            *maxes[i] = o.max;
            *a1s[i] = o.a1;
            *f1s[i] = o.f1;
            f1Labels[i]->setText(o.f1Text);
            hdLabels[i]->setText(o.hdText);
            k3Labels[i]->setText(o.k3Text);
        }
        ChartAxis& axis = ChannelAxis(channel);
        // Ranges are reset only on a change of scale. Example: with the reference button checked,
        // an axis still at the dBu maximum or with a minimum other than the dB minimum (a volts
        // range) gets dB minimum..Umax maximum; any other range, such as a user's, is left alone.
        if (DbButton(channel)->isChecked()) {
            // The range is set again only when the scale or the reference has changed.
            if (DbUmaxButton(channel)->isChecked()) {
                if (axis.Maximum() == kFFTDbuAxisMaximum || axis.Minimum() != kFFTDbAxisMinimum)
                    axis.SetMinMax(kFFTDbAxisMinimum, kFFTDbUmaxAxisMaximum);
            } else if (axis.Maximum() == kFFTDbUmaxAxisMaximum || axis.Minimum() != kFFTDbAxisMinimum) {
                axis.SetMinMax(kFFTDbAxisMinimum, kFFTDbuAxisMaximum);
            }
        } else if (axis.Minimum() == kFFTDbAxisMinimum) {
            axis.SetMinMax(0.0, VoltsKnob(channel)->CurValueReal());
        }
        const int n = static_cast<int>(o.x.size());
        series->XValues().Assign(o.x.data(), n);
        series->YValues().Assign(o.y.data(), n);
        series->Changed();
    }
    // Alarms and parameter labels are updated once, after both channels, for the channels
    // currently shown.
    const std::array<bool, 2> on = ShownChannelsOn();
    CheckSignalAlarms(alarms_, {ui_->knFFTCh1, ui_->knFFTCh2}, on, {SignalParamsCh1, SignalParamsCh2});
    ShowSignalParamLabels(SignalLabels(), on, {SignalParamsCh1, SignalParamsCh2});
    // The series now hold new points, so the frequency axis and its unit are fitted again.
    FFTSetAxes();
}

// ---- Controls
// -----------------------------------------------------------------------------------------------

void FFTInstrumentPage::knFFTFrecDivChange() {
    // The threshold is the knob value at the options index; FFTChooseReading compares the knob
    // rate with it and takes both-channel use and pipe size into account to pick the knob rate,
    // buffered mode and sample count.
    const double threshold = KnobValueAt(*ui().knFFTFrecDiv, count_fft_index_buf);
    const FFTReadingChoice r = FFTChooseReading(ui().knFFTFrecDiv->CurValueReal(), threshold,
                                                FFTChOnCh1 && FFTChOnCh2, count_fft_sample_pipe);
    FFTKnobRate = r.knobRate;
    FFTBufMode = r.bufMode;
    FFTSampleCount = r.sampleCount;
    ShowReadingMode();
    // With no spectrum shown the empty axis follows the new knob rate; a shown spectrum keeps its
    // axis.
    if (FFTMaxX() == 0.0) FFTSetAxes();
}

void FFTInstrumentPage::ShowReadingMode() {
    readingMode_.Show(FFTBufMode);
}

void FFTInstrumentPage::SetVoltsAxis(int channel) {
    // On a decibel scale the knob has no effect.
    if (DbButton(channel)->isChecked()) return;
    ChannelAxis(channel).SetMinMax(0.0, VoltsKnob(channel)->CurValueReal());
}

void FFTInstrumentPage::knFFTCh1Change() {
    SetVoltsAxis(1);
}

void FFTInstrumentPage::knFFTCh2Change() {
    SetVoltsAxis(2);
}

void FFTInstrumentPage::sbFFTOnCh1Click() {
    ChannelSwitched(1);
}

void FFTInstrumentPage::sbFFTOnCh2Click() {
    ChannelSwitched(2);
}

void FFTInstrumentPage::ChannelSwitched(int channel) {
    Ui::FFTInstrumentPage& u = ui();
    QAbstractButton* button = OnButton(channel);
    const bool on = ShowChannelSwitch(button, u.sbFFTOnCh1, u.sbFFTOnCh2, channel == 1 ? kRed : kBlue);
    // While a run is going the series keeps its points until the next result replaces them.
    if (!on && !cycle_.Running()) Series(channel)->Clear();
    (channel == 1 ? FFTChOnCh1 : FFTChOnCh2) = on;
    // With both channels on, knob positions from kFFTRateFirstDisabledWithBoth up are disabled; -1
    // lifts the limit.
    u.knFFTFrecDiv->SetIndexMaxEnable(FFTChOnCh1 && FFTChOnCh2 ? kFFTRateFirstDisabledWithBoth : -1);
    knFFTFrecDivChange();
    FFTSetAxes();
}

void FFTInstrumentPage::cbFFTZoomChange() {
    Ui::FFTInstrumentPage& c = *ui_;
    // The zoom factor is parsed from the combo's text, not from its index.
    FFTZoomFactor = OscZoomOfItem(c.cbFFTZoom->currentText());
    ShowZoomButtons(*c.cbFFTZoom, c.sbFFTZoomIn, c.sbFFTZoomOut, c.sbFFTZoomUndo, 0);
    FFTSetAxes();
}

void FFTInstrumentPage::sbFFTZoomInClick() {
    // The programmatic step emits no activated, so the change handler is called directly.
    StepZoom(*ui_->cbFFTZoom, 1);
    cbFFTZoomChange();
}

void FFTInstrumentPage::sbFFTZoomOutClick() {
    StepZoom(*ui_->cbFFTZoom, -1);
    cbFFTZoomChange();
}

void FFTInstrumentPage::sbFFTZoomUndoClick() {
    ui_->cbFFTZoom->setCurrentIndex(0);
    cbFFTZoomChange();
}

void FFTInstrumentPage::scbrFFTScroll(int scrollPos) {
    // The flag is raised only when ScrollBottomAxis reports that the axis moved, so marker
    // frequencies are re-read after the next draw.
    if (ScrollBottomAxis(*ui_->scbrFFT, ui().chFFT->BottomAxis(), 0.0, FFTMaxX(), scrollPosition_,
                         scrollPage_, scrollPos))
        Flags.FFTAxisChanged = true;
}

void FFTInstrumentPage::sbFFTFrecLogClick() {
    ui().chFFT->BottomAxis().SetLogarithmic(ui_->sbFFTFrecLog->isChecked());
    Flags.FFTAxisChanged = true;
}

MessageTextId FFTInstrumentPage::ScaleUnit(int channel) const {
    // Volts unless decibels are on; with decibels the reference button picks dB over dBu.
    if (!DbButton(channel)->isChecked()) return M::strDim_V;
    return DbUmaxButton(channel)->isChecked() ? M::strDim_dB : M::strDim_dBu;
}

void FFTInstrumentPage::ShowScaleUnit(int channel) {
    // The decibel scales name their unit on the channel's axis and in its series' title (the text export's
    // header); the volts scale keeps both as they were.
    const bool dB = DbButton(channel)->isChecked();
    const QString unit = dB ? Text(ScaleUnit(channel)).trimmed() : QString();
    ChannelAxis(channel).SetTitle(unit);
    ChartSeries* series = Series(channel);
    // E.g. "srFFT_Ch1, dB" on a decibel scale; the volts scale clears the title.
    series->SetTitle(dB ? series->Name() + QStringLiteral(", ") + unit : QString());
}

void FFTInstrumentPage::DecibelClicked(int channel) {
    const bool dB = DbButton(channel)->isChecked();
    // The reference button only makes sense on a decibel scale, so it is enabled just then.
    DbUmaxButton(channel)->setEnabled(dB);
    ShowScaleUnit(channel);
    // With points shown, a redraw-only calculation converts the kept spectrum and
    // FFTCalcSpectrum's range logic sets the axis; with none, the range is set here directly.
    if (Series(channel)->Count() > 0) {
        FFTCalcSpectrum(true, false);
        return;
    }
    if (dB)
        ChannelAxis(channel).SetMinMax(kFFTDbAxisMinimum, kFFTDbuAxisMaximum);
    else
        ChannelAxis(channel).SetMinMax(0.0, VoltsKnob(channel)->CurValueReal());
}

void FFTInstrumentPage::spbtFFTCh1dBClick() {
    DecibelClicked(1);
}

void FFTInstrumentPage::spbtFFTCh2dBClick() {
    DecibelClicked(2);
}

void FFTInstrumentPage::DecibelReferenceClicked(int channel) {
    ShowScaleUnit(channel);
    if (Series(channel)->Count() > 0) {
        FFTCalcSpectrum(true, false);
        return;
    }
    // No points: only the axis range follows the reference choice.
    ChannelAxis(channel).SetMinMax(
        kFFTDbAxisMinimum, DbUmaxButton(channel)->isChecked() ? kFFTDbUmaxAxisMaximum : kFFTDbuAxisMaximum);
}

void FFTInstrumentPage::spbtFFTCh10dBClick() {
    DecibelReferenceClicked(1);
}

void FFTInstrumentPage::spbtFFTCh20dBClick() {
    DecibelReferenceClicked(2);
}

bool FFTInstrumentPage::edFFTKNIFKeyPress(QChar key) {
    QLineEdit* ed = ui_->edFFTKNIF;
    // Enter (code 13) commits: the text is parsed against the previous value and knob rate, the
    // spectrum is recalculated from the kept data if one is shown, and focus leaves the edit;
    // false means the key itself is not inserted.
    if (key == QChar(13)) {
        const FFTFundamentalEntry e = FFTFundamentalEntered(ed->text(), FFTKNIFreq, FFTKnobRate);
        FFTKNIFreq = e.value;
        ed->setText(e.text);
        if (FFTMaxX() > 0.0) FFTCalcSpectrum(false, true);
        setFocus();
        return false;
    }
    // Five characters may be typed; the value shown after Enter may be longer.
    if (ed->text().size() - ed->selectedText().size() >= kFFTFundamentalEditLength) return false;
    // Remaining keys are checked against the text and the locale's decimal point.
    return OscTriggerDifKeyAccepted(key, ed->text(), QLocale().decimalPoint().at(0));
}

void FFTInstrumentPage::cbFFTKNIMaxClick() {
    // Recalculates from the kept spectrum only when one is shown.
    if (FFTMaxX() > 0.0) FFTCalcSpectrum(false, true);
}

void FFTInstrumentPage::spbtFFTFiltrationSetCh1Click() {
    EditFilterCurve(1);
}

void FFTInstrumentPage::spbtFFTFiltrationSetCh2Click() {
    EditFilterCurve(2);
}

void FFTInstrumentPage::EditFilterCurve(int channel) {
    // The filter-curve editor takes the channel's curve and switch, as from the oscilloscope page's buttons.
    QAbstractButton* box = channel == 1 ? ui_->chboxFFTFiltrationOnCh1 : ui_->chboxFFTFiltrationOnCh2;
    TRFilterCurve* curve = &curves_->Of(channel);
    quarvel::EditFilterCurve(filterEditor_, curve, box, [this] { return fft_avto_on_flt; });
}

void FFTInstrumentPage::pnFFTViewReadTypeDblClick() {
    // The options window on its spectrum tab; its thresholds take effect through the knob handlers.
    if (cycle_.Running()) return;
    if (TfmMain* frame = Frame())
        frame->ShowOptions(kPageFFT);
    else
        knFFTFrecDivChange();
}

void FFTInstrumentPage::lsbFFTSetupHideClick() {
    ShowSetupPanel(ui().pnFFTSetup, ui().pnFFTSetupShow, false);
}

void FFTInstrumentPage::lsbFFTSetupShowClick() {
    ShowSetupPanel(ui().pnFFTSetup, ui().pnFFTSetupShow, true);
}

// ---- Axis, overlays, read-outs
// ------------------------------------------------------------------------------

double FFTInstrumentPage::FFTMaxX() const {
    // Last X of the first shown series with points, channel A first; 0 means no spectrum is shown
    // and serves as the empty test throughout the page.
    if (ui().sbFFTOnCh1->isChecked() && srFFT_Ch1->Count() > 0) return srFFT_Ch1->XValues().Last();
    if (ui().sbFFTOnCh2->isChecked() && srFFT_Ch2->Count() > 0) return srFFT_Ch2->XValues().Last();
    return 0.0;
}

void FFTInstrumentPage::SetFFTFreqUnit(double unit) {
    FFTFreqUnit = unit;
    // A unit of 1000 titles the axis in kHz, any other value in Hz.
    ui().chFFT->BottomAxis().SetTitle(Text(unit == 1000.0 ? M::strFFTFrec_KHz : M::strFFTFrec_Hz));
}

// Both flags make the next chFFTAfterDraw re-lay out the markers and re-read their frequencies.
void FFTInstrumentPage::RequestRelayout() {
    Flags.FFTRelayout = true;
    Flags.FFTAxisChanged = true;
    ui().chFFT->update();
}

void FFTInstrumentPage::FFTSetAxes() {
    ChartAxis& bottom = ui().chFFT->BottomAxis();
    const double u0 = FFTFreqUnit;
    const double maxX = FFTMaxX();
    if (maxX == 0.0) {
        // Empty chart: the span comes from the knob rate and zoom, and the zoom history restarts
        // at 1.
        const FFTAxisSpan a = FFTEmptyAxis(FFTKnobRate, FFTZoomFactor);
        SetFFTFreqUnit(a.unit);
        bottom.SetMinMax(a.minimum, a.maximum);
        bottom.SetIncrement(a.increment);
        FFTPrevZoomFactor = 1.0;
    } else {
        const double unit = FFTUnitFor(FFTSampleRate());
        double factor = 1.0;
        // A change of unit rescales the series by factor = u0 / unit; from Hz (1) to kHz (1000)
        // the factor is 0.001, so an old axis maximum of 20000 is passed to ZoomWindow as 20.
        if (unit != u0) {
            factor = u0 / unit;
            for (ChartSeries* s : {srFFT_Ch1, srFFT_Ch2})
                ScaleSeriesValues(*s, factor);
            SetFFTFreqUnit(unit);
        }
        // FFTMaxX is read again here because the series were just rescaled.
        const OscTimeAxis r = ZoomWindow({0.0, FFTMaxX(), static_cast<double>(scrollPosition_),
                                          static_cast<double>(scrollPage_), bottom.Maximum() * factor,
                                          FFTZoomFactor, FFTPrevZoomFactor});
        bottom.SetMinMax(r.minimum, r.maximum);
        bottom.SetIncrement(r.increment);
        // Remembering the applied zoom lets ZoomWindow tell a zoom change from a plain redraw next
        // time.
        FFTPrevZoomFactor = FFTZoomFactor;
    }
    Flags.FFTAxisChanged = true;
}

void FFTInstrumentPage::chFFTResize() {
    Flags.FFTRelayout = true;
}

void FFTInstrumentPage::chFFTAfterDraw() {
    Ui::FFTInstrumentPage& u = ui();
    Chart& ch = *u.chFFT;
    const QRect r = ch.PlotRect();
    ChartAxis& bottom = ch.BottomAxis();
    // 1. Scroll bar.
    FollowAxisOnScrollBar(*ui_->scbrFFT, bottom, 0.0, FFTMaxX(), scrollPosition_, scrollPage_);
    // Frequencies are read one pixel into each 2-pixel line.
    auto readMarkerFreqs = [&] {
        FFTMarker1Freq = bottom.ValueAt(u.imFFTMarkerLine_1->x() + 1);
        FFTMarker2Freq = bottom.ValueAt(u.imFFTMarkerLine_2->x() + 1);
    };
    // 2. The markers keep their screen places; their frequencies follow the axis.
    if (Flags.FFTAxisChanged && !Flags.FFTRelayout) {
        Flags.FFTAxisChanged = false;
        readMarkerFreqs();
    }
    // 3. Full layout after a resize or a loaded file.
    if (Flags.FFTRelayout) {
        Flags.FFTRelayout = false;
        for (QLabel* l : {u.imFFTMarkerLine_1, u.imFFTMarkerLine_2})
            l->setGeometry(l->x(), r.top(), 2, std::max(1, r.bottom() - r.top()));
        PlaceMarkerLines(u.imFFTMarkerLine_1, u.imFFTMarkerLine_2, r, bottom, FFTMarker1Freq, FFTMarker2Freq,
                         Flags.FFTMarkersToEdges);
        Flags.FFTMarkersToEdges = false;
        // Heads are centred over their lines and sit 10 pixels above the plot.
        u.imFFTMarker_1->move(u.imFFTMarkerLine_1->x() - 7, r.top() - 10);
        u.imFFTMarker_2->move(u.imFFTMarkerLine_2->x() - 7, r.top() - 10);
        RepaintAfterChartPaint({u.imFFTMarkerLine_1, u.imFFTMarkerLine_2});
        if (Flags.FFTAxisChanged) {
            Flags.FFTAxisChanged = false;
            readMarkerFreqs();
        }
    }
    // When a marker had to be pulled back into the plot its frequency is read again.
    if (KeepMarkersInPlot({u.imFFTMarkerLine_1, u.imFFTMarker_1}, {u.imFFTMarkerLine_2, u.imFFTMarker_2}, r))
        readMarkerFreqs();
    FFTShowMarkerValues();
}

void FFTInstrumentPage::imFFTMarker_1MouseDown(QLabel* head, QPoint p) {
    // The press point is kept in the head's coordinates so moves can be turned into an offset.
    dragged_ = head;
    dragOrigin_ = p;
    head->raise();
}

void FFTInstrumentPage::imFFTMarker_1MouseMove(QLabel* head, QPoint p) {
    Ui::FFTInstrumentPage& u = ui();
    const bool first = head == u.imFFTMarker_1;
    QLabel* line = first ? u.imFFTMarkerLine_1 : u.imFFTMarkerLine_2;
    // The line is raised on any move over the head, but it moves only while this head is being
    // dragged.
    line->raise();
    if (dragged_ != head) return;
    Chart& ch = *u.chFFT;
    DragMarker(head, line, p.x() - dragOrigin_.x(), ch.PlotRect());
    (first ? FFTMarker1Freq : FFTMarker2Freq) = ch.BottomAxis().ValueAt(line->x());
    FFTShowMarkerValues();
}

void FFTInstrumentPage::imFFTMarker_1MouseUp(QLabel* head) {
    if (dragged_ == head) dragged_ = nullptr;
}

void FFTInstrumentPage::FFTShowMarkerValues() {
    Ui::FFTInstrumentPage& u = ui();
    Ui::FFTInstrumentPage& c = *ui_;
    const QString& unitF = FFTFreqUnit == 1.0 ? Text(M::strDim_Hz) : Text(M::strDim_KHz);
    auto unitOf = [this](int channel) { return Text(ScaleUnit(channel)); };
    ChartAxis& bottom = u.chFFT->BottomAxis();
    // Read at 8 pixels into each 16-pixel head, i.e. its centre.
    const double f1 = bottom.ValueAt(u.imFFTMarker_1->x() + 8);
    const double f2 = bottom.ValueAt(u.imFFTMarker_2->x() + 8);
    // The bin width of each series is its second X value.
    auto step = [](const ChartSeries* s) { return s->Count() > 1 ? s->XValue(1) : 0.0; };
    // Differences only between values on the same scale.
    const bool sameScale = c.spbtFFTCh1dB->isChecked() == c.spbtFFTCh2dB->isChecked() &&
                           c.spbtFFTCh10dB->isChecked() == c.spbtFFTCh20dB->isChecked();
    const OscMarkerTexts t = AnalogMarkerValues(f1, f2, {srFFT_Ch1, step(srFFT_Ch1), unitOf(1)},
                                                {srFFT_Ch2, step(srFFT_Ch2), unitOf(2)}, unitF, sameScale);
    ShowMarkerTexts({u.lbFFTMarker1Frec, u.lbFFTMarker2Frec, u.lbFFTMarker2Sub1Frec, u.lbFFTMarker1VoltA,
                     u.lbFFTMarker2VoltA, u.lbFFTMarker2Sub1VoltA, u.lbFFTMarker1VoltB, u.lbFFTMarker2VoltB,
                     u.lbFFTMarker2Sub1VoltB},
                    t);
}

bool FFTInstrumentPage::eventFilter(QObject* watched, QEvent* event) {
    Ui::FFTInstrumentPage& u = ui();
    // Keys for the fundamental edit go through edFFTKNIFKeyPress; its result decides whether the
    // key is filtered out.
    if (watched == ui_->edFFTKNIF && event->type() == QEvent::KeyPress)
        return FilterNumberKey(*static_cast<QKeyEvent*>(event),
                               [this](QChar key) { return edFFTKNIFKeyPress(key); });

    if ((watched == u.pnFFTViewReadType || watched == viewReadType_) &&
        event->type() == QEvent::MouseButtonDblClick) {
        pnFFTViewReadTypeDblClick();
        return true;
    }
    auto* label = qobject_cast<QLabel*>(watched);
    if (label == u.imFFTMarker_1 || label == u.imFFTMarker_2) {
        const QEvent::Type type = event->type();
        // Marker mouse events are consumed; a press starts a drag only with the left button, while
        // moves and releases are handled for any button.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
            type == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint p = mouse->position().toPoint();
            if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
                imFFTMarker_1MouseDown(label, p);
            if (type == QEvent::MouseMove) imFFTMarker_1MouseMove(label, p);
            if (type == QEvent::MouseButtonRelease) imFFTMarker_1MouseUp(label);
            return true;
        }
    }
    // All other events take the base page's path.
    return ModePage::eventFilter(watched, event);
}

FFTAcquisition DeviceFFTAcquisition(const ModePage& page) {
    FFTAcquisition a;
    // Starts the device worker with the page's calibration and reports whether it is running; the
    // page is captured by reference, so the set must not outlive it.
    a.start = [&page](const FFTPageSettings& s, std::shared_ptr<OscCapture> reuse, OscDoneHandler done) {
        FFTStart(s, page.Calibration(), std::move(reuse), std::move(done));
        return OscWorkerRunning();
    };
    a.stop = [] { FFTStop(); };
    a.runningBuffered = [] { return OscWorkerBuffered(); };
    // Each channel trimmed to a power of two, as the spectrum needs.
    a.decode = [](OscCapture& capture) { OscDecodeBuffer(capture, true); };
    return a;
}

} // namespace quarvel

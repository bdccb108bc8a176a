/*
 * Runs a two-channel recorder page: pressing Run clears the store, waits a short delay, then hands
 * settings and a progress and a done callback to an acquisition object whose worker fills the
 * shared store. Progress is drawn at most once a frame: the shown point counts are raised and the
 * time axis follows the data, unless a manual scroll holds it. Drawing is requested through flags
 * (RecRelayout, RecAxisChanged, RecZeroCh1Moved, RecZeroCh2Moved) that RecPlaceOverlays reads and
 * clears as it places the zero handles, the two measurement markers, the user markers and the
 * scroll bar. The event filter sends mouse and key events from those overlays and from the marker
 * grid to the drag and menu handlers. A run ends in RecReadDone, or in sbRecRunClick when Stop
 * comes within the start delay; either way EndRun unlocks the controls.
 */
#include "analog/RecInstrumentPage.h"

#include "analog/analog_page_common.h"
#include "analog/analog_widgets.h"

#include "analog/osc_readouts.h"
#include "analog/rec_data_file.h"
#include "analog/rec_device_acquisition.h"
#include "device/osc_scale.h"
#include "device/rec_axes.h"
#include "device/usb_math.h"
#include "frame/ModePage.h"
#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/device_startup.h"
#include "frame/page_settings.h"
#include "language/device_texts.h"
#include "language/message_texts.h"
#include "platform/clock.h"
#include "platform/dialogs/dialogs.h"
#include "ui_RecInstrumentPage.h"

#include <QAbstractButton>
#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {

using M = MessageTextId;

// Time between pressing Run and starting the worker. A Stop within it ends the run without any
// worker (runPending_).
constexpr int kRunDelayMs = 250;
// How long a manual scroll during a recording keeps the time window where the user put it before
// the axis follows the data again.
constexpr int kStallMs = 10000;
// Refresh interval of the wall-clock run time shown while a fast-mode run fills its block.
constexpr int kElapsedMs = 100;
constexpr int kFrameMs = 16; // a frame of a 60 Hz screen
// How often a live run asks the acquisition whether the device has gone silent.
constexpr int kSilenceWatchMs = 500;

// Seconds since midnight of a time edit's value, e.g. 00:01:30 gives 90.0. An invalid time counts
// as 0, which sbRecRunClick refuses as a stop duration.
double TimeOfDaySeconds(const QTime& t) {
    return t.isValid() ? t.msecsSinceStartOfDay() / 1000.0 : 0.0;
}

} // namespace

RecInstrumentPage::RecInstrumentPage(QWidget* parent)
    : ModePage(parent), ui_(std::make_unique<Ui::RecInstrumentPage>()) {
    // setupUi must come first: every later step reads widgets through ui_ or through the f_ copies
    // of them.
    ui_->setupUi(this);
    ApplyKnobPresets(*this);
    // The series are created before SetUpControls, which gives them their sources and date-time x
    // values.
    srRec_Ch1 = AddChannelSeries(*ui_->chRec, QStringLiteral("srRec_Ch1"), AxisSide::Left, QColor(255, 0, 0));
    srRec_Ch2 =
        AddChannelSeries(*ui_->chRec, QStringLiteral("srRec_Ch2"), AxisSide::Right, QColor(0, 0, 255));
    // Channel B's axis labels its scale; the grid is channel A's alone (a second grid at B's steps would
    // cross it).
    ui_->chRec->RightAxis().SetGridVisible(false);
    // The button's click is handed to ModePage; the page acts on the run in sbRecRunClick, which
    // ConnectHandlers ties to CyclicRunClicked.
    connect(ui_->sbRecRun, &QAbstractButton::clicked, this, [this] { ClickCyclicRun(ui_->sbRecRun); });
    FindFrameControls();
    timerRunRec = MakePageTimer(this, "timerRunRec", kRunDelayMs);
    // One shot: the delay fires once per press, and timerRunRecTimer checks runPending_ in case
    // Stop came first.
    timerRunRec->setSingleShot(true);
    connect(timerRunRec, &QTimer::timeout, this, [this] { timerRunRecTimer(); });
    timerRecStallPos = MakePageTimer(this, "timerRecStallPos", kStallMs);
    connect(timerRecStallPos, &QTimer::timeout, this, [this] { timerRecStallPosTimer(); });
    timerRecFrame = MakePageTimer(this, "timerRecFrame", kFrameMs);
    // One shot as well: RecProgress and timerRecFrameTimer restart it only after a draw, so a
    // quiet stream stops the frame clock.
    timerRecFrame->setSingleShot(true);
    connect(timerRecFrame, &QTimer::timeout, this, [this] { timerRecFrameTimer(); });
    // Each hook of the acquisition (start, stop, silence, captureDone) is tested before it is
    // called, so a page whose hooks are empty still runs its controls.
    acq_ = DeviceRecAcquisition(*this);
    SetDataFile(std::make_unique<RecDataFile>(*this));
    SetUpControls();
    SetUpOverlays();
    SetUpMarkers();
    ConnectHandlers();
    // setChecked emits no clicked, so the channel handlers are called by hand to bring
    // RecChOnCh1/RecChOnCh2, the time-div limits and the axis in line with the buttons.
    f_.sbRecOnCh1->setChecked(true);
    f_.sbRecOnCh2->setChecked(false);
    sbRecOnCh1Click();
    sbRecOnCh2Click();
    // Reads the default zoom item into RecZoomFactor before any axis window is computed from it.
    cbRecZoomChange();
    // The Run button keeps its designed caption until a run changes it.
    SetTextColor(f_.sbRecRun, kGreen);
}

// A new language can change the axis title's height and the labels' widths, so the overlays are
// placed again against the plot rectangle that results.
void RecInstrumentPage::RefreshUnitTexts() {
    f_.chRec->BottomAxis().SetTitle(Text(M::strRecTime));
    RecPlaceOverlays();
}

void RecInstrumentPage::PageShown() {
    // Texts in force now (the language is applied after the pages are built).
    f_.chRec->BottomAxis().SetTitle(Text(M::strRecTime));
    RecPlaceOverlays();
}

// The sources are members of this page and are destroyed before the chart, a child widget that the
// QWidget base deletes afterwards; the series drop their pointers to them first.
RecInstrumentPage::~RecInstrumentPage() {
    // The images of the markers belong to the chart; the table only forgets them.
    srRec_Ch1->SetSource(nullptr);
    srRec_Ch2->SetSource(nullptr);
}

Chart* RecInstrumentPage::PageChart() const {
    return ui_->chRec;
}

QAbstractButton* RecInstrumentPage::CyclicRunButton() const {
    return ui_->sbRecRun;
}

// Channel 1 or 2; any other number gives nullptr.
QAbstractButton* RecInstrumentPage::CouplingButton(int channel) const {
    return channel == 1 ? ui_->sbRecModeCh1 : channel == 2 ? ui_->sbRecModeCh2 : nullptr;
}

TfmMain* RecInstrumentPage::Frame() const {
    // nullptr when the page's top window is not a TfmMain; every caller here checks for that.
    return qobject_cast<TfmMain*>(window());
}

// Copies the designer's pointers into f_ so helpers that take a RecFrameControls reach the same
// widgets. It must run before SetUpControls and anything else that reads f_.
void RecInstrumentPage::FindFrameControls() {
    f_.imRecMarkerLine_1 = ui_->imRecMarkerLine_1;
    f_.imRecMarkerLine_2 = ui_->imRecMarkerLine_2;
    f_.imRecMarker_1 = ui_->imRecMarker_1;
    f_.imRecMarker_2 = ui_->imRecMarker_2;
    f_.imRecZeroCh1 = ui_->imRecZeroCh1;
    f_.imRecZeroCh2 = ui_->imRecZeroCh2;
    f_.lbRecMarker1Time = ui_->lbRecMarker1Time;
    f_.lbRecMarker1VoltA = ui_->lbRecMarker1VoltA;
    f_.lbRecMarker1VoltB = ui_->lbRecMarker1VoltB;
    f_.lbRecMarker2Sub1Time = ui_->lbRecMarker2Sub1Time;
    f_.lbRecMarker2Sub1VoltA = ui_->lbRecMarker2Sub1VoltA;
    f_.lbRecMarker2Sub1VoltB = ui_->lbRecMarker2Sub1VoltB;
    f_.lbRecMarker2Time = ui_->lbRecMarker2Time;
    f_.lbRecMarker2VoltA = ui_->lbRecMarker2VoltA;
    f_.lbRecMarker2VoltB = ui_->lbRecMarker2VoltB;
    f_.lbRecRunTime = ui_->lbRecRunTime;
    f_.lbRecUmaxCh1 = ui_->lbRecUmaxCh1;
    f_.lbRecUmaxCh2 = ui_->lbRecUmaxCh2;
    f_.lbRecUminCh1 = ui_->lbRecUminCh1;
    f_.lbRecUminCh2 = ui_->lbRecUminCh2;
    f_.lbRecUsrCh1 = ui_->lbRecUsrCh1;
    f_.lbRecUsrCh2 = ui_->lbRecUsrCh2;
    f_.chRec = ui_->chRec;
    f_.knRecCh1 = ui_->knRecCh1;
    f_.knRecCh2 = ui_->knRecCh2;
    f_.knRecTimeDiv = ui_->knRecTimeDiv;
    f_.layRecPage = ui_->layRecPage;
    f_.layRecSetup = ui_->layRecSetup;
    f_.pnRecSetup = ui_->pnRecSetup;
    f_.pnRecSetupShow = ui_->pnRecSetupShow;
    f_.sbRecModeCh1 = ui_->sbRecModeCh1;
    f_.sbRecModeCh2 = ui_->sbRecModeCh2;
    f_.sbRecOnCh1 = ui_->sbRecOnCh1;
    f_.sbRecOnCh2 = ui_->sbRecOnCh2;
    f_.sbRecRun = ui_->sbRecRun;
    f_.sgRecMarker = ui_->sgRecMarker;
}

ChartAxis& RecInstrumentPage::ChannelAxis(int channel) {
    // Any channel other than 1 falls through to the right axis.
    return channel == 1 ? f_.chRec->LeftAxis() : f_.chRec->RightAxis();
}

void RecInstrumentPage::SetUpControls() {
    RecFrameControls& f = f_;
    for (TOscKnob* knob : {f.knRecCh1, f.knRecCh2})
        SetUpKnob(*knob, RecVoltsScaleCode(), static_cast<int>(kRecVoltsPositions.size()) - 1);
    SetUpKnob(*f.knRecTimeDiv, RecTimeDivScaleCode(), 36);
    Chart& ch = *f.chRec;
    // Room beside the axis labels for the zero handles, which sit at the chart's outer edges.
    ch.SetMargins(26, 10, 24, 0);
    SetUpChannelAxes(ch);
    // X values are kept in days, so the bottom axis and the series show them as times of day.
    ch.BottomAxis().SetDateTime(true);
    ch.BottomAxis().SetDateTimeFormat(QStringLiteral("hh:mm:ss:zzz"));
    ch.BottomAxis().SetLabelSeparation(100);
    // Both volts axes open at plus and minus the largest knob position; the knob handlers rescale
    // them later.
    const double v = kRecVoltsPositions.back();
    ch.LeftAxis().SetMinMax(-v, v);
    ch.RightAxis().SetMinMax(-v, v);
    // The first window runs from 0 to 0.1 s, written as a fraction of a day.
    ch.BottomAxis().SetMinMax(0.0, 0.1 / kDaySeconds);
    srRec_Ch1->SetSource(&source1_);
    srRec_Ch2->SetSource(&source2_);
    srRec_Ch1->XValues().SetDateTime(true);
    srRec_Ch2->XValues().SetDateTime(true);

    Ui::RecInstrumentPage& c = *ui_;
    c.cbRecZoom->addItems(RecZoomItems());
    // The combo's Tag keeps the default item, the same index the Undo button returns to.
    c.cbRecZoom->setProperty("Tag", kRecZoomDefaultItem);
    c.cbRecZoom->setCurrentIndex(kRecZoomDefaultItem);
    c.sbRecZoomUndo->setEnabled(false);
    // A zero duration means "not set"; sbRecRunClick refuses a start that asks to stop at it.
    c.dtRecStop->setTime(QTime(0, 0));
    c.scbrRec->setRange(0, kRecScrollScale);
    // With the page step equal to the whole range, the slider fills the bar until data gives it a
    // smaller window.
    c.scbrRec->setPageStep(kRecScrollScale);
    // The style fills the whole bar, so the slider's steps while recording need not repaint the page under
    // it.
    c.scbrRec->setAttribute(Qt::WA_OpaquePaintEvent);
    c.pnRecShowSignal->setAutoFillBackground(true);
    // Wide enough for "Dis", the longer of the two texts knRecTimeDivChange writes here, plus 12
    // px.
    c.pnRecShowSignal->setMinimumWidth(
        c.pnRecShowSignal->fontMetrics().horizontalAdvance(QStringLiteral("Dis")) + 12);
    f.pnRecSetupShow->setVisible(false);
    f.lbRecRunTime->setText(QStringLiteral("00:00:00:000"));
    f.sgRecMarker->verticalHeader()->setVisible(false);
    f.sgRecMarker->horizontalHeader()->setVisible(false);
    f.sgRecMarker->setSelectionBehavior(QAbstractItemView::SelectRows);
    f.sgRecMarker->setSelectionMode(QAbstractItemView::SingleSelection);
    f.sgRecMarker->setEditTriggers(QAbstractItemView::NoEditTriggers);
    f.sgRecMarker->verticalHeader()->setDefaultSectionSize(f.sgRecMarker->fontMetrics().height() + 2);
    // Row 0 holds the grid's header words; slot rows start at 1 and are written empty here.
    for (int row = 1; row < f.sgRecMarker->rowCount(); ++row)
        markers_.WriteRow(row);
    // Read-outs as wide as their widest value: times of day (with microseconds when the axis has them),
    // levels with their captions.
    const auto times = [] {
        // A negative time is the widest form a marker difference can take, so it sets the width of
        // every time read-out.
        return QStringList{QStringLiteral("-00:00:00:000"), QStringLiteral("-") + FormatTimeUs(0.5)};
    };
    for (QLabel* l : {f.lbRecRunTime, f.lbRecMarker1Time, f.lbRecMarker2Time, f.lbRecMarker2Sub1Time})
        ReserveReadoutWidth(*l, times);
    for (QLabel* l : {f.lbRecMarker1VoltA, f.lbRecMarker1VoltB, f.lbRecMarker2VoltA, f.lbRecMarker2VoltB,
                      f.lbRecMarker2Sub1VoltA, f.lbRecMarker2Sub1VoltB})
        ReserveMarkerVoltsWidth(*l);
    for (QLabel* l :
         {f.lbRecUmaxCh1, f.lbRecUminCh1, f.lbRecUsrCh1, f.lbRecUmaxCh2, f.lbRecUminCh2, f.lbRecUsrCh2})
        ReserveReadoutWidth(*l, [] {
            // The widest level in volts and in millivolts; the label takes the larger of the two.
            return QStringList{QStringLiteral("Umax=-999.99") + Text(M::strDim_V),
                               QStringLiteral("Umax=-999") + Text(M::strDim_mV)};
        });
    f.sgRecMarker->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid scrolls: it takes the panel's height, it does not ask for its rows' height.
    f.sgRecMarker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    f.sgRecMarker->horizontalHeader()->setStretchLastSection(true);
    // Lets eventFilter resize the grid on a font change or on show, and pass its key presses to
    // sgRecMarkerKeyDown.
    f.sgRecMarker->installEventFilter(this);
    SizeMarkerGrid();
}

void RecInstrumentPage::SizeMarkerGrid() {
    // Both columns as wide as their widest text (the header row's words, "99", a time), the grid as wide as
    // its columns and its scroll bar.
    QTableWidget& grid = *f_.sgRecMarker;
    const QFontMetrics fm = grid.fontMetrics();
    // Two average characters of padding for each column.
    const int pad = 2 * fm.averageCharWidth();
    auto cellText = [&grid](int row, int column) {
        const QTableWidgetItem* item = grid.item(row, column);
        return item ? item->text() : QString();
    };
    // The number column fits two-digit slot numbers or the header word of row 0, whichever is
    // wider.
    const int number =
        std::max(fm.horizontalAdvance(QStringLiteral("99")), fm.horizontalAdvance(cellText(0, 0)));
    // A time of day, or with "Time in us" minutes to microseconds.
    const int time =
        std::max({fm.horizontalAdvance(QStringLiteral("00:00:00:000")),
                  fm.horizontalAdvance(FormatTimeUs(0.0)), fm.horizontalAdvance(cellText(0, 1))});
    grid.setColumnWidth(0, number + pad);
    grid.setColumnWidth(1, time + pad);
    grid.verticalHeader()->setDefaultSectionSize(fm.height() + 2);
    // Total width is both columns plus both paddings, the frame on both sides, the vertical scroll
    // bar and 2 px. For example, columns of 14 and 80 px with a pad of 12 px give 14 + 80 + 24 +
    // 2·frame + bar + 2.
    grid.setFixedWidth(number + time + 2 * pad + 2 * grid.frameWidth() +
                       grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid) + 2);
}

void RecInstrumentPage::SetUpOverlays() {
    RecFrameControls& f = f_;
    // Each entry gives a label its size, its colour and its arrow. The marker lines have no arrow,
    // which the loop below uses to tell them from the draggable heads.
    const OverlayLook looks[] = {
        {f.imRecZeroCh1, {20, 15}, kRed, Qt::RightArrow},
        {f.imRecZeroCh2, {20, 15}, kBlue, Qt::LeftArrow},
        {f.imRecMarker_1, {16, 8}, kPurple, Qt::DownArrow},
        {f.imRecMarker_2, {16, 8}, kGreen, Qt::DownArrow},
        {f.imRecMarkerLine_1, {2, 100}, kPurple, Qt::NoArrow},
        {f.imRecMarkerLine_2, {2, 100}, kGreen, Qt::NoArrow},
    };
    DressChartOverlays(looks);
    for (const OverlayLook& l : looks) {

        // The lines let the mouse through to the chart; the heads are dragged.
        if (l.arrow == Qt::NoArrow)
            l.label->setAttribute(Qt::WA_TransparentForMouseEvents);
        else
            l.label->installEventFilter(this);
        // All overlays start visible; RecPlaceOverlays only moves them.
        l.label->setVisible(true);
    }
    // The heads stand at y 2 and are 8 px high, so the lines begin at y 10, right under them;
    // RecPlaceOverlays keeps those y values.
    f.imRecMarker_1->move(0, 2);
    f.imRecMarker_2->move(0, 2);
    f.imRecMarkerLine_1->move(0, 10);
    f.imRecMarkerLine_2->move(0, 10);
    // Only channel A's handle gets an x here; channel B's is set at the first relayout, against
    // the plot's right edge.
    f.imRecZeroCh1->move(4, 0);
    // A menu choice splits the channel's axis about zero through the same ZeroSplit the menu
    // handlers below use.
    zeroMenus_[0] = MakeZeroMenu(f.imRecZeroCh1, "Rec", 1, this, [this](int tag) { ZeroSplit(1, tag); });
    zeroMenus_[1] = MakeZeroMenu(f.imRecZeroCh2, "Rec", 2, this, [this](int tag) { ZeroSplit(2, tag); });
}

void RecInstrumentPage::SetUpMarkers() {
    RecFrameControls& f = f_;
    // Two menus: the grid's menu acts on the grid's current row, the head's menu on
    // markers_.CurrentSlot, which RecMarkerMouseDown sets before opening it.
    headMenu_ = std::make_unique<QMenu>();
    headMenu_->setObjectName(QStringLiteral("pmMarker"));
    gridMenu_ = std::make_unique<QMenu>();
    gridMenu_->setObjectName(QStringLiteral("pmRecMarker"));
    // Adds a named action to a menu and connects its trigger to the handler.
    auto add = [this](QMenu* menu, const char* name, const QString& text, auto handler) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    add(gridMenu_.get(), "miRecMarkerAdd", tr("&Add marker"), [this] { miRecMarkerAddClick(); });
    add(gridMenu_.get(), "miRecMarkerDel", tr("&Delete marker"), [this] { miRecMarkerDelClick(); });
    add(gridMenu_.get(), "miRecMarkerDelAll", tr("Delete &all"), [this] { miRecMarkerDelAllClick(); });
    add(gridMenu_.get(), "miRecMarkerRem", tr("&Comments"), [this] { miRecMarkerRemClick(); });
    add(gridMenu_.get(), "miRecMarkerColor", tr("&Color"), [this] { miRecMarkerColorClick(); });
    add(headMenu_.get(), "miMarkerDel", tr("&Delete marker"), [this] { miMarkerDelClick(); });
    add(headMenu_.get(), "miMarkerRem", tr("&Comments"), [this] { miMarkerRemClick(); });
    add(headMenu_.get(), "miMarkerColor", tr("&Color"), [this] { miMarkerColorClick(); });

    markers_.Assign(f.chRec, f.sgRecMarker, headMenu_.get(), this);
    // Marker times in the grid follow the "Time in us" option through TimeText.
    markers_.timeText = [this](double days) { return TimeText(days); };
    // The later of both series' last x values. This counts a series whether or not its channel is
    // on, unlike RecDataEnd, and is 0 when both are empty.
    markers_.dataEnd = [this] {
        double end = 0.0;
        for (ChartSeries* s : {srRec_Ch1, srRec_Ch2})
            if (s->Count() > 0) end = std::max(end, s->XValue(s->Count() - 1));
        return end;
    };
    // A marker action that moves the time window sets RecAxisChanged, so the measurement markers'
    // times are read again from their pixels.
    markers_.axisChanged = [this] {
        RecAxisChanged = true;
        RecPlaceOverlays();
    };
    f.sgRecMarker->installEventFilter(this);
    // Right-clicks land on the viewport, not on the table itself; the filter on the viewport opens
    // the grid menu.
    f.sgRecMarker->viewport()->installEventFilter(this);
}

void RecInstrumentPage::ConnectHandlers() {
    RecFrameControls& f = f_;
    Ui::RecInstrumentPage& c = *ui_;
    connect(this, &ModePage::CyclicRunClicked, this, [this] { sbRecRunClick(); });
    connect(f.knRecCh1, &TOscKnob::OnChange, this, [this] { knRecCh1Change(); });
    connect(f.knRecCh2, &TOscKnob::OnChange, this, [this] { knRecCh2Change(); });
    connect(f.knRecTimeDiv, &TOscKnob::OnChange, this, [this] { knRecTimeDivChange(); });
    connect(f.sbRecOnCh1, &QAbstractButton::clicked, this, [this] { sbRecOnCh1Click(); });
    connect(f.sbRecOnCh2, &QAbstractButton::clicked, this, [this] { sbRecOnCh2Click(); });
    // activated comes from the user only, so the zoom buttons, which set the combo in code, call
    // cbRecZoomChange themselves.
    connect(c.cbRecZoom, &QComboBox::activated, this, [this] { cbRecZoomChange(); });
    connect(c.sbRecZoomIn, &QAbstractButton::clicked, this, [this] { sbRecZoomInClick(); });
    connect(c.sbRecZoomOut, &QAbstractButton::clicked, this, [this] { sbRecZoomOutClick(); });
    connect(c.sbRecZoomUndo, &QAbstractButton::clicked, this, [this] { sbRecZoomUndoClick(); });
    // valueChanged also fires when the value is set in code; RecPlaceOverlays blocks the bar's
    // signals while it sets it.
    connect(c.scbrRec, &QScrollBar::valueChanged, this, [this](int v) { scbrRecScroll(v); });
    connect(c.lsbRecSetupHide, &QAbstractButton::clicked, this, [this] { lsbRecSetupHideClick(); });
    connect(c.lsbRecSetupShow, &QAbstractButton::clicked, this, [this] { lsbRecSetupShowClick(); });
    c.pnRecShowSignal->installEventFilter(this);
    connect(f.chRec, &Chart::AfterDraw, this, [this] { chRecAfterDraw(); });
    connect(f.chRec, &Chart::Resized, this, [this] { chRecResize(); });
    connect(f.sgRecMarker, &QTableWidget::cellClicked, this, [this] { sgRecMarkerClick(); });
    connect(f.sgRecMarker, &QTableWidget::cellDoubleClicked, this, [this] { sgRecMarkerDblClick(); });
    // The wall-clock run time, used only for fast-mode runs (see timerRunRecTimer); other runs
    // show the run time from the published point count in SyncShowProgress.
    elapsedTimer_ = new QTimer(this);
    elapsedTimer_->setInterval(kElapsedMs);
    connect(elapsedTimer_, &QTimer::timeout, this, [this] {
        // The wall-clock time while the device fills its block; the block's end (or the worker's) stops it.
        if (!acq_.captureDone || acq_.captureDone(worker_.data())) {
            elapsedTimer_->stop();
            return;
        }
        // A device that stopped sending fills nothing: the time stands while the status bar says why.
        if (acq_.silence && acq_.silence(worker_.data()).stalled) return;
        // TickCount is in milliseconds and is divided by 86,400,000, the milliseconds in a day.
        // For example, 1500 ms gives 1.736e-5 day, shown as 1.5 s.
        f_.lbRecRunTime->setText(RecTimeText((TickCount() - elapsedStart_) / 86400000.0, false));
    });
    silenceTimer_ = new QTimer(this);
    silenceTimer_->setInterval(kSilenceWatchMs);
    // Checks every 500 ms whether the device still sends, and swaps the status text.
    connect(silenceTimer_, &QTimer::timeout, this, [this] { WatchStreamSilence(); });
}

// ---- Run cycle
// ---------------------------------------------------------------------------------------------

bool RecInstrumentPage::RunButtonDown() const {
    // Counts as down while a recording runs even if the button has been unchecked.
    return Recording() || ui_->sbRecRun->isChecked();
}

QTimer* RecInstrumentPage::RunTimer() {
    return timerRunRec;
}

QTimer* RecInstrumentPage::StallTimer() {
    return timerRecStallPos;
}

void RecInstrumentPage::RefreshStateTexts() {
    ShowChannelSwitchTexts(f_.sbRecOnCh1, f_.sbRecOnCh2);
    // Shows the run button again in the state red_ holds, with texts in the current language.
    ShowRunButton(red_);
}

void RecInstrumentPage::ShowRunButton(bool red) {
    // red_ is true from a start until EndRun; a second Run press is refused while it is set.
    red_ = red;
    QAbstractButton* b = f_.sbRecRun;
    // Blocked so setChecked does not come back into the click handling as a new press.
    QSignalBlocker block(b);
    b->setChecked(red);
    b->setText(Text(red ? M::strReset : M::strStart));
    SetTextColor(b, red ? kRed : kGreen);
    const QString hint = Text(red ? M::strStop : M::strStartHint);
    b->setToolTip(hint);
    b->setStatusTip(hint);
}

void RecInstrumentPage::EnableRunControls(bool on) {
    RecFrameControls& f = f_;
    Ui::RecInstrumentPage& c = *ui_;
    // The scroll bar is not in this list: timerRunRecTimer disables it only for fast runs, and
    // EndRun enables it again.
    for (QWidget* w :
         std::initializer_list<QWidget*>{f.knRecCh1, f.knRecCh2, f.knRecTimeDiv, f.sbRecOnCh1, f.sbRecOnCh2,
                                         f.sbRecModeCh1, f.sbRecModeCh2, f.sgRecMarker, c.spRecStop,
                                         c.dtRecStop, f.chRec, c.lsbRecSetupShow, c.lsbRecSetupHide})
        w->setEnabled(on);
}

void RecInstrumentPage::sbRecRunClick() {
    RecFrameControls& f = f_;
    Ui::RecInstrumentPage& c = *ui_;
    // The checked state after the click: unchecked asks to stop, checked asks to start.
    const bool down = f.sbRecRun->isChecked();
    if (!down) {
        if (workerLive_) {
            // The silence is read before the stop, so RecReadDone can tell whether the user
            // stopped while the device was silent.
            stopSilence_ = acq_.silence ? acq_.silence(worker_.data()) : StreamSilence{};
            // The run ends later, when the worker reports through RecReadDone.
            if (acq_.stop) acq_.stop(worker_.data());
        } else if (runPending_) {
            // Stopped within the start delay: no worker yet, so the run ends here.
            RunTimer()->stop();
            runPending_ = false;
            EndRun();
        }
        return;
    }
    // Ignores a start while a run is live or the button still shows red.
    if (Recording() || red_) return;
    // A zero duration refuses the start before anything is cleared; so does a page with nothing to start.
    if (!acq_.start || (c.spRecStop->isChecked() && TimeOfDaySeconds(c.dtRecStop->time()) == 0.0)) {
        QSignalBlocker block(f.sbRecRun);
        // The button goes back up without firing, and nothing has been cleared.
        f.sbRecRun->setChecked(false);
        return;
    }
    ClearRecording();
    // Without a stop time, the edit is set back to 0 so an old duration is not shown with this
    // run.
    if (!c.spRecStop->isChecked()) c.dtRecStop->setTime(QTime(0, 0));
    ShowRunButton(true);
    ShowRunStatus(Text(M::strStop));
    EnableRunControls(false);
    for (QLabel* l :
         {f.lbRecUmaxCh1, f.lbRecUminCh1, f.lbRecUsrCh1, f.lbRecUmaxCh2, f.lbRecUminCh2, f.lbRecUsrCh2})
        l->clear();
    // The frame locks its other controls until EndRun calls UnlockUiAfterRun.
    if (TfmMain* frame = Frame()) frame->LockUiForRun(this);
    runPending_ = true;
    // The worker starts kRunDelayMs (250 ms) later in timerRunRecTimer.
    RunTimer()->start();
}

void RecInstrumentPage::timerRunRecTimer() {
    RunTimer()->stop();
    // Stop during the delay has already ended the run and cleared runPending_.
    if (!runPending_) return;
    runPending_ = false;
    if (!acq_.start) {
        EndRun();
        return;
    }
    // From here a Stop goes to acq_.stop, and the run ends only in RecReadDone.
    workerLive_ = true;
    stopSilence_ = {};
    // The worker fills store_ and calls RecProgress as points are published and RecReadDone once
    // at its end.
    const RecRun run = acq_.start(
        GatherSettings(), GatherRunOptions(), store_, [this] { RecProgress(); },
        [this](const RecRunResult& result) { RecReadDone(result); });
    worker_ = run.worker;
    const bool fast = run.params.fastMode;
    // The period the device really samples at, used for the time window unless rec_scale_by_Td
    // asks for the set period.
    RecRealPeriod = run.params.realPeriod;
    ui_->scbrRec->setEnabled(!fast);
    f_.lbRecRunTime->setText(QStringLiteral("00:00:00:000"));
    // In fast mode the elapsed clock runs in wall-clock time unless rec_hide_time is on; otherwise
    // SyncShowProgress writes the run time from the points.
    if (fast && !rec_hide_time) {
        elapsedStart_ = TickCount();
        elapsedTimer_->start();
    }
    silenceTimer_->start();
    RepaintKnobs(this);
}

void RecInstrumentPage::UpdateShownCounts(std::int64_t count) {
    shownCount_ = count;
    // Each source exposes only its first count points; Changed makes each series take the new
    // count.
    source1_.SetShown(count);
    source2_.SetShown(count);
    srRec_Ch1->Changed();
    srRec_Ch2->Changed();
}

void RecInstrumentPage::RecProgress() {
    // A worker publishes after every packet, which can be far more often than a screen shows pictures.
    if (timerRecFrame->isActive()) {
        // During a frame window only a flag is kept. For example, 50 packets within 16 ms give one
        // draw now and one when the window ends.
        progressWaiting_ = true;
        return;
    }
    SyncShowProgress();
    timerRecFrame->start();
}

void RecInstrumentPage::timerRecFrameTimer() {
    timerRecFrame->stop();
    // Nothing came during the window: the timer is left stopped, so the next progress draws at
    // once.
    if (!progressWaiting_) return;
    progressWaiting_ = false;
    SyncShowProgress();
    timerRecFrame->start();
}

void RecInstrumentPage::SyncShowProgress() {
    const std::int64_t published = store_.Published();
    // The elapsed time is the points so far times the step, not a running sum.
    if (!elapsedTimer_->isActive())
        f_.lbRecRunTime->setText(RecTimeText(static_cast<double>(published) * store_.StepDays(), false));
    // No new points: no redraw and no axis move.
    if (published == shownCount_) return;
    UpdateShownCounts(published);
    // The axis follows the data; while the stall timer runs (up to 10 s after a manual scroll),
    // the user's window is kept instead.
    RecFollowTimeAxis(true, StallTimer()->isActive());
}

void RecInstrumentPage::RecReadDone(const RecRunResult& result) {
    // The worker is gone, so Stop no longer calls acq_.stop and the silence watch sees no live
    // run.
    workerLive_ = false;
    worker_ = nullptr;
    elapsedTimer_->stop();
    silenceTimer_->stop();
    // All timers stop before the last sync, so no pending frame draws after the final picture.
    timerRecFrame->stop();
    progressWaiting_ = false;
    // Shows the last points the worker published before the run's controls come back.
    SyncShowProgress();
    EndRun();
    ShowStatistics();
    // Codes 1 to 5 pick texts[code - 1]; code 1 is replaced by RunFailureText. Any other code
    // shows no message.
    const std::uint16_t code = result.RecStopCode;
    const M texts[] = {M::strRecErrRead, M::strRecErrOutMemAs, M::strRecErrOutMem, M::strRecErrOutMemShow,
                       M::strRecErrOutTime};
    // A read error with the device gone is said as such.
    if (code >= 1 && code <= 5)
        dialogs::ShowMessage(code == 1 ? RunFailureText() : Text(texts[code - 1]), QString(),
                             dialogs::Icon::Warning, dialogs::Ok);
    // Stopped while the device sent nothing: the recording ends where its data did, which is said.
    else if (stopSilence_.stalled)
        dialogs::ShowMessage(StoppedInSilenceText(stopSilence_.ms), QString(), dialogs::Icon::Warning,
                             dialogs::Ok);
    // Cleared so a later run starts without an old silence.
    stopSilence_ = {};
    RepaintKnobs(this);
}

void RecInstrumentPage::ShowRunStatus(const QString& text) {
    // Kept so WatchStreamSilence can tell whether the stop text has been replaced.
    runStatus_ = text;
    if (TfmMain* frame = Frame()) frame->SetStatusText(text);
}

void RecInstrumentPage::WatchStreamSilence() {
    const StreamSilence silence =
        workerLive_ && acq_.silence ? acq_.silence(worker_.data()) : StreamSilence{};
    if (silence.stalled)
        ShowRunStatus(StreamSilenceText(silence.ms));
    else if (workerLive_ && runStatus_ != Text(M::strStop))
        ShowRunStatus(Text(M::strStop)); // the data came again
}

void RecInstrumentPage::EndRun() {
    // Shared by every end of a run: a Stop within the delay, a start with no hook, and
    // RecReadDone.
    ShowRunButton(false);
    ShowRunStatus(QString());
    EnableRunControls(true);
    ui_->scbrRec->setEnabled(true);
    if (TfmMain* frame = Frame()) frame->UnlockUiAfterRun();
}

void RecInstrumentPage::ShowStatistics() {
    RecFrameControls& f = f_;
    const QString& v = Text(M::strDim_V);
    const QString& mv = Text(M::strDim_mV);
    // Channel 1 fills the A labels and channel 2 the B labels, in the order Umax, Umin, Umid.
    for (int channel = 1; channel <= 2; ++channel) {
        QLabel* labels[3] = {channel == 1 ? f.lbRecUmaxCh1 : f.lbRecUmaxCh2,
                             channel == 1 ? f.lbRecUminCh1 : f.lbRecUminCh2,
                             channel == 1 ? f.lbRecUsrCh1 : f.lbRecUsrCh2};
        const RecSeriesSource& src = channel == 1 ? source1_ : source2_;
        const std::int64_t n = src.Count();
        // An empty channel clears its three labels.
        if (n <= 0) {
            for (QLabel* l : labels)
                l->clear();
            continue;
        }
        double mn = 0.0, mx = 0.0;
        // Min and max come from all n points of the source; the means come from the store's
        // running sums. For example, samples 1 and -3 give a mean of -1 and an absolute mean of 2.
        src.MinMax(0, n, mn, mx);
        const RecChannelStore& ch = store_.Channel(channel);
        const double mean = ch.Sum() / static_cast<double>(n);
        const double absMean = ch.AbsSum() / static_cast<double>(n);
        labels[0]->setText(QStringLiteral("Umax=") + RecLevelText(mx, mx, v, mv));
        labels[1]->setText(QStringLiteral("Umin=") + RecLevelText(mn, mn, v, mv));
        labels[2]->setText(QStringLiteral("Umid=") + RecLevelText(mean, absMean, v, mv));
    }
}

void RecInstrumentPage::EditClear() {
    ClearRecording();
    // The run time of a recording no longer shown goes with it; the user's markers stay until deleted.
    f_.lbRecRunTime->setText(QStringLiteral("00:00:00:000"));
    knRecTimeDivChange();
}

void RecInstrumentPage::ClearRecording() {
    // An empty store whose step is the real period changed from seconds to days.
    store_.Reset(0, RecRealPeriod / kDaySeconds, 0.0, false, false);
    UpdateShownCounts(0);
    RecFollowTimeAxis(false, false);
    ShowStatistics();
}

// Shows whatever the store already holds with the given period. RecRelayout makes the next
// placement put the markers back from their times.
void RecInstrumentPage::ShowStore(double realPeriod) {
    RecRealPeriod = realPeriod;
    UpdateShownCounts(store_.Published());
    RecRelayout = true;
    RecFollowTimeAxis(false, false);
    ShowStatistics();
}

RecPageSettings RecInstrumentPage::GatherSettings() const {
    const RecFrameControls& f = f_;
    RecPageSettings s;
    // The run's settings are taken from the knobs and from the values knRecTimeDivChange last
    // computed.
    s.timeDiv = f.knRecTimeDiv->CurValueReal();
    s.voltsDivCh1 = f.knRecCh1->CurValueReal();
    s.voltsDivCh2 = f.knRecCh2->CurValueReal();
    s.chOnCh1 = RecChOnCh1;
    s.chOnCh2 = RecChOnCh2;
    s.couplingDownCh1 = f.sbRecModeCh1->isChecked();
    s.couplingDownCh2 = f.sbRecModeCh2->isChecked();
    s.samplePeriod = RecSamplePeriod;
    s.disableAverage = rec_disable_average;
    s.thresholdAvg = RecRateThresholdAvg;
    s.thresholdFast = RecRateThresholdFast;
    return s;
}

RecRunOptions RecInstrumentPage::GatherRunOptions() const {
    RecRunOptions o;
    o.stopAtDuration = ui_->spRecStop->isChecked();
    // The stop duration in seconds from the time edit; it counts only when stopAtDuration is set.
    o.durationSeconds = TimeOfDaySeconds(ui_->dtRecStop->time());
    o.dynamicMem = rec_dynamic_mem;
    o.budgetBytes = memoryBudget;
    return o;
}

// ---- Knobs and channels
// ------------------------------------------------------------------------------------

std::vector<OptionRow> RecInstrumentPage::Options() {
    using K = OptionKind;
    return {
        IntegerOption(
            &OptionControls::cbRecIndexDisable, K::IndexList, "count_rec_index_disable",
            [this] { return CountRecIndexDisable(); }, [this](int v) { SetCountRecIndexDisable(v); })
            .clamped(0, 32),
        IntegerOption(
            &OptionControls::cbRecIndexHide, K::IndexList, "count_rec_index_hide",
            [this] { return CountRecIndexHide(); }, [this](int v) { SetCountRecIndexHide(v); })
            .clamped(0, 32),
        SwitchOption(&OptionControls::cbRecDisableAverage, K::Check, "rec_disable_average",
                     rec_disable_average),
        SwitchOption(&OptionControls::cbRecScaleByTd, K::Check, "rec_scale_by_Td", rec_scale_by_Td),
        SwitchOption(&OptionControls::cbRecAskMarkerColor, K::Check, "rec_ask_marker_color",
                     rec_ask_marker_color),
        SwitchOption(&OptionControls::cbRecAskMarkerComent, K::Check, "rec_ask_marker_coment",
                     rec_ask_marker_coment),
        SwitchOption(&OptionControls::cbRecFastCalc, K::Check, "rec_fast_calc", rec_fast_calc),
        SwitchOption(&OptionControls::cbRecDrawNoAllPoints, K::Check, "rec_draw_no_all_points",
                     rec_draw_no_all_points),
        SwitchOption(&OptionControls::cbRecHideTime, K::Check, "rec_hide_time", rec_hide_time),
        SwitchOption(&OptionControls::cbRecBlockReading, K::Check, "rec_block_reading", rec_block_reading),
        SwitchOption(&OptionControls::cbRecDynamicMem, K::Check, "rec_dynamic_mem", rec_dynamic_mem),
        SwitchOption(&OptionControls::cbRecTimeInUs, K::Check, "rec_time_in_us", rec_time_in_us),
    };
}

// Keys by place in the settings file: writtenBefore puts each of these before the named
// oscilloscope key so both pages' keys keep one order.
std::vector<SettingsRow> RecInstrumentPage::SettingsRows(PageSettingsPlace place) {
    using S = SettingsStep;
    Ui::RecInstrumentPage& u = *ui_;
    std::vector<SettingsRow> rows;
    switch (place) {
    case PageSettingsPlace::Controls: {
        // Each written in its place among the oscilloscope's keys.
        for (TOscKnob* knob : {u.knRecCh1, u.knRecCh2})
            rows.push_back(KnobKey(S::MainFirst, knob).writtenBefore("chOscLeftAxisMinimum"));
        Chart& chart = *u.chRec;
        for (auto [name, axis] : {std::pair<const char*, ChartAxis*>{"chRecLeftAxis", &chart.LeftAxis()},
                                  {"chRecRightAxis", &chart.RightAxis()}}) {
            auto [minimum, maximum] = AxisKeys(QString::fromLatin1(name), *axis);
            rows.push_back(std::move(minimum.writtenBefore("trigger_level_ch1")));
            rows.push_back(std::move(maximum.writtenBefore("trigger_level_ch1")));
        }
        for (QAbstractButton* button : {u.sbRecOnCh1, u.sbRecOnCh2})
            rows.push_back(ButtonKey(S::MainFirst, "main", button).writtenBefore("sbOscModeCh1"));
        break;
    }
    case PageSettingsPlace::RateKnobs:
        rows.push_back(KnobKey(S::MainSecond, u.knRecTimeDiv));
        break;
    // These places hold no key of this page.
    case PageSettingsPlace::System:
    case PageSettingsPlace::ChannelKnobs:
    case PageSettingsPlace::DisplayModes:
    case PageSettingsPlace::AfterModes:
        break;
    }
    return rows;
}

void RecInstrumentPage::SetCountRecIndexDisable(int v) {
    count_rec_index_disable = RecClampOptionIndex(v);
}

void RecInstrumentPage::SetCountRecIndexHide(int v) {
    count_rec_index_hide = RecClampOptionIndex(v);
}

// Recomputes everything that follows from the time base and the index options: the rate
// thresholds, the knob's highest enabled index, the snapped sample period and the En/Dis panel.
void RecInstrumentPage::knRecTimeDivChange() {
    RecFrameControls& f = f_;
    f_.chRec->update();
    for (ChartSeries* s : {srRec_Ch1, srRec_Ch2})
        s->SetDrawAllPoints(!rec_draw_no_all_points);
    // The limits depend on the two index options and on whether both channels are on.
    const RecPeriodLimits limits =
        RecPeriodLimitsFor(count_rec_index_disable, count_rec_index_hide, RecChOnCh1 && RecChOnCh2);
    RecRateThresholdAvg = limits.thresholdAvg;
    RecRateThresholdFast = limits.thresholdFast;
    f.knRecTimeDiv->SetIndexMaxEnable(limits.indexMaxEnable);
    RecSamplePeriod = SnapPeriod(f.knRecTimeDiv->CurValueReal());
    // "En" when the signal is drawn while recording at this period, "Dis" when it is not.
    const bool shown = RecShownWhileRecording(RecSamplePeriod, limits.showPeriod, RecChOnCh1 && RecChOnCh2);
    QLabel* panel = ui_->pnRecShowSignal;
    panel->setText(shown ? QStringLiteral("En") : QStringLiteral("Dis"));
    SetTextColor(panel, shown ? kGreen : kRed);
    RecFollowTimeAxis(false, false);
}

void RecInstrumentPage::knRecCh1Change() {
    // The axis is rescaled for the new volts per division, and the handle is moved back onto zero
    // at the next placement.
    RescaleChannelAxis(ChannelAxis(1), f_.knRecCh1->CurValueReal());
    RecZeroCh1Moved = true;
    RecPlaceOverlays();
}

void RecInstrumentPage::knRecCh2Change() {
    RescaleChannelAxis(ChannelAxis(2), f_.knRecCh2->CurValueReal());
    RecZeroCh2Moved = true;
    RecPlaceOverlays();
}

void RecInstrumentPage::sbRecOnCh1Click() {
    ChannelSwitched(1);
}

void RecInstrumentPage::sbRecOnCh2Click() {
    ChannelSwitched(2);
}

void RecInstrumentPage::ChannelSwitched(int channel) {
    RecFrameControls& f = f_;
    QAbstractButton* button = channel == 1 ? f.sbRecOnCh1 : f.sbRecOnCh2;
    // The switch shows its new state and returns whether the channel is now on.
    const bool on = ShowChannelSwitch(button, f.sbRecOnCh1, f.sbRecOnCh2, channel == 1 ? kRed : kBlue);
    // A channel switched off outside a run hides its points; during a run they stay.
    if (!on && !Recording()) {
        (channel == 1 ? source1_ : source2_).SetShown(0);
        (channel == 1 ? srRec_Ch1 : srRec_Ch2)->Changed();
    }
    (channel == 1 ? RecChOnCh1 : RecChOnCh2) = on;
    f.knRecTimeDiv->SetIndexMaxEnable(RecChOnCh1 && RecChOnCh2 ? 55 : -1);
    knRecTimeDivChange();
    RecFollowTimeAxis(false, false);
}

// ---- Time axis
// ---------------------------------------------------------------------------------------------

double RecInstrumentPage::RecDataEnd() const {
    // Channel A's last x value when A is on and has points, otherwise B's, otherwise 0.
    if (RecChOnCh1 && srRec_Ch1->Count() > 0) return srRec_Ch1->XValue(srRec_Ch1->Count() - 1);
    if (RecChOnCh2 && srRec_Ch2->Count() > 0) return srRec_Ch2->XValue(srRec_Ch2->Count() - 1);
    return 0.0;
}

void RecInstrumentPage::RecFollowTimeAxis(bool follow, bool restore) {
    RecFollowInput in;
    in.dataEnd = RecDataEnd();
    in.samplePeriod = RecSamplePeriod;
    // rec_scale_by_Td sizes the window by the set sample period instead of the device's real one.
    in.windowPeriod = rec_scale_by_Td ? RecSamplePeriod : RecRealPeriod;
    in.zoomFactor = RecZoomFactor;
    in.scrollPage = ui_->scbrRec->pageStep();
    in.scrollPosition = ui_->scbrRec->value();
    in.follow = follow;
    in.restore = restore;
    in.stallMin = RecStallAxisMin;
    in.stallMax = RecStallAxisMax;
    const RecWindow w = RecFollowWindow(in);
    f_.chRec->BottomAxis().SetMinMax(w.lo, w.hi);
    // The markers' pixels stay where they are; their times are read again in RecPlaceOverlays.
    RecAxisChanged = true;
    RecPlaceOverlays();
}

void RecInstrumentPage::cbRecZoomChange() {
    Ui::RecInstrumentPage& c = *ui_;
    // The factor is parsed from the combo's text.
    RecZoomFactor = RecZoomFactorOf(c.cbRecZoom->currentText());
    ShowZoomButtons(*c.cbRecZoom, c.sbRecZoomIn, c.sbRecZoomOut, c.sbRecZoomUndo, kRecZoomDefaultItem);
    RecFollowTimeAxis(false, false);
}

void RecInstrumentPage::sbRecZoomInClick() {
    // Moves the combo one item; the change is then applied as if chosen.
    StepZoom(*ui_->cbRecZoom, 1);
    cbRecZoomChange();
}

void RecInstrumentPage::sbRecZoomOutClick() {
    StepZoom(*ui_->cbRecZoom, -1);
    cbRecZoomChange();
}

void RecInstrumentPage::sbRecZoomUndoClick() {
    ui_->cbRecZoom->setCurrentIndex(kRecZoomDefaultItem);
    cbRecZoomChange();
}

void RecInstrumentPage::scbrRecScroll(int scrollPos) {
    QScrollBar* bar = ui_->scbrRec;
    // Takes focus only when shown, so arrow keys then move the bar.
    if (isVisible()) bar->setFocus();
    const int old = scrollPosition_;
    scrollPosition_ = scrollPos;
    ChartAxis& axis = f_.chRec->BottomAxis();
    // The old and new positions give the window's move, within the data up to RecDataEnd.
    const RecScrollResult r = RecScrollWindow({axis.Minimum(), axis.Maximum()}, RecDataEnd(), bar->pageStep(),
                                              bar->maximum(), old, scrollPos);
    if (!r.moved) return;
    axis.SetMinMax(r.window.lo, r.window.hi);
    RecAxisChanged = true;
    if (Recording()) {
        // The stall timer is not restarted by further scrolls, so the window is held for 10 s from
        // the first scroll, not from the last one.
        if (!StallTimer()->isActive()) StallTimer()->start();
        // SyncShowProgress restores this window while the stall timer runs.
        RecStallAxisMin = r.window.lo;
        RecStallAxisMax = r.window.hi;
    }
    RecPlaceOverlays();
}

void RecInstrumentPage::timerRecStallPosTimer() {
    // Stopping the timer ends the hold; the next progress lets the axis follow the data again.
    StallTimer()->stop();
}

// ---- Overlays and read-outs
// ----------------------------------------------------------------------------------

void RecInstrumentPage::chRecResize() {
    // A new size changes the plot rectangle, so every overlay is placed again from its time and
    // value.
    RecRelayout = true;
    RecPlaceOverlays();
}

RecInstrumentPage::PlacedFor RecInstrumentPage::PlacedNow() const {
    const Chart& ch = *f_.chRec;
    // What the overlays' places depend on: the plot rectangle, the time range and both volts axes'
    // minimum.
    return {ch.PlotRect(), ch.BottomAxis().Minimum(), ch.BottomAxis().Maximum(), ch.LeftAxis().Minimum(),
            ch.RightAxis().Minimum()};
}

void RecInstrumentPage::chRecAfterDraw() {
    // Only a chart laid out otherwise than the overlays were placed for (or a placement that waited for the
    // chart to be shown) has them placed, once, after the paint.
    const bool waiting = RecRelayout || RecAxisChanged || RecZeroCh1Moved || RecZeroCh2Moved;
    // placePending_ keeps at most one placement queued.
    if (placePending_ || (!waiting && PlacedNow() == placedFor_)) return;
    placePending_ = true;
    // Queued so the placement runs after the paint, not inside it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            placePending_ = false;
            RecPlaceOverlays();
        },
        Qt::QueuedConnection);
}

void RecInstrumentPage::RecPlaceOverlays() {
    RecFrameControls& f = f_;
    Chart& ch = *f.chRec;
    // A hidden chart has no layout to place by yet; the requests wait for its first paint.
    if (!ch.isVisible()) return;
    const QRect plot = ch.PlotRect();
    ChartAxis& bottom = ch.BottomAxis();
    // The title follows the language in force (set after the pages were built).
    if (bottom.Title() != Text(M::strRecTime)) bottom.SetTitle(Text(M::strRecTime));
    // 1. The scroll bar from the axis.
    {
        // The bar's page and position are derived from the window's share of the data.
        const RecScrollBar b = RecScrollBarFor({bottom.Minimum(), bottom.Maximum()}, RecDataEnd());
        QScrollBar* bar = ui_->scbrRec;
        // Blocked so setting the value does not call scbrRecScroll and move the axis back.
        QSignalBlocker block(bar);
        bar->setMinimum(0);
        // The page step is at least 1 and at most the bar's maximum.
        bar->setPageStep(std::min(bar->maximum(), std::max(1, b.page)));
        // A tenth of the page, at least 1: for example, a page of 400 gives steps of 40.
        bar->setSingleStep(std::max(1, bar->pageStep() / 10));
        bar->setValue(b.position);
        scrollPosition_ = bar->value();
    }
    // 2. The user markers.
    markers_.RecMarkersPlace();
    // 3. The measurement markers keep their places; their times follow the axis.
    if (RecAxisChanged && !RecRelayout) {
        RecAxisChanged = false;
        // The line is 2 px wide, so x + 1 reads the time under its middle; a time before the start
        // reads as 0.
        RecMarker1Time = std::max(0.0, bottom.ValueAt(f.imRecMarkerLine_1->x() + 1));
        RecMarker2Time = std::max(0.0, bottom.ValueAt(f.imRecMarkerLine_2->x() + 1));
    }
    // 4. Zero handles after a split.
    bool zeroPlaced[2] = {false, false};
    if (RecZeroCh1Moved) {
        // The handle is 15 px high, so 7 px above zero's pixel centres it on zero.
        f.imRecZeroCh1->move(f.imRecZeroCh1->x(), ch.LeftAxis().PixelOf(0.0) - 7);
        zeroPlaced[0] = true;
    }
    if (RecZeroCh2Moved) {
        f.imRecZeroCh2->move(f.imRecZeroCh2->x(), ch.RightAxis().PixelOf(0.0) - 7);
        zeroPlaced[1] = true;
    }
    // 5. A relayout.
    if (RecRelayout) {
        RecRelayout = false;
        if (!zeroPlaced[0])
            f.imRecZeroCh1->move(plot.left() - f.imRecZeroCh1->width() + 1, ch.LeftAxis().PixelOf(0.0) - 7);
        if (!zeroPlaced[1]) f.imRecZeroCh2->move(plot.right(), ch.RightAxis().PixelOf(0.0) - 7);
        for (QLabel* line : {f.imRecMarkerLine_1, f.imRecMarkerLine_2})
            line->resize(2, std::max(1, plot.bottom() - 10));
        int left1, left2;
        // A one-time request: both markers go to the plot's edges instead of back to their times.
        if (RecMarkersToEdges) {
            RecMarkersToEdges = false;
            left1 = plot.left() - 1;
            left2 = plot.right() - 1;
        } else {
            left1 = bottom.PixelOf(RecMarker1Time) - 1;
            left2 = bottom.PixelOf(RecMarker2Time) - 1;
        }
        f.imRecMarkerLine_1->move(left1, 10);
        f.imRecMarkerLine_2->move(left2, 10);
        // The head is 16 px wide and is put 7 px left of its line. For example, a line at 100 gets
        // a head at 93, and the head's x + 8 = 101 reads the same time as the line's x + 1.
        f.imRecMarker_1->move(left1 - 7, 2);
        f.imRecMarker_2->move(left2 - 7, 2);
        // After the markers are placed from their times, an axis change that came with the
        // relayout reads the times back from the new pixels.
        if (RecAxisChanged) {
            RecAxisChanged = false;
            RecMarker1Time = std::max(0.0, bottom.ValueAt(left1 + 1));
            RecMarker2Time = std::max(0.0, bottom.ValueAt(left2 + 1));
        }
    }
    // Axis labels that widen move the plot's edges under the markers (a volts knob, a zoom): a marker left
    // outside goes back onto the edge and reads the time there.
    if (KeepMarkersInPlot({f.imRecMarkerLine_1, f.imRecMarker_1}, {f.imRecMarkerLine_2, f.imRecMarker_2},
                          plot)) {
        RecMarker1Time = std::max(0.0, bottom.ValueAt(f.imRecMarkerLine_1->x() + 1));
        RecMarker2Time = std::max(0.0, bottom.ValueAt(f.imRecMarkerLine_2->x() + 1));
    }
    // 6.
    RecZeroCh1Moved = RecZeroCh2Moved = false;
    RecShowMarkerValues();
    // chRecAfterDraw compares against this to skip paints that change nothing.
    placedFor_ = PlacedNow();
}

void RecInstrumentPage::OptionsClosed() {
    // "Time in us" writes the user markers' times in the grid as well as the read-outs.
    for (int slot = 1; slot <= RecMarkerTable::kSlots; ++slot)
        if (markers_.Used(slot)) markers_.WriteRow(slot);
    RecShowMarkerValues();
}

QString RecInstrumentPage::TimeText(double days) const {
    return RecTimeText(days, rec_time_in_us);
}

void RecInstrumentPage::RecShowMarkerValues() {
    RecFrameControls& f = f_;
    const ChartAxis& bottom = f.chRec->BottomAxis();
    // Head x + 8 is the line's x + 1 (heads sit 7 px left of their lines), the same point
    // RecPlaceOverlays reads.
    const double t1 = std::max(0.0, bottom.ValueAt(f.imRecMarker_1->x() + 8));
    const double t2 = std::max(0.0, bottom.ValueAt(f.imRecMarker_2->x() + 8));
    f.lbRecMarker1Time->setText(TimeText(t1));
    f.lbRecMarker2Time->setText(TimeText(t2));
    f.lbRecMarker2Sub1Time->setText(RecTimeDiffText(t1, t2, rec_time_in_us));
    // Green when marker 2 is to the right of marker 1, purple otherwise.
    SetTextColor(f.lbRecMarker2Sub1Time, t2 > t1 ? kGreen : kPurple);
    const QString& v = Text(M::strDim_V);
    struct Row {
        ChartSeries* series;
        QLabel *u1, *u2, *diff;
    } const rows[] = {{srRec_Ch1, f.lbRecMarker1VoltA, f.lbRecMarker2VoltA, f.lbRecMarker2Sub1VoltA},
                      {srRec_Ch2, f.lbRecMarker1VoltB, f.lbRecMarker2VoltB, f.lbRecMarker2Sub1VoltB}};
    for (const Row& r : rows) {
        double u1 = kNoSeriesValue, u2 = kNoSeriesValue;
        // The series' step is taken from its first two points; with fewer, both values stay
        // kNoSeriesValue.
        if (r.series->Count() >= 2) {
            const double step = r.series->XValue(1) - r.series->XValue(0);
            u1 = SeriesValueAt(*r.series, t1, step);
            u2 = SeriesValueAt(*r.series, t2, step);
        }
        r.u1->setText(FormatMarkerVolts(u1, v));
        r.u2->setText(FormatMarkerVolts(u2, v));
        // The difference is shown only when both markers have a value.
        if (u1 == kNoSeriesValue || u2 == kNoSeriesValue) {
            r.diff->clear();
        } else {
            r.diff->setText(FormatMarkerVolts(u2 - u1, v));
            SetTextColor(r.diff, u2 > u1 ? kGreen : kPurple);
        }
    }
}

// Shared by both zero handles; the press point gives the origin for the drag offsets.
void RecInstrumentPage::imRecZeroCh1MouseDown(QLabel* handle, QPoint p) {
    dragged_ = handle;
    dragOrigin_ = p;
}

void RecInstrumentPage::imRecZeroCh1MouseMove(QLabel* handle, QPoint p) {
    // A move without a press on this same handle does nothing.
    if (dragged_ != handle) return;
    Chart& ch = *f_.chRec;
    // The handle moves by the vertical offset from the press point within the plot, on its own
    // channel's axis.
    DragZeroHandle(handle, p.y() - dragOrigin_.y(), ch.PlotRect(),
                   handle == f_.imRecZeroCh1 ? ch.LeftAxis() : ch.RightAxis());
}

void RecInstrumentPage::imRecZeroCh1MouseUp(QLabel* handle) {
    if (dragged_ == handle) dragged_ = nullptr;
}

void RecInstrumentPage::miRecZeroCh1_10Click(int tag) {
    ZeroSplit(1, tag);
}

void RecInstrumentPage::miRecZeroCh2_10Click(int tag) {
    ZeroSplit(2, tag);
}

// The axis is split about zero at the channel's current volts per division; the handle follows at
// the next placement.
void RecInstrumentPage::ZeroSplit(int channel, int tag) {
    SplitAxisAtZero(ChannelAxis(channel), (channel == 1 ? f_.knRecCh1 : f_.knRecCh2)->CurValueReal(), tag);
    (channel == 1 ? RecZeroCh1Moved : RecZeroCh2Moved) = true;
    RecPlaceOverlays();
}

// Shared by both measurement heads. Raised so the dragged head stays above the other.
void RecInstrumentPage::imRecMarker_1MouseDown(QLabel* head, QPoint p) {
    dragged_ = head;
    dragOrigin_ = p;
    head->raise();
}

void RecInstrumentPage::imRecMarker_1MouseMove(QLabel* head, QPoint p) {
    RecFrameControls& f = f_;
    QLabel* line = head == f.imRecMarker_1 ? f.imRecMarkerLine_1 : f.imRecMarkerLine_2;
    // The line is raised on every move, even when nothing is dragged.
    line->raise();
    if (dragged_ != head) return;
    DragMarker(head, line, p.x() - dragOrigin_.x(), f.chRec->PlotRect());
    // The new time is read at the line's x + 1, and is never below 0.
    const double t = std::max(0.0, f.chRec->BottomAxis().ValueAt(line->x() + 1));
    (head == f.imRecMarker_1 ? RecMarker1Time : RecMarker2Time) = t;
    RecShowMarkerValues();
}

void RecInstrumentPage::imRecMarker_1MouseUp(QLabel* head) {
    if (dragged_ == head) dragged_ = nullptr;
}

void RecInstrumentPage::lsbRecSetupHideClick() {
    ShowSetupPanel(f_.pnRecSetup, f_.pnRecSetupShow, false);
}

void RecInstrumentPage::lsbRecSetupShowClick() {
    ShowSetupPanel(f_.pnRecSetup, f_.pnRecSetupShow, true);
}

void RecInstrumentPage::pnRecShowSignalDblClick() {
    // The options window on its recorder tab; its values take effect through the knob handlers.
    if (Recording()) return;
    // Without the main frame, the options' values are applied directly through the time-div
    // handler.
    if (TfmMain* frame = Frame())
        frame->ShowOptions(kPageRec);
    else
        knRecTimeDivChange();
}

// ---- User markers
// ------------------------------------------------------------------------------------------

void RecInstrumentPage::RecMarkerMouseDown(QLabel* head, QPoint p, Qt::MouseButton button) {
    const int slot = markers_.SlotOf(head);
    // Slot 0 means the label is not a user marker's head.
    if (slot == 0) return;
    if (button == Qt::LeftButton) {
        dragged_ = head;
        dragOrigin_ = p;
        head->raise();
    } else if (button == Qt::RightButton) {
        // The head menu's actions act on CurrentSlot, not on the grid's row.
        markers_.CurrentSlot = slot;
        headMenu_->popup(head->mapToGlobal(p));
    }
}

void RecInstrumentPage::RecMarkerMouseMove(QLabel* head, QPoint p) {
    const int slot = markers_.SlotOf(head);
    if (slot == 0) return;
    const TRRecMarker& m = markers_.Marker(slot);
    m.line->raise();
    if (dragged_ != head) return;
    Chart& ch = *f_.chRec;
    DragMarker(head, m.line, p.x() - dragOrigin_.x(), ch.PlotRect());
    const int left = head->x();

    // A head on the left edge stands before the start: the time never goes below 0.
    const double t = std::max(0.0, ch.BottomAxis().ValueAt(m.line->x()));
    QTableWidget* grid = f_.sgRecMarker;
    markers_.RecMarkerSet(slot, m.colour, false, m.comment, t);
    head->move(left, head->y());
    m.line->move(left + 7, m.line->y());
    grid->setFocus();
    // gridGuard_ is up while the row is written and selected; sgRecMarkerClick does nothing while
    // it is set.
    gridGuard_ = true;
    markers_.WriteRow(slot);
    grid->setCurrentCell(slot, 1);
    gridGuard_ = false;
}

void RecInstrumentPage::RecMarkerMouseUp(QLabel* head) {
    if (dragged_ == head) dragged_ = nullptr;
}

void RecInstrumentPage::sgRecMarkerClick() {
    const int row = f_.sgRecMarker->currentRow();
    // A click on a slot row moves the view to that slot's marker.
    if (!gridGuard_ && RecMarkerTable::ValidSlot(row)) markers_.RecMarkerGoTo(row);
}

void RecInstrumentPage::sgRecMarkerDblClick() {
    const int row = f_.sgRecMarker->currentRow();
    if (RecMarkerTable::ValidSlot(row)) markers_.RecMarkerAdd(row);
}

void RecInstrumentPage::sgRecMarkerKeyDown(int key) {
    const int row = f_.sgRecMarker->currentRow();
    if (!RecMarkerTable::ValidSlot(row)) return;
    // Insert adds a marker at the current row's slot and Delete removes it.
    if (key == Qt::Key_Insert) markers_.RecMarkerAdd(row);
    if (key == Qt::Key_Delete) markers_.RecMarkerDelete(row);
}

void RecInstrumentPage::sgRecMarkerMouseDown(QPoint p, Qt::MouseButton button) {
    if (button != Qt::RightButton) return;
    QTableWidget* grid = f_.sgRecMarker;
    const int row = grid->rowAt(p.y());
    const QList<QAction*> items = gridMenu_->actions(); // Add, Delete, Delete all, Comments, Colour
    // A click outside the slot rows, such as the header row, leaves every action off.
    if (!RecMarkerTable::ValidSlot(row)) {
        for (QAction* a : items)
            a->setEnabled(false);
        return;
    }
    gridGuard_ = true;
    // The row is selected first, because the grid menu's handlers act on the current row.
    grid->setCurrentCell(row, grid->currentColumn() < 0 ? 0 : grid->currentColumn());
    gridGuard_ = false;
    const bool used = markers_.Used(row);
    // For example, on a used row Add is off and Delete, Comments and Color are on; Delete all is
    // always on.
    items[0]->setEnabled(!used);
    items[1]->setEnabled(used);
    items[2]->setEnabled(true);
    items[3]->setEnabled(used);
    items[4]->setEnabled(used);
}

void RecInstrumentPage::miRecMarkerDelAllClick() {
    markers_.RecMarkerDeleteAll();
}

// The grid menu works on the selected row, the marker head's menu on the marker it was opened on.
void RecInstrumentPage::miRecMarkerAddClick() {
    markers_.RecMarkerAdd(f_.sgRecMarker->currentRow());
}

void RecInstrumentPage::miRecMarkerDelClick() {
    markers_.RecMarkerDelete(f_.sgRecMarker->currentRow());
}

void RecInstrumentPage::miRecMarkerRemClick() {
    markers_.RecMarkerEditComment(f_.sgRecMarker->currentRow());
}

void RecInstrumentPage::miRecMarkerColorClick() {
    markers_.RecMarkerEditColour(f_.sgRecMarker->currentRow());
}

void RecInstrumentPage::miMarkerDelClick() {
    markers_.RecMarkerDelete(markers_.CurrentSlot);
}

void RecInstrumentPage::miMarkerRemClick() {
    markers_.RecMarkerEditComment(markers_.CurrentSlot);
}

void RecInstrumentPage::miMarkerColorClick() {
    markers_.RecMarkerEditColour(markers_.CurrentSlot);
}

bool RecInstrumentPage::eventFilter(QObject* watched, QEvent* event) {
    RecFrameControls& f = f_;
    const QEvent::Type type = event->type();
    // Returns false so the grid still gets its own font and show handling.
    if (watched == f.sgRecMarker && (type == QEvent::FontChange || type == QEvent::Show)) {
        SizeMarkerGrid();
        return false;
    }
    auto* label = qobject_cast<QLabel*>(watched);
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        // The position is in the watched widget's coordinates, which the drag handlers use as
        // their origin.
        const QPoint p = me->position().toPoint();
        if (label == f.imRecZeroCh1 || label == f.imRecZeroCh2) {
            if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton)
                imRecZeroCh1MouseDown(label, p);
            if (type == QEvent::MouseMove) imRecZeroCh1MouseMove(label, p);
            if (type == QEvent::MouseButtonRelease) imRecZeroCh1MouseUp(label);
            // A press with another button on a zero handle is passed on; every other mouse event
            // on the handles is consumed.
            return type != QEvent::MouseButtonPress || me->button() == Qt::LeftButton;
        }
        if (label == f.imRecMarker_1 || label == f.imRecMarker_2) {
            if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton)
                imRecMarker_1MouseDown(label, p);
            if (type == QEvent::MouseMove) imRecMarker_1MouseMove(label, p);
            if (type == QEvent::MouseButtonRelease) imRecMarker_1MouseUp(label);
            // The measurement heads take every mouse event, whatever the button.
            return true;
        }
        if (label != nullptr && markers_.SlotOf(label) != 0) {
            if (type == QEvent::MouseButtonPress) RecMarkerMouseDown(label, p, me->button());
            if (type == QEvent::MouseMove) RecMarkerMouseMove(label, p);
            if (type == QEvent::MouseButtonRelease) RecMarkerMouseUp(label);
            return true;
        }
        // A left press goes on to the table for selection; a right press sets the menu's actions,
        // opens it and is consumed.
        if (watched == f.sgRecMarker->viewport() && type == QEvent::MouseButtonPress) {
            sgRecMarkerMouseDown(p, me->button());
            if (me->button() == Qt::RightButton) {
                gridMenu_->popup(me->globalPosition().toPoint());
                return true;
            }
        }
    }
    // Keys are passed on after Insert and Delete are acted on, so the grid still moves its
    // selection.
    if (type == QEvent::KeyPress && watched == f.sgRecMarker)
        sgRecMarkerKeyDown(static_cast<QKeyEvent*>(event)->key());
    if (type == QEvent::MouseButtonDblClick && watched == ui_->pnRecShowSignal) pnRecShowSignalDblClick();
    // Everything not consumed above goes to ModePage's filter.
    return ModePage::eventFilter(watched, event);
}

} // namespace quarvel

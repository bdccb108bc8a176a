/*
 * Runs the logic-analyser page: it builds the chart's logic series, fed from the capture store
 * `store_`, and wires the page's buttons, knob, combos and edits to their handlers. Most settings
 * handlers end in `knLANFrecDivChange`, which derives rate, reading mode, buffer size and
 * pre-trigger and enables the controls that fit them. A run goes out through the function hooks in
 * `acq_` and comes back in `LANReadDone`, which shows a streamed or buffered capture; a buffered
 * capture may instead be placed as a dotted merge capture beside the kept one. `LANSetAxes` sets
 * the time window, and the chart's after-draw hook fits the scroll bar, marker lines and read-outs
 * to it. Generator editing, the find panel and the line captions are helper objects made last in
 * the constructor.
 */
#include "logic/LANInstrumentPage.h"

#include "device/lan_capture_rules.h"
#include "device/usb_cmd.h"
#include "device/usb_decode.h"
#include "device/usb_math.h"
#include "device/usb_workers.h"
#include "frame/GeneralChart.h"
#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/chart_exports.h"
#include "frame/device_startup.h"
#include "language/message_texts.h"
#include "logic/LANChannelCaptions.h"
#include "logic/LANFindPanel.h"
#include "logic/LANGeneratorEditor.h"
#include "logic/lan_channels.h"
#include "logic/lan_data_file.h"
#include "platform/chart/chart.h"
#include "platform/clock.h"
#include "platform/dialogs/dialogs.h"
#include "ui_LANInstrumentPage.h"

#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <limits>

namespace quarvel {

namespace {

using M = MessageTextId;

// Text colours: red and green mark the run button's two states and the read-type label's Buf/Pipe,
// dark green a trigger switched on, purple a marker difference that is not positive, and blue bus
// B's mask button.
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 0x80, 0);
const QColor kDarkGreen(0, 0x46, 0);
const QColor kPurple(0x80, 0, 0x80);
const QColor kBlue(0, 0, 255);

// All three text roles are set, so the colour holds whether the widget paints its text as window,
// button or edit text.
void SetTextColor(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

void SetBold(QWidget* w, bool bold) {
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
}

// Rounds to thousandths of the time unit, e.g. 1.23456 → nearbyint(1234.56) = 1235 → 1.235; window
// edges are rounded this way so scrolling does not pile up tiny fractions.
double RoundTo3(double v) {
    return std::nearbyint(v * 1000.0) / 1000.0;
}

// The 16×8 marker handle: a filled triangle whose tip, at (8,8), points down; handles are placed 7
// pixels left of their 2-pixel line, so the tip stands over it.
QPixmap DownArrow(const QColor& color) {
    QPixmap pm(16, 8);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(8, 8), QPoint(16, 0)}));
    return pm;
}

} // namespace

// Binds the acquisition hooks to the device functions; the page calls each hook only after testing
// it for emptiness, so a page given an `LanAcquisition` with some hooks unset still runs.
LanAcquisition DeviceLanAcquisition() {
    LanAcquisition a;
    a.start = [](const LanPageSettings& s, std::int32_t bufSize,
                 std::span<const std::uint8_t, GeneratorTableSize> table,
                 LanDoneHandler done) { LANStart(s, bufSize, table, std::move(done)); };
    a.stop = [] { LANStop(); };
    a.decode = [](LanCapture& capture) { LANDecodeBuffer(capture); };
    a.releaseOutputs = [] { LANSetOutputs(); };
    a.silence = [] { return LANStreamSilence(); };
    return a;
}

// Level on the hidden axis for a series: series 0 sits at level 15 (top) and series 15 at level 0;
// series 16 and up reuse the levels of 0–15, e.g. series 19 → 15 − 3 = 12, like series 3, so a
// dotted merge line lies on the line it continues.
int LANSeriesBaseLevel(int series) {
    return 15 - series % 16;
}

LANInstrumentPage::LANInstrumentPage(QWidget* parent)
    : ModePage(parent), ui_(std::make_unique<Ui::LANInstrumentPage>()) {
    ui_->setupUi(this);
    ApplyKnobPresets(*this);
    const Ui::LANInstrumentPage& u = *ui_;
    // Indexed by the channel number `ShowGeneratorInfo` takes (0–4).
    pcaInfo_ = {u.lbPCAInfoCh0, u.lbPCAInfoCh1, u.lbPCAInfoCh2, u.lbPCAInfoCh3, u.lbPCAInfoCh4};
    // Index 0–7 are bus A's lines and 8–15 bus B's; `LineCaption` and `LineCaptionColour` read
    // them by line number.
    captionLabels_ = {u.lbLANChA0Caption, u.lbLANChA1Caption, u.lbLANChA2Caption, u.lbLANChA3Caption,
                      u.lbLANChA4Caption, u.lbLANChA5Caption, u.lbLANChA6Caption, u.lbLANChA7Caption,
                      u.lbLANChB0Caption, u.lbLANChB1Caption, u.lbLANChB2Caption, u.lbLANChB3Caption,
                      u.lbLANChB4Caption, u.lbLANChB5Caption, u.lbLANChB6Caption, u.lbLANChB7Caption};
    {
        Chart& chart = *u.chLAN;
        for (int i = 0; i < kLANSeriesCount; ++i) {
            // Series 0–15 are named "srLAN_Ch00".."srLAN_Ch15"; later ones take "Add", e.g. i = 18
            // → "srLAN_ChAdd02", and are drawn dotted as the merge capture's lines.
            const QString name =
                QStringLiteral("srLAN_Ch%1%2").arg(i < 16 ? "" : "Add").arg(i % 16, 2, 10, QChar('0'));
            srLAN[static_cast<size_t>(i)] = chart.AddSeries(SeriesKind::Logic, name);
            if (i >= 16) srLAN[static_cast<size_t>(i)]->SetStyle(Qt::DotLine);
        }
        // The lines are stacked on a hidden level axis; only the time axis is shown.
        chart.LeftAxis().SetMinMax(0, 16);
        chart.LeftAxis().SetVisible(false);
        chart.RightAxis().SetVisible(false);
    }
    u.strgridLANGenerator->horizontalHeader()->hide();
    u.strgridLANGenerator->verticalHeader()->hide();
    connect(u.sbLANRun, &QAbstractButton::clicked, this, [this] { ClickCyclicRun(ui_->sbLANRun); });
    // Spin-box changes start this 100 ms timer only when it is idle, so a burst of changes is
    // evaluated 100 ms after its first change, once.
    timerChangeUpPass = new QTimer(this);
    timerChangeUpPass->setObjectName(QStringLiteral("timerChangeUpPass"));
    timerChangeUpPass->setInterval(100);
    connect(timerChangeUpPass, &QTimer::timeout, this, [this] { timerChangeUpPassTimer(); });
    // The first repeat of a held merge-shift button comes after 1000 ms; the handler then drops
    // the interval to 50 ms and sets 1000 again when the button is let go.
    timerRepeatPatchShift = new QTimer(this);
    timerRepeatPatchShift->setObjectName(QStringLiteral("timerRepeatPatchShift"));
    timerRepeatPatchShift->setInterval(1000);
    connect(timerRepeatPatchShift, &QTimer::timeout, this, [this] { timerRepeatPatchShiftTimer(); });
    // Set before anything can start a run; all later calls go through these hooks.
    acq_ = DeviceLanAcquisition();
    SetDataFile(std::make_unique<LANDataFile>(*this));
    BuildControls();
    ConnectHandlers();
    Chart& chart = *u.chLAN;
    // Not automatic: `LANSetAxes` and scrolling set the time window themselves.
    chart.BottomAxis().SetAutomatic(false);
    chart.BottomAxis().SetTitleColor(kGreen);
    // The lines are drawn from the capture store: one question per pixel column at any length.
    for (int i = 0; i < kLANSeriesCount; ++i)
        srLAN[static_cast<size_t>(i)]->SetLogicSource(store_.SeriesLine(i));
    // The lambda holds a reference to the chart; giving the chart as context ends the connection
    // when the chart is destroyed.
    connect(&store_, &LanCaptureStore::Changed, &chart, [&chart] { chart.Invalidate(); });
    {
        // Signals blocked so that setting the knob's scale and start position does not fire
        // `OnChange` and evaluate the rate while the page is half built.
        QSignalBlocker block(ui_->knLANFrecDiv);
        ui_->knLANFrecDiv->SetScaleCode(LANFrecDivScaleCode());
        ui_->knLANFrecDiv->SetIndexSelectData(kLANKnobInitial);
    }
    // Both trigger channel lists start with bus A's eight lines; `knLANFrecDivChange` refills them
    // as modes change.
    LANFillChannelCombo(ui_->cbLANTriggerEdgeCh, false, true);
    LANFillChannelCombo(ui_->cbLANPassImpulsCh, false, true);
    SetLANTimeUnit(LANTimeUnit);
    SetTextColor(ui_->sbLANRun, kGreen);
    // The first showing of the trigger controls switches nothing on.
    const bool autoOn = lan_avto_on_trigger;
    lan_avto_on_trigger = false;
    sbLANTriggerMaskOnBusAClick();
    sbLANTriggerOnClick();
    lan_avto_on_trigger = autoOn;
    // Hidden and disabled at first: `sbLANModeBusGClick` reads the group's enabled state as the
    // mode in force before the click.
    ui_->grboxLANGenerator->setEnabled(false);
    ui_->grboxLANGenerator->setVisible(false);
    // Counts only evaluations after construction; the handlers above already ran
    // `knLANFrecDivChange` and raised it.
    EvaluationCount = 0;
    // Made last, after the handlers above ran; the page's functions that use `generator_` test it
    // for null.
    generator_ = std::make_unique<LanGeneratorEditor>(*this);
    find_ = std::make_unique<LanFindPanel>(*this);
    captions_ = std::make_unique<LanChannelCaptions>(*this);
}

LANInstrumentPage::~LANInstrumentPage() = default;

Chart* LANInstrumentPage::PageChart() const {
    return ui_->chLAN;
}

QAbstractButton* LANInstrumentPage::CyclicRunButton() const {
    return ui_->sbLANRun;
}

bool LANInstrumentPage::RunButtonDown() const {
    return ui_->sbLANRun->isChecked();
}

// Only exactly Ctrl: Ctrl+A ends generator editing and then selects all steps, Ctrl+D only ends
// editing; anything else is ignored.
void LANInstrumentPage::PageKeyDown(QKeyEvent* event) {
    if (event->modifiers() != Qt::ControlModifier) return;
    if (event->key() == Qt::Key_A) {
        EndGeneratorEdit();
        SelectAllGeneratorSteps();
    } else if (event->key() == Qt::Key_D) {
        EndGeneratorEdit();
    }
}

void LANInstrumentPage::ShowGeneratorInfo(int channel, const std::optional<QString>& text) {
    // Channels outside the five read-out labels are ignored.
    if (channel < 0 || channel >= static_cast<int>(pcaInfo_.size())) return;
    QLabel* label = pcaInfo_[static_cast<size_t>(channel)];
    if (text) {
        label->setText(*text);
        label->setToolTip(*text);
        // The label lies free on the chart: it takes the width of its text.
        label->adjustSize();
    }
    // An empty optional hides the label and leaves its old text in place.
    label->setVisible(text.has_value());
}

QString LANInstrumentPage::LineCaption(int line) const {
    if (line < 0 || line > 15) return QString();
    return captionLabels_[static_cast<size_t>(line)]->text();
}

QColor LANInstrumentPage::LineCaptionColour(int line) const {
    if (line < 0 || line > 15) return QColor(Qt::black);
    const QLabel* label = captionLabels_[static_cast<size_t>(line)];
    // The colour the label paints its text in, taken from its palette's foreground role.
    return label->palette().color(label->foregroundRole());
}

std::optional<std::vector<const ChartSeries*>> LANInstrumentPage::LogicTableExclusions() {
    std::vector<const ChartSeries*> exclude;
    const bool busBIsInput = ui_->sbLANModeBusA->isChecked();
    for (int i = 0; i < kLANSeriesCount; ++i) {
        ChartSeries* s = srLAN[static_cast<size_t>(i)];
        if (i < 16) {
            s->SetTitle(LANLineName(i));
            s->SetTag(kLogicLineTagBit + LANSeriesBaseLevel(i));
        }
        if (i >= 16 || (i >= 8 && !busBIsInput)) exclude.push_back(s);
    }
    return exclude;
}

void LANInstrumentPage::EndGeneratorEdit() {
    // click() releases the button and runs its click handler, as a user's click does.
    if (ui_->spbtLANGeneratorSelectEdit->isChecked()) ui_->spbtLANGeneratorSelectEdit->click();
}

void LANInstrumentPage::SelectAllGeneratorSteps() {
    QTableWidget& grid = *ui_->strgridLANGenerator;
    grid.clearSelection();
    // Rows 1..GeneratorTableSize in columns 1 and 2, and the label names the same range.
    grid.setRangeSelected(QTableWidgetSelectionRange(1, 1, GeneratorTableSize, 2), true);
    ui_->lbLANGeneratorSelectCell->setText(FormatText(MessageTextId::strSelectBy, {1, GeneratorTableSize}));
}

TfmMain* LANInstrumentPage::Frame() const {
    // Null while the page is not in a `TfmMain` window; every caller tests it.
    return qobject_cast<TfmMain*>(window());
}

void LANInstrumentPage::BuildControls() {
    Ui::LANInstrumentPage& u = *ui_;
    // `u` and `c` name the same controls object.
    Ui::LANInstrumentPage& c = *ui_;
    SetBold(u.lbLANViewReadType, true);
    u.pnLANViewReadType->setFrameShape(QFrame::Box);
    u.pnLANViewReadType->setMinimumSize(0, 0);
    u.pnLANViewReadType->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    u.sbLANModeBusA->setText(tr("16 lines"));
    u.sbLANModeBusA->setToolTip(tr("Bus B: eight more analyser inputs"));
    u.sbLANModeBusG->setText(tr("Generator"));
    u.sbLANModeBusG->setToolTip(tr("Bus B: the pattern generator's outputs"));
    for (QToolButton* b : {u.sbLANModeBusA, u.sbLANModeBusG, u.sbLANRun}) {
        b->setMinimumSize(0, 0);
        b->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // Fixed height, free width: the tool buttons stretch across their row.
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    u.sbLANRun->setText(Text(M::strStart));
    u.sbLANRun->setToolTip(Text(M::strRunSingleHint));
    SetBold(u.sbLANRun, true);

    for (QLabel* l :
         {u.lbLANMarker1Time, u.lbLANMarker2Time, u.lbLANMarker2Sub1Time, u.lbLANMarker1BusABin,
          u.lbLANMarker1BusAHex, u.lbLANMarker1BusBBin, u.lbLANMarker1BusBHex, u.lbLANMarker2BusABin,
          u.lbLANMarker2BusAHex, u.lbLANMarker2BusBBin, u.lbLANMarker2BusBHex}) {
        // The marker read-outs lose their designer size limits so their texts can set their width.
        l->setMinimumSize(0, 0);
        l->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }

    // Merge buttons and the generator read-outs lie on the chart.
    for (QWidget* w : std::initializer_list<QWidget*>{u.spbtPatch, u.spbtPatchShiftLeft,
                                                      u.spbtPatchShiftRight, u.lbPCAInfoCh0, u.lbPCAInfoCh1,
                                                      u.lbPCAInfoCh2, u.lbPCAInfoCh3, u.lbPCAInfoCh4})
        w->adjustSize();
    u.spbtPatch->setText(tr("Merge"));
    u.spbtPatch->setToolTip(tr("Join the dotted capture to the kept one"));
    u.spbtPatchShiftLeft->setText(QStringLiteral("<"));
    u.spbtPatchShiftLeft->setToolTip(tr("Move the dotted capture one sample left"));
    u.spbtPatchShiftRight->setText(QStringLiteral(">"));
    u.spbtPatchShiftRight->setToolTip(tr("Move the dotted capture one sample right"));
    for (QToolButton* b : {u.spbtPatch, u.spbtPatchShiftLeft, u.spbtPatchShiftRight}) {
        b->setCheckable(false);
        b->adjustSize();
    }
    ShowMergeButtons(false);
    u.pnLANSetupKnobs->hide();

    // The groups are owned by the page; in each only one button can be checked. The bus-B mode
    // buttons and the pass-edge buttons are not grouped: their click lambdas uncheck the other
    // one, so both may be off.
    auto exclusive = [this](std::initializer_list<QAbstractButton*> buttons) {
        auto* g = new QButtonGroup(this);
        for (QAbstractButton* b : buttons)
            g->addButton(b);
        g->setExclusive(true);
    };
    exclusive({c.sbLANExtEdgeRising, c.sbLANExtEdgeFailling});
    exclusive({c.sbLANTriggerEdgeRising, c.sbLANTriggerEdgeFailling, c.sbLANTriggerMask});
    exclusive({c.sbLANTriggerMaskOnBusA, c.sbLANTriggerMaskOnBusB});
    // The typed pulse count is the spin box's edit (its one line edit).
    for (QObject* child : c.udLANPassImpuls->children())
        if (auto* edit = qobject_cast<QLineEdit*>(child))
            edit->setObjectName(QStringLiteral("edLANPassImpuls"));
    c.edLANExtFrec->setEnabled(false);
    c.lbLANExtFrecDimension->setEnabled(false);
    c.sbLANExtFrec->setEnabled(false);
    c.sbLANZoomUndo->setEnabled(false);
    // Room for seven digits (rate) and nine characters (mask) plus a margin for the frame.
    c.edLANExtFrec->setMaximumWidth(
        c.edLANExtFrec->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    c.edLANTriggerMask->setMaximumWidth(
        c.edLANTriggerMask->fontMetrics().horizontalAdvance(QStringLiteral("000000000")) + 12);

    {
        // Blocked so filling the list does not run `cbLANZoomChange`; the "Tag" property is the
        // 1:1 index that Undo returns to and that enables Undo elsewhere.
        QSignalBlocker block(c.cbLANZoom);
        c.cbLANZoom->addItems(LANZoomItems());
        c.cbLANZoom->setCurrentIndex(kLANZoomOneToOne);
        c.cbLANZoom->setProperty("Tag", kLANZoomOneToOne);
    }
    // An empty range until the first chart draw sets it from the window.
    c.scbrLAN->setRange(0, 0);
    c.scbrLAN->setPageStep(static_cast<int>(kScrollScale));

    // The chart's pictures (marker heads and lines, read-outs, edge-search signs) lie over it on purpose.
    for (QLabel* picture :
         {u.imLANMarker_1, u.imLANMarker_2, u.imLANMarkerLine_1, u.imLANMarkerLine_2,
          u.imLANFindSourceEdgeRising, u.imLANFindSourceEdgeFall, u.imLANFindSourceEdgeFailling,
          u.lbPCAInfoCh0, u.lbPCAInfoCh1, u.lbPCAInfoCh2, u.lbPCAInfoCh3, u.lbPCAInfoCh4})
        picture->setProperty("layoutOverlay", true);
    for (QLabel* handle : {u.imLANMarker_1, u.imLANMarker_2}) {
        handle->setPixmap(DownArrow(kGreen));
        handle->resize(16, 8);
        handle->setCursor(Qt::SizeHorCursor);
        // Presses, moves and releases on the handles come to `eventFilter`, which drags the
        // markers.
        handle->installEventFilter(this);
    }
}

void LANInstrumentPage::ConnectHandlers() {
    const Ui::LANInstrumentPage& u = *ui_;
    Ui::LANInstrumentPage& c = *ui_;
    connect(u.knLANFrecDiv, &TOscKnob::OnChange, this, [this] { knLANFrecDivChange(); });
    // Bus B's two modes exclude each other: checking one unchecks the other, and the shared
    // handler reads both states afterwards.
    connect(u.sbLANModeBusG, &QAbstractButton::clicked, this, [this, &u] {
        if (u.sbLANModeBusG->isChecked()) u.sbLANModeBusA->setChecked(false);
        sbLANModeBusGClick();
    });
    connect(u.sbLANModeBusA, &QAbstractButton::clicked, this, [this, &u] {
        if (u.sbLANModeBusA->isChecked()) u.sbLANModeBusG->setChecked(false);
        sbLANModeBusGClick();
    });
    // `toggled` fires for changes made in code as well, so `BusBModeChanged` sees every state
    // change of either button.
    for (QAbstractButton* b : {c.sbLANModeBusG, c.sbLANModeBusA})
        connect(b, &QAbstractButton::toggled, this, &LANInstrumentPage::BusBModeChanged);
    // Every trigger control goes through the mask-button handler, which recolours the mask buttons
    // and may switch the trigger on.
    for (QAbstractButton* b : {c.sbLANTriggerEdgeRising, c.sbLANTriggerEdgeFailling, c.sbLANTriggerMask,
                               c.sbLANTriggerMaskOnBusA, c.sbLANTriggerMaskOnBusB})
        connect(b, &QAbstractButton::clicked, this, [this] { sbLANTriggerMaskOnBusAClick(); });
    connect(c.cbLANTriggerEdgeCh, &QComboBox::activated, this, [this] { sbLANTriggerMaskOnBusAClick(); });
    connect(c.cbLANPassImpulsCh, &QComboBox::activated, this, [this] { sbLANTriggerMaskOnBusAClick(); });
    connect(c.edLANTriggerMask, &QLineEdit::textEdited, this, [this] { sbLANTriggerMaskOnBusAClick(); });
    connect(c.sbLANTriggerOn, &QAbstractButton::clicked, this, [this] { sbLANTriggerOnClick(); });
    connect(c.sbLANPassImpulsRising, &QAbstractButton::clicked, this, [this, &c] {
        if (c.sbLANPassImpulsRising->isChecked()) c.sbLANPassImpulsFailling->setChecked(false);
        sbLANPassImpulsRisingClick();
    });
    connect(c.sbLANPassImpulsFailling, &QAbstractButton::clicked, this, [this, &c] {
        if (c.sbLANPassImpulsFailling->isChecked()) c.sbLANPassImpulsRising->setChecked(false);
        sbLANPassImpulsRisingClick();
    });
    connect(c.udLANPassImpuls, &QSpinBox::valueChanged, this, [this] { udLANPassImpulsChanging(); });
    connect(c.sbLANExtSampling, &QAbstractButton::clicked, this, [this] { sbLANExtSamplingClick(); });
    connect(c.sbLANExtFrec, &QAbstractButton::clicked, this, [this] { sbLANExtFrecClick(); });
    // Its keys are filtered in `eventFilter` through `edLANExtFrecKeyPress`.
    c.edLANExtFrec->installEventFilter(this);
    // The run button's click goes to `ClickCyclicRun`; the base page answers with
    // `CyclicRunClicked`, which starts or stops the run here.
    connect(this, &ModePage::CyclicRunClicked, this, [this] { sbLANRunClick(); });
    u.pnLANViewReadType->installEventFilter(this);
    ui_->lbLANViewReadType->installEventFilter(this);
    connect(c.lsbLANSetupHide, &QAbstractButton::clicked, this, [this] { lsbLANSetupHideClick(); });
    connect(c.lsbLANSetupShow, &QAbstractButton::clicked, this, [this] { lsbLANSetupShowClick(); });
    connect(c.cbLANZoom, &QComboBox::currentIndexChanged, this, [this] { cbLANZoomChange(); });
    connect(c.sbLANZoomIn, &QAbstractButton::clicked, this, [this] { sbLANZoomInClick(); });
    connect(c.sbLANZoomOut, &QAbstractButton::clicked, this, [this] { sbLANZoomOutClick(); });
    connect(c.sbLANZoomUndo, &QAbstractButton::clicked, this, [this] { sbLANZoomUndoClick(); });
    connect(c.scbrLAN, &QScrollBar::valueChanged, this, [this](int p) { scbrLANScroll(p); });
    connect(u.chLAN, &Chart::AfterDraw, this, [this](QPainter* p) { chLANAfterDraw(p); });
    connect(u.chLAN, &Chart::Resized, this, [this] { chLANResize(); });
    connect(u.spbtPatch, &QAbstractButton::clicked, this, [this] { spbtPatchClick(); });
    // Pressing a shift button shifts once and arms the repeat timer; both buttons' releases go to
    // `spbtPatchShiftLeftMouseUp`, which clears `shiftTag_` whichever direction was held.
    connect(u.spbtPatchShiftLeft, &QAbstractButton::pressed, this, [this] { spbtPatchShiftLeftMouseDown(); });
    connect(u.spbtPatchShiftRight, &QAbstractButton::pressed, this,
            [this] { spbtPatchShiftRightMouseDown(); });
    connect(u.spbtPatchShiftLeft, &QAbstractButton::released, this, [this] { spbtPatchShiftLeftMouseUp(); });
    connect(u.spbtPatchShiftRight, &QAbstractButton::released, this, [this] { spbtPatchShiftLeftMouseUp(); });
}

void LANInstrumentPage::PageShown() {
    // The menu item is fetched and connected once: after that `patchItem_` is set and this block
    // is skipped.
    if (patchItem_ == nullptr && Frame() != nullptr) {
        // Merge mode is the state of the menu item; the page knows the item once it sits in the window.
        patchItem_ = Frame()->LANPatchItem();
        if (patchItem_ != nullptr) {
            patchItem_->setCheckable(true);
            connect(patchItem_, &QAction::triggered, this, [this] { miLANPatchClick(); });
        }
    }
    // Only flags a relayout; the next chart draw places markers and read-outs.
    chLANResize();
}

bool LANInstrumentPage::eventFilter(QObject* watched, QEvent* event) {
    const Ui::LANInstrumentPage& u = *ui_;
    // Enter applies the typed rate and is swallowed; a key with text is swallowed when the handler
    // refuses it; keys without text (arrows, Delete) pass to the edit.
    if (watched == ui_->edLANExtFrec && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            edLANExtFrecKeyPress(QChar(13));
            return true;
        }
        const QString text = key->text();
        if (!text.isEmpty() && !edLANExtFrecKeyPress(text.front())) return true;
        return false;
    }
    // A double-click on the read-type panel or its label opens the options (not while running).
    if ((watched == u.pnLANViewReadType || watched == ui_->lbLANViewReadType) &&
        event->type() == QEvent::MouseButtonDblClick) {
        pnLANViewReadTypeDblClick();
        return true;
    }
    auto* handle = qobject_cast<QLabel*>(watched);
    // Every press, move and release on a handle is consumed; only a left press starts a drag, and
    // positions are mapped into the handle's parent so they match the handle's own coordinates.
    if (handle != nullptr && (handle == u.imLANMarker_1 || handle == u.imLANMarker_2)) {
        // Only mouse events are mouse events: the cast waits for the type.
        auto mouse = [event] { return static_cast<QMouseEvent*>(event); };
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse()->button() == Qt::LeftButton)
                imLANMarker_1MouseDown(handle, handle->mapToParent(mouse()->position().toPoint()));
            return true;
        case QEvent::MouseMove:
            imLANMarker_1MouseMove(handle, handle->mapToParent(mouse()->position().toPoint()));
            return true;
        case QEvent::MouseButtonRelease:
            imLANMarker_1MouseUp(handle);
            return true;
        default:
            break;
        }
    }
    return ModePage::eventFilter(watched, event);
}

// ---- Capture settings
// ------------------------------------------------------------------------------------

bool LANInstrumentPage::PassActive() const {
    // Pass counting is active only with an edge chosen and a count above zero.
    const Ui::LANInstrumentPage& c = *ui_;
    return (c.sbLANPassImpulsRising->isChecked() || c.sbLANPassImpulsFailling->isChecked()) &&
           c.udLANPassImpuls->value() > 0;
}

void LANInstrumentPage::SetViewReadType(bool buf) {
    ui_->lbLANViewReadType->setText(buf ? QStringLiteral("Buf") : QStringLiteral("Pipe"));
    SetTextColor(ui_->lbLANViewReadType, buf ? kRed : kGreen);
}

// Acts only on a checked button: unchecks it and runs its handler as a user's release would; an
// unchecked button is left alone with no handler run.
void LANInstrumentPage::ReleaseButton(QAbstractButton* button, const std::function<void()>& handler) {
    if (!button->isChecked()) return;
    button->setChecked(false);
    handler();
}

void LANInstrumentPage::LANFillChannelCombo(QComboBox* combo, bool busB, bool eightOnly) {
    QSignalBlocker block(combo);
    const int offset = busB ? 8 : 0;
    const int count = busB || eightOnly ? 8 : 16;
    const int index = combo->currentIndex();
    if (combo->count() == count) {
        for (int k = 0; k < count; ++k)
            combo->setItemText(k, LANChannelNames.value(offset + k));
    } else {
        combo->clear();
        for (int k = 0; k < count; ++k)
            combo->addItem(LANChannelNames.value(offset + k));
    }
    combo->setProperty("Tag", offset);
    // An empty combo (index -1) would name channel -1, or A.7 on a bus-B list: it starts at its first line.
    combo->setCurrentIndex(index >= 0 && index < count ? index : 0);
}

// The central evaluation: from the knob position, bus-B mode, trigger, pass state and the option
// fields, `LANModeFor` gives rate, reading mode, size and pre-trigger; the rest enables and
// disables controls to fit them, running the handlers of buttons it releases.
void LANInstrumentPage::knLANFrecDivChange() {
    ++EvaluationCount;
    const Ui::LANInstrumentPage& u = *ui_;
    Ui::LANInstrumentPage& c = *ui_;
    LanModeInputs in;
    in.position = u.knLANFrecDiv->IndexSelectData();
    in.modeBusG = u.sbLANModeBusG->isChecked();
    in.modeBusA = u.sbLANModeBusA->isChecked();
    in.triggerOn = c.sbLANTriggerOn->isChecked();
    in.passActive = PassActive();
    in.lan_index_buf = lan_index_buf;
    in.lan_pre_trg_buf = lan_pre_trg_buf;
    in.lan_mem_size_index = lan_mem_size_index;
    in.lan_pre_trg_pipe_pr = lan_pre_trg_pipe_pr;

    // The knob is disabled while a typed rate is in force (`sbLANExtFrecClick`).
    if (!u.knLANFrecDiv->isEnabled()) {
        // A typed rate is in force: rate, reading mode and size stay; the pre-trigger follows the trigger.
        LANPreTrg = LANPreTrigger(LANBufMode, LANBufSize, in);
        LANSetAxes();
        return;
    }
    const LanMode mode = LANModeFor(in);
    LANFs = mode.fs;
    LANBufMode = mode.bufMode;
    LANBufSize = mode.bufSize;
    LANPreTrg = mode.preTrg;
    SetViewReadType(LANBufMode);

    // High-rate positions: bus B cannot be a mode, the edge trigger lists bus B's lines, pass
    // counting lists bus A's eight, the mask stays on bus A and external sampling is off; pass
    // edges are offered outside the fast set only.
    if (LANHighRateSet.contains(in.position)) {
        if (u.sbLANModeBusG->isEnabled() || u.sbLANModeBusA->isEnabled()) {
            u.sbLANModeBusG->setEnabled(false);
            u.sbLANModeBusA->setEnabled(false);
            if (u.sbLANModeBusG->isChecked() || u.sbLANModeBusA->isChecked()) {
                // Both modes released, then the handler runs once so generator mode and bus-B data
                // are left as for a user's release.
                u.sbLANModeBusG->setChecked(false);
                u.sbLANModeBusA->setChecked(false);
                sbLANModeBusGClick();
            }
        }
        if (!LANEdgeChFromBusB) LANEdgeChFromBusB = true;
        LANEdgeChBusAOnly = false;
        LANFillChannelCombo(c.cbLANTriggerEdgeCh, true, false);
        if (!LANPassChBusAOnly) {
            LANPassChBusAOnly = true;
            LANFillChannelCombo(c.cbLANPassImpulsCh, false, true);
        }
        c.sbLANTriggerMaskOnBusB->setEnabled(false);
        if (c.sbLANTriggerMaskOnBusB->isChecked()) {
            c.sbLANTriggerMaskOnBusA->setChecked(true);
            sbLANTriggerMaskOnBusAClick();
        }
        c.sbLANExtSampling->setEnabled(false);
        ReleaseButton(c.sbLANExtSampling, [this] { sbLANExtSamplingClick(); });
        const bool pass = !LANFastRateSet.contains(in.position);
        c.sbLANPassImpulsRising->setEnabled(pass);
        c.sbLANPassImpulsFailling->setEnabled(pass);
    } else {
        // Back from a high rate: the edge list returns to bus A's lines.
        if (LANEdgeChFromBusB) {
            LANEdgeChFromBusB = false;
            LANFillChannelCombo(c.cbLANTriggerEdgeCh, false, false);
        }
        u.sbLANModeBusA->setEnabled(true);
        // External sampling and the generator exclude each other.
        if (c.sbLANExtSampling->isChecked()) {
            u.sbLANModeBusG->setEnabled(false);
            ReleaseButton(u.sbLANModeBusG, [this] { sbLANModeBusGClick(); });
        } else {
            u.sbLANModeBusG->setEnabled(true);
        }
        const bool generator = u.sbLANModeBusG->isChecked();
        if (generator) {
            if (!LANPassChBusAOnly) {
                LANPassChBusAOnly = true;
                LANFillChannelCombo(c.cbLANPassImpulsCh, false, true);
            }
            if (c.sbLANExtSampling->isEnabled()) {
                c.sbLANExtSampling->setEnabled(false);
                ReleaseButton(c.sbLANExtSampling, [this] { sbLANExtSamplingClick(); });
            }
        } else {
            if (LANPassChBusAOnly) {
                LANPassChBusAOnly = false;
                LANFillChannelCombo(c.cbLANPassImpulsCh, false, false);
            }
            c.sbLANExtSampling->setEnabled(true);
        }
        // The edge list holds bus A's eight lines when the generator drives bus B or in pipe mode;
        // e.g. 16-lines mode in buffer mode lists all sixteen.
        const bool edgeAOnly = u.sbLANModeBusG->isChecked() || !LANBufMode;
        if (edgeAOnly != LANEdgeChBusAOnly) {
            LANEdgeChBusAOnly = edgeAOnly;
            LANFillChannelCombo(c.cbLANTriggerEdgeCh, false, edgeAOnly);
        }
        // A mask on bus B needs bus B as input (16-lines mode); otherwise the mask moves back to
        // bus A.
        if (u.sbLANModeBusA->isChecked()) {
            c.sbLANTriggerMaskOnBusB->setEnabled(true);
        } else if (c.sbLANTriggerMaskOnBusB->isEnabled()) {
            c.sbLANTriggerMaskOnBusB->setEnabled(false);
            if (c.sbLANTriggerMaskOnBusB->isChecked()) {
                c.sbLANTriggerMaskOnBusA->setChecked(true);
                sbLANTriggerMaskOnBusAClick();
            }
        }
        // Pass counting is offered in buffer mode only.
        c.sbLANPassImpulsRising->setEnabled(LANBufMode);
        c.sbLANPassImpulsFailling->setEnabled(LANBufMode);
    }
    LANSetAxes();
}

bool LANInstrumentPage::BusBIsGenerator() const {
    // Tolerates the control not being built.
    return ui_->sbLANModeBusG != nullptr && ui_->sbLANModeBusG->isChecked();
}

void LANInstrumentPage::sbLANModeBusGClick() {
    const Ui::LANInstrumentPage& u = *ui_;
    // Read after the click lambda has unchecked the other mode.
    const bool generator = u.sbLANModeBusG->isChecked();
    if (generator) {
        u.chLAN->setToolTip(Text(M::strLanGenHint));
        // A language chosen while the group was hidden left its texts as they were: they speak it now.
        ShowGeneratorTableTexts();
    } else {
        u.chLAN->setToolTip(QString());
        if (acq_.releaseOutputs) acq_.releaseOutputs();
        // Outside 16-lines mode bus B carries no input: its shown data and any merge data for it
        // are dropped, and the swap frees the memory.
        if (!u.sbLANModeBusA->isChecked()) {
            // Bus B played the generator: what the capture holds of it is no input.
            store_.ClearSource(LanSource::BusB);
            if (shownCapture_) {
                TDataBus().swap(shownCapture_->BusBData);
                shownCapture_->BusBCount = 0;
            }
            store_.ClearSource(LanSource::MergeB);
        }
    }
    // The group's enabled state is the mode before this click: leaving generator mode empties the
    // clipboard and hides the table's lines; entering shows the table from time 0 at one step
    // period per entry.
    const bool groupOn = u.grboxLANGenerator->isEnabled();
    if (!generator && groupOn) {
        if (generator_) generator_->ClearClipboard();
        store_.ClearSource(LanSource::Generator);
        store_.SetGeneratorShown(false);
        LANFindIndex = -1;
    } else if (generator && !groupOn) {
        store_.SetGeneratorShown(true);
        store_.SetSource(LanSource::Generator, GeneratorTable, 0.0, LANStepPeriod() * LANTimeUnit);
        LANFindIndex = -1;
    }
    u.grboxLANGenerator->setEnabled(generator);
    u.grboxLANGenerator->setVisible(generator);
    // A merge in progress is dropped whenever the mode changes.
    if (!u.spbtPatch->isHidden()) LANClearMerge();
    knLANFrecDivChange();
    // 16-lines mode is offered only outside generator mode and outside the high-rate positions.
    u.sbLANModeBusA->setEnabled(!generator && !LANHighRateSet.contains(u.knLANFrecDiv->IndexSelectData()));
    u.chLAN->update();
}

// The mask's bus is shown red and bold for A, blue and bold for B; with the auto-trigger option,
// any change to a trigger control switches the trigger on.
void LANInstrumentPage::sbLANTriggerMaskOnBusAClick() {
    Ui::LANInstrumentPage& c = *ui_;
    const bool onA = c.sbLANTriggerMaskOnBusA->isChecked();
    SetTextColor(c.sbLANTriggerMaskOnBusA, onA ? kRed : Qt::black);
    SetBold(c.sbLANTriggerMaskOnBusA, onA);
    SetTextColor(c.sbLANTriggerMaskOnBusB, onA ? Qt::black : kBlue);
    SetBold(c.sbLANTriggerMaskOnBusB, !onA);
    if (lan_avto_on_trigger && !c.sbLANTriggerOn->isChecked()) {
        c.sbLANTriggerOn->setChecked(true);
        sbLANTriggerOnClick();
    }
}

void LANInstrumentPage::sbLANTriggerOnClick() {
    // The pre-trigger depends on the trigger, so the rate is evaluated again.
    ShowTriggerButton();
    knLANFrecDivChange();
}

void LANInstrumentPage::ShowTriggerButton() {
    QAbstractButton* b = ui_->sbLANTriggerOn;
    b->setText(Text(b->isChecked() ? M::strTriggerOn : M::strTriggerOff));
    SetTextColor(b, b->isChecked() ? kDarkGreen : QColor(Qt::black));
}

void LANInstrumentPage::ShowRunButton() {
    QAbstractButton* run = ui_->sbLANRun;
    // The button reads Reset while a run is in progress and Start otherwise.
    run->setText(Text(running_ ? M::strReset : M::strStart));
    SetTextColor(run, running_ ? kRed : kGreen);
    run->setToolTip(Text(running_ ? M::strWaitReset : M::strRunSingleHint));
}

void LANInstrumentPage::RefreshStateTexts() {
    // The time axis's title and, in generator mode, the chart's and the grid's hints and the selection.
    SetLANTimeUnit(LANTimeUnit);
    if (ui_->sbLANModeBusG->isChecked()) {
        ui_->chLAN->setToolTip(Text(M::strLanGenHint));
        ShowGeneratorTableTexts();
    }
    ShowRunButton();
    ShowTriggerButton();
    // A language file lists the default line names in the channel lists: they name the lines as the user did.
    LANRefreshChannelCombos();
}

void LANInstrumentPage::ShowGeneratorTableTexts() {
    if (generator_) GeneratorShowSelection();
    // The hint follows the select/edit button: editing or selecting the table.
    ui_->strgridLANGenerator->setToolTip(
        Text(ui_->spbtLANGeneratorSelectEdit->isChecked() ? M::strHintEditTable : M::strHintSelectTable));
}

void LANInstrumentPage::sbLANPassImpulsRisingClick() {
    Ui::LANInstrumentPage& c = *ui_;
    // As with the mask controls, a pass change switches the trigger on when the auto-trigger
    // option is set.
    if (lan_avto_on_trigger && !c.sbLANTriggerOn->isChecked()) {
        c.sbLANTriggerOn->setChecked(true);
        sbLANTriggerOnClick();
    }
    knLANFrecDivChange();
}

void LANInstrumentPage::udLANPassImpulsChanging() {
    QTimer* t = timerChangeUpPass;
    // Only an idle timer is started, so repeated changes do not push the evaluation back.
    if (!t->isActive()) t->start();
    sbLANTriggerMaskOnBusAClick();
}

void LANInstrumentPage::timerChangeUpPassTimer() {
    // Stopped first: one evaluation per start.
    timerChangeUpPass->stop();
    knLANFrecDivChange();
}

// The typed-rate switch is available only with external sampling; turning external sampling off
// also gives up a typed rate, and turning it on releases generator mode.
void LANInstrumentPage::sbLANExtSamplingClick() {
    const Ui::LANInstrumentPage& u = *ui_;
    Ui::LANInstrumentPage& c = *ui_;
    const bool ext = c.sbLANExtSampling->isChecked();
    c.sbLANExtFrec->setEnabled(ext);
    if (!ext && c.sbLANExtFrec->isChecked()) {
        c.sbLANExtFrec->setChecked(false);
        sbLANExtFrecClick();
    }
    if (ext) {
        u.sbLANModeBusG->setEnabled(false);
        ReleaseButton(u.sbLANModeBusG, [this] { sbLANModeBusGClick(); });
    } else {
        u.sbLANModeBusG->setEnabled(true);
    }
    knLANFrecDivChange();
}

void LANInstrumentPage::ApplyTypedRate() {
    Ui::LANInstrumentPage& c = *ui_;
    // The typed text in the locale's decimal separator; an invalid text brings back the rate in
    // force, in kHz.
    const TypedRate r = ParseTypedRate(c.edLANExtFrec->text(), QLocale().decimalPoint().front());
    if (!r.valid) {
        // Not a number: the edit shows the rate in force again.
        c.edLANExtFrec->setText(LANRateText(LANFs / 1000.0, QLocale().decimalPoint()));
        return;
    }
    // The edit is rewritten in normal form, and the rate snapped to a possible frequency; the
    // evaluation runs only when the snapped rate differs, keeping `LANFs` since the knob is
    // disabled.
    c.edLANExtFrec->setText(LANRateText(r.kHz, QLocale().decimalPoint()));
    const double f = SnapFrequency(r.kHz * 1000.0);
    if (f != LANFs) {
        LANFs = f;
        knLANFrecDivChange();
    }
}

// Pressed, the typed rate replaces the knob's (the knob is disabled); released, the knob's rate
// comes back through the evaluation.
void LANInstrumentPage::sbLANExtFrecClick() {
    Ui::LANInstrumentPage& c = *ui_;
    const bool down = c.sbLANExtFrec->isChecked();
    c.edLANExtFrec->setEnabled(down);
    c.lbLANExtFrecDimension->setEnabled(down);
    ui_->knLANFrecDiv->setEnabled(!down);
    if (down) {
        ApplyTypedRate();
    } else {
        // The knob is enabled again: the evaluation brings back its rate.
        knLANFrecDivChange();
    }
}

// Carriage return applies the typed rate, moves the focus to the page and is not inserted; control
// characters (e.g. Backspace) pass; the decimal separator passes once, never first, so with "," as
// separator "12" → "12," is taken but a second "," is refused; otherwise digits only.
bool LANInstrumentPage::edLANExtFrecKeyPress(QChar key) {
    Ui::LANInstrumentPage& c = *ui_;
    if (key == QChar(13)) {
        sbLANExtFrecClick();
        setFocus();
        return false;
    }
    if (key.unicode() < 32) return true;
    const QChar sep = QLocale().decimalPoint().front();
    if (key == sep) return !c.edLANExtFrec->text().isEmpty() && !c.edLANExtFrec->text().contains(sep);
    return key.isDigit();
}

// A snapshot of every capture setting for `acq_.start`; the menu's loop and keep-outputs options
// are read only when the page sits in a frame.
LanPageSettings LANInstrumentPage::GatherSettings() const {
    const Ui::LANInstrumentPage& u = *ui_;
    const Ui::LANInstrumentPage& c = *ui_;
    LanPageSettings s;
    s.rateKnobPosition = u.knLANFrecDiv->IndexSelectData();
    s.bufMode = LANBufMode;
    s.modeBusA = u.sbLANModeBusA->isChecked();
    s.modeBusG = u.sbLANModeBusG->isChecked();
    if (const TfmMain* f = Frame()) {
        const LanMenuState menu = f->lanMenu();
        s.loopGeneration = menu.loopGeneration;
        s.keepOutputs = menu.keepOutputs;
    }
    s.extSampling = c.sbLANExtSampling->isChecked();
    s.extEdgeRising = c.sbLANExtEdgeRising->isChecked();
    // The external-sampling line is kept within 0–7.
    s.extSmplCh = std::clamp(lan_ch_ext_smpl, 0, 7);
    s.triggerOn = c.sbLANTriggerOn->isChecked();
    s.triggerMask = c.sbLANTriggerMask->isChecked();
    s.triggerEdgeRising = c.sbLANTriggerEdgeRising->isChecked();
    s.triggerMaskOnBusA = c.sbLANTriggerMaskOnBusA->isChecked();
    s.triggerMaskText = c.edLANTriggerMask->text();
    // List index plus the list's first line number (the "Tag") gives the absolute line.
    s.triggerEdgeCh = c.cbLANTriggerEdgeCh->currentIndex() + c.cbLANTriggerEdgeCh->property("Tag").toInt();
    s.passRising = c.sbLANPassImpulsRising->isChecked();
    s.passFalling = c.sbLANPassImpulsFailling->isChecked();
    s.passCount = c.udLANPassImpuls->value();
    s.passCh = c.cbLANPassImpulsCh->currentIndex() + c.cbLANPassImpulsCh->property("Tag").toInt();
    s.fs = LANFs;
    // Without the trigger there is no pre-trigger ring, whatever count an earlier setting left.
    s.preTrg = s.triggerOn ? static_cast<int>(std::min<std::int64_t>(LANPreTrg, INT32_MAX)) : 0;
    s.busAInverse = LanBusAInverse;
    return s;
}

void LANInstrumentPage::sbLANRunClick() {
    const Ui::LANInstrumentPage& u = *ui_;
    QAbstractButton* run = u.sbLANRun;
    if (run->isChecked()) {
        // A typed rate that was edited but not confirmed with Enter counts for this run.
        if (ui_->sbLANExtFrec->isChecked()) ApplyTypedRate();
        // A second press while a run is in progress starts nothing.
        if (running_) return;
        if (!acq_.start) {
            // Nothing can be started: the button must not hold the page.
            QSignalBlocker block(run);
            run->setChecked(false);
            return;
        }
        running_ = true;
        stopRequested_ = false;
        ShowRunButton();
        // The status bar follows the run from here; the timer below rewrites it every 500 ms while
        // `running_` holds.
        if (TfmMain* f = Frame()) f->SetStatusText(Text(M::strWaitReset));
        // The status bar follows the run: a stream may take minutes and counts its time, as the recorder
        // does; a triggered run of either mode past its capture's own time says it waits for the trigger.
        runStartTick_ = TickCount();
        runTriggerOn_ = u.sbLANTriggerOn->isChecked();
        if (runProgress_ == nullptr) {
            runProgress_ = new QTimer(this);
            runProgress_->setObjectName(QStringLiteral("timerLANRunProgress"));
            runProgress_->setInterval(500);
            connect(runProgress_, &QTimer::timeout, this, [this] {
                if (TfmMain* f = Frame(); f != nullptr && running_) f->SetStatusText(LANRunProgressText());
            });
        }
        runProgress_->start();
        // Pipe mode clears all lines, the captures shown and the merge state before reading.
        if (!LANBufMode) {
            LANClearSeries(0, kLANSeriesCount - 1);
            // The stream may need the memory of the capture shown, which it replaces.
            shownCapture_.reset();
            mergeCapture_.reset();
            if (patchItem_ != nullptr) patchItem_->setChecked(false);
            ownMergeMode_ = false;
            ShowMergeButtons(false);
            LANSetAxes();
            u.chLAN->update();
        }
        if (TfmMain* f = Frame()) f->LockUiForRun(this);
        const LanPageSettings s = GatherSettings();
        // The buffer size goes as 32 bits, clamped; `LANReadDone` receives the capture when the
        // run ends.
        acq_.start(s, static_cast<std::int32_t>(std::min<std::int64_t>(LANBufSize, INT32_MAX)),
                   GeneratorTable,
                   [this](std::shared_ptr<LanCapture> capture) { LANReadDone(std::move(capture)); });
        LANFindIndex = -1;
    } else if (running_) {
        // Marks the stop as the user's for `LANReadDone`; the stream's silence is read before
        // stopping, for the message shown after.
        stopRequested_ = true;
        if (acq_.silence) stopSilence_ = acq_.silence();
        if (acq_.stop) acq_.stop();
    }
}

void LANInstrumentPage::pnLANViewReadTypeDblClick() {
    // Nothing while a run is in progress.
    if (running_) return;
    // The options window on its logic-analyser tab; the options take effect through the rate handlers.
    if (TfmMain* frame = Frame())
        frame->ShowOptions(kPageLAN);
    else
        knLANFrecDivChange();
}

void LANInstrumentPage::lsbLANSetupHideClick() {
    // The settings panel and its show button take turns being visible.
    ui_->pnLANSetup->hide();
    ui_->pnLANSetupShow->show();
}

void LANInstrumentPage::lsbLANSetupShowClick() {
    ui_->pnLANSetupShow->hide();
    ui_->pnLANSetup->show();
}

void LANInstrumentPage::LANClearSeries(int first, int last) {
    // The store holds eight lines per source: clearing any of its series clears the source.
    for (int i = std::max(first, 0); i <= std::min(last, kLANSeriesCount - 1); ++i)
        if (i == first || i % 8 == 0) store_.ClearSource(store_.SeriesSource(i));
}

// ---- Run and display
// -------------------------------------------------------------------------------------

QString LANInstrumentPage::LANRunProgressText() const {
    // The tick difference is taken as 32-bit unsigned, so a counter that wrapped still gives the
    // right difference, then divided by 1000; `whole` is the capture's length, buffer size × step
    // period.
    const double elapsed = static_cast<std::uint32_t>(TickCount() - runStartTick_) / 1000.0;
    const double whole = static_cast<double>(LANBufSize) * LANStepPeriod();
    // A buffered capture takes moments: past them it can only be waiting for its trigger.
    if (LANBufMode)
        return runTriggerOn_ && elapsed > whole
                   ? Text(M::strWaitReset) + QStringLiteral(", ") + Text(M::strLanWaitTrigger)
                   : Text(M::strWaitReset);
    // Lengths from 100 up show whole numbers, shorter ones one decimal, e.g. "12 / 250" or "1.2 /
    // 3.5".
    const int decimals = whole >= 100.0 ? 0 : 1;
    const QLocale locale;
    QString text = Text(M::strWaitReset) + QStringLiteral("  ") + locale.toString(elapsed, 'f', decimals) +
                   QStringLiteral(" / ") + locale.toString(whole, 'f', decimals) + Text(M::strDim_sek);
    // Past the capture's own time a triggered run can only be waiting for its trigger.
    if (runTriggerOn_ && elapsed > whole) text += QStringLiteral(", ") + Text(M::strLanWaitTrigger);
    // A stalled stream adds how long it has been silent.
    if (const StreamSilence s = acq_.silence ? acq_.silence() : StreamSilence{}; s.stalled)
        text += QStringLiteral(" - ") + StreamSilenceText(s.ms);
    return text;
}

void LANInstrumentPage::LANReadDone(std::shared_ptr<LanCapture> capture) {
    const Ui::LANInstrumentPage& u = *ui_;
    if (runProgress_ != nullptr) runProgress_->stop();
    running_ = false;
    ShowRunButton();
    // Unchecked after `running_` is cleared, so the button's release starts no stop.
    u.sbLANRun->setChecked(false);
    const bool ready = capture && capture->AcqReady;
    const bool stream = capture && capture->Streamed();
    // A buffered capture the device ended shows nothing new: the status bar says why, once. A stream's
    // stop code is reported when it is shown; a stream the user stopped shows what it had read.
    const bool failed = !ready && !stopRequested_ && !stream;
    if (TfmMain* f = Frame()) f->SetStatusText(failed ? RunFailureText() : QString());
    // Shown when the capture is complete, or when the user stopped a stream (what it read so far).
    if (ready || (stream && stopRequested_)) {
        if (acq_.decode) acq_.decode(*capture);
        LANShowData(std::move(capture), false, false, 0.0);
    }
    // `std::exchange` also resets the stored silence for the next run.
    if (const StreamSilence s = std::exchange(stopSilence_, {}); s.stalled && stream && stopRequested_)
        dialogs::ShowMessage(StoppedInSilenceText(s.ms), QString(), dialogs::Icon::Warning, dialogs::Ok);
    if (TfmMain* f = Frame()) f->UnlockUiAfterRun();
}

void LANInstrumentPage::ShowStopCodeMessage(std::uint16_t code) {
    // A read error with the device gone is said as such.
    const QString text = code == 1   ? RunFailureText()
                         : code == 2 ? Text(M::strLanErrOutMemAs)
                                     : Text(M::strLanErrOutMemRe);
    dialogs::ShowMessage(text, QString(), dialogs::Icon::Warning, dialogs::Ok);
}

void LANInstrumentPage::LANShowData(std::shared_ptr<LanCapture> capture, bool UseStart, bool FromBusData,
                                    double Start) {
    const Ui::LANInstrumentPage& u = *ui_;
    // A null capture changes nothing.
    if (!capture) return;
    // A stored stream capture is shown whatever an earlier capture's outcome was. A read error keeps what
    // was read before it: that is shown, then the error said.
    const std::uint16_t code = capture->Streamed() && !FromBusData ? capture->LanStopCode : 0;
    if (capture->Streamed()) {
        // A stop code above 1 shows its message and keeps the capture shown before; code 1 shows
        // the data and then its message, after the axes are set.
        if (code > 1) {
            ShowStopCodeMessage(code);
        } else {
            const LanCapture& c = *capture;
            const double P = c.params.LANSamplePeriod * LANTimeUnit;
            LANViewFromStart = true;
            // A stream cannot be merged: merge mode's item is disabled and its buttons hidden.
            hasData_ = false;
            if (patchItem_ != nullptr) patchItem_->setEnabled(false);
            ShowMergeButtons(false);
            // The sample that met the trigger condition is the newest of the ring: time 0.
            const double t0 = UseStart ? Start : -static_cast<double>(std::max(c.LANPreTrgCount - 1, 0)) * P;
            // The count is clamped to the data held, so a larger count never reads past it.
            const std::int64_t n =
                std::clamp<std::int64_t>(c.BusACount, 0, static_cast<std::int64_t>(c.BusAData.size()));
            for (LanSource s : {LanSource::BusB, LanSource::MergeA, LanSource::MergeB})
                store_.ClearSource(s);
            mergeCapture_.reset();
            store_.SetLANSamplePeriod(c.params.LANSamplePeriod);
            // Only bus A gets the channel-use mask.
            if (n > 0)
                store_.SetSource(LanSource::BusA,
                                 std::span<const std::uint8_t>(c.BusAData.data(), static_cast<size_t>(n)), t0,
                                 P, lan_use_ch_mask);
            else
                store_.ClearSource(LanSource::BusA);
            // A stream reads bus A alone, but a data file may give one bus B as well: it is shown beside.
            const std::int64_t nB =
                std::clamp<std::int64_t>(c.BusBCount, 0, static_cast<std::int64_t>(c.BusBData.size()));
            if (FromBusData && nB > 0)
                store_.SetSource(LanSource::BusB,
                                 std::span<const std::uint8_t>(c.BusBData.data(), static_cast<size_t>(nB)),
                                 t0, P);
            shownCapture_ = std::move(capture);
        }
    } else {
        ShowBuffered(std::move(capture), UseStart, FromBusData, Start);
    }
    LANSetAxes();
    u.chLAN->update();
    if (code == 1) ShowStopCodeMessage(code);
}

void LANInstrumentPage::ShowBuffered(std::shared_ptr<LanCapture> capture, bool UseStart, bool FromBusData,
                                     double Start) {
    LanCapture& c = *capture;
    const double period = c.params.LANSamplePeriod;
    const double P = period * LANTimeUnit;
    const double t0 = UseStart ? Start : -static_cast<double>(c.LANPreTrgCount) * P;
    if (LANMaxTime() == 0.0) LANViewFromStart = true;
    const LanLineFacts kept = store_.Line(0);
    // A stored capture is always shown as the capture; only a new one joins the merge.
    if (!FromBusData && MergeMode() && kept.hasPoints) {
        LANViewFromMerge = true;
        // Differing sample periods are warned of, but the capture is still placed.
        if (LANMergePeriod != period)
            dialogs::ShowMessage(Text(M::strPathFdDiff), QString(), dialogs::Icon::Warning, dialogs::Yes);
        // The offset is worked out only for the first merge capture, as the kept capture's span in
        // samples; e.g. a kept span of 0..99 with P = 1 gives 99, so the merge capture's first
        // sample lands on the kept one's last. Later merge captures keep the offset the shift
        // buttons set.
        if (!store_.Placed(LanSource::MergeA) && !store_.Placed(LanSource::MergeB))
            mergeOffset_ =
                P > 0.0 ? TruncClamped(std::nearbyint((kept.last - kept.first) / P), 0, kLanIndexBeyond) : 0;
        ShowMergeButtons(true);
        const double first = kept.first + static_cast<double>(mergeOffset_) * P;
        auto placeMerge = [&](LanSource source, TDataBus& bus, std::int32_t& count) {
            count = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(bus.size())));
            if (count > 0)
                store_.SetSource(
                    source, std::span<const std::uint8_t>(bus.data(), static_cast<size_t>(count)), first, P);
            else
                store_.ClearSource(source);
        };
        placeMerge(LanSource::MergeA, c.BusAData, c.BusACount);
        placeMerge(LanSource::MergeB, c.BusBData, c.BusBCount);
        mergeCapture_ = std::move(capture);
        return;
    }
    // Otherwise the capture becomes the one shown, and the merge menu item becomes available.
    hasData_ = true;
    if (patchItem_ != nullptr) patchItem_->setEnabled(true);
    LANMergePeriod = period;
    if (FromBusData) {
        // A stored capture replaces what is shown, merge capture included.
        LANClearMerge();
    }
    store_.SetLANSamplePeriod(period);
    // A count larger than the data is cut to it; an empty bus is freed and its lines cleared.
    auto place = [&](LanSource source, TDataBus& bus, std::int32_t& count) {
        if (count > 0) {
            count =
                static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(count), bus.size()));
            store_.SetSource(source, std::span<const std::uint8_t>(bus.data(), static_cast<size_t>(count)),
                             t0, P);
        } else {
            TDataBus().swap(bus);
            store_.ClearSource(source);
        }
    };
    place(LanSource::BusA, c.BusAData, c.BusACount);
    place(LanSource::BusB, c.BusBData, c.BusBCount);
    shownCapture_ = std::move(capture);
}

// The earliest first time of bus A's lines, but never above 0.
double LANInstrumentPage::LANBusAStartTime() const {
    double m = 0.0;
    for (int i = 0; i < 8; ++i) {
        const LanLineFacts l = store_.Line(i);
        if (l.hasPoints) m = std::min(m, l.first);
    }
    return m;
}

qint64 LANInstrumentPage::LANBusAMaxPoints() const {
    // The most points on any of bus A's lines; 0 when none has any.
    qint64 m = 0;
    for (int i = 0; i < 8; ++i)
        m = std::max<qint64>(m, store_.Line(i).count);
    return m;
}

qint64 LANInstrumentPage::LANBusASampleCount() const {
    return LANBusAMaxPoints();
}

void LANInstrumentPage::SetLANTimeUnit(double unit) {
    LANTimeUnit = unit;
    store_.SetTimeUnit(unit);
    // 1e6 titles microseconds, 1000 milliseconds, any other unit seconds.
    const M title = unit == 1000000.0 ? M::strOscTime_us
                    : unit == 1000.0  ? M::strOscTime_ms
                                      : M::strOscTime_sek;
    ui_->chLAN->BottomAxis().SetTitle(Text(title));
}

void LANInstrumentPage::LANSetAxes() {
    ChartAxis& axis = ui_->chLAN->BottomAxis();
    // The step period follows the current rate on every call.
    store_.SetLANStepPeriod(1.0 / LANFs);
    const double stepPeriod = store_.LANStepPeriod();
    const double samplePeriod = store_.LANSamplePeriod();
    const double u0 = LANTimeUnit;
    double lo = 0.0, hi = 0.0;
    // Nothing captured: the window shows the coming capture. E.g. buffer 1000, step 1 ms, unit
    // 1000, pre-trigger 100: start = (1 − 100)·1 = −99, end = 901; zoom 2 gives half = 250 around
    // mid 401, so 151..651. A zoom below 1 counts as 1.
    if (LANMaxTime() - LANMinTime() == 0.0) {
        const double u = LANChooseUnit(u0, static_cast<double>(LANBufSize), stepPeriod, LANZoomFactor);
        if (u != u0) SetLANTimeUnit(u);
        const double start = LANPreTrg > 0 ? (1.0 - static_cast<double>(LANPreTrg)) * stepPeriod * u : 0.0;
        const double end = start + static_cast<double>(LANBufSize) * stepPeriod * u;
        const double mid = (start + end) / 2.0;
        // Zoomed out, the window still shows the coming capture and no more.
        const double half = (end - start) / 2.0 / std::max(LANZoomFactor, 1.0);
        lo = mid - half;
        hi = mid + half;
        if (lo < start) {
            hi += start - lo;
            lo = start;
        }
    } else {
        // The generator table is placed again at the current step period, which may have changed
        // with the rate.
        const bool generator = store_.GeneratorShown() && store_.Placed(LanSource::Generator);
        if (generator) store_.SetSource(LanSource::Generator, GeneratorTable, 0.0, stepPeriod * u0);
        bool busA = false;
        for (int i = 0; i < 8; ++i)
            busA = busA || store_.Line(i).hasPoints;
        double w = 0.0, maxT = 0.0, minT = 0.0, pos = 0.0, page = 0.0;
        // Without bus A data the window is measured in generator steps and the data starts at 0.
        if (!busA) {
            const double u = LANChooseUnit(u0, kLANWindowSamples, stepPeriod, LANZoomFactor);
            if (u != u0) {
                SetLANTimeUnit(u);
                if (generator) store_.SetSource(LanSource::Generator, GeneratorTable, 0.0, stepPeriod * u);
            }
            maxT = LANMaxTime();
            minT = 0.0;
            const double span = maxT - LANMinTime();
            page = ui_->scbrLAN->pageStep() * span / kScrollScale;
            pos = scrollPosition_ * span / kScrollScale;
            w = stepPeriod * u * kLANWindowSamples / LANZoomFactor;
        } else {
            const double u = LANChooseUnit(u0, kLANWindowSamples, samplePeriod, LANZoomFactor);
            if (u != u0) {
                // The store's times are rescaled with the unit, so the chart's numbers change unit
                // without moving the data.
                store_.Rescale(u / u0);
                SetLANTimeUnit(u);
            }
            maxT = LANMaxTime();
            minT = LANMinTime();
            const double span = maxT - minT;
            page = ui_->scbrLAN->pageStep() * span / kScrollScale;
            pos = scrollPosition_ * span / kScrollScale + minT;
            w = samplePeriod * u * kLANWindowSamples / LANZoomFactor;
        }
        // The window is never wider than the data.
        w = std::min(w, maxT - LANMinTime());
        // A new capture shows from its start, a merge from the merge capture's first sample;
        // otherwise the window stays centred where the scroll bar's page is.
        if (LANViewFromStart) {
            lo = 0.0;
            hi = w;
        } else if (LANViewFromMerge && store_.Line(16).hasPoints) {
            lo = store_.Line(16).first;
            hi = lo + w;
        } else {
            // Rounded, but never wider than it is: a window in seconds would otherwise grow by up to a
            // millisecond and hang over the capture's end.
            const double c = pos + page / 2.0;
            lo = RoundTo3(c - w / 2.0);
            hi = lo + w;
        }
        // The window is pushed back inside the data, keeping its width.
        if (lo < minT) {
            hi += minT - lo;
            lo = minT;
        } else if (hi > maxT) {
            lo -= hi - maxT;
            hi = maxT;
        }
    }
    // A window of zero width still gets a positive one.
    if (hi <= lo) hi = lo + 1e-9;
    axis.SetMinMax(lo, hi);
    // The markers take their times from their new places at the next draw; the one-shot view flags
    // are spent.
    LANMarkersScrolled = true;
    LANViewFromStart = false;
    LANViewFromMerge = false;
    ui_->chLAN->update();
}

double LANInstrumentPage::MarkerTimeAt(QLabel* line) const {
    // A marker line sits one pixel left of the column it marks, hence x + 1.
    return MarkerOnSample(ui_->chLAN->BottomAxis().ValueAt(line->x() + 1));
}

double LANInstrumentPage::MarkerOnSample(double t) const {
    // A marker sits on a sample of the capture (bus A, else bus B or the generator table), so that its time
    // is the sample's own rather than a pixel's, and it never leaves the capture. Where the generator's table
    // runs longer than bus A's capture, a marker past bus A sits on a step of the table.
    double nearest = t, distance = std::numeric_limits<double>::infinity();
    // The dotted capture waiting to be merged counts as well: a marker over it sits on its samples.
    for (const int series : {0, 8, 16, 24}) {
        const LanSource s = store_.SeriesSource(series);
        if (!store_.Placed(s)) continue;
        const double x = LANSampleXAt(t, store_.FirstX(s), store_.StepX(s), store_.Summary(s).Count());
        const double last =
            store_.FirstX(s) + static_cast<double>(store_.Summary(s).Count() - 1) * store_.StepX(s);
        const double away = t < store_.FirstX(s) ? store_.FirstX(s) - t : t > last ? t - last : 0.0;
        if (away < distance) {
            distance = away;
            nearest = x;
        }
    }
    return nearest;
}

void LANInstrumentPage::LANShowMarkerValues() {
    const Ui::LANInstrumentPage& u = *ui_;
    // The marker times are kept with every move of a marker line.
    const double T1 = LANMarker1Time;
    const double T2 = LANMarker2Time;
    const QString unit = Text(LANTimeUnit == 1.0      ? M::strDim_sek
                              : LANTimeUnit == 1000.0 ? M::strDim_ms
                                                      : M::strDim_us);
    // The read-outs resolve the samples the markers sit on (bus A, else bus B or the generator).
    double step = 0.0;
    // Bus A's step is used, else bus B's; 0 when neither is placed.
    for (const int series : {0, 8}) {
        const LanSource s = store_.SeriesSource(series);
        if (step == 0.0 && store_.Placed(s)) step = store_.StepX(s);
    }
    u.lbLANMarker1Time->setText(LANTimeText(T1, step) + unit);
    u.lbLANMarker2Time->setText(LANTimeText(T2, step) + unit);
    u.lbLANMarker2Sub1Time->setText(LANTimeText(T2 - T1, step) + unit);
    SetTextColor(u.lbLANMarker2Sub1Time, T2 > T1 ? kGreen : kPurple);

    MarkerBusA1 = MarkerBusA2 = MarkerBusB1 = MarkerBusB2 = 0;
    // A value stays 0 when its bus is not placed or the time lies outside its samples.
    auto sampleOf = [this](int series, double t, std::uint8_t& v) {
        const LanSource s = store_.SeriesSource(series);
        if (!store_.Placed(s)) return;
        const std::int64_t i = LANSampleAt(t, store_.FirstX(s), store_.StepX(s), store_.Summary(s).Count());
        if (i >= 0) v = store_.Summary(s).Samples()[static_cast<size_t>(i)];
    };
    sampleOf(0, T1, MarkerBusA1);
    sampleOf(0, T2, MarkerBusA2);
    sampleOf(8, T1, MarkerBusB1);
    sampleOf(8, T2, MarkerBusB2);
    u.lbLANMarker1BusABin->setText(LANBinText(MarkerBusA1));
    u.lbLANMarker1BusAHex->setText(LANHexText(MarkerBusA1));
    u.lbLANMarker2BusABin->setText(LANBinText(MarkerBusA2));
    u.lbLANMarker2BusAHex->setText(LANHexText(MarkerBusA2));
    u.lbLANMarker1BusBBin->setText(LANBinText(MarkerBusB1));
    u.lbLANMarker1BusBHex->setText(LANHexText(MarkerBusB1));
    u.lbLANMarker2BusBBin->setText(LANBinText(MarkerBusB2));
    u.lbLANMarker2BusBHex->setText(LANHexText(MarkerBusB2));
}

void LANInstrumentPage::chLANAfterDraw(QPainter* painter) {
    const Ui::LANInstrumentPage& u = *ui_;
    Chart& chart = *u.chLAN;
    const QRect plot = chart.PlotRect();
    if (painter != nullptr) {
        // The separators between the lines, in the level axis's grid pen.
        painter->save();
        painter->setPen(QPen(chart.LeftAxis().GridColor(), 0, Qt::DotLine));
        for (int level = 0; level <= 15; ++level) {
            const int y = chart.LeftAxis().PixelOf(level);
            painter->drawLine(plot.left(), y, plot.right(), y);
        }
        painter->restore();
    }
    // The scroll bar follows the window.
    QScrollBar* bar = ui_->scbrLAN;
    const double span = LANMaxTime() - LANMinTime();
    int page = static_cast<int>(kScrollScale), position = 0;
    // Window and position as shares of the whole span: a window a quarter of the span gives a page
    // of a quarter of `kScrollScale`, at least 1.
    if (span != 0.0) {
        const ChartAxis& axis = chart.BottomAxis();
        page = static_cast<int>(std::clamp(
            std::round((axis.Maximum() - axis.Minimum()) / span * kScrollScale), 1.0, kScrollScale));
        position = static_cast<int>(std::clamp(
            std::round((axis.Minimum() - LANMinTime()) / span * kScrollScale), 0.0, kScrollScale - page));
    }
    {
        // Blocked so setting the bar does not run `scbrLANScroll` and move the window again.
        QSignalBlocker block(bar);
        bar->setRange(0, static_cast<int>(kScrollScale) - page);
        bar->setPageStep(page);
        bar->setSingleStep(std::clamp(page / 10000, 1, 32767));
        bar->setValue(position);
        scrollPosition_ = position;
    }
    // Marker times are taken again after a scroll, unless a relayout is pending, which retakes
    // them after placing the lines.
    if (LANMarkersScrolled && !LANResizePending) {
        LANMarkersScrolled = false;
        LANMarker1Time = MarkerTimeAt(u.imLANMarkerLine_1);
        LANMarker2Time = MarkerTimeAt(u.imLANMarkerLine_2);
    }
    if (LANResizePending) {
        LANResizePending = false;
        for (int i = 0; i < 5; ++i) {
            QLabel* info = pcaInfo_[static_cast<size_t>(i)];
            const int y = chart.LeftAxis().PixelOf(LANSeriesBaseLevel(8 + i) + 1.0) + 1;
            info->move(plot.left() + 2, y);
        }
        for (QLabel* line : {u.imLANMarkerLine_1, u.imLANMarkerLine_2}) {
            line->setGeometry(line->x(), plot.top(), 2, plot.height());
        }
        if (LANMarkersUnplaced) {
            LANMarkersUnplaced = false;
            // First placement: marker 1 at the plot's left edge, marker 2 at its right edge.
            u.imLANMarkerLine_1->move(plot.left() - 1, plot.top());
            u.imLANMarkerLine_2->move(plot.right() - 1, plot.top());
            LANMarkersScrolled = true;
        } else {
            // A marker goes to its time while the window shows it. One whose time the window moved away
            // from (a jump of the view as the plot changed size) keeps its place on the plot and takes the
            // time there, as a scroll leaves it: put at the plot's edge, both would fall onto one time.
            const ChartAxis& axis = chart.BottomAxis();
            const auto column = [&](const QLabel* line, double t) {
                const bool shown = t >= axis.Minimum() && t <= axis.Maximum();
                const int x = shown || !LANMarkersScrolled ? axis.PixelOf(t) : line->x() + 1;
                return std::clamp(x, plot.left(), plot.right()) - 1;
            };
            u.imLANMarkerLine_1->move(column(u.imLANMarkerLine_1, LANMarker1Time), plot.top());
            u.imLANMarkerLine_2->move(column(u.imLANMarkerLine_2, LANMarker2Time), plot.top());
        }
        // Handles are centred over their lines, 8 pixels above the plot.
        u.imLANMarker_1->move(u.imLANMarkerLine_1->x() - 7, plot.top() - 8);
        u.imLANMarker_2->move(u.imLANMarkerLine_2->x() - 7, plot.top() - 8);
        PlaceMergeButtons();
        if (LANMarkersScrolled) {
            LANMarkersScrolled = false;
            LANMarker1Time = MarkerTimeAt(u.imLANMarkerLine_1);
            LANMarker2Time = MarkerTimeAt(u.imLANMarkerLine_2);
        }
    }
    if (!LANMarkersUnplaced) LANKeepMarkersInPlot(plot);
    LANShowMarkerValues();
}

void LANInstrumentPage::chLANResize() {
    // Only flags the relayout; `chLANAfterDraw` does it on the next draw.
    LANResizePending = true;
}

void LANInstrumentPage::imLANMarker_1MouseDown(QLabel* handle, QPoint p) {
    dragged_ = handle;
    // The press position, in the handle's parent coordinates.
    dragOrigin_ = p.x();
    handle->raise();
}

void LANInstrumentPage::imLANMarker_1MouseMove(QLabel* handle, QPoint p) {
    const Ui::LANInstrumentPage& u = *ui_;
    QLabel* line = handle == u.imLANMarker_1 ? u.imLANMarkerLine_1 : u.imLANMarkerLine_2;
    line->raise();
    // Any move over marker 1's handle resets the find position, even without a drag.
    if (handle == u.imLANMarker_1) LANFindIndex = -1;
    if (dragged_ != handle) return;
    const int dx = p.x() - dragOrigin_;
    const QRect plot = u.chLAN->PlotRect();
    // The handle's centre (left + 8) stops at the plot's edge only in the direction of the move;
    // the origin advances by the distance moved, so the pointer keeps its place on the handle.
    int left = handle->x() + dx;
    if (dx < 0 && left + 8 <= plot.left())
        left = plot.left() - 8;
    else if (dx > 0 && left + 8 >= plot.right())
        left = plot.right() - 8;
    dragOrigin_ += left - handle->x();
    handle->move(left, handle->y());
    line->move(left + 7, line->y());
    const double t = MarkerTimeAt(line);
    if (handle == u.imLANMarker_1)
        LANMarker1Time = t;
    else
        LANMarker2Time = t;
    LANShowMarkerValues();
}

void LANInstrumentPage::imLANMarker_1MouseUp(QLabel* handle) {
    (void)handle;
    dragged_ = nullptr;
}

void LANInstrumentPage::cbLANZoomChange() {
    Ui::LANInstrumentPage& c = *ui_;
    const int i = c.cbLANZoom->currentIndex();
    // The factor is read from the item's text; In and Out are disabled at the list's ends, Undo at
    // the 1:1 index.
    LANZoomFactor = LANZoomOfItem(c.cbLANZoom->currentText());
    c.sbLANZoomIn->setEnabled(i != c.cbLANZoom->count() - 1);
    c.sbLANZoomOut->setEnabled(i != 0);
    c.sbLANZoomUndo->setEnabled(i != c.cbLANZoom->property("Tag").toInt());
    LANSetAxes();
}

void LANInstrumentPage::sbLANZoomInClick() {
    QComboBox* z = ui_->cbLANZoom;
    // Changing the index runs `cbLANZoomChange` through `currentIndexChanged`.
    if (z->currentIndex() < z->count() - 1) z->setCurrentIndex(z->currentIndex() + 1);
}

void LANInstrumentPage::sbLANZoomOutClick() {
    QComboBox* z = ui_->cbLANZoom;
    if (z->currentIndex() > 0) z->setCurrentIndex(z->currentIndex() - 1);
}

void LANInstrumentPage::sbLANZoomUndoClick() {
    QComboBox* z = ui_->cbLANZoom;
    z->setCurrentIndex(z->property("Tag").toInt());
}

void LANInstrumentPage::scbrLANScroll(int position) {
    if (isVisible()) setFocus();
    QScrollBar* bar = ui_->scbrLAN;
    // A bar with no range has nothing to scroll.
    if (bar->maximum() == 0) {
        scrollPosition_ = 0;
        return;
    }
    const double span = LANMaxTime() - LANMinTime();
    // The bar's move becomes a time shift: a move of 1/100 of `kScrollScale` over a span of 1000
    // shifts by 10; the window keeps its width and stays inside the data.
    const double d = static_cast<double>(position - scrollPosition_) * span / kScrollScale;
    scrollPosition_ = position;
    if (d == 0.0) return;
    ChartAxis& axis = ui_->chLAN->BottomAxis();
    double lo = RoundTo3(axis.Minimum() + d), hi = RoundTo3(axis.Maximum() + d);
    const double w = hi - lo;
    if (lo < LANMinTime()) {
        lo = LANMinTime();
        hi = lo + w;
    } else if (hi > LANMaxTime()) {
        hi = LANMaxTime();
        lo = hi - w;
    }
    axis.SetMinMax(lo, hi);
    LANMarkersScrolled = true;
    // A scroll moves the markers' times and resets the find position.
    LANFindIndex = -1;
}

// ---- Merge
// -----------------------------------------------------------------------------------------------

bool LANInstrumentPage::MergeMode() const {
    // The menu item's check once the page knows the item, else the page's own flag.
    return patchItem_ != nullptr ? patchItem_->isChecked() : ownMergeMode_;
}

void LANInstrumentPage::miLANPatchClick() {
    // Without the item the page toggles its own flag; leaving merge mode drops a merge capture
    // being shown.
    if (patchItem_ == nullptr) ownMergeMode_ = !ownMergeMode_;
    if (!MergeMode() && !ui_->spbtPatch->isHidden()) LANClearMerge();
}

void LANInstrumentPage::ShowMergeButtons(bool on) {
    const Ui::LANInstrumentPage& u = *ui_;
    for (QWidget* b : {static_cast<QWidget*>(u.spbtPatch), static_cast<QWidget*>(u.spbtPatchShiftLeft),
                       static_cast<QWidget*>(u.spbtPatchShiftRight)})
        b->setVisible(on);
    // Shown buttons are placed at once over the plot.
    if (on) PlaceMergeButtons();
}

void LANInstrumentPage::PlaceMergeButtons() {
    const Ui::LANInstrumentPage& u = *ui_;
    const QRect plot = u.chLAN->PlotRect();
    // From the plot's right edge leftwards: shift right, shift left, merge, 2 pixels apart.
    int x = plot.right() - 4;
    for (QWidget* b : {static_cast<QWidget*>(u.spbtPatchShiftRight),
                       static_cast<QWidget*>(u.spbtPatchShiftLeft), static_cast<QWidget*>(u.spbtPatch)}) {
        x -= b->width();
        b->move(x, plot.top() + 4);
        b->raise();
        x -= 2;
    }
}

void LANInstrumentPage::LANClearMerge() {
    store_.ClearSource(LanSource::MergeA);
    store_.ClearSource(LanSource::MergeB);
    mergeCapture_.reset();
    ShowMergeButtons(false);
}

void LANInstrumentPage::LANShiftMerge(std::int64_t samples) {
    // The offset counts merge samples from bus A's first point: offset 99, bus A from −50, step
    // 0.5 → the merge starts at −0.5.
    mergeOffset_ += samples;
    const double first =
        store_.FirstX(LanSource::BusA) + static_cast<double>(mergeOffset_) * store_.StepX(LanSource::MergeA);
    for (LanSource s : {LanSource::MergeA, LanSource::MergeB})
        if (store_.Placed(s)) store_.MoveSource(s, first);
}

void LANInstrumentPage::LANShiftMergeLeft() {
    if (!store_.Line(16).hasPoints) return;
    // The merge capture never starts before the kept one.
    if (mergeOffset_ - 1 < 0) return;
    LANShiftMerge(-1);
    // 1 marks a held left button, 2 a held right one, for the repeat timer.
    shiftTag_ = 1;
    timerRepeatPatchShift->start();
}

void LANInstrumentPage::LANShiftMergeRight() {
    if (!store_.Line(16).hasPoints) return;
    LANShiftMerge(1);
    shiftTag_ = 2;
    timerRepeatPatchShift->start();
}

void LANInstrumentPage::spbtPatchShiftLeftMouseDown() {
    LANShiftMergeLeft();
}

void LANInstrumentPage::spbtPatchShiftRightMouseDown() {
    LANShiftMergeRight();
}

void LANInstrumentPage::spbtPatchShiftLeftMouseUp() {
    shiftTag_ = 0;
}

void LANInstrumentPage::timerRepeatPatchShiftTimer() {
    QTimer* t = timerRepeatPatchShift;
    // While a button is held the timer repeats every 50 ms; released, it stops and gets its 1000
    // ms first delay back.
    if (shiftTag_ == 1 || shiftTag_ == 2) {
        t->setInterval(50);
        if (shiftTag_ == 1)
            LANShiftMergeLeft();
        else
            LANShiftMergeRight();
    } else {
        t->stop();
        t->setInterval(1000);
    }
}

// Joins the merge capture into the one shown: both need the same sample period and a placed merge
// capture with a step. Merge samples overwrite the shown buses from the offset on, growing them
// with zeros where needed; e.g. 100 shown samples, offset 99 and 50 merge samples give 149, sample
// 99 replaced.
void LANInstrumentPage::spbtPatchClick() {
    if (mergeCapture_ && LANMergePeriod != mergeCapture_->params.LANSamplePeriod) {
        dialogs::ShowMessage(Text(M::strPathFdDiffErr), QString(), dialogs::Icon::Error);
        return;
    }
    const bool hasB = store_.Placed(LanSource::MergeB);
    const double w = store_.StepX(LanSource::MergeA);
    if (!mergeCapture_ || !shownCapture_ || !store_.Placed(LanSource::MergeA) || w == 0.0) {
        dialogs::ShowMessage(Text(M::strPathError), QString(), dialogs::Icon::Error);
        return;
    }
    const double s0 = store_.FirstX(LanSource::BusA);
    const auto i1 = static_cast<size_t>(std::max<std::int64_t>(mergeOffset_, 0));
    LanCapture& shown = *shownCapture_;
    const LanCapture& merge = *mergeCapture_;
    // Every sample of the merge capture is copied, at its whole-sample place.
    auto join = [i1](TDataBus& bus, std::int32_t& count, const TDataBus& add, std::int32_t n) {
        const auto m =
            static_cast<size_t>(std::clamp<std::int64_t>(n, 0, static_cast<std::int64_t>(add.size())));
        const size_t end = i1 + m;
        if (bus.size() < end) bus.resize(end, 0);
        std::copy(add.begin(), add.begin() + static_cast<std::ptrdiff_t>(m),
                  bus.begin() + static_cast<std::ptrdiff_t>(i1));
        // The count becomes the grown bus's length.
        count = static_cast<std::int32_t>(bus.size());
    };
    join(shown.BusAData, shown.BusACount, merge.BusAData, merge.BusACount);
    if (hasB) join(shown.BusBData, shown.BusBCount, merge.BusBData, merge.BusBCount);
    LANClearMerge();
    // The joined buses are placed again from bus A's first time, at the merge capture's step.
    store_.SetSource(LanSource::BusA, shown.BusAData, s0, w);
    if (hasB) store_.SetSource(LanSource::BusB, shown.BusBData, s0, w);
    ui_->chLAN->update();
}

} // namespace quarvel

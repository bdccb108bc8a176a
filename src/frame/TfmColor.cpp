/*
 * The colour dialog and its preview. The ten colour boxes and two width spin boxes are read by
 * BoxColours(). cbFonChange puts those colours on the preview chart, and btOKClick puts them on
 * the main window's mode charts. applied_ keeps the control values last put on the charts, and
 * savedSkinName_ keeps the skin in use at each showing. Cancel, and any close that is neither OK
 * nor Cancel, restore both. dialogHandled_ ties OK and Cancel to done(), so the Cancel path runs
 * only once per close.
 */
#include "frame/TfmColor.h"

#include "frame/ColourBox.h"
#include "frame/TfmMain.h"
#include "frame/colour_values.h"
#include "frame/frame_windows.h"
#include "frame/skins.h"
#include "frame/spin_box_edit.h"
#include "frame/window_settings.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "ui_TfmColor.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace quarvel {

namespace {

// The boxes' first values: the preview's own colours.
constexpr std::array<int, 10> kFirstColours = {
    0xFFFFFF, // cbFon: white
    0x0000FF, // cbChA: red
    0x0000FF, // cbScaleChA
    0xFF0000, // cbChB: blue
    0xFF0000, // cbScaleChB
    0x808080, // cbGrid: grey
    0x000000, // cbOutLineGrid: black
    0x008000, // cbX: green
    0x000000, // cbScaleX: black
    0x00FF00, // cbColorAB: lime
};

// Null when there is no main window or no page at that index; otherwise whatever chart the page
// holds, which may itself be null.
Chart* MainChart(const TfmMain* main, ModePageIndex index) {
    const ModePage* page = main ? main->Page(index) : nullptr;
    return page ? page->PageChart() : nullptr;
}

// Falls back to the YT mode when nothing has wired in a way to read the shown mode.
OscAxisMode ShownOscMode() {
    const auto& shown = WiredFrameWindows().shownOscMode;
    return shown ? shown() : OscAxisMode::YT;
}

} // namespace

TfmColor::TfmColor(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TfmColor>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("fmColor"));
    // The up-down controls carry their edits: the edits keep the names they are known by.
    SpinBoxEdit::Of(*ui_->udWidth)->setObjectName(QStringLiteral("edWidth"));
    SpinBoxEdit::Of(*ui_->udWidthAB)->setObjectName(QStringLiteral("edWidthAB"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // This index order is shared by kFirstColours, Controls::colours, the targets in BoxColours
    // and the names in SettingsRows; reordering one without the others puts colours in the wrong
    // places.
    boxes_ = {ui_->cbFon,  ui_->cbChA,         ui_->cbScaleChA, ui_->cbChB,    ui_->cbScaleChB,
              ui_->cbGrid, ui_->cbOutLineGrid, ui_->cbX,        ui_->cbScaleX, ui_->cbColorAB};

    Chart& chart = *ui_->chColor;
    // The preview's ranges hold every curve FillPreviewCurves draws: x runs 0..100, and both
    // vertical axes run -20..20.
    chart.BottomAxis().SetMinMax(0.0, 100.0);
    chart.BottomAxis().SetIncrement(10.0);
    chart.LeftAxis().SetMinMax(-20.0, 20.0);
    chart.RightAxis().SetMinMax(-20.0, 20.0);
    chart.RightAxis().SetGridVisible(false);
    srColorChA = chart.AddSeries(SeriesKind::Line, QStringLiteral("srColorChA"));
    srColorChA->SetColor(Qt::red);
    srColorChB = chart.AddSeries(SeriesKind::Line, QStringLiteral("srColorChB"));
    srColorChB->SetColor(Qt::blue);
    // Channel B is drawn against the right axis, which has no grid of its own, so only one grid
    // shows.
    srColorChB->SetVerticalAxis(AxisSide::Right);
    srColorAB = chart.AddSeries(SeriesKind::Line, QStringLiteral("srColorAB"));
    srColorAB->SetColor(QColor(0, 255, 0));
    for (ChartSeries* s : {srColorChA, srColorChB, srColorAB})
        s->SetDrawAllPoints(true);

    timerChangeWidth = new QTimer(this);
    timerChangeWidth->setObjectName(QStringLiteral("timerChangeWidth"));
    // 100 ms collects a burst of width steps into one redraw.
    timerChangeWidth->setInterval(100);
    connect(timerChangeWidth, &QTimer::timeout, this, [this] { timerChangeWidthTimer(); });

    Controls first;
    first.colours = kFirstColours;
    SetValues(first);
    // Cancel before any OK has run returns the controls to these first colours.
    applied_ = first;
    // The preview is drawn once explicitly, before the change signals are connected below.
    cbFonChange();

    for (ColourBox* box : boxes_)
        connect(box, &ColourBox::Changed, this, [this] { cbFonChange(); });
    // The channel width redraws through the timer, but the XY width redraws at once.
    connect(ui_->udWidth, &QSpinBox::valueChanged, this, [this] { udWidthChanging(); });
    connect(ui_->udWidthAB, &QSpinBox::valueChanged, this, [this] { udWidthABClick(); });
    connect(ui_->tntSkinListBox, &QListWidget::itemClicked, this, [this] { tntSkinListBoxClick(); });
    // btOKClick sets dialogHandled_ before accept() reaches done(), so done() does not also run
    // the Cancel path.
    connect(ui_->btOK, &QPushButton::clicked, this, [this] {
        btOKClick(ui_->btOK);
        accept();
    });
    connect(ui_->btCancel, &QPushButton::clicked, this, [this] {
        // The same applies here: btCancelClick marks the close as handled before reject() calls
        // done().
        btCancelClick();
        reject();
    });
    AddWindowSettings(this, [this] { return SettingsRows(); });
}

TfmColor::~TfmColor() = default;

TfmColor::Controls TfmColor::Values() const {
    Controls c;
    for (size_t i = 0; i < boxes_.size(); ++i)
        c.colours[i] = boxes_[i]->Value();
    c.width = ui_->udWidth->value();
    c.widthAB = ui_->udWidthAB->value();
    return c;
}

// Both width setters run with signals blocked, so neither udWidthChanging nor udWidthABClick
// fires. Callers that want the preview redrawn call cbFonChange themselves.
void TfmColor::SetValues(const Controls& values) {
    for (size_t i = 0; i < boxes_.size(); ++i)
        boxes_[i]->SetValue(values.colours[i]);
    const QSignalBlocker blockWidth(ui_->udWidth);
    const QSignalBlocker blockWidthAB(ui_->udWidthAB);
    ui_->udWidth->setValue(values.width);
    ui_->udWidthAB->setValue(values.widthAB);
}

ChartColours TfmColor::BoxColours() const {
    ChartColours c;
    // The targets follow boxes_' order, so boxes_[i] fills the i-th field listed here.
    QColor* const targets[] = {&c.fon,  &c.chA,         &c.scaleChA, &c.chB,    &c.scaleChB,
                               &c.grid, &c.outLineGrid, &c.x,        &c.scaleX, &c.colorAB};
    for (size_t i = 0; i < boxes_.size(); ++i)
        *targets[i] = boxes_[i]->Colour();
    c.width = ui_->udWidth->value();
    c.widthAB = ui_->udWidthAB->value();
    return c;
}

void TfmColor::showEvent(QShowEvent* event) {
    // The list and the saved skin are set up before the base class shows the window.
    FormShow();
    QDialog::showEvent(event);
}

// The skin list is rebuilt on every showing. The skin in use is remembered for Cancel, and if no
// entry matches it exactly, no row is selected. dialogHandled_ starts false for the new showing.
void TfmColor::FormShow() {
    QListWidget& list = *ui_->tntSkinListBox;
    list.clear();
    list.addItems(SkinNames());
    savedSkinName_ = *skinName_;
    const QList<QListWidgetItem*> match =
        list.findItems(savedSkinName_, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!match.isEmpty())
        list.setCurrentItem(match.first());
    else
        list.setCurrentRow(-1);
    dialogHandled_ = false;
    // The points are added only once, because a second showing would append them again and
    // duplicate the curves.
    if (!curvesFilled_) FillPreviewCurves();
}

void TfmColor::FillPreviewCurves() {
    using std::numbers::pi;
    // There are 101 points at x = 0..100. Channel A has period 20 and amplitude 9 about +10, so it
    // spans 1..19. Channel B has period 10 and starts at its peak (phase pi/2) about -10, so it
    // spans -15..-5. Both stay inside the ±20 axes.
    for (int i = 0; i <= 100; ++i) {
        srColorChA->AddXY(i, 9.0 * std::sin(2.0 * pi * i / 20.0) + 10.0);
        srColorChB->AddXY(i, 5.0 * std::sin(2.0 * pi * i / 10.0 + pi / 2.0) - 10.0);
    }
    // A circle of radius 10 about (50, 0), its points in drawing order.
    for (int i = 0; i <= 360; ++i)
        srColorAB->AddXY(10.0 * std::cos(i * pi / 180.0) + 50.0, 10.0 * std::sin(i * pi / 180.0));
    // FormShow checks this flag on every showing.
    curvesFilled_ = true;
}

void TfmColor::cbFonChange() {
    const ChartColours c = BoxColours();
    // The helper colours the two channel series and the chart itself; the XY series is coloured
    // and sized separately below.
    ApplyAnalogChartColours(*ui_->chColor, srColorChA, srColorChB, c);
    ui_->lbColorAB->setText(ui_->lbPix->text());
    srColorAB->SetColor(c.colorAB);
    srColorAB->SetWidth(c.widthAB);
}

void TfmColor::udWidthChanging() {
    // Several steps within the interval give one preview.
    if (!timerChangeWidth->isActive()) timerChangeWidth->start();
}

void TfmColor::timerChangeWidthTimer() {
    // Stopping makes each burst of width steps end in exactly one redraw.
    timerChangeWidth->stop();
    cbFonChange();
}

void TfmColor::udWidthABClick() {
    cbFonChange();
}

void TfmColor::SetMainWindow(TfmMain* main) {
    main_ = main;
}

bool TfmColor::ApplySkin(const QString& name) {
    // The qualified name calls the namespace's free function; an unqualified call would find this
    // member again.
    return quarvel::ApplySkin(name, main_);
}

void TfmColor::tntSkinListBoxClick() {
    QListWidgetItem* item = ui_->tntSkinListBox->currentItem();
    // No current item means nothing is applied.
    if (!item) return;
    // A skin that cannot be applied changes nothing, the name in use included.
    if (ApplySkin(item->text())) *skinName_ = item->text();
}

void TfmColor::btOKClick(QObject* sender) {
    // Marked first, so the done() that follows accept() skips the Cancel path.
    dialogHandled_ = true;
    const ChartColours c = BoxColours();
    ModePage* osc = main_ ? main_->tsOsc() : nullptr;
    // The oscilloscope chart gets the analog colours, then the XY series' width and colour, then
    // axis colours that depend on the display mode.
    if (Chart* chart = MainChart(main_, kPageOsc)) {
        ApplyAnalogChartColours(*chart, osc->ChannelSeries(1), osc->ChannelSeries(2), c);
        if (ChartSeries* ab = osc->XYSeries()) {
            ab->SetWidth(c.widthAB);
            ab->SetColor(c.colorAB);
        }
        // The axes follow the display mode shown, whoever applies the colours.
        ApplyOscModeAxisColours(*chart, ShownOscMode(), c);
    }
    // Only a button as sender re-runs the display mode; a null sender, or a sender that is not a
    // button, skips it.
    if (qobject_cast<QAbstractButton*>(sender) && osc) osc->ShowDisplayModeAgain();
    // The spectrum and recorder pages take the analog colours only, and a page without a chart is
    // skipped.
    for (const ModePageIndex index : {kPageFFT, kPageRec})
        if (const ModePage* page = main_ ? main_->Page(index) : nullptr; page && page->PageChart())
            ApplyAnalogChartColours(*page->PageChart(), page->ChannelSeries(1), page->ChannelSeries(2), c);
    // The logic analyser's chart takes its own colour scheme from the same values.
    if (Chart* chart = MainChart(main_, kPageLAN)) ApplyLogicChartColours(*chart, c);
    for (const ModePageIndex index : {kPageOsc, kPageFFT, kPageRec, kPageLAN})
        if (Chart* chart = MainChart(main_, index)) chart->update();
    // Cancel and other closes later return the controls to this state.
    applied_ = Values();
}

void TfmColor::RefreshUnitTexts() {
    // Only the bottom axis carries a title that depends on the language.
    ui_->chColor->BottomAxis().SetTitle(Text(MessageTextId::strOscTime_ms));
}

void TfmColor::btCancelClick() {
    // The name is empty only if the window was never shown; then the skin is left as it is. A
    // failed re-apply is not reported.
    if (!savedSkinName_.isEmpty()) {
        *skinName_ = savedSkinName_;
        ApplySkin(savedSkinName_);
    }
    dialogHandled_ = true;
    // The boxes go back to what the charts wear, the XY colour and width included (a cancelled choice there
    // would otherwise be saved and applied at the next start).
    SetValues(applied_);
    cbFonChange();
}

void TfmColor::done(int result) {
    // Reached for the close box and Esc too; in those cases dialogHandled_ is still false, so
    // Cancel runs here.
    if (!dialogHandled_) btCancelClick();
    // Reset so the next close starts unhandled, even before FormShow runs again.
    dialogHandled_ = false;
    QDialog::done(result);
}

std::vector<SettingsRow> TfmColor::SettingsRows() {
    using S = SettingsStep;
    std::vector<SettingsRow> rows;
    const char* const names[] = {"cbFon",  "cbChA",         "cbScaleChA", "cbChB",   "cbScaleChB",
                                 "cbGrid", "cbOutLineGrid", "cbX",        "cbScaleX"};
    // A stored integer that names no colour leaves the box as it is.
    const auto colourRow = [](const char* key, ColourBox* box) {
        return IntegerKey(
            S::Color, "color", QLatin1String(key), [box] { return box->Value(); },
            [box](int v) { box->SetValue(v); });
    };
    // Only the first nine boxes go by name here; cbColorAB (index 9) is added last, with its own
    // ordering.
    for (size_t i = 0; i < 9; ++i)
        rows.push_back(colourRow(names[i], boxes_[i]));
    QSpinBox* width = ui_->udWidth;
    QSpinBox* widthAB = ui_->udWidthAB;
    rows.push_back(IntegerKey(
                       S::Color, "color", "udWidth", [width] { return width->value(); },
                       [width](int v) { width->setValue(v); })
                       .range(1, 5));
    rows.push_back(IntegerKey(
                       S::Color, "color", "udWidthAB", [widthAB] { return widthAB->value(); },
                       [widthAB](int v) {
                           // Blocking means loading the XY width does not call udWidthABClick and
                           // redraw the preview.
                           const QSignalBlocker block(widthAB);
                           widthAB->setValue(v);
                       })
                       .range(1, 5));
    rows.push_back(colourRow("cbColorAB", boxes_[9]).writtenBefore("udWidthAB"));
    return rows;
}

} // namespace quarvel

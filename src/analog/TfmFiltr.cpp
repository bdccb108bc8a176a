/*
 * Edits one filter curve that is held elsewhere. EditCurve hands over the curve pointer, the
 * filtration check box and the auto-on option, and showing the window displays that curve, or
 * first resets it to the defaults when it has fewer than two points. ShowLimits copies the curve's
 * limits and unit switches into the edits and axes, and DrawCurve rebuilds the chart series from
 * the points, in decibels when KdB is set. The event filter routes chart mouse events to
 * chFiltrMouseDown, chFiltrMouseMove and chFiltrMouseUp, and routes Enter in the limit edits to
 * ApplyLimit. Most handlers return at once while no curve is set.
 */
#include "analog/TfmFiltr.h"
#include "frame/dialog_filters.h"

#include "analog/filtation.h"
#include "frame/default_extension.h"
#include "frame/file_dialogs.h"
#include "frame/file_refusal_dialog.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "platform/chart/chart_hit.h"
#include "platform/dialogs/dialogs.h"
#include "ui_TfmFiltr.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>

#include <cmath>

namespace quarvel {

namespace {

using M = MessageTextId;

// How close, in pixels, a press must be to a point or a segment of the series to hit it.
constexpr int kHitTolerance = 4; // pixels

// Parses in the C locale after turning a comma into a point, so "1,5" and "1.5" both give 1.5.
// Text that does not parse, and infinite or NaN results, give nothing, and ApplyLimit passes that
// on unchanged.
std::optional<double> NumberOf(const QString& text) {
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString NumberText(double v) {
    return QLocale().toString(v, 'g', 15).remove(QLocale().groupSeparator());
}

} // namespace

// Both axes are made non-automatic so that only ShowLimits sets their ranges. The chart and the
// three limit edits get this window as their event filter, which is how presses, drags and Enter
// reach the handlers. With mouse tracking off, Qt sends move events only while a button is held.
TfmFiltr::TfmFiltr(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TfmFiltr>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("fmFiltr"));
    // On top of the main window, without taking the focus from it.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMinimumSize(640, 200);
    Chart& chart = *ui->chFiltr;
    series_ = chart.AddSeries(SeriesKind::Line, QStringLiteral("srFiltr"));
    series_->SetDrawAllPoints(true);
    series_->SetPointMarkerRadius(3);
    series_->SetColor(Qt::blue);
    chart.BottomAxis().SetTitle(QStringLiteral("Frequency, Hz"));
    chart.LeftAxis().SetAutomatic(false);
    chart.BottomAxis().SetAutomatic(false);
    chart.setToolTip(Text(M::strFltHint));
    chart.installEventFilter(this);
    chart.setMouseTracking(false);
    for (QLineEdit* e : {ui->edKmax, ui->edKmin, ui->edFmax})
        e->installEventFilter(this);
    connect(ui->spbtKdB, &QAbstractButton::clicked, this, &TfmFiltr::spbtKdBClick);
    connect(ui->spbtFlog, &QAbstractButton::clicked, this, &TfmFiltr::spbtFlogClick);
    connect(ui->spbtNew, &QAbstractButton::clicked, this, &TfmFiltr::spbtNewClick);
    connect(ui->spbtSave, &QAbstractButton::clicked, this, &TfmFiltr::spbtSaveClick);
    connect(ui->spbtOpen, &QAbstractButton::clicked, this, &TfmFiltr::spbtOpenClick);
    connect(ui->spbtExit, &QAbstractButton::clicked, this, &TfmFiltr::spbtExitClick);
}

TfmFiltr::~TfmFiltr() = default;

Chart* TfmFiltr::chFiltr() const {
    return ui->chFiltr;
}

// The three are stored, not owned, so the curve must stay alive while this window uses it. A
// visible window reloads at once; a hidden one loads through showEvent when show() runs.
void TfmFiltr::EditCurve(TRFilterCurve* curve, QAbstractButton* filtrationCheckBox,
                         std::function<bool()> autoOn) {
    CurFilterCurve = curve;
    CurFiltrationCheckBox = filtrationCheckBox;
    CurAutoOn = std::move(autoOn);
    if (isVisible())
        FormShow();
    else
        show();
}

void TfmFiltr::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

// A curve with fewer than two points is overwritten in place by the default curve, so the caller's
// curve changes too.
void TfmFiltr::FormShow() {
    if (!CurFilterCurve) return;
    if (CurFilterCurve->CountPoint >= 2)
        LoadCurve();
    else
        SetDefaultCurve();
}

// Dereferences the curve without a check; callers test for null first. A logarithmic frequency
// axis starts at 1 because a log scale cannot reach 0; a linear one starts at 0.
void TfmFiltr::ShowLimits() {
    const TRFilterCurve& c = *CurFilterCurve;
    ui->edKmax->setText(NumberText(c.Kmax));
    ui->edKmin->setText(NumberText(c.Kmin));
    ui->edFmax->setText(NumberText(c.Fmax));
    Chart& chart = *ui->chFiltr;
    chart.LeftAxis().SetMinMax(c.Kmin, c.Kmax);
    chart.BottomAxis().SetLogarithmic(c.Flog);
    chart.BottomAxis().SetMinMax(c.Flog ? 1.0 : 0.0, c.Fmax);
    ui->spbtKdB->setChecked(c.KdB);
    ui->spbtFlog->setChecked(c.Flog);
    chart.LeftAxis().SetTitle(Text(c.KdB ? M::strKpdB : M::strKpUnit));
    const QString& unit = Text(c.KdB ? M::strDimdB : M::strDimUnit);
    ui->lbKmaxDimersion->setText(unit);
    ui->lbKminDimersion->setText(unit);
}

void TfmFiltr::RefreshUnitTexts() {
    const bool decibels = ui->spbtKdB->isChecked();
    Chart& chart = *ui->chFiltr;
    chart.LeftAxis().SetTitle(Text(decibels ? M::strKpdB : M::strKpUnit));
    for (QLabel* label : {ui->lbKmaxDimersion, ui->lbKminDimersion})
        label->setText(Text(decibels ? M::strDimdB : M::strDimUnit));
    chart.setToolTip(Text(M::strFltHint));
    chart.BottomAxis().SetTitle(Text(M::strFFTFrec_Hz));
    chart.update();
}

void TfmFiltr::SetDefaultCurve() {
    if (!CurFilterCurve) return;
    SetDefaultFilterCurve(*CurFilterCurve);
    ShowLimits();
    DrawCurve();
}

void TfmFiltr::LoadCurve() {
    if (!CurFilterCurve) return;
    ShowLimits();
    DrawCurve();
}

// The series is cleared before the null check, so without a curve the chart is left empty.
void TfmFiltr::DrawCurve() {
    series_->Clear();
    if (!CurFilterCurve) return;
    const TRFilterCurve& c = *CurFilterCurve;
    for (int i = 0; i < c.CountPoint; ++i)
        series_->AddXY(c.Points[i].F, c.KdB ? GainToDb(c.Points[i].K) : c.Points[i].K);
}

void TfmFiltr::ApplyLimit(QLineEdit* edit, int which) {
    if (!CurFilterCurve) return;
    TRFilterCurve& c = *CurFilterCurve;
    const std::optional<double> typed = NumberOf(edit->text());
    // The value of which picks the limit: 0 is Kmax, 1 is Kmin, 2 is Fmax. The Apply functions
    // decide whether to accept the value, and they report why when they do not.
    const LimitResult r = which == 0   ? ApplyFiltrKmax(c, typed)
                          : which == 1 ? ApplyFiltrKmin(c, typed)
                                       : ApplyFiltrFmax(c, typed);
    ShowLimits(); // the edit shows the value in force, also after a refusal
    DrawCurve();
    // Each refusal reason gets its own error box; any other result is taken without a message.
    if (r == LimitResult::KmaxNotAboveKmin)
        dialogs::ShowMessage(Text(M::strKmaxMoreKmin), QString(), dialogs::Icon::Error);
    else if (r == LimitResult::KminNotBelowKmax)
        dialogs::ShowMessage(Text(M::strKminLessKmax), QString(), dialogs::Icon::Error);
    else if (r == LimitResult::NotANumber)
        dialogs::ShowMessage(QStringLiteral("'%1' is not a valid number").arg(edit->text()), QString(),
                             dialogs::Icon::Error);
    ShowLimits();
}

void TfmFiltr::ApplyKmax() {
    ApplyLimit(ui->edKmax, 0);
}
void TfmFiltr::ApplyKmin() {
    ApplyLimit(ui->edKmin, 1);
}
void TfmFiltr::ApplyFmax() {
    ApplyLimit(ui->edFmax, 2);
}

namespace {
// Counts both the main Return key and the keypad Enter key.
bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
} // namespace

bool TfmFiltr::edKmaxKeyDown(int key) {
    // Returning true consumes the key, so the edit does not also handle Enter itself.
    if (!IsEnter(key)) return false;
    ApplyKmax();
    return true;
}
bool TfmFiltr::edKminKeyDown(int key) {
    if (!IsEnter(key)) return false;
    ApplyKmin();
    return true;
}
bool TfmFiltr::edFmaxKeyDown(int key) {
    if (!IsEnter(key)) return false;
    ApplyFmax();
    return true;
}

void TfmFiltr::spbtKdBClick() {
    if (!CurFilterCurve) return;
    // SetFiltrDecibels changes the curve's unit. ShowLimits then updates the limits and titles,
    // and DrawCurve replots the points in the new unit.
    SetFiltrDecibels(*CurFilterCurve, ui->spbtKdB->isChecked());
    ShowLimits();
    DrawCurve();
}

void TfmFiltr::spbtFlogClick() {
    if (!CurFilterCurve) return;
    // Only the axis scale changes; the point values stay as they are, so the series is not
    // rebuilt.
    CurFilterCurve->Flog = ui->spbtFlog->isChecked();
    ShowLimits();
}

void TfmFiltr::spbtNewClick() {
    SetDefaultCurve();
}

void TfmFiltr::spbtSaveClick() {
    if (!CurFilterCurve) return;
    // The chosen folder is remembered under "sdSaveFlt" even when the user then declines to
    // replace an existing file. SaveFilterCurveFile returns an error text on failure and nothing
    // on success.
    DialogFolders& folders = *folders_;
    // The dialog belongs to this window, which would otherwise stay above it.
    dialogs::FileRequest request =
        FileDialogRequest(folders, QStringLiteral("sdSaveFlt"), CommandTitle(ui->spbtSave), this);
    request.defaultExtension = QStringLiteral("txt");
    const auto chosen = dialogs::SaveFile(request);
    if (!chosen) return;
    const QString name = WithDefaultExtension(*chosen, QStringLiteral("txt"));
    folders.setFolder(QStringLiteral("sdSaveFlt"), QFileInfo(name).absolutePath());
    if (QFileInfo::exists(name) &&
        dialogs::ShowMessage(FormatText(M::strReplaceFile, {name}), QString(), dialogs::Icon::Question,
                             dialogs::Yes | dialogs::No) != dialogs::Answer::Yes)
        return;
    if (const auto error = SaveFilterCurveFile(name, *CurFilterCurve))
        dialogs::ShowMessage(*error, QString(), dialogs::Icon::Error);
}

void TfmFiltr::spbtOpenClick() {
    if (!CurFilterCurve) return;
    DialogFolders& folders = *folders_;
    const dialogs::FileRequest request =
        FileDialogRequest(folders, QStringLiteral("odOpenFlt"), CommandTitle(ui->spbtOpen), this);
    const auto name = dialogs::OpenFile(request);
    if (!name) return;
    folders.setFolder(QStringLiteral("odOpenFlt"), QFileInfo(*name).absolutePath());
    // LoadFilterCurveFile also receives the current curve. When it is refused, the curve stays
    // untouched. A loaded curve is shown through LoadCurve, not FormShow, so it is kept even with
    // fewer than two points.
    const CurveFileResult loaded = LoadFilterCurveFile(*name, *CurFilterCurve);
    if (!loaded.curve) {
        ShowFileRefusal(*name, loaded.error);
        return;
    }
    *CurFilterCurve = *loaded.curve;
    LoadCurve();
}

void TfmFiltr::spbtExitClick() {
    // Ticks the box only when the auto-on option says so and the box is still unticked. click() is
    // used so that the box's own clicked handlers run.
    if (CurFiltrationCheckBox && CurAutoOn && CurAutoOn() && !CurFiltrationCheckBox->isChecked())
        CurFiltrationCheckBox->click();
    close();
}

// Converts the 1-based index to 0-based. It beeps when the curve held exactly one point before the
// insert.
void TfmFiltr::InsertPoint(int index, double f, double k) {
    if (!CurFilterCurve) return;
    if (CurFilterCurve->CountPoint == 1) QApplication::beep();
    InsertFiltrPoint(*CurFilterCurve, index - 1, f, k);
    DrawCurve();
}

void TfmFiltr::DeletePoint(int index) {
    if (!CurFilterCurve) return;
    DeleteFiltrPoint(*CurFilterCurve, index - 1);
    DrawCurve();
}

// A point hit is tried first. On a miss that lies on segment n, a point is inserted at n + 1
// (segment 2 gives index 3), with a dB value first turned back into gain. The new point then
// becomes the one dragged, at the index InsertFiltrPoint returns, or at n + 1 when it returns
// none. A Ctrl press deletes the hit point through the 1-based DeletePoint, hence the + 1. The
// hint tooltip is cleared during a drag.
void TfmFiltr::chFiltrMouseDown(QPoint at, bool ctrl) {
    if (!CurFilterCurve) return;
    Chart& chart = *ui->chFiltr;
    int pointHit = SeriesPointAt(chart, *series_, at, kHitTolerance);
    if (pointHit < 0) {
        const int lineHit = SeriesSegmentAt(chart, *series_, at, kHitTolerance);
        if (lineHit >= 0) {
            const double f = chart.BottomAxis().ValueAt(at.x());
            double g = chart.LeftAxis().ValueAt(at.y());
            if (CurFilterCurve->KdB) g = DbToGain(g);
            const auto inserted = InsertFiltrPoint(*CurFilterCurve, lineHit + 1, f, g);
            DrawCurve();
            pointHit = inserted ? *inserted : lineHit + 1;
        }
    }
    if (pointHit < 0) return;
    if (ctrl) {
        DeletePoint(pointHit + 1);
        return;
    }
    FiltrDragIndex = pointHit;
    chart.setToolTip(QString());
    downAt_ = lastAt_ = at;
}

// Only the series changes while dragging; the curve itself is updated on release. The clamp acts
// only in the direction of movement: with lastAt_.x at 100 and the plot's left edge at 50, a
// pointer at 30 gives x = 50. A pointer already outside the plot that moves back inward is not
// clamped. The frequency comes from DraggedFrequency, given the curve and the index. The gain is
// the raw axis value, in dB when KdB is set.
void TfmFiltr::chFiltrMouseMove(QPoint at) {
    if (FiltrDragIndex < 0 || !CurFilterCurve || FiltrDragIndex >= series_->Count()) return;
    Chart& chart = *ui->chFiltr;
    const QRect plot = chart.PlotRect();
    // Clamped to the plot in the direction of movement.
    QPoint p = at;
    if (p.x() < lastAt_.x()) p.setX(std::max(p.x(), plot.left()));
    if (p.x() > lastAt_.x()) p.setX(std::min(p.x(), plot.right()));
    if (p.y() < lastAt_.y()) p.setY(std::max(p.y(), plot.top()));
    if (p.y() > lastAt_.y()) p.setY(std::min(p.y(), plot.bottom()));
    lastAt_ = p;
    const int i = FiltrDragIndex;
    const double shown = chart.LeftAxis().ValueAt(p.y());
    const double f = DraggedFrequency(*CurFilterCurve, i, chart.BottomAxis().ValueAt(p.x()));
    series_->XValues().Set(i, f);
    series_->YValues().Set(i, shown);
    series_->Changed();
    FiltrStatusText = CurFilterCurve->KdB ? FormatText(M::strPointPosdB, {shown, f})
                                          : FormatText(M::strPointPosUnit, {shown, f});
    ShowStatus();
}

// The index is checked against the series count before the values are written back. A dB value is
// turned into gain, and a negative gain is stored as 0. Setting the index to -1 makes later moves
// do nothing, and DrawCurve replots from the stored values.
void TfmFiltr::chFiltrMouseUp() {
    if (FiltrDragIndex < 0 || !CurFilterCurve) return;
    const int i = FiltrDragIndex;
    if (i < series_->Count()) {
        const double shown = series_->YValue(i);
        CurFilterCurve->Points[static_cast<size_t>(i)].F = series_->XValue(i);
        CurFilterCurve->Points[static_cast<size_t>(i)].K =
            std::max(0.0, CurFilterCurve->KdB ? DbToGain(shown) : shown);
    }
    ui->chFiltr->setToolTip(Text(M::strFltHint));
    FiltrStatusText.clear();
    ShowStatus();
    FiltrDragIndex = -1;
    DrawCurve();
}

void TfmFiltr::ShowStatus() {
    ui->stbarFiltr->showMessage(FiltrStatusText);
}

// Chart events are never consumed and go on to QWidget::eventFilter. In the limit edits a key
// press is consumed only when it is Enter.
bool TfmFiltr::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->chFiltr) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::LeftButton)
                chFiltrMouseDown(m->position().toPoint(), m->modifiers() & Qt::ControlModifier);
            break;
        }
        case QEvent::MouseMove:
            chFiltrMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        case QEvent::MouseButtonRelease:
            chFiltrMouseUp();
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == ui->edKmax) return edKmaxKeyDown(key);
        if (watched == ui->edKmin) return edKminKeyDown(key);
        if (watched == ui->edFmax) return edFmaxKeyDown(key);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quarvel

/*
 * Draws an XY chart widget with a left, a right and a bottom axis and a list of series it owns.
 * Every size and tick the painting needs lives in a Layout, computed on first use by WidgetLayout
 * and cached in layout_. Invalidate drops that Layout and the cached background image. Axis and
 * series setters reach Invalidate or SeriesChanged, and SeriesChanged repaints only the plot's
 * inside while no automatic range moves. A paint copies or draws the background (fill, grid,
 * frame, axes, labels, titles), then clips to the plot's inside and draws each active series
 * through DrawSeries. DrawSeries picks the logic, source or value-list path, and within it either
 * filled pixel spans or a polyline.
 */
#include "platform/chart/chart.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QStaticText>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {

// Length in pixels of a tick mark outside the plot.
constexpr int kTickLength = 4;
// Pixels between a tick and its label, and between labels and a title.
constexpr int kGap = 2;
// Caps the number of ticks an axis produces, whatever its range and step.
constexpr int kMaxTicks = 500;
// Date-time axes hold their values in days; this converts between days and the millisecond steps
// below.
constexpr double kMsPerDay = 86400000.0;

// Label steps of a date-time axis, in milliseconds.
constexpr double kTimeSteps[] = {1,     2,     5,      10,     20,     50,      100,     200,     500,
                                 1e3,   2e3,   5e3,    10e3,   15e3,   30e3,    60e3,    120e3,   300e3,
                                 600e3, 900e3, 1800e3, 3600e3, 7200e3, 10800e3, 21600e3, 43200e3, 86400e3};

// The smallest step of the form {1, 2, 5} x 10^k that is at least raw.
double NiceStep(double raw) {
    // Zero, negative, NaN and infinite requests fall back to a step of 1.
    if (!(raw > 0.0) || !std::isfinite(raw)) return 1.0;
    // p is the power of ten at or below raw. For raw 0.037, p is 0.01 and the multipliers give
    // 0.01, 0.02 and 0.05, so 0.05 is returned. The small tolerance lets a raw of exactly 2e-2,
    // slightly off after rounding, return itself rather than 0.05.
    double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw * (1.0 - 1e-12)) return m * p;
    // Fallback for the case where none of the multipliers reached raw.
    return 10.0 * p;
}

// The next coarser step after step. On a date-time axis this is the first table entry strictly
// above it, converted back to days. Past the last entry (one day), and on other axes, it is
// NiceStep(step x 1.5), so 1 becomes 2, 2 becomes 5 and 5 becomes 10.
double NextStep(const ChartAxis& axis, double step) {
    if (axis.DateTime()) {
        double ms = step * kMsPerDay;
        for (double s : kTimeSteps)
            if (s > ms * (1.0 + 1e-9)) return s / kMsPerDay;
    }
    return NiceStep(step * 1.5);
}

// The starting step for a wanted raw step: the first time-table entry at least raw on a date-time
// axis, else a {1, 2, 5} x 10^k step. For example, 0.0001 days is 8640 ms and becomes 10 s. A raw
// step beyond a day keeps NiceStep in days. An axis increment above zero is a lower bound on the
// result.
double FirstStep(const ChartAxis& axis, double raw) {
    double step = raw;
    if (axis.DateTime()) {
        double ms = raw * kMsPerDay;
        step = NiceStep(raw);
        for (double s : kTimeSteps)
            if (s >= ms) {
                step = s / kMsPerDay;
                break;
            }
    } else {
        step = NiceStep(raw);
    }
    if (axis.Increment() > 0.0 && step < axis.Increment()) step = axis.Increment();
    return step;
}

// A logarithmic axis needs 0 < lo < hi. If lo is not positive (NaN included), it becomes hi /
// 1000, or 1 when hi is not positive either. Then hi is raised to lo x 10 if needed. For example,
// 0..50 becomes 0.05..50, and -3..-1 becomes 1..10.
void SafeLogRange(double& lo, double& hi) {
    if (!(lo > 0.0)) lo = hi > 0.0 ? hi / 1000.0 : 1.0;
    if (!(hi > lo)) hi = lo * 10.0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// ChartAxis

ChartAxis::ChartAxis(AxisSide side, Chart* chart) : side_(side), chart_(chart) {}

// Any axis setting can move ticks, label widths and the plot rectangle, so the whole layout and
// background are dropped.
void ChartAxis::Changed() {
    if (chart_) chart_->Invalidate();
}

void ChartAxis::SetAutomatic(bool on) {
    Assign(automatic_, on);
}

// An automatic axis reports the data range that Chart::Range finds in its series, without the
// logarithmic adjustment that the layout applies. A manual axis reports its stored limit.
double ChartAxis::Minimum() const {
    if (automatic_ && chart_) {
        double lo = 0.0, hi = 0.0;
        chart_->Range(*this, lo, hi);
        return lo;
    }
    return minimum_;
}

double ChartAxis::Maximum() const {
    if (automatic_ && chart_) {
        double lo = 0.0, hi = 0.0;
        chart_->Range(*this, lo, hi);
        return hi;
    }
    return maximum_;
}

// Leaving automatic mode freezes the other end at its current automatic value first. The order
// matters: Maximum() consults the series only while automatic_ is still true.
void ChartAxis::SetMinimum(double v) {
    if (!automatic_ && minimum_ == v) return;
    if (automatic_) maximum_ = Maximum();
    automatic_ = false;
    minimum_ = v;
    Changed();
}

void ChartAxis::SetMaximum(double v) {
    if (!automatic_ && maximum_ == v) return;
    // Same as SetMinimum, freezing the current automatic minimum before automatic_ is cleared.
    if (automatic_) minimum_ = Minimum();
    automatic_ = false;
    maximum_ = v;
    Changed();
}

// Sets both ends at once, so nothing needs freezing. It does nothing only when the axis is already
// manual with these exact limits.
void ChartAxis::SetMinMax(double minimum, double maximum) {
    if (!automatic_ && minimum_ == minimum && maximum_ == maximum) return;
    automatic_ = false;
    minimum_ = minimum;
    maximum_ = maximum;
    Changed();
}

// Shifts both ends by delta and makes the axis manual. For example, an automatic 0..10 scrolled by
// 2 becomes a fixed 2..12.
void ChartAxis::Scroll(double delta) {
    SetMinMax(Minimum() + delta, Maximum() + delta);
}

void ChartAxis::SetIncrement(double v) {
    Assign(increment_, v);
}
void ChartAxis::SetVisible(bool on) {
    Assign(visible_, on);
}
void ChartAxis::SetLogarithmic(bool on) {
    Assign(logarithmic_, on);
}
void ChartAxis::SetDateTime(bool on) {
    Assign(dateTime_, on);
}
void ChartAxis::SetDateTimeFormat(const QString& format) {
    Assign(dateTimeFormat_, format);
}
// Negative percentages are stored as 0. MakeTicks uses the value as a factor of 1 + percent / 100
// on each label's size.
void ChartAxis::SetLabelSeparation(int percent) {
    Assign(labelSeparation_, std::max(percent, 0));
}
void ChartAxis::SetTitle(const QString& title) {
    Assign(title_, title);
}
// Changes only the bold flag of the current title font.
void ChartAxis::SetTitleBold(bool on) {
    if (titleFont_.bold() == on) return;
    titleFont_.setBold(on);
    Changed();
}
void ChartAxis::SetTitleFont(const QFont& font) {
    Assign(titleFont_, font);
}
void ChartAxis::SetTitleColor(const QColor& c) {
    Assign(titleColor_, c);
}
void ChartAxis::SetLabelsFont(const QFont& font) {
    Assign(labelsFont_, font);
}
void ChartAxis::SetLabelsColor(const QColor& c) {
    Assign(labelsColor_, c);
}
void ChartAxis::SetLabelsVisible(bool on) {
    Assign(labelsVisible_, on);
}
void ChartAxis::SetGridVisible(bool on) {
    Assign(gridVisible_, on);
}
void ChartAxis::SetGridColor(const QColor& c) {
    Assign(gridColor_, c);
}
void ChartAxis::SetTicksColor(const QColor& c) {
    Assign(ticksColor_, c);
}
void ChartAxis::SetAxisLineColor(const QColor& c) {
    Assign(axisLineColor_, c);
}

// Limits are read through Minimum() and Maximum(), so an automatic source axis gives its current
// data range. Since automatic_ is copied too, this axis still recomputes from its own chart's
// series while it stays automatic. One Changed() call at the end invalidates the layout once.
void ChartAxis::AssignSettings(const ChartAxis& other) {
    automatic_ = other.automatic_;
    minimum_ = other.Minimum();
    maximum_ = other.Maximum();
    increment_ = other.increment_;
    visible_ = other.visible_;
    logarithmic_ = other.logarithmic_;
    dateTime_ = other.dateTime_;
    dateTimeFormat_ = other.dateTimeFormat_;
    labelSeparation_ = other.labelSeparation_;
    title_ = other.title_;
    titleFont_ = other.titleFont_;
    titleColor_ = other.titleColor_;
    labelsFont_ = other.labelsFont_;
    labelsColor_ = other.labelsColor_;
    labelsVisible_ = other.labelsVisible_;
    gridVisible_ = other.gridVisible_;
    gridColor_ = other.gridColor_;
    ticksColor_ = other.ticksColor_;
    axisLineColor_ = other.axisLineColor_;
    Changed();
}

// Shows a day value as a time of day in dateTimeFormat_, with a leading minus for negative values.
// Whole days are dropped: 1.25 days is 108,000,000 ms, which modulo one day gives 21,600,000 ms,
// or 06:00. NaN and infinities give an empty text.
QString ChartAxis::DateTimeText(double days) const {
    QString sign;
    if (days < 0) {
        sign = QStringLiteral("-");
        days = -days;
    }
    if (!std::isfinite(days)) return QString();
    // The 1e9-day cap keeps llround within range of a long long.
    long long ms = std::llround(std::min(days, 1e9) * kMsPerDay) % static_cast<long long>(kMsPerDay);
    return sign + QTime(0, 0).addMSecs(static_cast<int>(ms)).toString(dateTimeFormat_);
}

// Maps through the widget's cached layout, computing it if needed. Without a chart the result is
// 0.
double ChartAxis::ToPixel(double value) const {
    return chart_ ? chart_->WidgetAxisLayout(side_).map.ToPixel(value) : 0.0;
}

int ChartAxis::PixelOf(double value) const {
    double p = ToPixel(value);
    // A value far off the axis lands far beyond the edge on its own side, so that callers clamping to
    // the plot meet the nearer edge; only a value that is no number has no side.
    if (std::isnan(p)) return StartPixel();
    // The ±1e9 clamp keeps infinities and huge pixels within range of lround and the int
    // conversion.
    return static_cast<int>(std::lround(std::clamp(p, -1e9, 1e9)));
}

// Inverse of ToPixel through the same cached axis map.
double ChartAxis::ValueAt(double pixel) const {
    return chart_ ? chart_->WidgetAxisLayout(side_).map.ToValue(pixel) : 0.0;
}

// The bottom axis starts at the plot's left edge and the side axes at its bottom edge, since
// values rise upwards.
int ChartAxis::StartPixel() const {
    if (!chart_) return 0;
    QRect r = chart_->PlotRect();
    return side_ == AxisSide::Bottom ? r.left() : r.bottom();
}

// The far end: the plot's right edge for the bottom axis, its top edge for the side axes.
int ChartAxis::EndPixel() const {
    if (!chart_) return 0;
    QRect r = chart_->PlotRect();
    return side_ == AxisSide::Bottom ? r.right() : r.top();
}

// ---------------------------------------------------------------------------------------------------------
// ChartSeries

ChartSeries::ChartSeries(SeriesKind kind, const QString& name, Chart* chart)
    : kind_(kind), name_(name), chart_(chart) {}

// Goes through SeriesChanged, which repaints only the plot's inside while no automatic axis range
// moves.
void ChartSeries::Changed() {
    if (chart_) chart_->SeriesChanged();
}
void ChartSeries::SetActive(bool on) {
    if (active_ == on) return;
    active_ = on;
    Changed();
}
void ChartSeries::SetColor(const QColor& c) {
    if (color_ == c) return;
    color_ = c;
    Changed();
}
// Widths below 1 become 1. The comparison uses the clamped value, so setting 0 on a 1-pixel series
// does nothing.
void ChartSeries::SetWidth(int pixels) {
    if (width_ == std::max(pixels, 1)) return;
    width_ = std::max(pixels, 1);
    Changed();
}
void ChartSeries::SetStyle(Qt::PenStyle style) {
    if (style_ == style) return;
    style_ = style;
    Changed();
}
// Any side other than Right, Bottom included, attaches the series to the left axis.
void ChartSeries::SetVerticalAxis(AxisSide side) {
    const AxisSide wanted = side == AxisSide::Right ? AxisSide::Right : AxisSide::Left;
    if (verticalAxis_ == wanted) return;
    verticalAxis_ = wanted;
    // Which axes are shown depends on the series attached to them.
    if (chart_) chart_->Invalidate();
}
void ChartSeries::SetDrawAllPoints(bool on) {
    if (drawAllPoints_ == on) return;
    drawAllPoints_ = on;
    Changed();
}
// Negative radii become 0, which turns the markers off.
void ChartSeries::SetPointMarkerRadius(int pixels) {
    if (pointMarkerRadius_ == std::max(0, pixels)) return;
    pointMarkerRadius_ = std::max(0, pixels);
    Changed();
}
// Appends to both lists so they grow together. Each point triggers a change notification, and so a
// repaint request.
void ChartSeries::AddXY(double x, double y) {
    x_.Append(x);
    y_.Append(y);
    Changed();
}
// With a source set, DrawSeries draws a non-logic series from it instead of the series' own value
// lists.
void ChartSeries::SetSource(const SeriesSource* source) {
    source_ = source;
    Changed();
}
void ChartSeries::Clear() {
    x_.Clear();
    y_.Clear();
    Changed();
}

// Only drawn for a series of the Logic kind, which DrawSeries sends to DrawLogic.
void ChartSeries::SetLogicSource(const LogicLineSource* source) {
    logic_ = source;
    Changed();
}

// ---------------------------------------------------------------------------------------------------------
// Chart

Chart::Chart(QWidget* parent)
    : QWidget(parent), left_(AxisSide::Left, this), right_(AxisSide::Right, this),
      bottom_(AxisSide::Bottom, this) {
    // Every paint covers the whole widget with the background, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Lets MouseMoved fire while no button is held.
    setMouseTracking(true);
}

Chart::~Chart() = default;

// Any side other than Left or Right gives the bottom axis.
ChartAxis& Chart::Axis(AxisSide side) {
    return side == AxisSide::Left ? left_ : side == AxisSide::Right ? right_ : bottom_;
}

const ChartAxis& Chart::Axis(AxisSide side) const {
    return side == AxisSide::Left ? left_ : side == AxisSide::Right ? right_ : bottom_;
}

// The chart owns each series through a unique_ptr, so the returned pointer stays valid as the
// vector grows. The layout is dropped because a new series can make an axis shown.
ChartSeries* Chart::AddSeries(SeriesKind kind, const QString& name) {
    series_.push_back(std::make_unique<ChartSeries>(kind, name, this));
    Invalidate();
    return series_.back().get();
}

// With duplicate names the first one added is found; with none, the result is null.
ChartSeries* Chart::FindSeries(const QString& name) const {
    for (const auto& s : series_)
        if (s->Name() == name) return s.get();
    return nullptr;
}

void Chart::SetBackColor(const QColor& c) {
    if (backColor_ == c) return;
    backColor_ = c;
    Invalidate();
}

void Chart::SetFrameColor(const QColor& c) {
    if (frameColor_ == c) return;
    frameColor_ = c;
    Invalidate();
}

void Chart::SetMargins(int left, int top, int right, int bottom) {
    if (margins_ == QMargins(left, top, right, bottom)) return;
    margins_ = QMargins(left, top, right, bottom);
    Invalidate();
}

// Drops both caches so the next paint rebuilds the layout and background; update() schedules a
// repaint of the whole widget.
void Chart::Invalidate() {
    layout_.reset();
    background_ = QImage();
    update();
}

void Chart::SeriesChanged() {
    // New values move only automatic axes: while every range stays, so do the layout and the background,
    // and only the inside of the plot (where the series are drawn) needs painting.
    if (layout_ && RangesKept()) {
        // This is the same rectangle that DrawLayout clips the series to, so the frame and
        // background are left untouched.
        update(layout_->plot.adjusted(1, 1, -1, -1));
        return;
    }
    Invalidate();
}

// Only call this with layout_ set. Manual axes are skipped because series values cannot move them.
// Each automatic axis's current range, after the same logarithmic adjustment as ComputeLayout,
// must equal the laid-out range exactly. Any difference, however small, forces a full relayout.
bool Chart::RangesKept() const {
    const ChartAxis* axes[3] = {&left_, &right_, &bottom_};
    const AxisLayout* laid[3] = {&layout_->left, &layout_->right, &layout_->bottom};
    for (int i = 0; i < 3; ++i) {
        if (!axes[i]->automatic_) continue;
        double lo = 0.0, hi = 0.0;
        Range(*axes[i], lo, hi);
        if (axes[i]->logarithmic_) SafeLogRange(lo, hi);
        if (!(lo == laid[i]->map.lo && hi == laid[i]->map.hi)) return false;
    }
    return true;
}

// Computes and caches the layout if none is held.
QRect Chart::PlotRect() const {
    return WidgetLayout().plot;
}

// For an automatic axis, takes the union of the minimum and maximum of every active, non-empty
// series on it. The bottom axis uses every series' X values; a side axis uses the Y values of
// series attached to that side. For example, X values 0..5 and 3..9 give a bottom range of 0..9.
// With no such series, the stored limits are kept.
void Chart::Range(const ChartAxis& axis, double& lo, double& hi) const {
    lo = axis.minimum_;
    hi = axis.maximum_;
    if (!axis.automatic_) return;
    bool any = false;
    for (const auto& s : series_) {
        if (!s->Active() || s->Count() == 0) continue;
        const ValueList* values = nullptr;
        if (axis.side_ == AxisSide::Bottom)
            values = &s->XValues();
        else if (s->VerticalAxis() == axis.side_)
            values = &s->YValues();
        if (!values || values->Empty()) continue;
        double a = values->MinValue();
        double b = values->MaxValue();
        if (!any) {
            lo = a;
            hi = b;
            any = true;
        } else {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
    }
}

// A visible bottom axis is shown once any series exists; a side axis needs a series attached to
// it. Inactive series count in both cases.
bool Chart::AxisShown(const ChartAxis& axis) const {
    if (!axis.visible_) return false;
    for (const auto& s : series_)
        if (axis.side_ == AxisSide::Bottom || s->VerticalAxis() == axis.side_) return true;
    return false;
}

// Counts every label it formats in labelsFormatted_, which ComputeLayout resets. Numbers use the
// default locale without group separators; logarithmic labels get up to 15 significant digits.
QString Chart::FormatLabel(const ChartAxis& axis, double value, double step) const {
    ++labelsFormatted_;
    if (axis.dateTime_) return axis.DateTimeText(value);
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    if (axis.logarithmic_) return locale.toString(value, 'g', 15);
    // A value that rounding left within a billionth of a step of zero, such as 1e-17, is shown as
    // 0 and not as a signed tiny number.
    if (step > 0.0 && std::fabs(value) < step * 1e-9) value = 0.0;
    int decimals = 0;
    // Enough decimals to show the step. Step 0.05 gives ceil(1.30) = 2 decimals, step 5 gives 0,
    // and step 0.1 gives 1. The 1e-9 keeps a log10 of exactly 1 from rounding up to 2.
    if (step > 0.0) decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 15);
    return locale.toString(value, 'f', decimals);
}

// lengthPixels is the axis length. labelPixels is the room one label needs along the axis: the
// label height for side axes, or 0 on the bottom axis, where label widths are measured here
// instead.
void Chart::MakeTicks(const ChartAxis& axis, double lo, double hi, double lengthPixels, double labelPixels,
                      std::vector<Tick>& ticks) const {
    ticks.clear();
    // A span beyond a double (or none) has no steps: the axis shows its start alone.
    if (!AxisLimitsUsable(lo, hi)) {
        // Only a finite start gets the lone tick.
        if (std::isfinite(lo)) ticks.push_back({lo, FormatLabel(axis, lo, 0.0), 0.0, {}});
        return;
    }
    QFontMetricsF fm(axis.labelsFont_);
    double separation = 1.0 + axis.labelSeparation_ / 100.0;
    if (axis.logarithmic_) {
        // A logarithmic axis gets ticks only at powers of ten inside its range, with no fitting of
        // labels. For 0.05..500, k runs from ceil(-1.30) = -1 to floor(2.70) = 2, giving 0.1, 1,
        // 10 and 100. The tolerances keep a limit that lies exactly on a power.
        int k0 = static_cast<int>(std::ceil(std::log10(lo) - 1e-9));
        int k1 = static_cast<int>(std::floor(std::log10(hi) + 1e-9));
        for (int k = k0; k <= k1 && ticks.size() < kMaxTicks; ++k) {
            double v = std::pow(10.0, k);
            ticks.push_back({v, FormatLabel(axis, v, 0.0), 0.0, {}});
        }
        return;
    }
    if (labelPixels <= 0.0) {
        // Side by side labels: start from the width of the outermost labels at a coarse step.
        double coarse = FirstStep(axis, (hi - lo) / 10.0);
        labelPixels = std::max(fm.horizontalAdvance(FormatLabel(axis, lo, coarse)),
                               fm.horizontalAdvance(FormatLabel(axis, hi, coarse)));
    }
    // How many labels fit. For example, 300 pixels with 20-pixel labels at 50% separation gives
    // floor(300 / 30) = 10, and the first step aims at a tenth of the span.
    double maxCount = std::max(1.0, std::floor(lengthPixels / std::max(labelPixels * separation, 1.0)));
    double step = FirstStep(axis, (hi - lo) / maxCount);
    for (int attempt = 0; attempt < 60; ++attempt) {
        ticks.clear();
        // The first multiple of the step at or above lo.
        double first = std::ceil(lo / step - 1e-9) * step;
        // Far more ticks than labels fit (or a step below the values' resolution): widen before formatting
        // any, so that the work stays within a few times the labels that fit.
        const double count = std::floor(hi / step + 1e-9) - std::ceil(lo / step - 1e-9) + 1.0;
        // False when the step is too small to change first or hi in double precision; stepping by
        // it could never pass hi.
        const bool resolved = first + step > first && hi - step < hi;
        // On the 60th attempt the ticks are made whatever the count, so the list always holds
        // ticks when the loop ends.
        if (attempt + 1 < 60 && (!(count <= 2.0 * maxCount + 2.0) || !resolved)) {
            step = NextStep(axis, step);
            continue;
        }
        // Each value is computed as first plus a multiple of the step, not by repeated addition,
        // so rounding does not drift along the axis. The tolerance keeps a hi that is itself a
        // multiple.
        for (double v = first; v <= hi + step * 1e-9 && ticks.size() < kMaxTicks;
             v = first + step * static_cast<double>(ticks.size()))
            ticks.push_back({v, FormatLabel(axis, v, step), 0.0, {}});
        if (axis.side_ != AxisSide::Bottom) return;
        // Bottom labels stand side by side: widen the step until the widest label fits.
        double widest = 0.0;
        for (const Tick& t : ticks)
            widest = std::max(widest, fm.horizontalAdvance(t.label));
        // For example, 600 pixels with 12 ticks leaves 50 pixels a label. A widest label of 40
        // pixels at 50% separation needs 60, so the step is widened and the ticks rebuilt.
        double perLabel = lengthPixels / std::max<double>(ticks.size(), 1.0);
        if (widest * separation <= perLabel || ticks.size() <= 1) return;
        step = NextStep(axis, step);
    }
}

// The steps run in an order fixed by their dependencies. The bottom axis's label and title heights
// fix the plot's height. That height sets the side axes' ticks, whose widest labels fix the left
// and right edges. Those edges set the bottom axis's ticks. Finally the labels are measured and
// prepared, and the pixel ends of each map are set. Label metrics use the given device, so a
// printer gets its own sizes.
Chart::Layout Chart::ComputeLayout(const QRect& target, QPaintDevice* device) const {
    labelsFormatted_ = 0;
    Layout L;
    double lo[3], hi[3];
    const ChartAxis* axes[3] = {&left_, &right_, &bottom_};
    AxisLayout* outs[3] = {&L.left, &L.right, &L.bottom};
    for (int i = 0; i < 3; ++i) {
        Range(*axes[i], lo[i], hi[i]);
        if (axes[i]->logarithmic_) SafeLogRange(lo[i], hi[i]);
        outs[i]->shown = AxisShown(*axes[i]);
        outs[i]->map.lo = lo[i];
        outs[i]->map.hi = hi[i];
        outs[i]->map.logarithmic = axes[i]->logarithmic_;
    }

    auto titleHeight = [&](const ChartAxis& a) {
        return a.title_.isEmpty() ? 0.0 : QFontMetricsF(a.titleFont_, device).height() + kGap;
    };
    auto labelHeight = [&](const ChartAxis& a) { return QFontMetricsF(a.labelsFont_, device).height(); };

    double bottomSpace = 0.0;
    if (L.bottom.shown) {
        if (bottom_.labelsVisible_) bottomSpace += kTickLength + kGap + labelHeight(bottom_);
        bottomSpace += titleHeight(bottom_);
    }
    int top = target.top() + margins_.top();
    int bottom = target.bottom() - margins_.bottom() - static_cast<int>(std::ceil(bottomSpace));
    // The plot is kept at least one pixel high, however little room is left.
    if (bottom < top + 1) bottom = top + 1;
    double height = bottom - top;

    double sideSpace[2] = {0.0, 0.0};
    for (int i = 0; i < 2; ++i) {
        const ChartAxis& a = *axes[i];
        if (!outs[i]->shown) continue;
        // A side axis's labels are stacked vertically, so the label height is the room each one
        // needs.
        MakeTicks(a, lo[i], hi[i], height, labelHeight(a), outs[i]->ticks);
        if (a.labelsVisible_) {
            QFontMetricsF fm(a.labelsFont_, device);
            double widest = 0.0;
            for (const Tick& t : outs[i]->ticks)
                widest = std::max(widest, fm.horizontalAdvance(t.label));
            sideSpace[i] += kTickLength + kGap + widest;
        }
        sideSpace[i] += titleHeight(a);
    }
    int left = target.left() + margins_.left() + static_cast<int>(std::ceil(sideSpace[0]));
    int right = target.right() - margins_.right() - static_cast<int>(std::ceil(sideSpace[1]));
    // A bottom label is centred on its tick: the first and last ones need half their width beside the
    // plot, whether or not a side axis gives that room.
    if (L.bottom.shown && bottom_.labelsVisible_ && right > left) {
        // Bottom ticks at the provisional width, made only to learn how wide the outermost labels
        // are.
        std::vector<Tick> probe;
        MakeTicks(bottom_, lo[2], hi[2], right - left, 0.0, probe);
        QFontMetricsF fm(bottom_.labelsFont_, device);
        double half = 0.0;
        for (const Tick& t : probe)
            half = std::max(half, fm.horizontalAdvance(t.label) / 2.0);
        // One extra pixel beyond half the widest label.
        const int room = static_cast<int>(std::ceil(half)) + 1;
        left = std::max(left, target.left() + room);
        right = std::min(right, target.right() - room);
    }
    // The plot is kept at least one pixel wide.
    if (right < left + 1) right = left + 1;
    L.plot = QRect(QPoint(left, top), QPoint(right, bottom));

    // Made again at the final width, which can be narrower than the probe's.
    if (L.bottom.shown) MakeTicks(bottom_, lo[2], hi[2], right - left, 0.0, L.bottom.ticks);
    for (int i = 0; i < 3; ++i) {
        QFontMetricsF fm(axes[i]->labelsFont_, device);
        for (Tick& t : outs[i]->ticks) {
            t.width = fm.horizontalAdvance(t.label);
            // Plain, cached static text, so each paint draws the prepared labels without laying
            // them out again.
            t.text = QStaticText(t.label);
            t.text.setTextFormat(Qt::PlainText);
            t.text.setPerformanceHint(QStaticText::AggressiveCaching);
        }
    }

    // The side axes map lo to the plot's bottom row and hi to its top row, so values rise upwards.
    // The bottom axis maps lo to the left column and hi to the right column.
    L.left.map.p0 = L.right.map.p0 = L.plot.bottom();
    L.left.map.p1 = L.right.map.p1 = L.plot.top();
    L.bottom.map.p0 = L.plot.left();
    L.bottom.map.p1 = L.plot.right();
    return L;
}

const Chart::Layout& Chart::WidgetLayout() const {
    // The widget itself serves as the paint device for font metrics, hence the const_cast in this
    // const getter.
    if (!layout_) layout_ = std::make_unique<Layout>(ComputeLayout(rect(), const_cast<Chart*>(this)));
    return *layout_;
}

const Chart::AxisLayout& Chart::WidgetAxisLayout(AxisSide side) const {
    const Layout& L = WidgetLayout();
    return side == AxisSide::Left ? L.left : side == AxisSide::Right ? L.right : L.bottom;
}

// Samples are only high or low. Each is drawn at the source's HighY or LowY on the series'
// vertical axis, in one of two ways depending on how many samples fall in a pixel column.
void Chart::DrawLogic(QPainter& painter, const ChartSeries& s, const Layout& L) const {
    const LogicLineSource* src = s.LogicSource();
    if (src == nullptr) return;
    const std::int64_t n = src->Count();
    if (n <= 0) return;
    const AxisMap& ym = s.VerticalAxis() == AxisSide::Right ? L.right.map : L.left.map;
    const AxisMap& xm = L.bottom.map;
    PlotColumns pc{L.plot.left(), L.plot.right(), L.plot.top(), L.plot.bottom()};
    const double step = src->StepX();
    QPen pen(s.Color());
    pen.setWidth(s.Width());
    pen.setStyle(s.Style());
    // Taken for a single sample, for no positive step, or when LogicPixelsPerSample is at least 1.
    if (n == 1 || !(step > 0.0) || LogicPixelsPerSample(step, xm) >= 1.0) {
        // Zoomed in: every visible sample as a stair point (at most about one per pixel column).
        const double x0 = src->FirstX();
        // Min and max keep the visible range ordered even if the bottom axis runs right to left.
        const double vLeft = std::min(xm.ToValue(pc.firstColumn), xm.ToValue(pc.lastColumn));
        const double vRight = std::max(xm.ToValue(pc.firstColumn), xm.ToValue(pc.lastColumn));
        std::int64_t first = 0, last = n - 1;
        if (step > 0.0) {
            // One extra sample on each side, clamped to 0..n-1, so the stairs run out to the
            // plot's edges. For example, x0 = 0, step 0.5 and a view of 10..20 give indices 19 to
            // 41.
            first = static_cast<std::int64_t>(
                std::clamp(std::floor((vLeft - x0) / step) - 1.0, 0.0, static_cast<double>(n - 1)));
            last = static_cast<std::int64_t>(
                std::clamp(std::ceil((vRight - x0) / step) + 1.0, 0.0, static_cast<double>(n - 1)));
        }
        logicX_.clear();
        logicY_.clear();
        for (std::int64_t i = first; i <= last; ++i) {
            logicX_.push_back(x0 + static_cast<double>(i) * step);
            logicY_.push_back(src->Sample(i) ? src->HighY() : src->LowY());
        }
        scratch_.clear();
        BuildStairPolyline(logicX_.data(), logicY_.data(), static_cast<int>(logicX_.size()), xm, ym, pc,
                           scratch_);
        painter.setPen(pen);
        // A lone point is drawn as a point rather than as a one-point polyline.
        if (scratch_.size() == 1)
            painter.drawPoint(scratch_.front());
        else if (!scratch_.empty())
            painter.drawPolyline(scratch_.data(), static_cast<int>(scratch_.size()));
        return;
    }
    // Zoomed out: one question per pixel column; equal neighbours become one horizontal run.
    LogicColumnRanges(n, src->FirstX(), step, xm, pc.firstColumn, pc.lastColumn, ranges_);
    // Columns outside the trimmed span keep Low, but the drawing below never reaches them.
    levels_.assign(ranges_.size(), LineLevel::Low);
    size_t begin = 0;
    while (begin < ranges_.size() && ranges_[begin].first < 0)
        ++begin;
    size_t end = ranges_.size();
    while (end > begin && ranges_[end - 1].first < 0)
        --end;
    if (begin >= end) return;
    src->Levels(std::span<const SampleRange>(ranges_.data() + begin, end - begin),
                std::span<LineLevel>(levels_.data() + begin, end - begin));
    // Clamps a value's pixel row to the plot's rows.
    auto row = [&](double y) {
        return std::clamp(static_cast<int>(std::lround(ym.ToPixel(y))), pc.firstRow, pc.lastRow);
    };
    const int low = row(src->LowY());
    const int high = row(src->HighY());
    segments_.clear();
    size_t c = begin;
    while (c < end) {
        const int x = pc.firstColumn + static_cast<int>(c);
        // A column where the level changes is drawn as a vertical line spanning the low and high
        // rows.
        if (levels_[c] == LineLevel::Changing) {
            segments_.emplace_back(x, std::min(low, high), x, std::max(low, high));
            ++c;
            continue;
        }
        // A run of equal levels becomes one horizontal segment. For example, columns 10 to 14 all
        // High give one line from x 10 to x 14 at the high row.
        size_t d = c + 1;
        while (d < end && levels_[d] == levels_[c])
            ++d;
        const int y = levels_[c] == LineLevel::High ? high : low;
        segments_.emplace_back(x, y, pc.firstColumn + static_cast<int>(d) - 1, y);
        c = d;
    }
    // At one solid pixel, each segment becomes a one-pixel-thick rectangle covering both its ends,
    // filled with the series colour.
    if (s.Width() == 1 && s.Style() == Qt::SolidLine) {
        spans_.clear();
        for (const QLine& l : segments_)
            spans_.emplace_back(QRect(l.p1(), l.p2()).normalized());
        painter.setPen(Qt::NoPen);
        painter.setBrush(s.Color());
        painter.drawRects(spans_.data(), static_cast<int>(spans_.size()));
        return;
    }
    painter.setPen(pen);
    painter.drawLines(segments_.data(), static_cast<int>(segments_.size()));
}

// The spans are cut to the plot's inside, so they need no clipping (which costs more per span than the
// cut); the few segments are clipped as usual.
void Chart::FillSpans(QPainter& painter, const ChartSeries& s, const Layout& L) const {
    // When WriteSpans cannot write into the image, each span is cut to the plot's inside and the
    // kept ones are packed at the front of spans_. They are then filled with clipping off, and the
    // painter's clipping state is restored afterwards.
    const QRect inside = L.plot.adjusted(1, 1, -1, -1);
    if (!WriteSpans(painter, s.Color(), inside)) {
        size_t kept = 0;
        for (const QRect& r : spans_) {
            QRect cut = r.intersected(inside);
            if (!cut.isEmpty()) spans_[kept++] = cut;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(s.Color());
        bool clipped = painter.hasClipping();
        painter.setClipping(false);
        painter.drawRects(spans_.data(), static_cast<int>(kept));
        painter.setClipping(clipped);
    }
    // The segments are drawn with a 1-pixel pen under the painter's clip in either case.
    painter.setPen(QPen(s.Color(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawLines(segments_.data(), static_cast<int>(segments_.size()));
}

// The rasteriser's rectangle fill costs far more per one-pixel-wide span than the span's few pixels: on a
// 32-bit raster image drawn without scaling, opaque spans are written straight into its lines, cut to the
// plot's inside, the image and the part of it being painted (the widget's dirty region when that is one
// rectangle).
bool Chart::WriteSpans(QPainter& painter, const QColor& color, const QRect& inside) const {
    QPaintEngine* engine = painter.paintEngine();
    // Only opaque colours qualify, because an opaque SourceOver fill equals overwriting the pixel,
    // which is what the direct write does.
    if (!engine || engine->type() != QPaintEngine::Raster || color.alpha() != 255) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return false;
    // A shared image would be copied by the first write, away from the painter's own.
    if (!image->isDetached() || image->devicePixelRatio() != 1.0) return false;
    if (painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QTransform t = painter.deviceTransform();
    // Only whole-pixel translations qualify, so chart pixels map one to one onto image pixels.
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
        return false;
    const QPoint shift(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    QRect allowed = image->rect();
    // The region being painted. With several rectangles the usual fill is used instead.
    const QRegion dirty = engine->systemClip();
    if (!dirty.isEmpty()) {
        if (dirty.rectCount() != 1) return false;
        allowed &= dirty.boundingRect();
    }
    // Where spans may go, in the chart's own pixels.
    const QRect bounds = inside & allowed.translated(-shift);
    // Nothing of the plot is being painted, so there is nothing to write and the spans count as
    // done.
    if (bounds.isEmpty()) return true;
    const int left = bounds.left(), right = bounds.right(), top = bounds.top(), bottom = bounds.bottom();
    const quint32 pixel = color.rgba();
    // The stride counts 32-bit pixels per image line, not bytes.
    const qsizetype stride = image->bytesPerLine() / 4;
    // Points at the image pixel that holds the chart's pixel (0, 0).
    quint32* const origin = reinterpret_cast<quint32*>(image->bits()) + shift.y() * stride + shift.x();
    for (const QRect& r : spans_) {
        const int x0 = std::max(r.left(), left), x1 = std::min(r.right(), right);
        const int y0 = std::max(r.top(), top), y1 = std::min(r.bottom(), bottom);
        if (x0 > x1 || y0 > y1) continue;
        quint32* line = origin + y0 * stride + x0;
        // A one-column span is written pixel by pixel down the lines; wider spans are filled a
        // line at a time.
        if (x0 == x1) {
            for (int y = y0; y <= y1; ++y, line += stride)
                *line = pixel;
        } else {
            for (int y = y0; y <= y1; ++y, line += stride)
                std::fill_n(line, x1 - x0 + 1, pixel);
        }
    }
    return true;
}

// A source's points: those in view when they are few, else per pixel column the first, the extremes and
// the last, which draw the same picture.
void Chart::DrawSourceSeries(QPainter& painter, const ChartSeries& s, const Layout& L) const {
    const SeriesSource& src = *s.Source();
    const std::int64_t n = src.Count();
    const double x0 = src.X0();
    const double step = src.Step();
    const AxisMap& ym = s.VerticalAxis() == AxisSide::Right ? L.right.map : L.left.map;
    const AxisMap& xm = L.bottom.map;
    // Nothing is drawn without samples, without a positive step, or when the bottom axis does not
    // run left to right.
    if (n <= 0 || !(step > 0.0) || !(xm.p1 > xm.p0)) return;
    PlotColumns pc{L.plot.left(), L.plot.right(), L.plot.top(), L.plot.bottom()};
    // The fractional sample index that lies at a pixel column.
    const auto indexAt = [&](double pixel) { return (xm.ToValue(pixel) - x0) / step; };
    // The sample range reaches one column beyond each plot edge plus one sample, clamped to
    // 0..n-1, so lines leaving the plot continue to its edge.
    const double lo = std::clamp(std::floor(indexAt(pc.firstColumn - 1.0)) - 1.0, 0.0, double(n - 1));
    const double hi = std::clamp(std::ceil(indexAt(pc.lastColumn + 1.0)) + 1.0, 0.0, double(n - 1));
    const auto first = static_cast<std::int64_t>(lo);
    const auto last = static_cast<std::int64_t>(hi);
    // The plot's columns plus one extra on each side.
    const int columns = pc.lastColumn - pc.firstColumn + 3;
    sourceX_.clear();
    sourceY_.clear();
    // At most four samples a column are drawn as they are. For example, a 500-column plot draws up
    // to 2012 samples directly.
    if (last - first + 1 <= 4 * static_cast<std::int64_t>(columns)) {
        for (std::int64_t i = first; i <= last; ++i) {
            sourceX_.push_back(x0 + static_cast<double>(i) * step);
            sourceY_.push_back(src.Y(i));
        }
    } else {
        std::int64_t a = first;
        for (int c = pc.firstColumn - 1; c <= pc.lastColumn + 1 && a <= last; ++c) {
            // The points whose pixel rounds to column c.
            const double end = std::ceil(indexAt(c + 0.5));
            const std::int64_t b =
                std::clamp(static_cast<std::int64_t>(std::clamp(end, -1.0, double(n))), a, last + 1);
            if (b <= a) continue;
            double mn = 0.0, mx = 0.0;
            src.MinMax(a, b, mn, mx);
            const double xa = x0 + static_cast<double>(a) * step;
            const double xb = x0 + static_cast<double>(b - 1) * step;
            // Four points a column: the first sample and the minimum and maximum at the first
            // sample's x, then the last sample at its own x.
            sourceX_.insert(sourceX_.end(), {xa, xa, xa, xb});
            sourceY_.insert(sourceY_.end(), {src.Y(a), mn, mx, src.Y(b - 1)});
            a = b;
        }
    }
    const int count = static_cast<int>(sourceX_.size());
    if (count == 0) return;
    // One solid pixel without every point: the column points become filled spans and joining
    // segments.
    if (s.Width() == 1 && s.Style() == Qt::SolidLine && !s.DrawAllPoints()) {
        spans_.clear();
        segments_.clear();
        BuildMinMaxSpans(sourceX_.data(), sourceY_.data(), count, xm, ym, pc, spans_, segments_);
        FillSpans(painter, s, L);
        return;
    }
    scratch_.clear();
    if (s.DrawAllPoints())
        BuildFullPolyline(sourceX_.data(), sourceY_.data(), count, xm, ym, pc, scratch_);
    else
        BuildMinMaxPolyline(sourceX_.data(), sourceY_.data(), count, xm, ym, pc, scratch_);
    StrokeScratch(painter, s);
}

void Chart::StrokeScratch(QPainter& painter, const ChartSeries& s) const {
    if (scratch_.empty()) return;
    QPen pen(s.Color());
    pen.setWidth(s.Width());
    pen.setStyle(s.Style());
    painter.setPen(pen);
    if (scratch_.size() == 1)
        painter.drawPoint(scratch_.front());
    else
        painter.drawPolyline(scratch_.data(), static_cast<int>(scratch_.size()));
}

// Logic series go to DrawLogic and series with a source go to DrawSourceSeries. Only the rest are
// drawn from the series' own value lists.
void Chart::DrawSeries(QPainter& painter, const ChartSeries& s, const Layout& L) const {
    if (s.Kind() == SeriesKind::Logic) {
        DrawLogic(painter, s, L);
        return;
    }
    if (s.Source()) {
        DrawSourceSeries(painter, s, L);
        return;
    }
    // Only as many points as the shorter list holds.
    int n = std::min(s.XValues().Count(), s.YValues().Count());
    if (n == 0) return;
    const AxisMap& ym = s.VerticalAxis() == AxisSide::Right ? L.right.map : L.left.map;
    const AxisMap& xm = L.bottom.map;
    PlotColumns pc{L.plot.left(), L.plot.right(), L.plot.top(), L.plot.bottom()};
    const double* x = s.XValues().Data();
    const double* y = s.YValues().Data();
    // The reduced drawing paths need X values in order and a bottom axis that runs left to right.
    bool ascending = s.XValues().Ascending() && xm.p1 >= xm.p0;
    // Pixel spans are a shortcut for pixels; pictures made of lines (metafiles, SVG, printouts) get the
    // traces as lines.
    const int deviceType = painter.device() ? painter.device()->devType() : QInternal::Image;
    const bool raster =
        deviceType == QInternal::Image || deviceType == QInternal::Pixmap || deviceType == QInternal::Widget;
    // A one-pixel solid FastLine on a raster device, with ordered X, becomes filled spans.
    if (raster && s.Kind() == SeriesKind::FastLine && !s.DrawAllPoints() && ascending && s.Width() == 1 &&
        s.Style() == Qt::SolidLine) {
        spans_.clear();
        segments_.clear();
        BuildMinMaxSpans(x, y, n, xm, ym, pc, spans_, segments_);
        FillSpans(painter, s, L);
        return;
    }
    scratch_.clear();
    // Each pair of neighbouring stair points spans a horizontal or vertical run. As a rectangle
    // cut to the plot's inside, it is one pixel thick; a lone point becomes a single-pixel
    // rectangle.
    if (raster && s.Kind() == SeriesKind::Stair && ascending && s.Width() == 1 &&
        s.Style() == Qt::SolidLine) {
        // A stair line is all horizontal and vertical runs: filled as rectangles, a horizontal run is one
        // span instead of a pixel-by-pixel stroke.
        BuildStairPolyline(x, y, n, xm, ym, pc, scratch_);
        QRect inside = L.plot.adjusted(1, 1, -1, -1);
        spans_.clear();
        if (scratch_.size() == 1) {
            QRect dot = QRect(scratch_.front(), QSize(1, 1)).intersected(inside);
            if (!dot.isEmpty()) spans_.push_back(dot);
        }
        for (size_t i = 1; i < scratch_.size(); ++i) {
            QRect cut = QRect(scratch_[i - 1], scratch_[i]).normalized().intersected(inside);
            if (!cut.isEmpty()) spans_.push_back(cut);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(s.Color());
        bool clipped = painter.hasClipping();
        // Every rectangle is already cut to the inside, so the clip is switched off for the fill
        // and then restored.
        painter.setClipping(false);
        painter.drawRects(spans_.data(), static_cast<int>(spans_.size()));
        painter.setClipping(clipped);
        return;
    }
    // Stairs need ordered X; out of order, they and FastLines fall back to a line through every
    // point.
    if (s.Kind() == SeriesKind::Stair && ascending)
        BuildStairPolyline(x, y, n, xm, ym, pc, scratch_);
    else if (s.Kind() == SeriesKind::FastLine && !s.DrawAllPoints() && ascending)
        BuildMinMaxPolyline(x, y, n, xm, ym, pc, scratch_);
    else
        BuildFullPolyline(x, y, n, xm, ym, pc, scratch_);
    if (scratch_.empty()) return;
    StrokeScratch(painter, s);
    // Markers are drawn only for Line series, for every point whose centre lies within the radius
    // of the plot. They are filled a lighter shade and remain under the painter's clip.
    if (s.PointMarkerRadius() > 0 && s.Kind() == SeriesKind::Line) {
        const int r = s.PointMarkerRadius();
        painter.setPen(QPen(s.Color(), 1));
        painter.setBrush(s.Color().lighter(170));
        for (int i = 0; i < n; ++i) {
            const QPointF c(xm.ToPixel(x[i]), ym.ToPixel(y[i]));
            if (std::isfinite(c.x()) && std::isfinite(c.y()) &&
                L.plot.adjusted(-r, -r, r, r).contains(c.toPoint()))
                painter.drawEllipse(c, r, r);
        }
        painter.setBrush(Qt::NoBrush);
    }
}

// Paints the chart into any painter at target. At the widget's own size and DPI, the cached layout
// is reused and only translated. Otherwise a fresh layout is computed for the target with the
// device's font metrics; it is not cached, and the background is drawn directly.
void Chart::Draw(QPainter& painter, const QRect& target) const {
    QPaintDevice* device = painter.device();
    if (target.size() == size() && device && device->logicalDpiX() == logicalDpiX() &&
        device->logicalDpiY() == logicalDpiY()) {
        // The chart at its own size: the widget's layout (and its prepared labels) serves as it is.
        painter.save();
        painter.translate(target.topLeft());
        DrawLayout(painter, rect(), WidgetLayout(), CanUseBackground(painter));
        painter.restore();
        return;
    }
    DrawLayout(painter, target, ComputeLayout(target, device), false);
}

// The cached background holds the widget's own pixels at a pixel ratio of 1. It therefore fits
// only a raster device at ratio 1, drawn with at most a translation.
bool Chart::CanUseBackground(QPainter& painter) const {
    // A raster picture of the chart's own pixels: copy the prepared background instead of drawing it.
    QPaintDevice* device = painter.device();
    if (!device || device->devicePixelRatioF() != 1.0 || devicePixelRatioF() != 1.0) return false;
    int type = device->devType();
    if (type != QInternal::Image && type != QInternal::Pixmap && type != QInternal::Widget) return false;
    return painter.deviceTransform().type() <= QTransform::TxTranslate;
}

// exposed is the region being repainted; when it has several rectangles, the background is copied
// one rectangle at a time.
void Chart::DrawLayout(QPainter& painter, const QRect& target, const Layout& L, bool useBackground,
                       const QRegion& exposed) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    if (useBackground) {
        // Invalidate and resizeEvent empty the image, so a size mismatch means the background has
        // to be rebuilt.
        if (background_.size() != size()) {
            background_ = QImage(size(), QImage::Format_RGB32);
            QPainter p(&background_);
            DrawBackground(p, rect(), L);
        }
        // An empty region or a single rectangle is covered by one copy.
        if (exposed.rectCount() <= 1) {
            painter.drawImage(target.topLeft(), background_);
        } else {
            // Copied rectangle by rectangle: under a clip of several rectangles the paint engine blends the
            // picture span by span instead, handing pieces of it to helper threads on every paint.
            for (const QRect& r : exposed) {
                painter.save();
                painter.setClipRect(r);
                painter.drawImage(target.topLeft(), background_);
                painter.restore();
            }
        }
    } else {
        // Painters that cannot take the cached picture get the background drawn directly.
        DrawBackground(painter, target, L);
    }
    // Inside the frame, so the frame stays whole.
    painter.setClipRect(L.plot.adjusted(1, 1, -1, -1));
    for (const auto& s : series_)
        if (s->Active()) DrawSeries(painter, *s, L);
    painter.restore();
}

// Draws everything that does not depend on series values: the fill, dotted grid lines at each
// tick, the frame, the axis lines, the ticks, the labels and the rotated side titles.
void Chart::DrawBackground(QPainter& painter, const QRect& target, const Layout& L) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(target, backColor_);
    const QRect& plot = L.plot;

    // Grid under the series.
    auto grid = [&](const ChartAxis& a, const AxisLayout& al) {
        if (!al.shown || !a.gridVisible_) return;
        std::vector<QLine> lines;
        for (const Tick& t : al.ticks) {
            int p = static_cast<int>(std::lround(al.map.ToPixel(t.value)));
            if (a.side_ == AxisSide::Bottom) {
                // Grid lines lie strictly inside the plot, so they never cover the frame.
                if (p > plot.left() && p < plot.right()) lines.emplace_back(p, plot.top(), p, plot.bottom());
            } else if (p > plot.top() && p < plot.bottom()) {
                lines.emplace_back(plot.left(), p, plot.right(), p);
            }
        }
        painter.setPen(QPen(a.gridColor_, 0, Qt::DotLine));
        painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    };
    grid(bottom_, L.bottom);
    grid(left_, L.left);
    grid(right_, L.right);

    painter.setPen(QPen(frameColor_, 0));
    // With a cosmetic pen a rectangle's outline covers one pixel more than its size, hence the
    // reduction: the frame then falls on the plot's outermost pixels.
    painter.drawRect(QRect(plot.topLeft(), plot.size() - QSize(1, 1)));

    auto axis = [&](const ChartAxis& a, const AxisLayout& al) {
        if (!al.shown) return;
        painter.setPen(QPen(a.axisLineColor_, 0));
        if (a.side_ == AxisSide::Left)
            painter.drawLine(plot.left(), plot.top(), plot.left(), plot.bottom());
        else if (a.side_ == AxisSide::Right)
            painter.drawLine(plot.right(), plot.top(), plot.right(), plot.bottom());
        else
            painter.drawLine(plot.left(), plot.bottom(), plot.right(), plot.bottom());
        QFontMetricsF fm(a.labelsFont_, painter.device());
        painter.setFont(a.labelsFont_);
        double labelRight = 0.0;
        // The right end of the last bottom label drawn, with its separation added; bottom labels
        // that would overlap it are skipped.
        double lastLabelEnd = -1e300;
        for (const Tick& t : al.ticks) {
            int p = static_cast<int>(std::lround(al.map.ToPixel(t.value)));
            painter.setPen(QPen(a.ticksColor_, 0));
            if (a.side_ == AxisSide::Left)
                painter.drawLine(plot.left() - kTickLength, p, plot.left() - 1, p);
            else if (a.side_ == AxisSide::Right)
                painter.drawLine(plot.right() + 1, p, plot.right() + kTickLength, p);
            else
                painter.drawLine(p, plot.bottom() + 1, p, plot.bottom() + kTickLength);
            if (!a.labelsVisible_) continue;
            painter.setPen(a.labelsColor_);
            double w = t.width;
            double h = fm.height();
            QRectF box;
            if (a.side_ == AxisSide::Left)
                box = QRectF(plot.left() - kTickLength - kGap - w, p - h / 2, w, h);
            else if (a.side_ == AxisSide::Right)
                box = QRectF(plot.right() + kTickLength + kGap, p - h / 2, w, h);
            else {
                box = QRectF(p - w / 2, plot.bottom() + kTickLength + kGap, w, h);
                // For example, a 40-pixel label at 50% separation leaves the next label 20 pixels
                // clear of its right end before it may start.
                if (box.left() < lastLabelEnd) continue;
                lastLabelEnd = box.right() + w * a.labelSeparation_ / 100.0;
            }
            // The widest label drawn, which places a side title just beyond the labels.
            labelRight = std::max(labelRight, w);
            painter.drawStaticText(box.topLeft(), t.text);
        }
        if (a.title_.isEmpty()) return;
        QFontMetricsF tfm(a.titleFont_, painter.device());
        double th = tfm.height();
        double labelSpace = a.labelsVisible_ ? kTickLength + kGap + labelRight : 0.0;
        painter.setFont(a.titleFont_);
        painter.setPen(a.titleColor_);
        if (a.side_ == AxisSide::Bottom) {
            // The bottom title goes below the labels, centred across the plot's width.
            double top = plot.bottom() + (a.labelsVisible_ ? kTickLength + kGap + fm.height() : 0.0);
            painter.drawText(QRectF(plot.left(), top, plot.width(), th), Qt::AlignCenter | Qt::TextDontClip,
                             a.title_);
            return;
        }
        painter.save();
        double cy = plot.center().y();
        if (a.side_ == AxisSide::Left) {
            // The left title reads upwards and the right one downwards. Each is centred on the
            // plot's middle row, one gap beyond that side's labels.
            painter.translate(plot.left() - labelSpace - kGap - th / 2, cy);
            painter.rotate(-90);
        } else {
            painter.translate(plot.right() + labelSpace + kGap + th / 2, cy);
            painter.rotate(90);
        }
        // After the rotation the text box is centred on the origin, with the plot's height as its
        // length.
        painter.drawText(QRectF(-plot.height() / 2.0, -th / 2, plot.height(), th),
                         Qt::AlignCenter | Qt::TextDontClip, a.title_);
        painter.restore();
    };
    axis(left_, L.left);
    axis(right_, L.right);
    axis(bottom_, L.bottom);
    painter.restore();
}

// Draws the chart's layout scaled to target, then every visible child widget at its position. A
// chart with no area returns early, which also avoids dividing by zero. When the scale is not 1,
// CanUseBackground sees a scaling transform and the background is drawn rather than copied.
void Chart::DrawWithOverlays(QPainter& painter, const QRect& target) {
    if (width() <= 0 || height() <= 0) return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(static_cast<double>(target.width()) / width(),
                  static_cast<double>(target.height()) / height());
    DrawLayout(painter, rect(), WidgetLayout(), CanUseBackground(painter));
    for (QObject* o : children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (child && child->isVisibleTo(this) && !child->isWindow())
            child->render(&painter, child->pos(), QRegion(), QWidget::DrawChildren);
    }
    painter.restore();
}

// A widget-sized image, prefilled with the background colour, holding the chart and its child
// widgets.
QImage Chart::ToImage() {
    QImage image(size(), QImage::Format_RGB32);
    image.fill(backColor_);
    QPainter painter(&image);
    DrawWithOverlays(painter, rect());
    return image;
}

void Chart::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The paint's region is passed on, so the background is copied only into the exposed
    // rectangles.
    DrawLayout(painter, rect(), WidgetLayout(), CanUseBackground(painter), event->region());
    // Listeners get the same painter to draw over the finished chart.
    emit AfterDraw(&painter);
}

void Chart::changeEvent(QEvent* event) {
    // Labels are formatted in the locale and measured in fonts that these events change.
    const QEvent::Type t = event->type();
    if (t == QEvent::LocaleChange || t == QEvent::LanguageChange || t == QEvent::FontChange) Invalidate();
    QWidget::changeEvent(event);
}

void Chart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layout and background depend on the widget's size, so both are dropped.
    layout_.reset();
    background_ = QImage();
    emit Resized();
}

void Chart::mouseMoveEvent(QMouseEvent* event) {
    QPoint p = event->position().toPoint();
    // Reports the position in widget coordinates.
    emit MouseMoved(p.x(), p.y());
    QWidget::mouseMoveEvent(event);
}

} // namespace quarvel

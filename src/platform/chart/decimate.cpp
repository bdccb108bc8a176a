#include "platform/chart/decimate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace quarvel {

namespace {

// Points far outside the plot are pulled in to this distance so that the rasteriser never sees huge
// coordinates; the clipped picture stays the same for all practical purposes.
constexpr double kFarPixels = 20000.0;

double Forward(const AxisMap& m, double v) {
    return m.logarithmic ? std::log10(v) : v;
}

// Parts of the painting library leave the upper halves of the wide vector registers in use; until they are
// cleared, every plain SSE instruction of the loops below pays a transition penalty on many processors
// (measured: three to four times slower column passes). Clearing them costs a few cycles.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void ZeroUpper() {
    __builtin_ia32_vzeroupper();
}

void ClearUpperVectorState() {
    if (__builtin_cpu_supports("avx")) ZeroUpper();
}
#else
void ClearUpperVectorState() {}
#endif

// Rounds half away from zero, like lround, without the library call.
[[gnu::always_inline]] inline int RoundPixel(double pixel) {
    return static_cast<int>(pixel + std::copysign(0.5, pixel));
}

// Whole pixels along one axis of the plot, with the limits far points are pulled in to.
struct PixelRange {
    int first;
    double low, high;
    PixelRange(int firstPixel, int lastPixel)
        : first(firstPixel), low(firstPixel - kFarPixels), high(lastPixel + kFarPixels) {}
    [[gnu::always_inline]] int operator()(double pixel) const {
        if (pixel >= low && pixel <= high) [[likely]]
            return RoundPixel(pixel);
        if (!(pixel == pixel)) // NaN
            return first;
        return RoundPixel(pixel < low ? low : high);
    }
};

// One axis map with its factor and, on a logarithmic map, the logarithm of its start worked out once per
// series; it computes exactly as AxisMap::ToPixel does, so every point lands on the same pixel as through
// the axis.
struct PixelMap {
    const AxisMap& map;
    double p0 = 0.0;
    double start = 0.0; // lo, or its logarithm
    double k = 0.0;
    bool direct = false; // else through the axis map
    bool logarithmic = false;

    explicit PixelMap(const AxisMap& m) : map(m), p0(m.p0), logarithmic(m.logarithmic) {
        start = m.logarithmic ? std::log10(m.lo) : m.lo;
        const double end = m.logarithmic ? std::log10(m.hi) : m.hi;
        direct = end != start;
        if (direct) k = m.Factor();
    }
    [[gnu::always_inline]] double operator()(double v) const {
        if (!direct) [[unlikely]]
            return map.ToPixel(v);
        return p0 + ((logarithmic ? std::log10(v) : v) - start) * k;
    }
};

// The two maps of a series.
struct Mapper {
    const AxisMap& xMap;
    const AxisMap& yMap;
    const PlotColumns& plot;
    PixelMap xPixel, yPixel;
    PixelRange columns, rows;
    bool xLinear = false;
    double xk = 0.0;

    Mapper(const AxisMap& x, const AxisMap& y, const PlotColumns& p)
        : xMap(x), yMap(y), plot(p), xPixel(x), yPixel(y), columns(p.firstColumn, p.lastColumn),
          rows(p.firstRow, p.lastRow) {
        xLinear = !x.logarithmic && x.hi != x.lo && x.p1 != x.p0;
        if (xLinear) xk = x.Factor();
    }
    double XPixel(double x) const { return xPixel(x); }
    [[gnu::always_inline]] int Column(double x) const { return columns(XPixel(x)); }
    [[gnu::always_inline]] int Row(double y) const { return rows(yPixel(y)); }
    // The X value where pixel column `column` ends (give or take rounding; see Settle).
    double Boundary(int column) const {
        return xLinear ? xMap.lo + (column + 0.5 - xMap.p0) / xk : xMap.ToValue(column + 0.5);
    }
    // Moves a column end (found by value, or guessed) to where the points' own rounded pixels put it, in at
    // most `moves` steps (false: it lies further away). next: the column of the point at the end, if any.
    bool Settle(const double* x, int index, int limit, int column, int& columnEnd, int& next,
                int moves) const {
        columnEnd = std::clamp(columnEnd, index + 1, limit);
        while (columnEnd > index + 1 && Column(x[columnEnd - 1]) > column) {
            if (--moves < 0) return false;
            --columnEnd;
        }
        while (columnEnd < limit && (next = Column(x[columnEnd])) <= column) {
            if (--moves < 0) return false;
            ++columnEnd;
        }
        return true;
    }
};

void Emit(std::vector<QPoint>& out, QPoint p) {
    if (out.empty() || out.back() != p) out.push_back(p);
}

// One column's vertical path from the entry row over both extreme rows to the exit row, visiting the
// extremes in the order that makes the shorter path (less overdraw, fewer vertices).
void EmitColumn(std::vector<QPoint>& out, int column, int entry, int a, int b, int exit) {
    int viaAB = std::abs(entry - a) + std::abs(b - exit);
    int viaBA = std::abs(entry - b) + std::abs(a - exit);
    if (viaBA < viaAB) std::swap(a, b);
    Emit(out, QPoint(column, entry));
    Emit(out, QPoint(column, a));
    Emit(out, QPoint(column, b));
    Emit(out, QPoint(column, exit));
}

// The visible index range [first, end) of ascending X values, widened by one point on each side so that the
// lines into and out of the plot are drawn.
void VisibleRange(const double* x, int count, const AxisMap& xMap, const PlotColumns& plot, int& first,
                  int& end) {
    double a = xMap.ToValue(plot.firstColumn - 0.5);
    double b = xMap.ToValue(plot.lastColumn + 0.5);
    if (a > b) std::swap(a, b);
    first = static_cast<int>(std::lower_bound(x, x + count, a) - x);
    end = static_cast<int>(std::lower_bound(x + first, x + count, b) - x);
}

// The first index whose point lies in the plot (or beyond its right edge).
int FirstVisible(const double* x, int count, const Mapper& m) {
    int first = 0;
    int end = 0;
    VisibleRange(x, count, m.xMap, m.plot, first, end);
    return first;
}

// Average distance between the X values of the visible points (0 when unknown): evenly spaced samples let
// ColumnEnd guess a column's end directly.
double Spacing(const double* x, int first, int end) {
    if (end - first < 2) return 0.0;
    return (x[end - 1] - x[first]) / (end - 1 - first);
}

// End of the run of indexes in [index, limit) whose X values lie below boundary (index itself always
// belongs to the run). The search starts at the index the spacing predicts and gallops from there, so for
// evenly spaced samples it costs a probe or two and otherwise stays within the column's own cache lines.
int ColumnEnd(const double* x, int index, int limit, double boundary, double spacing) {
    int guess = index + 1;
    if (spacing > 0.0) {
        double steps = std::ceil((boundary - x[index]) / spacing);
        if (steps >= static_cast<double>(limit - index))
            guess = limit;
        else if (steps > 1.0)
            guess = index + static_cast<int>(steps);
    }
    if (guess < limit && x[guess] < boundary) {
        // Too early: gallop forward.
        int low = guess;
        int step = 1;
        while (low + step < limit && x[low + step] < boundary) {
            low += step;
            step *= 2;
        }
        int high = std::min(low + step, limit);
        return static_cast<int>(std::lower_bound(x + low + 1, x + high, boundary) - x);
    }
    // guess is an end (x[guess] >= boundary or guess == limit); look back for the first one.
    int high = guess;
    int step = 1;
    while (high - step > index && x[high - step] >= boundary) {
        high -= step;
        step *= 2;
    }
    int low = std::max(high - step, index + 1);
    return static_cast<int>(std::lower_bound(x + low, x + high, boundary) - x);
}

// The points of one pixel column: indexes [first, end) and the extremes of their Y values.
struct ColumnRun {
    int column;
    int first;
    int end;
    double minimum;
    double maximum;
};

// Walks the visible points of ascending X values column by column: visit(run) for each pixel column that
// holds points, jumping straight over empty columns. The points just left and right of the plot are
// reported through first/end of the Visible result, not visited.
struct Visible {
    int first = 0;
    int end = 0;
};

template <class Visit>
Visible ForEachColumn(const double* x, const double* y, int count, const Mapper& m, Visit visit) {
    ClearUpperVectorState();
    Visible v;
    VisibleRange(x, count, m.xMap, m.plot, v.first, v.end);
    const double spacing = Spacing(x, v.first, v.end);
    int index = v.first;
    int next = index < v.end ? m.Column(x[index]) : 0; // the column of the point at index
    int length = 0;                                    // of the last column's run
    while (index < v.end) {
        const int column = std::clamp(next, m.plot.firstColumn, m.plot.lastColumn);
        int columnEnd = v.end;
        if (column < m.plot.lastColumn) {
            // Evenly spaced samples fill neighbouring columns alike: the last column's length is usually
            // right, or a point off. Otherwise the end is searched for by value.
            columnEnd = index + length;
            if (length == 0 || !m.Settle(x, index, v.end, column, columnEnd, next, 2)) {
                columnEnd = ColumnEnd(x, index, v.end, m.Boundary(column), spacing);
                m.Settle(x, index, v.end, column, columnEnd, next, INT_MAX);
            }
        }
        length = columnEnd - index;
        ColumnRun run{column, index, columnEnd, 0.0, 0.0};
        MinMaxOf(y + index, columnEnd - index, run.minimum, run.maximum);
        visit(run);
        index = columnEnd;
    }
    return v;
}

} // namespace

double AxisMap::Factor() const {
    double a = Forward(*this, lo);
    double b = Forward(*this, hi);
    return (p1 - p0) / (b - a);
}

double AxisMap::ToPixel(double v) const {
    double a = Forward(*this, lo);
    double b = Forward(*this, hi);
    if (b == a) return (p0 + p1) / 2.0;
    return p0 + (Forward(*this, v) - a) * Factor();
}

double AxisMap::ToValue(double pixel) const {
    if (p1 == p0) return lo;
    double a = Forward(*this, lo);
    double b = Forward(*this, hi);
    double t = a + (pixel - p0) * (b - a) / (p1 - p0);
    return logarithmic ? std::pow(10.0, t) : t;
}

void MinMaxOf(const double* values, int count, double& minimum, double& maximum) {
    // Four independent lanes keep the comparisons from waiting on each other.
    double mn0 = values[0], mn1 = values[0], mn2 = values[0], mn3 = values[0];
    double mx0 = values[0], mx1 = values[0], mx2 = values[0], mx3 = values[0];
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        mn0 = std::min(mn0, values[i]);
        mx0 = std::max(mx0, values[i]);
        mn1 = std::min(mn1, values[i + 1]);
        mx1 = std::max(mx1, values[i + 1]);
        mn2 = std::min(mn2, values[i + 2]);
        mx2 = std::max(mx2, values[i + 2]);
        mn3 = std::min(mn3, values[i + 3]);
        mx3 = std::max(mx3, values[i + 3]);
    }
    for (; i < count; ++i) {
        mn0 = std::min(mn0, values[i]);
        mx0 = std::max(mx0, values[i]);
    }
    minimum = std::min(std::min(mn0, mn1), std::min(mn2, mn3));
    maximum = std::max(std::max(mx0, mx1), std::max(mx2, mx3));
}

void BuildFullPolyline(const double* x, const double* y, int count, const AxisMap& xMap, const AxisMap& yMap,
                       const PlotColumns& plot, std::vector<QPoint>& out) {
    ClearUpperVectorState();
    Mapper m{xMap, yMap, plot};
    for (int i = 0; i < count; ++i)
        Emit(out, QPoint(m.Column(x[i]), m.Row(y[i])));
}

void BuildMinMaxPolyline(const double* x, const double* y, int count, const AxisMap& xMap,
                         const AxisMap& yMap, const PlotColumns& plot, std::vector<QPoint>& out) {
    if (count <= 0) return;
    Mapper m{xMap, yMap, plot};
    size_t start = out.size();
    Visible v = ForEachColumn(x, y, count, m, [&](const ColumnRun& r) {
        EmitColumn(out, r.column, m.Row(y[r.first]), m.Row(r.minimum), m.Row(r.maximum), m.Row(y[r.end - 1]));
    });
    if (v.first > 0)
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(start),
                   QPoint(m.Column(x[v.first - 1]), m.Row(y[v.first - 1])));
    if (v.end < count) Emit(out, QPoint(m.Column(x[v.end]), m.Row(y[v.end])));
}

void BuildMinMaxSpans(const double* x, const double* y, int count, const AxisMap& xMap, const AxisMap& yMap,
                      const PlotColumns& plot, std::vector<QRect>& spans, std::vector<QLine>& lines) {
    if (count <= 0) return;
    Mapper m{xMap, yMap, plot};
    // The point just left of the plot, when there is one, leads into the first column.
    int leftOfPlot = FirstVisible(x, count, m);
    bool havePrevious = leftOfPlot > 0;
    QPoint previous; // the exit point of the last column (or the point left of the plot)
    bool previousIsColumn = false;
    int spanTop = 0, spanBottom = 0; // the pending span of the previous column
    if (havePrevious) previous = QPoint(m.Column(x[leftOfPlot - 1]), m.Row(y[leftOfPlot - 1]));
    auto flush = [&] {
        if (previousIsColumn) spans.emplace_back(previous.x(), spanTop, 1, spanBottom - spanTop + 1);
    };
    Visible v = ForEachColumn(x, y, count, m, [&](const ColumnRun& r) {
        int a = m.Row(r.minimum);
        int b = m.Row(r.maximum);
        int top = std::min(a, b);
        int bottom = std::max(a, b);
        int entry = m.Row(y[r.first]);
        if (havePrevious) {
            if (previousIsColumn && r.column == previous.x() + 1) {
                // The rasteriser keeps a one-column step in the left column up to the last row before
                // the new point.
                int step = entry > previous.y() ? 1 : entry < previous.y() ? -1 : 0;
                int middle = entry - step;
                spanTop = std::min(spanTop, middle);
                spanBottom = std::max(spanBottom, middle);
                top = std::min(top, middle);
                bottom = std::max(bottom, middle);
            } else {
                lines.emplace_back(previous, QPoint(r.column, entry));
            }
        }
        flush();
        previous = QPoint(r.column, m.Row(y[r.end - 1]));
        previousIsColumn = true;
        havePrevious = true;
        spanTop = top;
        spanBottom = bottom;
    });
    flush();
    if (v.end < count && havePrevious)
        lines.emplace_back(previous, QPoint(m.Column(x[v.end]), m.Row(y[v.end])));
}

void BuildStairPolyline(const double* x, const double* y, int count, const AxisMap& xMap, const AxisMap& yMap,
                        const PlotColumns& plot, std::vector<QPoint>& out) {
    if (count <= 0) return;
    Mapper m{xMap, yMap, plot};
    int first = FirstVisible(x, count, m);
    int start = first > 0 ? first - 1 : 0;
    double level = y[start];
    Emit(out, QPoint(m.Column(x[start]), m.Row(level)));
    Visible v = ForEachColumn(x, y, count, m, [&](const ColumnRun& r) {
        if (r.minimum != level || r.maximum != level) {
            double exit = y[r.end - 1];
            EmitColumn(out, r.column, m.Row(level), m.Row(std::min(r.minimum, level)),
                       m.Row(std::max(r.maximum, level)), m.Row(exit));
            level = exit;
        }
    });
    // The last level holds up to the last point (or the first one beyond the plot).
    int last = v.end < count ? v.end : count - 1;
    Emit(out, QPoint(m.Column(x[last]), m.Row(level)));
}

} // namespace quarvel

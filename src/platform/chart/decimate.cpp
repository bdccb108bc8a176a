#include "platform/chart/decimate.h"

#include <algorithm>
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

int Clamp(double pixel, int first, int last) {
    if (!(pixel == pixel)) // NaN
        return first;
    pixel = std::clamp(pixel, first - kFarPixels, last + kFarPixels);
    return static_cast<int>(std::lround(pixel));
}

struct Mapper {
    const AxisMap& xMap;
    const AxisMap& yMap;
    const PlotColumns& plot;

    int Column(double x) const { return Clamp(xMap.ToPixel(x), plot.firstColumn, plot.lastColumn); }
    int Row(double y) const { return Clamp(yMap.ToPixel(y), plot.firstRow, plot.lastRow); }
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

// End of the run of indexes in [index, limit) whose X values fall into pixel column `column`. The search
// gallops forward from index, so it stays within the few cache lines of the column's own points.
int ColumnEnd(const double* x, int index, int limit, const AxisMap& xMap, int column) {
    double boundary = xMap.ToValue(column + 0.5);
    int low = index;
    int step = 1;
    while (low + step < limit && x[low + step] < boundary) {
        low += step;
        step *= 2;
    }
    int high = std::min(low + step, limit);
    return static_cast<int>(std::lower_bound(x + low, x + high, boundary) - x);
}

} // namespace

double AxisMap::ToPixel(double v) const {
    double a = Forward(*this, lo);
    double b = Forward(*this, hi);
    if (b == a) return (p0 + p1) / 2.0;
    return p0 + (Forward(*this, v) - a) * (p1 - p0) / (b - a);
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
    Mapper m{xMap, yMap, plot};
    for (int i = 0; i < count; ++i)
        Emit(out, QPoint(m.Column(x[i]), m.Row(y[i])));
}

void BuildMinMaxPolyline(const double* x, const double* y, int count, const AxisMap& xMap,
                         const AxisMap& yMap, const PlotColumns& plot, std::vector<QPoint>& out) {
    if (count <= 0) return;
    Mapper m{xMap, yMap, plot};
    int first = 0;
    int end = 0;
    VisibleRange(x, count, xMap, plot, first, end);
    if (first > 0) Emit(out, QPoint(m.Column(x[first - 1]), m.Row(y[first - 1])));
    int index = first;
    while (index < end) {
        // Jump straight to the column of the next point: empty columns cost nothing.
        int column = std::clamp(m.Column(x[index]), plot.firstColumn, plot.lastColumn);
        int columnEnd = column >= plot.lastColumn ? end : ColumnEnd(x, index, end, xMap, column);
        if (columnEnd <= index) columnEnd = index + 1;
        double mn = 0.0;
        double mx = 0.0;
        MinMaxOf(y + index, columnEnd - index, mn, mx);
        EmitColumn(out, column, m.Row(y[index]), m.Row(mn), m.Row(mx), m.Row(y[columnEnd - 1]));
        index = columnEnd;
    }
    if (end < count) Emit(out, QPoint(m.Column(x[end]), m.Row(y[end])));
}

void BuildStairPolyline(const double* x, const double* y, int count, const AxisMap& xMap, const AxisMap& yMap,
                        const PlotColumns& plot, std::vector<QPoint>& out) {
    if (count <= 0) return;
    Mapper m{xMap, yMap, plot};
    int first = 0;
    int end = 0;
    VisibleRange(x, count, xMap, plot, first, end);
    int start = first > 0 ? first - 1 : 0;
    double level = y[start];
    Emit(out, QPoint(m.Column(x[start]), m.Row(level)));
    int index = std::max(first, start + 1);
    while (index < end) {
        int column = std::clamp(m.Column(x[index]), plot.firstColumn, plot.lastColumn);
        int columnEnd = column >= plot.lastColumn ? end : ColumnEnd(x, index, end, xMap, column);
        if (columnEnd <= index) columnEnd = index + 1;
        double mn = 0.0;
        double mx = 0.0;
        MinMaxOf(y + index, columnEnd - index, mn, mx);
        if (mn != level || mx != level) {
            double exit = y[columnEnd - 1];
            EmitColumn(out, column, m.Row(level), m.Row(std::min(mn, level)), m.Row(std::max(mx, level)),
                       m.Row(exit));
            level = exit;
        }
        index = columnEnd;
    }
    // The last level holds up to the last point (or the first one beyond the plot).
    int last = end < count ? end : count - 1;
    Emit(out, QPoint(m.Column(x[last]), m.Row(level)));
}

} // namespace quarvel

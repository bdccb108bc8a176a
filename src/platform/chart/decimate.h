#pragma once

#include <QLine>
#include <QPoint>
#include <QRect>
#include <vector>

namespace quarvel {

// Maps axis values to device pixels and back: value `lo` lies at pixel p0, value `hi` at pixel p1 (p1 < p0
// for a vertical axis, whose values grow upwards). A logarithmic map works on log10 of the values.
struct AxisMap {
    double lo = 0.0;
    double hi = 1.0;
    double p0 = 0.0;
    double p1 = 1.0;
    bool logarithmic = false;

    double ToPixel(double v) const;
    // Pixels per unit (per decade on a logarithmic map).
    double Factor() const;
    double ToValue(double pixel) const;
};

// Minimum and maximum of count (> 0) doubles.
void MinMaxOf(const double* values, int count, double& minimum, double& maximum);

// Pixel columns [firstColumn, lastColumn] and rows [firstRow, lastRow] of the plot, for clamping far-away
// points before they reach the rasteriser.
struct PlotColumns {
    int firstColumn = 0;
    int lastColumn = 0;
    int firstRow = 0;
    int lastRow = 0;
};

// A line through all points, each rounded to whole pixels; consecutive points on the same pixel are merged.
void BuildFullPolyline(const double* x, const double* y, int count, const AxisMap& xMap, const AxisMap& yMap,
                       const PlotColumns& plot, std::vector<QPoint>& out);

// The same picture as BuildFullPolyline for X values in ascending order, built from at most four points per
// pixel column (entry, minimum, maximum, exit), so the cost of drawing does not grow with the number of
// points per column. Only the visible index range is visited (found by binary search); each column's range
// is scanned once.
void BuildMinMaxPolyline(const double* x, const double* y, int count, const AxisMap& xMap,
                         const AxisMap& yMap, const PlotColumns& plot, std::vector<QPoint>& out);

// The picture of BuildMinMaxPolyline for a one-pixel solid pen, as one vertical span per pixel column
// (filled as rectangles, far cheaper than stroking) plus the few real segments: the lines into and out of
// the plot and those across columns without points. A step between neighbouring columns is split between
// them as the rasteriser splits a line (to within a pixel).
void BuildMinMaxSpans(const double* x, const double* y, int count, const AxisMap& xMap, const AxisMap& yMap,
                      const PlotColumns& plot, std::vector<QRect>& spans, std::vector<QLine>& lines);

// A stair line (the level holds until the next point's X, then jumps): only the level changes make
// vertices; several changes inside one pixel column become one vertical stroke over their levels.
// X values in ascending order.
void BuildStairPolyline(const double* x, const double* y, int count, const AxisMap& xMap, const AxisMap& yMap,
                        const PlotColumns& plot, std::vector<QPoint>& out);

} // namespace quarvel

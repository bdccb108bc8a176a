/*
 * Hit-tests a series as drawn: each point is mapped to pixels through the chart's bottom axis and
 * the series' own vertical axis, and the nearest point or segment within the tolerance wins. Only
 * a strictly smaller distance replaces the best one, so ties go to the lower index.
 */
#include "platform/chart/chart_hit.h"

#include "platform/chart/chart.h"

#include <QPointF>

#include <cmath>
#include <limits>

namespace quarvel {

namespace {

QPointF PixelOf(const Chart& chart, const ChartSeries& s, int i) {
    return {chart.BottomAxis().ToPixel(s.XValue(i)), chart.Axis(s.VerticalAxis()).ToPixel(s.YValue(i))};
}

double DistanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    // A zero-length segment (both points on one pixel) has len2 0, so t is 0 and the distance is
    // measured to a. Clamping t to [0, 1] measures to the nearer end when the projection falls
    // outside the segment.
    double t = len2 > 0 ? QPointF::dotProduct(p - a, ab) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

} // namespace

int SeriesPointAt(const Chart& chart, const ChartSeries& series, QPoint at, int tolerance) {
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < series.Count(); ++i) {
        const QPointF d = PixelOf(chart, series, i) - QPointF(at);
        const double distance = std::hypot(d.x(), d.y());
        if (distance <= tolerance && distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int SeriesSegmentAt(const Chart& chart, const ChartSeries& series, QPoint at, int tolerance) {
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    // For fewer than two points the loop never runs and -1 is returned.
    for (int i = 0; i + 1 < series.Count(); ++i) {
        const double distance =
            DistanceToSegment(QPointF(at), PixelOf(chart, series, i), PixelOf(chart, series, i + 1));
        if (distance <= tolerance && distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace quarvel

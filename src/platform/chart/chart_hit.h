#pragma once

#include <QPoint>

namespace quarvel {

class Chart;
class ChartSeries;

// Hit tests on a series as the chart shows it now, within a tolerance in pixels: the index of the point
// under `at` (the nearest one), or of the segment (i joins points i and i + 1); -1 when none.
int SeriesPointAt(const Chart& chart, const ChartSeries& series, QPoint at, int tolerance);
int SeriesSegmentAt(const Chart& chart, const ChartSeries& series, QPoint at, int tolerance);

} // namespace quarvel

#pragma once

#include <QColor>

namespace quarvel {

class Chart;
class ChartSeries;

// The colours and line widths the colours window puts on the charts.
struct ChartColours {
    QColor fon = Qt::white;              // background
    QColor chA = QColor(255, 0, 0);      // channel A series
    QColor scaleChA = QColor(255, 0, 0); // left axis labels
    QColor chB = QColor(0, 0, 255);      // channel B series
    QColor scaleChB = QColor(0, 0, 255); // right axis labels
    QColor grid = QColor(128, 128, 128); // grid and ticks
    QColor outLineGrid = Qt::black;      // frame and axis lines
    QColor x = QColor(0, 128, 0);        // bottom axis title
    QColor scaleX = Qt::black;           // bottom axis labels
    int width = 1;                       // channel series pen
    QColor colorAB = QColor(0, 255, 0);  // XY series
    int widthAB = 1;                     // XY series pen

    bool operator==(const ChartColours&) const = default;
};

// A chart with channel series: background, series colours and widths, axis label colours, grid pens (the
// right axis keeps its grid colour; only its ticks follow), frame and axis lines, bottom title and labels.
// Either series may be null.
void ApplyAnalogChartColours(Chart& chart, ChartSeries* a, ChartSeries* b, const ChartColours& colours);
// The logic analyser's chart: background, grid, frame and axis lines, bottom title and labels only (its
// lines have colours of their own).
void ApplyLogicChartColours(Chart& chart, const ChartColours& colours);

// The oscilloscope's display modes.
enum class OscAxisMode { YT = 0, AB = 1, BA = 2 };
// Axis titles and labels of the oscilloscope chart in a display mode: in Y/T the bottom title and labels
// take X axis and X axis scale, the left axis channel A's scale; in A/B and B/A both axes take the scale
// colour of the channel they carry.
void ApplyOscModeAxisColours(Chart& chart, OscAxisMode mode, const ChartColours& colours);

// The colours the colours window holds (the defaults before it exists).
ChartColours CurrentChartColours();

} // namespace quarvel

#pragma once

#include "frame/GeneralChart.h"
#include "platform/chart/chart.h"
#include "platform/chart/logic_line.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class QPrinter;

namespace quarvel {

class ModePage;

// The shown chart as other programs take it: pictures (EMF, SVG, BMP), printouts and the series the tables
// and PCM files are made of. The commands of the File and Edit menus (TfmMain's miFileSave...Click and
// miEditCopy...Click) are built on these.

// The chart as shown, overlays included, as an enhanced metafile, an SVG document and a 24-bit bitmap file.
QByteArray ChartToEmf(Chart& chart);
QByteArray ChartToSvg(Chart& chart);
QByteArray ChartToBmp(Chart& chart);

// Puts the chart on the clipboard: as a vector picture (EMF for programs that take it, SVG for the others)
// or as a bitmap.
void CopyChartAsVector(Chart& chart);
void CopyChartAsBitmap(Chart& chart);

// Prints the chart on one page of the printer, scaled to the page with its aspect kept. False when the
// printer could not be started or reported an error.
bool PrintChart(Chart& chart, QPrinter& printer);

// The series a table of the chart holds, and the request for them (title and date-time format of the bottom
// axis). On the logic-analyser chart the lines carry their channel names and logic tags, the merge capture
// is left out, and bus B's lines only when bus B is a second input bus.
struct ChartTable {
    SeriesArray series;
    TableRequest request;
    // Series made for the table from lines that the chart draws from their samples, and what they read.
    std::vector<std::unique_ptr<ChartSeries>> owned;
    std::vector<std::unique_ptr<SeriesSource>> sources;
};
// The spectrum and logic-analyser pages tell whether the chart is theirs (either may be null).
ChartTable TableOfChart(Chart& chart, const ModePage* fft, ModePage* lan);

// The name of logic-analyser line i (0-15) in tables.
QString LANLineName(int line);

} // namespace quarvel

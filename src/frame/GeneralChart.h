#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

namespace quarvel {

class Chart;
class ChartSeries;

// Chart series in general (values, title, name, active flag, tag), knowing nothing of the pages: text
// tables of series for files and the clipboard, and 16-bit PCM samples. Series are read only through
// ChartSeries::Count, XValue and YValue, which serve series that hold their values and series that draw
// them from a source (the recorder's) alike; their value lists are empty for the latter.

inline constexpr int kTableColumnWidth = 24;
inline constexpr int kMaxTableDecimals = 12;
// The most characters a table holds; rows beyond it are left out (and the caller is told).
inline constexpr qsizetype kTableLimit = 33554432;
// A series whose tag has this bit is a logic line: tag = bit + its base level; its cells show the level
// above the base (0 or 1).
inline constexpr long long kLogicLineTagBit = 1LL << 20;
// The X range that takes every point.
inline constexpr double kWholeRange = 1e9;

using SeriesArray = std::vector<const ChartSeries*>;

// The series has points, each with an X and a Y value.
bool HoldsPoints(const ChartSeries& series);

// The fractional index of x on the series' X values, within 0 .. Count-1; -1 for an empty series, for a
// non-increasing first step in the equidistant form, and where the computation fails (x not a number).
double XToIndex(const ChartSeries& series, bool equidistant, double x);

SeriesArray SeriesArrayOf(std::initializer_list<const ChartSeries*> series);

// The chart's active series in chart order, without those in exclude.
SeriesArray CollectActiveSeries(const Chart& chart, const SeriesArray& exclude = {});

// Per series the index range that xMin .. xMax covers, always inside the series (0 for an empty one).
void SeriesIndexRanges(const SeriesArray& series, std::vector<int>& first, std::vector<int>& last,
                       double xMin, double xMax);

// Blanks appended up to width; cut to width - 1 characters and the ellipsis (U+2026); either as needed.
QString PadRight(const QString& text, int width);
QString CutWithEllipsis(const QString& text, int width);
QString FitToWidth(const QString& text, int width);

// A number cell: "#,##0.###" with the given separators (three decimals at most, rounded to nearest, no
// trailing zeros, at least one integer digit; a value that rounds to zero is "0").
QString NumberCellText(double value, QChar groupSeparator, QChar decimalPoint);

struct TableRequest {
    QString xTitle;
    bool header = true;
    double xMin = -kWholeRange;
    double xMax = kWholeRange;
    bool withX = true;
    int width = kTableColumnWidth;
    // X cells of date-time series (values in days) use this format ("hh:mm:ss:zzz").
    QString dateTimeFormat = QStringLiteral("hh:mm:ss:zzz");
    // Separators of number cells: null groups no digits; a null decimal point is the default QLocale's.
    QChar groupSeparator;
    QChar decimalPoint;
    // Decimals of the X cells at most (three up to kMaxTableDecimals): enough to tell samples apart. A
    // date-time cell ending in milliseconds takes the decimals of its seconds past three as a fraction of
    // them
    // ("00:00:01:500.25").
    int xDecimals = 3;
};

// The series that give the table over the request's X range its rows: those holding points within reach of
// the range, in the given order. None: the table has no rows, there is nothing to write.
SeriesArray TableSeries(const SeriesArray& series, const TableRequest& request);

struct SeriesTextTable {
    QString text;     // lines end in CR LF
    int rows = 0;     // data rows in text
    bool cut = false; // rows were left out at the size limit
};
// The same table as the bytes of a table file: the ANSI code page (the ellipsis is 0x85).
struct SeriesAnsiTable {
    QByteArray text;
    int rows = 0;
    bool cut = false;
};

// The table of the series over xMin .. xMax. A row is led by the earliest pending value; the pending value
// of another series joins the row when it lies before the leader's next value, so the channels of one
// acquisition (B half a sample after A) share rows and every value of every series appears once, in a row
// at or before its own X.
SeriesTextTable BuildSeriesTextTable(const SeriesArray& series, const TableRequest& request);
SeriesAnsiTable BuildSeriesAnsiTable(const SeriesArray& series, const TableRequest& request);

// Builds the table and puts it on the clipboard as text. An empty series array: nothing (clipboard
// untouched, no result).
std::optional<SeriesTextTable> CopySeriesTextTable(const SeriesArray& series, const TableRequest& request);

// Builds the table (over every point when the request says so) and writes it in the ANSI code page to the
// file, replacing it only when the whole text is written. An empty series array: nothing, no file. A
// failed write leaves an existing file as it was and gives the reason in error.
std::optional<SeriesAnsiTable> SaveSeriesTextTable(const QString& fileName, const SeriesArray& series,
                                                   const TableRequest& request, QString& error);

// 16-bit little-endian PCM: value in volts limited to -20 .. +20, times 1638.35, rounded (ties to even);
// a value that is not a number gives 0.
qint16 PcmSample(double volts);
QByteArray WritePcmMono(std::span<const double> values);
// Frames of A then B, as many as both hold.
QByteArray WritePcmStereo(std::span<const double> a, std::span<const double> b);
// The same from the Y values of chart series.
QByteArray WritePcmMono(const ChartSeries& series);
QByteArray WritePcmStereo(const ChartSeries& a, const ChartSeries& b);

} // namespace quarvel

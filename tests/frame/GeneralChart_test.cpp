/*
 * Tests the chart's text tables and PCM helpers. BuildSeriesTextTable lays series out in rows of
 * 24-character cells, each followed by a blank, with CR LF line ends, an optional header, an
 * optional X range and a size limit. BuildSeriesAnsiTable, CopySeriesTextTable and
 * SaveSeriesTextTable give that table as code-page bytes, on the clipboard or in a file. Series
 * hold their own points or read them from a SeriesSource. The fixture pins an English locale so
 * that number cells use a decimal point.
 */
#include "frame/GeneralChart.h"

#include "platform/chart/chart.h"
#include "platform/text/ansi_codec.h"
#include "support/file_bytes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace quarvel;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Points kept outside the series, as the recorder keeps its recording: X from x0 in steps, Y from a list.
class ListSource : public SeriesSource {
public:
    // Point i has X = x0 + i * step and Y from the list, so the series itself holds no values.
    ListSource(double x0, double step, std::vector<double> y) : x0_(x0), step_(step), y_(std::move(y)) {}
    std::int64_t Count() const override { return static_cast<std::int64_t>(y_.size()); }
    double X0() const override { return x0_; }
    double Step() const override { return step_; }
    double Y(std::int64_t i) const override { return y_[static_cast<size_t>(i)]; }
    // Scans the half-open index range [first, last).
    void MinMax(std::int64_t first, std::int64_t last, double& minimum, double& maximum) const override {
        minimum = *std::min_element(y_.begin() + first, y_.begin() + last);
        maximum = *std::max_element(y_.begin() + first, y_.begin() + last);
    }

private:
    double x0_, step_;
    std::vector<double> y_;
};

class GeneralChartTest : public ::testing::Test {
protected:
    // Number cells follow the default locale; pinning en-US keeps the decimal point a dot on any
    // machine, and TearDown restores the previous locale for later tests.
    void SetUp() override {
        previous_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(previous_); }

    // Adds points one by one; y needs at least as many values as x.
    ChartSeries* Series(const QString& name, const std::vector<double>& x, const std::vector<double>& y) {
        ChartSeries* s = chart.AddSeries(SeriesKind::FastLine, name);
        for (size_t i = 0; i < x.size(); ++i)
            s->AddXY(x[i], y[i]);
        return s;
    }
    // The cells of a line (width 24, one blank after each).
    static QStringList Cells(const QString& line) {
        QStringList cells;
        // Cell k starts at 25k; a tail shorter than 24 is not counted as a cell.
        for (qsizetype at = 0; at + 24 <= line.size(); at += 25)
            cells << line.mid(at, 24).trimmed();
        return cells;
    }
    static QStringList Lines(const QString& text) {
        QStringList lines = text.split(QStringLiteral("\r\n"));
        // The text ends in CR LF, which leaves one empty piece after the split; that piece is
        // dropped.
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }
    // The first data cell of a one-series table without X column.
    QString ValueCell(ChartSeries* s) {
        TableRequest r;
        r.withX = false;
        r.header = false;
        // Without a header or an X column, the first cell of the first line is the value itself.
        return Cells(Lines(BuildSeriesTextTable({s}, r).text).value(0)).value(0);
    }

    Chart chart;
    QLocale previous_;
};

TEST_F(GeneralChartTest, CellsOfTheTable) {
    struct Case {
        double y;
        const char* cell;
    };
    // Values round to three decimals with trailing zeros dropped: 1234.56789 gives 1234.568,
    // 999.9996 carries to 1000, and ±0.0004 gives 0 with no sign.
    const Case cases[] = {
        {1234.56789, "1234.568"},
        {0.0004, "0"},
        {-0.0004, "0"},
        {1e6, "1000000"},
        {-1234567.5, "-1234567.5"},
        {0.5, "0.5"},
        {-0.25, "-0.25"},
        {999.9996, "1000"},
        {0.0, "0"},
    };
    for (const Case& c : cases) {
        ChartSeries* s = Series("s", {0.0}, {c.y});
        EXPECT_EQ(ValueCell(s), QString::fromLatin1(c.cell)) << c.y;
    }
}

TEST_F(GeneralChartTest, LogicLineShowsItsLevelAboveItsBase) {
    ChartSeries* line = Series("srLAN_Ch03", {0.0, 1.0}, {12.7, 12.0});
    // The tag marks a logic line based at 12: Y 12.7 lies above the base and shows 1, while 12.0
    // shows 0.
    line->SetTag(kLogicLineTagBit + 12);
    TableRequest r;
    r.header = false;
    const QStringList lines = Lines(BuildSeriesTextTable({line}, r).text);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(Cells(lines[0]), (QStringList{"0", "1"}));
    EXPECT_EQ(Cells(lines[1]), (QStringList{"1", "0"}));
}

TEST_F(GeneralChartTest, RecorderTimesInTheAxisFormat) {
    // Date-time X is in days, so a time in seconds is divided by 86400; 3723.004 s is 1 h 2 min
    // 3.004 s.
    ChartSeries* rec = Series("srRec_Ch1", {1.5 / 86400.0, 3723.004 / 86400.0}, {1.0, 2.0});
    rec->XValues().SetDateTime(true);
    TableRequest r;
    r.header = false;
    r.dateTimeFormat = QStringLiteral("hh:mm:ss:zzz");
    const QStringList lines = Lines(BuildSeriesTextTable({rec}, r).text);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(Cells(lines[0]).value(0), "00:00:01:500");
    EXPECT_EQ(Cells(lines[1]).value(0), "01:02:03:004");
    // A format the direct writer does not know goes through the chart's formatting.
    r.dateTimeFormat = QStringLiteral("hh 'h' mm");
    EXPECT_EQ(Cells(Lines(BuildSeriesTextTable({rec}, r).text).value(1)).value(0), "01 h 02");
}

// Past three decimals of a second, the milliseconds take a fraction; a format not ending in them takes none.
TEST_F(GeneralChartTest, RecorderTimesResolveTheirSamplePeriod) {
    const struct {
        double seconds;
        int xDecimals;
        const char* format;
        const char* cell;
    } cases[] = {
        {1.5, 3, "hh:mm:ss:zzz", "00:00:01:500"},
        {0.00001, 5, "hh:mm:ss:zzz", "00:00:00:000.01"},
        {0.01234, 5, "hh:mm:ss:zzz", "00:00:00:012.34"},
        {3723.004005, 6, "hh:mm:ss:zzz", "01:02:03:004.005"},
        {59.9999996, 6, "hh:mm:ss:zzz", "00:01:00:000.000"}, // rounds up across every field
        {0.0000025, 9, "hh:mm:ss:zzz", "00:00:00:000.002500"},
        {0.00001, 5, "hh:mm:ss", "00:00:00"},
    };
    // Each xDecimals past 3 adds one digit after the milliseconds, so at 5 decimals 0.00001 s
    // shows as 000.01. At 6 decimals 59.9999996 s rounds to 60 s, which carries into the minutes.
    // The text and ANSI builders must agree on each case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        ChartSeries* rec = Series("srRec_Ch1", {c.seconds / 86400.0}, {1.0});
        rec->XValues().SetDateTime(true);
        TableRequest r;
        r.header = false;
        r.xDecimals = c.xDecimals;
        r.decimalPoint = u'.';
        r.dateTimeFormat = QString::fromLatin1(c.format);
        EXPECT_EQ(Cells(Lines(BuildSeriesTextTable({rec}, r).text).value(0)).value(0), c.cell);
        EXPECT_EQ(Cells(Lines(QString::fromLatin1(BuildSeriesAnsiTable({rec}, r).text)).value(0)).value(0),
                  c.cell);
    }
}

TEST_F(GeneralChartTest, SeriesDrawnFromASourceGivesItsPoints) {
    // The recorder's two channels, B half a sample after A, drawn from sources (their value lists empty).
    const double second = 1.0 / 86400.0;
    // A's points fall at 1.5, 2.0, 2.5 and 3.0 s and B's half a step later, yet they share four
    // rows: each row shows A's time and both values of the same index.
    const ListSource sourceA(1.5 * second, 0.5 * second, {1.0, 2.0, 3.0, 4.0});
    const ListSource sourceB(1.75 * second, 0.5 * second, {-1.0, -2.0, -3.0, -4.0});
    ChartSeries* a = chart.AddSeries(SeriesKind::FastLine, "srRec_Ch1");
    ChartSeries* b = chart.AddSeries(SeriesKind::FastLine, "srRec_Ch2");
    a->SetSource(&sourceA);
    b->SetSource(&sourceB);
    for (ChartSeries* s : {a, b})
        s->XValues().SetDateTime(true);
    TableRequest r;
    r.header = false;
    const QStringList lines = Lines(BuildSeriesTextTable({a, b}, r).text);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(Cells(lines[0]), (QStringList{"00:00:01:500", "1", "-1"}));
    EXPECT_EQ(Cells(lines[3]), (QStringList{"00:00:03:000", "4", "-4"}));
    // A range picks its rows from the source's X values.
    r.xMin = 2.0 * second;
    r.xMax = 2.6 * second;
    // Only A's rows at 2.0 and 2.5 s lie within 2.0 to 2.6 s.
    EXPECT_EQ(Lines(BuildSeriesTextTable({a, b}, r).text).size(), 2);
    // 2.25 s lies halfway between A's points at 2.0 and 2.5 s, so the index is 1.5, whether worked
    // out from X0 and the step or found by bisection.
    EXPECT_NEAR(XToIndex(*a, false, 2.25 * second), 1.5, 1e-9);
    EXPECT_NEAR(XToIndex(*a, true, 2.25 * second), 1.5, 1e-9);
}

TEST_F(GeneralChartTest, HeaderCutsLongTitlesWithTheEllipsis) {
    ChartSeries* a = Series("srOsc_Ch1", {0.0}, {1.0});
    a->SetTitle(QString(30, u'T'));
    ChartSeries* unnamed = Series("srOsc_Ch2", {0.0}, {1.0});
    TableRequest r;
    r.xTitle = QStringLiteral("Time, ms");
    const QString header = Lines(BuildSeriesTextTable({a, unnamed}, r).text).value(0);
    // The 30-character title is cut to 23 characters plus the ellipsis to fill 24; the untitled
    // series shows its name instead.
    EXPECT_EQ(header, PadRight("Time, ms", 24) + ' ' + QString(23, u'T') + QChar(0x2026) + ' ' +
                          PadRight("srOsc_Ch2", 24) + ' ');
    // Shorter text is padded with blanks, text of exactly the width is kept, and longer text
    // becomes width - 1 characters plus the ellipsis.
    EXPECT_EQ(FitToWidth("abc", 5), "abc  ");
    EXPECT_EQ(FitToWidth("abcdef", 5), QString("abcd") + QChar(0x2026));
    EXPECT_EQ(FitToWidth("abcde", 5), "abcde");
}

TEST_F(GeneralChartTest, ChannelsOfOneAcquisitionShareRows) {
    std::vector<double> xa, ya, xb, yb;
    const double dt = 0.001;
    for (int i = 0; i < 1000; ++i) {
        xa.push_back(i * dt);
        ya.push_back(std::sin(i * 0.01));
        // B lies half a step after A, and the two still share rows: 1000 rows, not 2000.
        xb.push_back((i + 0.5) * dt);
        yb.push_back(i);
    }
    ChartSeries* a = Series("srOsc_Ch1", xa, ya);
    ChartSeries* b = Series("srOsc_Ch2", xb, yb);
    TableRequest r;
    r.xTitle = "Time";
    const SeriesTextTable table = BuildSeriesTextTable({a, b}, r);
    EXPECT_EQ(table.rows, 1000);
    EXPECT_FALSE(table.cut);
    const QStringList lines = table.text.split("\r\n");
    ASSERT_EQ(lines.size(), 1002); // header, 1000 rows, the empty rest after the last CR LF
    EXPECT_TRUE(lines.last().isEmpty());
    // The header and each row are three cells of 25 characters, 75 in all before CR LF.
    for (int i = 0; i < 1001; ++i)
        ASSERT_EQ(lines[i].size(), 75) << i;
    EXPECT_EQ(table.text.count('\n'), 1001);
    EXPECT_EQ(table.text.count('\r'), 1001);
    for (int i : {0, 1, 499, 999}) {
        const QStringList cells = Cells(lines[i + 1]);
        EXPECT_EQ(cells, (QStringList{NumberCellText(xa[i], ',', '.'), NumberCellText(ya[i], ',', '.'),
                                      NumberCellText(yb[i], ',', '.')}))
            << i;
    }
}

// A's X runs every 10 and B's every 15, so they meet only at multiples of 30. Checked: X rises
// down the rows, each value of each series appears once and in order, and no row's X lies after
// the X of a value it shows.
TEST_F(GeneralChartTest, SeriesOnUnlikeGridsKeepEveryValue) {
    std::vector<double> xa, ya, xb, yb;
    for (int i = 0; i < 30; ++i) {
        xa.push_back(i * 10.0);
        ya.push_back(1000 + i);
    }
    for (int i = 0; i < 20; ++i) {
        xb.push_back(i * 15.0);
        yb.push_back(2000 + i);
    }
    ChartSeries* a = Series("a", xa, ya);
    ChartSeries* b = Series("b", xb, yb);
    TableRequest r;
    r.header = false;
    const QStringList lines = Lines(BuildSeriesTextTable({a, b}, r).text);
    std::vector<int> seenA, seenB;
    double lastX = -1.0;
    for (const QString& line : lines) {
        const QString xCell = line.mid(0, 24).trimmed();
        const double x = QLocale().toDouble(xCell);
        EXPECT_GT(x, lastX) << line.toStdString();
        lastX = x;
        const QString ca = line.mid(25, 24).trimmed();
        const QString cb = line.mid(50, 24).trimmed();
        if (!ca.isEmpty()) {
            const int i = QLocale().toInt(ca) - 1000;
            seenA.push_back(i);
            EXPECT_LE(x, xa[i]);
        }
        if (!cb.isEmpty()) {
            const int i = QLocale().toInt(cb) - 2000;
            seenB.push_back(i);
            EXPECT_LE(x, xb[i]);
        }
    }
    std::vector<int> allA(30), allB(20);
    for (int i = 0; i < 30; ++i)
        allA[i] = i;
    for (int i = 0; i < 20; ++i)
        allB[i] = i;
    EXPECT_EQ(seenA, allA);
    EXPECT_EQ(seenB, allB);
}

TEST_F(GeneralChartTest, RangeSelectsTheRows) {
    std::vector<double> x, y;
    for (int i = 0; i < 100; ++i) {
        x.push_back(i);
        y.push_back(i * 2);
    }
    ChartSeries* s = Series("s", x, y);
    TableRequest r;
    r.header = false;
    r.xMin = 10.0;
    r.xMax = 20.0;
    const SeriesTextTable visible = BuildSeriesTextTable({s}, r);
    // Both ends of the range count: X from 10 to 20 gives 11 rows.
    EXPECT_EQ(visible.rows, 11);
    EXPECT_EQ(Cells(Lines(visible.text).value(0)).value(0), "10");
    // Outside the series: empty text.
    r.xMin = 200.0;
    r.xMax = 300.0;
    const SeriesTextTable outside = BuildSeriesTextTable({s}, r);
    EXPECT_TRUE(outside.text.isEmpty());
    EXPECT_EQ(outside.rows, 0);
    // A range that reaches past both ends stays inside the series.
    r.xMin = -1e9;
    r.xMax = 1e9;
    EXPECT_EQ(BuildSeriesTextTable({s}, r).rows, 100);
}

TEST_F(GeneralChartTest, CopyPutsTheTableOnTheClipboardAndNothingWithoutSeries) {
    // A marker text shows whether copying an empty series list touched the clipboard.
    QGuiApplication::clipboard()->setText("untouched");
    TableRequest r;
    EXPECT_FALSE(CopySeriesTextTable({}, r).has_value());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "untouched");

    ChartSeries* s = Series("s", {0.0, 1.0}, {1.5, 2.5});
    s->SetTitle(QString(30, u'x'));
    ASSERT_TRUE(CopySeriesTextTable({s}, r).has_value());
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(QChar(0x2026)));
    EXPECT_TRUE(copied.contains("2.5"));
}

TEST_F(GeneralChartTest, SavedTableIsAnsiWithCrLfAndNoByteOrderMark) {
    QTemporaryDir dir;
    const QString file = dir.filePath("t.txt");
    QString error;
    // With no series, nothing is saved and no file is created.
    EXPECT_FALSE(SaveSeriesTextTable(file, {}, TableRequest(), error).has_value());
    EXPECT_FALSE(QFile::exists(file));

    ChartSeries* s = Series("s", {0.0}, {1.0});
    s->SetTitle(QString(30, u'x'));
    TableRequest r;
    r.xTitle = "X";
    ASSERT_TRUE(SaveSeriesTextTable(file, {s}, r, error).has_value());
    EXPECT_TRUE(error.isEmpty());
    const QByteArray bytes = ReadFileBytes(file);
    // The header holds X padded to 24, a blank, 23 x, the ellipsis as one byte in the ANSI code
    // page, and a blank; one row follows, and no byte-order mark comes before the header.
    const QByteArray header =
        QByteArray("X") + QByteArray(23, ' ') + ' ' + QByteArray(23, 'x') + '\x85' + ' ';
    EXPECT_EQ(bytes, header + "\r\n" + "0" + QByteArray(23, ' ') + " 1" + QByteArray(23, ' ') + " \r\n");
}

TEST_F(GeneralChartTest, FileBytesAreTheTableInTheAnsiCodePage) {
    // The German locale uses a comma as the decimal point, as the 1234567,891 cell shows; the
    // Cyrillic titles need a code-page conversion.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ChartSeries* a = Series("a", {0.0, 1.5 / 86400.0}, {1234567.891, -0.5});
    a->XValues().SetDateTime(true);
    a->SetTitle(QString::fromUtf8("Канал A, напряжение в вольтах"));
    ChartSeries* b = Series("b", {0.0}, {2.25});
    TableRequest r;
    r.xTitle = QString::fromUtf8("Время");
    const SeriesTextTable text = BuildSeriesTextTable({a, b}, r);
    EXPECT_TRUE(text.text.contains(QString::fromUtf8("1234567,891")));
    const SeriesAnsiTable bytes = BuildSeriesAnsiTable({a, b}, r);
    EXPECT_EQ(bytes.text, text::ToAnsi(text.text));
    EXPECT_EQ(bytes.rows, text.rows);
    // A later table does not touch an earlier one that is still held.
    const SeriesAnsiTable later = BuildSeriesAnsiTable({b}, r);
    EXPECT_EQ(bytes.text, text::ToAnsi(text.text));
    EXPECT_EQ(later.rows, 1);
}

TEST_F(GeneralChartTest, TableAboveTheLimitIsCutAtARowBoundary) {
    const int n = 500000; // three cells of 25 and CR LF: 77 characters a row, 38.5 million in all
    ChartSeries* a = chart.AddSeries(SeriesKind::FastLine, "a");
    ChartSeries* b = chart.AddSeries(SeriesKind::FastLine, "b");
    // The values are written straight into storage for n points rather than through 500000 AddXY
    // calls.
    double* ax = a->XValues().MutableData(n);
    double* ay = a->YValues().MutableData(n);
    double* bx = b->XValues().MutableData(n);
    double* by = b->YValues().MutableData(n);
    for (int i = 0; i < n; ++i) {
        ax[i] = bx[i] = i;
        ay[i] = by[i] = 1.5;
    }
    TableRequest r;
    r.header = false;
    const SeriesTextTable table = BuildSeriesTextTable({a, b}, r);
    EXPECT_TRUE(table.cut);
    // The row count is the character limit divided by 77, rounded down, and the text stops right
    // after the last whole row's CR LF.
    EXPECT_EQ(table.rows, static_cast<int>(kTableLimit / 77));
    EXPECT_EQ(table.text.size(), static_cast<qsizetype>(table.rows) * 77);
    EXPECT_TRUE(table.text.endsWith("\r\n"));
}

TEST_F(GeneralChartTest, NumberCellsMatchPythonsFormatting) {
    struct Reference {
        double value;
        const char* cell;
    };
    // 10000 pairs of a value and its expected cell, from the included table.
    static const Reference references[] = {
#include "frame/data/number_cells.inc"
    };
    int mismatches = 0;
    for (const Reference& ref : references) {
        const QString cell = NumberCellText(ref.value, ',', '.');
        // Only the first ten mismatches are reported; hexfloat prints the exact double.
        if (cell != QLatin1String(ref.cell) && ++mismatches <= 10)
            ADD_FAILURE() << std::hexfloat << ref.value << ": " << cell.toStdString() << " != " << ref.cell;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(std::size(references), 10000u);
}

TEST_F(GeneralChartTest, XToIndexBothForms) {
    struct Case {
        std::vector<double> x;
        double at;
        double equidistant;
        double bisection;
    };
    // The equidistant form works from the first point and the first step; bisection searches the X
    // values and interpolates. At 5 in {0,1,3,7}, a step of 1 gives 5, clamped to 3, while
    // bisection lands between index 2 and 3 at 2.5. With a first step of 0 the equidistant form
    // gives -1, and bisection finds 1.5.
    const Case cases[] = {
        {{}, 1.0, -1.0, -1.0},                    // empty
        {{5.0}, 7.0, 0.0, 0.0},                   // one point
        {{0.0, 1.0, 2.0, 3.0}, -4.0, 0.0, 0.0},   // before
        {{0.0, 1.0, 2.0, 3.0}, 9.0, 3.0, 3.0},    // after
        {{0.0, 1.0, 2.0, 3.0}, 2.0, 2.0, 2.0},    // on a point
        {{0.0, 1.0, 2.0, 3.0}, 1.25, 1.25, 1.25}, // between
        {{0.0, 1.0, 3.0, 7.0}, 5.0, 3.0, 2.5},    // uneven steps: only bisection follows them
        {{2.0, 2.0, 3.0, 4.0}, 2.5, -1.0, 1.5},   // non-increasing first step
        {{0.0, 1.0, 2.0, 3.0}, kNaN, -1.0, -1.0}, // not a number
    };
    for (const Case& c : cases) {
        ChartSeries* s = Series("s", c.x, c.x);
        EXPECT_DOUBLE_EQ(XToIndex(*s, true, c.at), c.equidistant) << c.x.size() << " at " << c.at;
        EXPECT_DOUBLE_EQ(XToIndex(*s, false, c.at), c.bisection) << c.x.size() << " at " << c.at;
    }
    // Index ranges stay inside the series.
    ChartSeries* s = Series("r", {0.0, 1.0, 2.0}, {0.0, 0.0, 0.0});
    std::vector<int> first, last;
    // A NaN lower bound starts at index 0; the upper bound 1.5 ends at index 1, the last point not
    // past it.
    SeriesIndexRanges({s}, first, last, kNaN, 1.5);
    EXPECT_EQ(first, std::vector<int>{0});
    EXPECT_EQ(last, std::vector<int>{1});
}

TEST_F(GeneralChartTest, ActiveSeriesInChartOrderWithoutExcluded) {
    ChartSeries* a = Series("a", {}, {});
    ChartSeries* b = Series("b", {}, {});
    ChartSeries* c = Series("c", {}, {});
    // The inactive b is skipped, and the second call also excludes c through its list.
    b->SetActive(false);
    EXPECT_EQ(CollectActiveSeries(chart), SeriesArrayOf({a, c}));
    EXPECT_EQ(CollectActiveSeries(chart, {c}), SeriesArrayOf({a}));
}

TEST(Pcm, SamplesAndFrames) {
    auto bytes = [](const QByteArray& b) { return std::vector<uint8_t>(b.begin(), b.end()); };
    EXPECT_EQ(bytes(WritePcmMono(std::vector<double>{20.0, -25.0, 0.0003})),
              (std::vector<uint8_t>{0xFF, 0x7F, 0x01, 0x80, 0x00, 0x00}));
    EXPECT_EQ(PcmSample(kNaN), 0);
    EXPECT_EQ(PcmSample(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(PcmSample(-20.0), -32767);
    EXPECT_EQ(PcmSample(1.0), 1638);
    std::vector<double> a(100, 1.0), b(98, -1.0);
    const QByteArray stereo = WritePcmStereo(a, b);
    // The stereo writer stops at the shorter channel: 98 frames of two 2-byte samples.
    EXPECT_EQ(stereo.size(), 98 * 4);
    EXPECT_EQ(bytes(stereo.left(4)), (std::vector<uint8_t>{0x66, 0x06, 0x9A, 0xF9}));
}

TEST(Pcm, SoxReadsTheSameValues) {
    const QString sox = QStandardPaths::findExecutable("sox");
    if (sox.isEmpty()) GTEST_SKIP() << "sox is not installed";
    QTemporaryDir dir;
    std::vector<double> a, b;
    for (int i = 0; i < 50; ++i) {
        a.push_back(-20.0 + i * 0.8);
        b.push_back(std::sin(i * 0.3) * 5.0);
    }
    const QString file = dir.filePath("f.pcm");
    WriteFileBytes(file, WritePcmStereo(a, b));
    QProcess p;
    // sox reads the file as headerless 16-bit signed little-endian stereo at a nominal 1000 Hz and
    // prints it as dat text, a time column and one column per channel.
    p.start(sox, {"-t", "raw", "-r", "1000", "-e", "signed-integer", "-b", "16", "-c", "2", "-L", file, "-t",
                  "dat", "-"});
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QStringList lines;
    // Lines starting with ';' are the dat header.
    for (const QString& line : QString::fromLatin1(p.readAllStandardOutput()).split('\n'))
        if (!line.startsWith(';') && !line.trimmed().isEmpty()) lines << line;
    ASSERT_EQ(lines.size(), 50);
    for (int i = 0; i < 50; ++i) {
        const QStringList f = lines[i].simplified().split(QLatin1Char(' '));
        ASSERT_EQ(f.size(), 3);
        // sox lists samples scaled to -1 .. 1 (divided by 32768).
        EXPECT_NEAR(f[1].toDouble() * 32768.0, PcmSample(a[i]), 0.01) << i;
        EXPECT_NEAR(f[2].toDouble() * 32768.0, PcmSample(b[i]), 0.01) << i;
    }
}

} // namespace

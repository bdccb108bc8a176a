#include "platform/chart/chart.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <climits>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>

using namespace quarvel;

namespace {

// Topmost and bottommost row of each pixel column holding the colour, inside rect; -1 where none.
struct ColumnExtremes {
    std::vector<int> top, bottom;
};

ColumnExtremes Extremes(const QImage& img, const QRect& rect, QRgb colour) {
    ColumnExtremes e;
    for (int x = rect.left(); x <= rect.right(); ++x) {
        int t = -1, b = -1;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                if (t < 0) t = y;
                b = y;
            }
        e.top.push_back(t);
        e.bottom.push_back(b);
    }
    return e;
}

struct ChartFixture : ::testing::Test {
    Chart chart;
    ChartSeries* series = nullptr;
    void SetUp() override {
        chart.resize(600, 300);
        chart.SetBackColor(Qt::white);
        for (AxisSide s : {AxisSide::Left, AxisSide::Right, AxisSide::Bottom})
            chart.Axis(s).SetGridVisible(false);
        series = chart.AddSeries(SeriesKind::FastLine, "srOsc_Ch1");
        series->SetColor(QColor(255, 0, 0));
    }
    QImage Render() {
        QImage img(chart.size(), QImage::Format_RGB32);
        QPainter p(&img);
        chart.Draw(p, img.rect());
        return img;
    }
};

} // namespace

TEST(ValueListTest, KeepsExtremesTotalAndOrderWhileAppending) {
    ValueList v;
    for (double x : {3.0, 1.0, 4.0, 1.0, 5.0})
        v.Append(x);
    EXPECT_EQ(v.Count(), 5);
    EXPECT_EQ(v.MinValue(), 1.0);
    EXPECT_EQ(v.MaxValue(), 5.0);
    EXPECT_EQ(v.Total(), 14.0);
    EXPECT_FALSE(v.Ascending());
    v.Set(4, -2.0);
    EXPECT_EQ(v.MinValue(), -2.0);
    EXPECT_EQ(v.MaxValue(), 4.0);
    v.Clear();
    v.Append(2.0);
    v.Append(2.0);
    v.Append(7.0);
    EXPECT_TRUE(v.Ascending());
    EXPECT_EQ(v.MinValue(), 2.0);
    v.Scale(0.5);
    EXPECT_EQ(v.MaxValue(), 3.5);
    EXPECT_EQ(v.Last(), 3.5);
}

TEST_F(ChartFixture, PixelValueRoundTrips) {
    series->AddXY(1, 1);
    struct Case {
        const char* name;
        AxisSide side;
        bool log, dateTime;
        double lo, hi;
    } cases[] = {
        {"linear left", AxisSide::Left, false, false, -5.0, 5.0},
        {"linear bottom", AxisSide::Bottom, false, false, 0.0, 40.96},
        {"logarithmic bottom", AxisSide::Bottom, true, false, 10.0, 100000.0},
        {"date-time bottom", AxisSide::Bottom, false, true, 0.0, 1.1574074074074074e-06},
    };
    for (const Case& c : cases) {
        ChartAxis& a = chart.Axis(c.side);
        a.SetLogarithmic(c.log);
        a.SetDateTime(c.dateTime);
        a.SetDateTimeFormat("hh:mm:ss:zzz");
        a.SetMinMax(c.lo, c.hi);
        QRect plot = chart.PlotRect();
        int first = c.side == AxisSide::Bottom ? plot.left() : plot.bottom();
        int last = c.side == AxisSide::Bottom ? plot.right() : plot.top();
        EXPECT_EQ(a.PixelOf(c.lo), first) << c.name;
        EXPECT_EQ(a.PixelOf(c.hi), last) << c.name;
        EXPECT_EQ(a.StartPixel(), first) << c.name;
        EXPECT_EQ(a.EndPixel(), last) << c.name;
        for (double t : {0.0, 0.13, 0.5, 0.77, 1.0}) {
            double v = c.log ? c.lo * std::pow(c.hi / c.lo, t) : c.lo + t * (c.hi - c.lo);
            EXPECT_NEAR(a.ValueAt(a.ToPixel(v)), v, std::fabs(v) * 1e-12 + 1e-15) << c.name << " " << t;
            // A whole pixel is at most half a pixel's worth of value away.
            double back = a.ValueAt(a.PixelOf(v));
            double perPixel = std::fabs(a.ValueAt(a.ToPixel(v) + 0.5) - v);
            EXPECT_LE(std::fabs(back - v), perPixel * 1.0001) << c.name << " " << t;
        }
        a.SetLogarithmic(false);
        a.SetDateTime(false);
    }
    Render();
}

TEST_F(ChartFixture, AutomaticAxesFollowTheSeries) {
    ChartSeries* b = chart.AddSeries(SeriesKind::FastLine, "srOsc_Ch2");
    b->SetVerticalAxis(AxisSide::Right);
    series->AddXY(0.0, -1.0);
    series->AddXY(2.0, 3.0);
    b->AddXY(-1.0, 10.0);
    b->AddXY(5.0, 20.0);
    EXPECT_EQ(chart.LeftAxis().Minimum(), -1.0);
    EXPECT_EQ(chart.LeftAxis().Maximum(), 3.0);
    EXPECT_EQ(chart.RightAxis().Minimum(), 10.0);
    EXPECT_EQ(chart.BottomAxis().Minimum(), -1.0);
    EXPECT_EQ(chart.BottomAxis().Maximum(), 5.0);
    b->SetActive(false);
    EXPECT_EQ(chart.BottomAxis().Maximum(), 2.0);
    chart.BottomAxis().SetMinimum(-4.0); // fixes the axis, keeping the other end
    EXPECT_FALSE(chart.BottomAxis().Automatic());
    EXPECT_EQ(chart.BottomAxis().Maximum(), 2.0);
    chart.BottomAxis().Scroll(1.0);
    EXPECT_EQ(chart.BottomAxis().Minimum(), -3.0);
    EXPECT_EQ(chart.BottomAxis().Maximum(), 3.0);

    ChartAxis saved(AxisSide::Bottom);
    saved.AssignSettings(chart.BottomAxis());
    chart.BottomAxis().SetMinMax(0, 1);
    chart.BottomAxis().AssignSettings(saved);
    EXPECT_EQ(chart.BottomAxis().Minimum(), -3.0);
}

TEST_F(ChartFixture, MinMaxColumnsShowTheSameExtremesAsAllPoints) {
    // Dense noisy data (hundreds of points per column) followed by a sparse stretch (several columns per
    // point), partly outside the vertical range.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 0.4);
    double x = 0.0;
    for (int i = 0; i < 120000; ++i) {
        x += 0.001;
        series->AddXY(x, 2.0 * std::sin(x * 0.3) + noise(rng));
    }
    for (int i = 0; i < 60; ++i) {
        x += 0.5;
        series->AddXY(x, 6.0 * std::sin(x));
    }
    chart.LeftAxis().SetMinMax(-5, 5);
    chart.BottomAxis().SetMinMax(10.0, x - 5.0); // data continue beyond both ends
    QRect plot = chart.PlotRect().adjusted(1, 1, -1, -1);

    series->SetDrawAllPoints(false);
    ColumnExtremes decimated = Extremes(Render(), plot, qRgb(255, 0, 0));
    series->SetDrawAllPoints(true);
    ColumnExtremes all = Extremes(Render(), plot, qRgb(255, 0, 0));

    // Independent reference: a plain polyline of every point at its whole-pixel position.
    QImage ref(chart.size(), QImage::Format_RGB32);
    ref.fill(Qt::white);
    {
        QPainter p(&ref);
        p.setClipRect(chart.PlotRect());
        p.setPen(QPen(QColor(255, 0, 0), 1));
        std::vector<QPoint> pts;
        for (int i = 0; i < series->Count(); ++i)
            pts.emplace_back(chart.BottomAxis().PixelOf(series->XValue(i)),
                             chart.LeftAxis().PixelOf(std::clamp(series->YValue(i), -1000.0, 1000.0)));
        p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
    }
    ColumnExtremes reference = Extremes(ref, plot, qRgb(255, 0, 0));

    int painted = 0;
    for (size_t c = 0; c < reference.top.size(); ++c) {
        EXPECT_EQ(all.top[c], reference.top[c]) << "column " << c;
        EXPECT_EQ(all.bottom[c], reference.bottom[c]) << "column " << c;
        // The spans follow the rasteriser's split of a step between neighbouring columns to within a pixel.
        EXPECT_NEAR(decimated.top[c], reference.top[c], 1) << "column " << c;
        EXPECT_NEAR(decimated.bottom[c], reference.bottom[c], 1) << "column " << c;
        painted += reference.top[c] >= 0;
    }
    EXPECT_GT(painted, static_cast<int>(reference.top.size()) * 9 / 10);
}

TEST(StairLine, OnlyLevelChangesMakeVertices) {
    std::vector<double> x(10000), y(10000);
    for (int i = 0; i < 10000; ++i) {
        x[i] = i;
        y[i] = (i >= 2500 && i < 7000) ? 15.7 : 15.0;
    }
    AxisMap xm{0, 9999, 0, 999, false};
    AxisMap ym{0, 16, 200, 0, false};
    PlotColumns pc{0, 999, 0, 200};
    std::vector<QPoint> out;
    BuildStairPolyline(x.data(), y.data(), 10000, xm, ym, pc, out);
    int low = static_cast<int>(std::lround(ym.ToPixel(15.0)));
    int high = static_cast<int>(std::lround(ym.ToPixel(15.7)));
    int up = static_cast<int>(std::lround(xm.ToPixel(2500)));
    int down = static_cast<int>(std::lround(xm.ToPixel(7000)));
    std::vector<QPoint> expected = {{0, low}, {up, low}, {up, high}, {down, high}, {down, low}, {999, low}};
    EXPECT_EQ(out, expected);

    // A fast clock: many changes in one column become one stroke over both levels.
    for (int i = 0; i < 10000; ++i)
        y[i] = 7.0 + 0.7 * (i % 2);
    out.clear();
    BuildStairPolyline(x.data(), y.data(), 10000, xm, ym, pc, out);
    EXPECT_LE(out.size(), 4u * 1000u + 2u);
    int hi7 = static_cast<int>(std::lround(ym.ToPixel(7.7)));
    int lo7 = static_cast<int>(std::lround(ym.ToPixel(7.0)));
    for (const QPoint& p : out)
        EXPECT_TRUE(p.y() == hi7 || p.y() == lo7);
}

// The column walk of the per-column extremes guesses where a column ends from the one before; whatever the
// spacing of the X values, each column must hold exactly the points that round into it: its first, lowest,
// highest and last row equal those of the points mapped one by one.
TEST(MinMaxColumns, EachColumnHoldsExactlyThePointsThatRoundIntoIt) {
    struct Layout {
        const char* name;
        bool logarithmic;
        std::function<double(int, std::mt19937&)> step; // from one X value to the next
    };
    const Layout layouts[] = {
        {"even", false, [](int, std::mt19937&) { return 0.01; }},
        {"jittered", false,
         [](int, std::mt19937& r) { return std::uniform_real_distribution<>(0.0, 0.02)(r); }},
        {"bursts and gaps", false,
         [](int i, std::mt19937&) { return (i / 3000) % 3 == 0 ? 0.001 : (i % 97 == 0) * 3.0; }},
        {"repeated values", false, [](int i, std::mt19937&) { return i % 400 == 0 ? 2.0 : 0.0; }},
        {"widening", false, [](int i, std::mt19937&) { return 1e-4 * std::pow(1.00005, i); }},
        {"logarithmic", true, [](int, std::mt19937&) { return 0.01; }},
    };
    constexpr int kCount = 200000;
    for (const Layout& layout : layouts) {
        std::mt19937 rng(11);
        std::vector<double> x(kCount), y(kCount);
        double v = layout.logarithmic ? 1.0 : -50.0;
        for (int i = 0; i < kCount; ++i) {
            x[i] = v;
            y[i] = 3.0 * std::sin(i * 0.0013) + std::uniform_real_distribution<>(-0.5, 0.5)(rng);
            v += layout.step(i, rng);
        }
        // The data reach beyond both ends of the plot.
        const double span = x.back() - x.front();
        AxisMap xm{layout.logarithmic ? 3.0 : x.front() + span * 0.05, x.front() + span * 0.9, 20, 899,
                   layout.logarithmic};
        AxisMap ym{-5, 5, 399, 10, false};
        PlotColumns pc{20, 899, 10, 399};
        std::vector<QPoint> out;
        BuildMinMaxPolyline(x.data(), y.data(), kCount, xm, ym, pc, out);

        struct Column {
            int first = -1, low = INT_MAX, high = INT_MIN, last = -1;
            bool operator==(const Column&) const = default;
        };
        std::map<int, Column> expected, drawn;
        const auto add = [](std::map<int, Column>& columns, int column, int row) {
            Column& c = columns[column];
            if (c.first < 0) c.first = row;
            c.low = std::min(c.low, row);
            c.high = std::max(c.high, row);
            c.last = row;
        };
        for (int i = 0; i < kCount; ++i) {
            const int column = static_cast<int>(std::lround(xm.ToPixel(x[i])));
            if (column >= pc.firstColumn && column <= pc.lastColumn)
                add(expected, column, static_cast<int>(std::lround(ym.ToPixel(y[i]))));
        }
        for (const QPoint& p : out)
            if (p.x() >= pc.firstColumn && p.x() <= pc.lastColumn) add(drawn, p.x(), p.y());
        ASSERT_GT(expected.size(), 100u) << layout.name;
        for (const auto& [column, c] : expected) {
            ASSERT_TRUE(drawn.count(column)) << layout.name << " column " << column;
            const Column& d = drawn[column];
            EXPECT_TRUE(d == c) << layout.name << " column " << column << ": rows " << d.first << " " << d.low
                                << " " << d.high << " " << d.last << ", points " << c.first << " " << c.low
                                << " " << c.high << " " << c.last;
        }
        EXPECT_EQ(drawn.size(), expected.size()) << layout.name;
    }
}

TEST_F(ChartFixture, AfterDrawFiresOnPaintAndOverlaysReachPictures) {
    series->AddXY(0, 0);
    series->AddXY(1, 1);
    int fired = 0;
    QObject::connect(&chart, &Chart::AfterDraw, [&](QPainter* p) {
        EXPECT_NE(p, nullptr);
        ++fired;
    });
    auto* overlay = new QLabel(&chart);
    QPixmap pm(16, 8);
    pm.fill(QColor(0, 128, 0));
    overlay->setPixmap(pm);
    overlay->setGeometry(100, 2, 16, 8);
    chart.grab();
    EXPECT_EQ(fired, 1);
    QImage img = chart.ToImage();
    EXPECT_EQ(img.size(), chart.size());
    EXPECT_EQ(img.pixelColor(108, 5), QColor(0, 128, 0));
    // The plain drawing leaves the overlays out.
    QImage plain(chart.size(), QImage::Format_RGB32);
    QPainter p(&plain);
    chart.Draw(p, plain.rect());
    EXPECT_NE(plain.pixelColor(108, 5), QColor(0, 128, 0));
}

TEST_F(ChartFixture, DrawsIntoAnyTargetRectangle) {
    series->AddXY(0, 0);
    series->AddXY(10, 1);
    chart.LeftAxis().SetTitle("Volts");
    chart.LeftAxis().SetTitleBold(true);
    chart.BottomAxis().SetTitle("Time, ms");
    QImage page(1200, 900, QImage::Format_RGB32);
    page.fill(Qt::black);
    QPainter p(&page);
    chart.Draw(p, QRect(100, 50, 1000, 700));
    p.end();
    EXPECT_EQ(page.pixelColor(50, 20), QColor(Qt::black)); // outside the target: untouched
    EXPECT_EQ(page.pixelColor(1150, 850), QColor(Qt::black));
    EXPECT_EQ(page.pixelColor(102, 52), QColor(Qt::white)); // inside: the chart's background
}

TEST_F(ChartFixture, DateTimeTextAndAxesShownBySeries) {
    ChartAxis& bottom = chart.BottomAxis();
    bottom.SetDateTimeFormat("hh:mm:ss:zzz");
    struct Case {
        double days;
        const char* text;
    } cases[] = {{1.1574074074074074e-06, "00:00:00:100"},
                 {0.5 + 1.0 / 86400.0, "12:00:01:000"},
                 {0.0, "00:00:00:000"}};
    for (const Case& c : cases)
        EXPECT_EQ(bottom.DateTimeText(c.days), c.text) << c.days;

    series->AddXY(0, 0);
    int widthWithoutRight = chart.PlotRect().width();
    ChartSeries* b = chart.AddSeries(SeriesKind::FastLine, "srOsc_Ch2");
    EXPECT_EQ(chart.PlotRect().width(), widthWithoutRight);
    b->SetVerticalAxis(AxisSide::Right); // the right axis appears with its labels
    EXPECT_LT(chart.PlotRect().width(), widthWithoutRight);
}

TEST_F(ChartFixture, StairSeriesMatchesAPlainStairLine) {
    ChartSeries* line = chart.AddSeries(SeriesKind::Stair, "srLAN_Ch00");
    line->SetColor(QColor(0, 0, 255));
    series->SetActive(false);
    // A slow pattern, then a fast clock (many changes per column), then slow again.
    double t = 0.0;
    int level = 0;
    for (int i = 0; i < 40; ++i, t += 0.37)
        line->AddXY(t, 15.0 + 0.7 * (level ^= (i % 3 == 0)));
    for (int i = 0; i < 20000; ++i, t += 0.0005)
        line->AddXY(t, 15.0 + 0.7 * (level ^= 1));
    for (int i = 0; i < 40; ++i, t += 0.41)
        line->AddXY(t, 15.0 + 0.7 * (level ^= (i % 2)));
    chart.LeftAxis().SetMinMax(14, 16);
    chart.BottomAxis().SetMinMax(0.5, t - 1.0);
    QRect inside = chart.PlotRect().adjusted(1, 1, -1, -1);
    ColumnExtremes drawn = Extremes(Render(), inside, qRgb(0, 0, 255));

    QImage ref(chart.size(), QImage::Format_RGB32);
    ref.fill(Qt::white);
    {
        QPainter p(&ref);
        p.setClipRect(inside);
        p.setPen(QPen(QColor(0, 0, 255), 1));
        std::vector<QPoint> pts;
        for (int i = 0; i < line->Count(); ++i) {
            int col = chart.BottomAxis().PixelOf(line->XValue(i));
            if (i > 0) pts.emplace_back(col, chart.LeftAxis().PixelOf(line->YValue(i - 1)));
            pts.emplace_back(col, chart.LeftAxis().PixelOf(line->YValue(i)));
        }
        p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
    }
    ColumnExtremes reference = Extremes(ref, inside, qRgb(0, 0, 255));
    int painted = 0, strokes = 0;
    for (size_t c = 0; c < reference.top.size(); ++c) {
        EXPECT_EQ(drawn.top[c], reference.top[c]) << "column " << c;
        EXPECT_EQ(drawn.bottom[c], reference.bottom[c]) << "column " << c;
        painted += reference.top[c] >= 0;
        strokes += reference.top[c] >= 0 && reference.bottom[c] > reference.top[c];
    }
    EXPECT_EQ(painted, static_cast<int>(reference.top.size()));
    EXPECT_GT(strokes, 20);
}

// A stair line that comes down to one pixel (a single point, or all points on one pixel) stays inside the
// plot like any other line: nothing is drawn over the labels or the frame.
TEST_F(ChartFixture, OnePixelStairLineOutsideThePlotIsNotDrawn) {
    ChartSeries* line = chart.AddSeries(SeriesKind::Stair, "srLAN_Ch00");
    line->SetColor(QColor(0, 0, 255));
    chart.LeftAxis().SetMinMax(0, 10);
    chart.BottomAxis().SetMinMax(0, 10);
    const QRect plot = chart.PlotRect();
    const QPoint outside[] = {{plot.left() - 3, plot.center().y()}, {plot.center().x(), plot.top() - 3}};
    for (const QPoint& p : outside) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        line->Clear();
        line->AddXY(chart.BottomAxis().ValueAt(p.x()), chart.LeftAxis().ValueAt(p.y()));
        ASSERT_EQ(chart.BottomAxis().PixelOf(line->XValue(0)), p.x());
        ASSERT_EQ(chart.LeftAxis().PixelOf(line->YValue(0)), p.y());
        EXPECT_NE(Render().pixel(p) & 0xFFFFFF, qRgb(0, 0, 255) & 0xFFFFFFu);
    }
}

TEST_F(ChartFixture, ValuesOffTheAxisLandBeyondTheNearerEdge) {
    series->AddXY(1, 1);
    struct Case {
        AxisSide side;
        double value;
        bool beyondEnd; // beyond the end pixel (top or right), else beyond the start
    } cases[] = {
        {AxisSide::Left, 1e308, true},       {AxisSide::Left, -1e308, false},
        {AxisSide::Left, HUGE_VAL, true},    {AxisSide::Left, -HUGE_VAL, false},
        {AxisSide::Right, -HUGE_VAL, false}, {AxisSide::Bottom, HUGE_VAL, true},
        {AxisSide::Bottom, -1e308, false},
    };
    for (const Case& c : cases) {
        ChartAxis& a = chart.Axis(c.side);
        a.SetMinMax(-20, 20);
        const int start = a.StartPixel();
        const int end = a.EndPixel();
        const int p = a.PixelOf(c.value);
        const int nearer = std::clamp(p, std::min(start, end), std::max(start, end));
        EXPECT_EQ(nearer, c.beyondEnd ? end : start) << int(c.side) << " " << c.value;
    }
}

namespace {

// Without side labels beside the plot (the logic analyser's chart), the first and last time labels, centred
// on the plot's ends, still lie whole inside the chart: the chart's outer columns beside the label row stay
// empty.
TEST_F(ChartFixture, BottomLabelsAtThePlotEndsStayWhole) {
    for (AxisSide s : {AxisSide::Left, AxisSide::Right})
        chart.Axis(s).SetLabelsVisible(false);
    ChartAxis& bottom = chart.Axis(AxisSide::Bottom);
    bottom.SetAutomatic(false);
    bottom.SetLabelsColor(Qt::black);
    struct Case {
        double lo, hi;
    } const cases[] = {{0.0, 1.0}, {0.0, 1544.0}, {-0.25, 0.75}, {100000.0, 900000.0}};
    for (const Case& c : cases) {
        bottom.SetMinMax(c.lo, c.hi);
        const QImage img = Render();
        const QRect plot = chart.PlotRect();
        int inked = 0;
        for (int y = plot.bottom() + 2; y < img.height(); ++y)
            for (int x : {0, 1, img.width() - 2, img.width() - 1})
                if (img.pixelColor(x, y) != QColor(Qt::white)) ++inked;
        EXPECT_EQ(inked, 0) << c.lo << ".." << c.hi;
        EXPECT_GT(plot.width(), chart.width() / 2);
    }
}

} // namespace

// Limits far beyond what a page sets (from a damaged file) still give a layout of a few labels: the work is
// bounded by the labels that fit, whatever the span.
TEST_F(ChartFixture, TickSearchIsBoundedWhateverTheSpan) {
    series->AddXY(0.0, 0.0);
    struct Case {
        double lo, hi;
    } const cases[] = {{-1e308, 1e308}, {0.0, 1e-300}, {1.0, 1.0 + 4e-16}, {-1e300, 1e300}, {0.0, 10.0}};
    for (AxisSide side : {AxisSide::Left, AxisSide::Bottom}) {
        ChartAxis& axis = chart.Axis(side);
        axis.SetAutomatic(false);
        for (const Case& c : cases) {
            axis.SetMinMax(c.lo, c.hi);
            Render();
            EXPECT_LE(chart.LabelsFormatted(), 200) << int(side) << " " << c.lo << ".." << c.hi;
        }
        axis.SetMinMax(0.0, 10.0);
    }
}

// The background (frame, grid, axes, labels) is kept between paints: every setting that shows must still
// reach the next picture, and the series keep being drawn over the kept background.
TEST_F(ChartFixture, EveryVisibleChangeAfterAPaintReachesThePicture) {
    QFont big;
    big.setPointSize(20);
    struct Case {
        const char* name;
        std::function<void(Chart&)> change;
    } const cases[] = {
        {"left range", [](Chart& c) { c.LeftAxis().SetMinMax(-10, 10); }},
        {"bottom range", [](Chart& c) { c.BottomAxis().SetMinMax(0, 50); }},
        {"bottom scroll", [](Chart& c) { c.BottomAxis().Scroll(3); }},
        {"increment", [](Chart& c) { c.LeftAxis().SetIncrement(2.5); }},
        {"title", [](Chart& c) { c.BottomAxis().SetTitle("Time, ms"); }},
        {"bold title", [](Chart& c) { c.BottomAxis().SetTitleBold(true); }},
        {"labels font", [big](Chart& c) { c.LeftAxis().SetLabelsFont(big); }},
        {"labels colour", [](Chart& c) { c.BottomAxis().SetLabelsColor(Qt::blue); }},
        {"labels hidden", [](Chart& c) { c.LeftAxis().SetLabelsVisible(false); }},
        {"grid", [](Chart& c) { c.LeftAxis().SetGridVisible(true); }},
        {"axis line colour", [](Chart& c) { c.BottomAxis().SetAxisLineColor(Qt::green); }},
        {"ticks colour", [](Chart& c) { c.LeftAxis().SetTicksColor(Qt::magenta); }},
        {"back colour", [](Chart& c) { c.SetBackColor(Qt::yellow); }},
        {"frame colour", [](Chart& c) { c.SetFrameColor(Qt::cyan); }},
        {"margins", [](Chart& c) { c.SetMargins(30, 30, 30, 30); }},
        {"axis hidden", [](Chart& c) { c.LeftAxis().SetVisible(false); }},
        {"series colour", [](Chart& c) { c.Series(0)->SetColor(Qt::darkGreen); }},
        {"series moved", [](Chart& c) { c.Series(0)->SetVerticalAxis(AxisSide::Right); }},
        {"new values", [](Chart& c) { c.Series(0)->AddXY(20, 4); }},
    };
    for (const Case& c : cases) {
        Chart chart, fresh;
        for (Chart* ch : {&chart, &fresh}) {
            ch->resize(600, 300);
            ch->LeftAxis().SetMinMax(-5, 5);
            ch->BottomAxis().SetMinMax(0, 20);
            ch->LeftAxis().SetGridVisible(false);
            ch->BottomAxis().SetTitle("Time");
            ChartSeries* s = ch->AddSeries(SeriesKind::FastLine, "srOsc_Ch1");
            s->AddXY(0, -1);
            s->AddXY(10, 1);
        }
        auto render = [](Chart& ch) {
            QImage img(ch.size(), QImage::Format_RGB32);
            QPainter p(&img);
            ch.Draw(p, img.rect());
            return img;
        };
        const QImage before = render(chart);
        c.change(chart);
        const QImage after = render(chart);
        EXPECT_NE(before, after) << c.name;
        // The kept background gives the picture of a chart that had the setting from the start.
        c.change(fresh);
        EXPECT_EQ(after, render(fresh)) << c.name;
    }
}

namespace {

// Records the paint events a widget receives.
struct ChartPaintLog : QObject {
    std::vector<QRect> painted;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted.push_back(static_cast<QPaintEvent*>(e)->rect());
        return false;
    }
};

} // namespace

// A chart on screen repaints only what changed: nothing for a setting given its present value again (pages
// set their axes on every frame), the inside of the plot for new values against unchanged ranges, the whole
// chart when a range moves.
TEST_F(ChartFixture, RepaintsOnlyWhatChanged) {
    chart.LeftAxis().SetMinMax(-5, 5);
    chart.RightAxis().SetMinMax(-5, 5);
    chart.BottomAxis().SetMinMax(0, 100);
    chart.BottomAxis().SetTitle("Time, ms");
    series->AddXY(0, 0);
    series->AddXY(50, 1);
    ChartPaintLog log;
    chart.installEventFilter(&log);
    chart.show();
    auto settle = [&] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    settle();
    log.painted.clear();

    chart.LeftAxis().SetMinMax(-5, 5);
    chart.BottomAxis().SetMinMax(0, 100);
    chart.BottomAxis().SetTitle("Time, ms");
    chart.BottomAxis().SetIncrement(0.0);
    chart.SetBackColor(chart.BackColor());
    series->SetColor(series->Color());
    settle();
    EXPECT_TRUE(log.painted.empty());

    series->AddXY(60, 2);
    series->AddXY(70, 3);
    settle();
    ASSERT_EQ(log.painted.size(), 1u);
    EXPECT_EQ(log.painted[0], chart.PlotRect().adjusted(1, 1, -1, -1));

    log.painted.clear();
    chart.BottomAxis().SetMinMax(0, 200);
    settle();
    ASSERT_EQ(log.painted.size(), 1u);
    EXPECT_EQ(log.painted[0], chart.rect());

    // An automatic axis: values inside its range keep the layout, values beyond it move the range.
    chart.LeftAxis().SetAutomatic(true);
    settle();
    log.painted.clear();
    series->AddXY(80, 1.5);
    settle();
    ASSERT_EQ(log.painted.size(), 1u);
    EXPECT_EQ(log.painted[0], chart.PlotRect().adjusted(1, 1, -1, -1));
    log.painted.clear();
    series->AddXY(90, 7);
    settle();
    ASSERT_EQ(log.painted.size(), 1u);
    EXPECT_EQ(log.painted[0], chart.rect());
    EXPECT_EQ(chart.LeftAxis().Maximum(), 7);
}

// Traces written straight into image memory land where the painter would have put them: shifted with the
// target, and nowhere outside the region being painted.
TEST_F(ChartFixture, TracesStayInTheirPlaceAndInsideThePaintedRegion) {
    chart.LeftAxis().SetMinMax(-2, 2);
    chart.BottomAxis().SetMinMax(0, 1000);
    for (int i = 0; i <= 20000; ++i)
        series->AddXY(i * 0.05, std::sin(i * 0.01) + 0.3 * std::sin(i * 0.7));
    const QImage plain = Render();

    QImage shifted(chart.width() + 40, chart.height() + 30, QImage::Format_ARGB32_Premultiplied);
    shifted.fill(Qt::black);
    QPainter p(&shifted);
    chart.Draw(p, QRect(QPoint(40, 30), chart.size()));
    p.end();
    EXPECT_EQ(shifted.copy(QRect(QPoint(40, 30), chart.size())).convertToFormat(QImage::Format_RGB32), plain);
    // The same spans filled by the painter (a format not written directly).
    QImage filled(chart.size(), QImage::Format_RGB888);
    QPainter fp(&filled);
    chart.Draw(fp, filled.rect());
    fp.end();
    EXPECT_EQ(filled.convertToFormat(QImage::Format_RGB32), plain);

    const QRect plot = chart.PlotRect();
    // Two rectangles apart, as a paint event brings them when two places changed.
    const QRect part(plot.left() + plot.width() / 3, plot.top() + 5, plot.width() / 4, plot.height() - 10);
    const QRect other(plot.left() + 5, plot.top() + 20, plot.width() / 8, plot.height() / 3);
    const QRegion region = QRegion(part) + QRegion(other);
    ASSERT_GT(region.rectCount(), 1);
    QImage partial(chart.size(), QImage::Format_RGB32);
    partial.fill(Qt::black);
    // The region lands at the target offset: at its own place here.
    chart.render(&partial, region.boundingRect().topLeft(), region, QWidget::RenderFlags());
    int traced = 0;
    for (int y = 0; y < partial.height(); ++y)
        for (int x = 0; x < partial.width(); ++x) {
            const QRgb c = partial.pixel(x, y);
            if (region.contains(QPoint(x, y))) {
                EXPECT_EQ(c, plain.pixel(x, y)) << x << "," << y;
                traced += qRed(c) == 255 && qGreen(c) == 0;
            } else {
                ASSERT_EQ(c & 0xFFFFFF, 0u) << "painted outside the region at " << x << "," << y;
            }
        }
    EXPECT_GT(traced, part.width());
}

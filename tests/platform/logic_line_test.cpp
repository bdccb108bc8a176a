#include "platform/chart/logic_line.h"

#include "platform/chart/chart.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace quarvel {
namespace {

// Samples whose stair step [X_i, X_i+1) meets column c's values, found by looking at every sample.
SampleRange BruteRange(std::int64_t n, double x0, double step, const AxisMap& m, int c) {
    double v0 = m.ToValue(c - 0.5), v1 = m.ToValue(c + 0.5);
    if (v1 < v0) std::swap(v0, v1);
    SampleRange r{-1, -1};
    for (std::int64_t i = 0; i < n; ++i) {
        const double a = x0 + static_cast<double>(i) * step;
        const double b = i + 1 < n ? a + step : a;
        const bool meets = i + 1 < n ? (a < v1 && b > v0) : (a >= v0 && a < v1);
        if (!meets) continue;
        if (r.first < 0) r.first = i;
        r.last = i;
    }
    return r;
}

TEST(LogicColumnRanges, AgreeWithEverySample) {
    struct Case {
        std::int64_t n;
        double x0, step;
        AxisMap map;
    };
    const Case cases[] = {
        {1, 0.0, 1.0, {-5.0, 5.0, 0.0, 100.0}},        // one sample
        {100, 0.0, 1.0, {0.0, 99.0, 10.0, 110.0}},     // about a sample a column
        {5000, -8.0, 0.1, {-20.0, 480.0, 0.0, 200.0}}, // many samples a column, line starts inside
        {64, 3.0, 1.0, {0.0, 10.0, 0.0, 300.0}},       // zoomed in
        {777, 0.0, 0.013, {2.0, 3.0, 50.0, 350.0}},    // window inside the line
    };
    for (const Case& k : cases) {
        std::vector<SampleRange> got;
        LogicColumnRanges(k.n, k.x0, k.step, k.map, 0, 400, got);
        ASSERT_EQ(got.size(), 401u);
        for (int c = 0; c <= 400; ++c) {
            const SampleRange want = BruteRange(k.n, k.x0, k.step, k.map, c);
            if (want.first < 0) {
                EXPECT_EQ(got[static_cast<size_t>(c)].first, -1) << "n " << k.n << " column " << c;
                continue;
            }
            const SampleRange g = got[static_cast<size_t>(c)];
            if (g == want) continue;
            // A sample edge that falls exactly on the column edge may go either way by rounding.
            auto onEdge = [&](std::int64_t i) {
                const double x = k.x0 + static_cast<double>(i) * k.step;
                return std::abs(x - k.map.ToValue(c - 0.5)) < 1e-9 ||
                       std::abs(x - k.map.ToValue(c + 0.5)) < 1e-9;
            };
            const bool firstOk = g.first == want.first || (std::abs(g.first - want.first) == 1 &&
                                                           onEdge(std::max(g.first, want.first)));
            const bool lastOk = g.last == want.last ||
                                (std::abs(g.last - want.last) == 1 && onEdge(std::max(g.last, want.last)));
            EXPECT_TRUE(firstOk && lastOk) << "n " << k.n << " column " << c;
        }
    }
}

// A line of fixed samples, asked one range at a time.
class VectorLine final : public LogicLineSource {
public:
    VectorLine(std::vector<bool> v, double x0, double step) : v_(std::move(v)), x0_(x0), step_(step) {}
    std::int64_t Count() const override { return static_cast<std::int64_t>(v_.size()); }
    double FirstX() const override { return x0_; }
    double StepX() const override { return step_; }
    double LowY() const override { return 3.0; }
    double HighY() const override { return 3.7; }
    bool Sample(std::int64_t i) const override { return v_[static_cast<size_t>(i)]; }
    void Levels(std::span<const SampleRange> ranges, std::span<LineLevel> out) const override {
        for (size_t k = 0; k < ranges.size(); ++k) {
            bool lo = false, hi = false;
            for (std::int64_t i = ranges[k].first; i <= ranges[k].last; ++i)
                (v_[static_cast<size_t>(i)] ? hi : lo) = true;
            out[k] = lo && hi ? LineLevel::Changing : hi ? LineLevel::High : LineLevel::Low;
        }
    }

private:
    std::vector<bool> v_;
    double x0_, step_;
};

// The rows each plot column of the picture holds in the series' colour.
std::vector<std::pair<int, int>> ColumnRows(const QImage& img, const QRect& plot) {
    std::vector<std::pair<int, int>> rows;
    for (int x = plot.left() + 1; x < plot.right(); ++x) {
        int t = -1, b = -1;
        for (int y = plot.top() + 1; y < plot.bottom(); ++y)
            if ((img.pixel(x, y) & 0xFFFFFF) == 0xFF0000) {
                if (t < 0) t = y;
                b = y;
            }
        rows.emplace_back(t, b);
    }
    return rows;
}

// Zoomed in, a logic series draws what a stair series of the same points draws; zoomed out, each column is
// a dot at its level or a stroke from low to high where the line changes.
TEST(LogicSeries, DrawsTheLineAtEveryZoom) {
    std::mt19937 rng(3);
    std::vector<bool> v(20000);
    bool level = false;
    for (size_t i = 0; i < v.size(); ++i) {
        if (rng() % 50 == 0) level = !level;
        v[i] = level;
    }
    VectorLine line(v, 0.0, 1.0);
    for (double span : {150.0, 19999.0}) {
        Chart chart;
        chart.resize(500, 200);
        chart.LeftAxis().SetMinMax(0, 16);
        chart.BottomAxis().SetMinMax(10.0, 10.0 + span);
        ChartSeries* logic = chart.AddSeries(SeriesKind::Logic, "logic");
        logic->SetLogicSource(&line);
        logic->SetColor(Qt::red);
        QImage a(500, 200, QImage::Format_RGB32);
        {
            QPainter p(&a);
            chart.Draw(p, a.rect());
        }
        logic->SetActive(false);
        ChartSeries* stair = chart.AddSeries(SeriesKind::Stair, "stair");
        stair->SetColor(Qt::red);
        for (size_t i = 0; i < v.size(); ++i)
            stair->AddXY(static_cast<double>(i), v[i] ? 3.7 : 3.0);
        QImage b(500, 200, QImage::Format_RGB32);
        {
            QPainter p(&b);
            chart.Draw(p, b.rect());
        }
        const auto got = ColumnRows(a, chart.PlotRect());
        const auto want = ColumnRows(b, chart.PlotRect());
        ASSERT_EQ(got.size(), want.size());
        int differing = 0;
        for (size_t c = 0; c < got.size(); ++c)
            if (got[c] != want[c]) ++differing;
        // The two may split a change at a column boundary differently; the picture is the same otherwise.
        EXPECT_LE(differing, span < 1000 ? 4 : 12) << "span " << span;
    }
}

} // namespace
} // namespace quarvel

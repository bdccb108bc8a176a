// Repaint of an oscilloscope-sized chart against a bare pass over the same samples: the drawing must cost
// about as much as reading the data once.
#include "platform/chart/chart.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

constexpr int kPoints = 263168;

// Two curves on a shared time axis of 0.01 per sample: a stays within ±3.2 and b within ±2.12, so
// both fit the ±5 axes set below. i * 7919 peaks near 2.08e9, which still fits in an int.
struct Samples {
    std::vector<double> x, a, b;
    Samples() : x(kPoints), a(kPoints), b(kPoints) {
        for (int i = 0; i < kPoints; ++i) {
            x[i] = i * 0.01;
            a[i] = 3.0 * std::sin(i * 0.001) + 0.2 * std::sin(i * 0.37);
            b[i] = 2.0 * std::cos(i * 0.0007) + ((i * 7919) % 13) * 0.01;
        }
    }
};

// Built on the first call and shared by both benchmarks, so the arrays are filled once and outside
// any timing.
const Samples& Data() {
    static Samples s;
    return s;
}

void BM_ChartRepaint(benchmark::State& state) {
    const Samples& d = Data();
    quarvel::Chart chart;
    chart.resize(1000, 400);
    chart.LeftAxis().SetMinMax(-5, 5);
    chart.RightAxis().SetMinMax(-5, 5);
    // x.back() is 2631.67, so the bottom axis spans every sample.
    chart.BottomAxis().SetMinMax(0, d.x.back());
    chart.BottomAxis().SetTitle("Time, ms");
    quarvel::ChartSeries* s1 = chart.AddSeries(quarvel::SeriesKind::FastLine, "srOsc_Ch1");
    quarvel::ChartSeries* s2 = chart.AddSeries(quarvel::SeriesKind::FastLine, "srOsc_Ch2");
    // Channel 2 is drawn against the right axis, whose range matches the left one.
    s2->SetVerticalAxis(quarvel::AxisSide::Right);
    s2->SetColor(Qt::blue);
    s1->XValues().Assign(d.x.data(), kPoints);
    s1->YValues().Assign(d.a.data(), kPoints);
    s2->XValues().Assign(d.x.data(), kPoints);
    s2->YValues().Assign(d.b.data(), kPoints);
    s1->Changed();
    s2->Changed();
    QImage image(1000, 400, QImage::Format_RGB32);
    for (auto _ : state) {
        // A painter is made each iteration and ended before the image's bits are taken, so each
        // pass is a whole repaint.
        QPainter painter(&image);
        chart.Draw(painter, image.rect());
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ChartRepaint)->Unit(benchmark::kMicrosecond);

void BM_MinMaxPass(benchmark::State& state) {
    const Samples& d = Data();
    for (auto _ : state) {
        // Summing the four results keeps both passes from being dropped as unused.
        double mn1 = 0, mx1 = 0, mn2 = 0, mx2 = 0;
        quarvel::MinMaxOf(d.a.data(), kPoints, mn1, mx1);
        quarvel::MinMaxOf(d.b.data(), kPoints, mn2, mx2);
        benchmark::DoNotOptimize(mn1 + mx1 + mn2 + mx2);
    }
}
BENCHMARK(BM_MinMaxPass)->Unit(benchmark::kMicrosecond);

} // namespace

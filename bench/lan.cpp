// The logic analyser's chart and store at full capture length: a repaint of the whole capture must cost about
// the same at 16 M samples as at 64 K (the summary answers each pixel column), and building the summary after
// a capture must cost about as much as copying the capture once.
#include "device/lan_store.h"
#include "device/usb_decode.h"
#include "platform/chart/chart.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

// Mixed clocks and counters on both buses.
std::vector<std::uint8_t> Capture(std::int64_t n, int salt) {
    std::vector<std::uint8_t> v(static_cast<size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        const auto k = static_cast<std::uint64_t>(i);
        std::uint8_t b = static_cast<std::uint8_t>((k / 10) & 0x0F);  // counter bits
        b |= static_cast<std::uint8_t>(((k / (37 + salt)) & 1) << 4); // clocks of several periods
        b |= static_cast<std::uint8_t>(((k / 1000) & 1) << 5);
        b |= static_cast<std::uint8_t>(((k / 100000) & 1) << 6);
        b |= static_cast<std::uint8_t>((k > static_cast<std::uint64_t>(n) / 2 ? 1 : 0) << 7); // one edge
        v[static_cast<size_t>(i)] = b;
    }
    return v;
}

void BM_LanRepaintFull(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const auto a = Capture(n, 0);
    const auto b = Capture(n, 5);
    quarvel::LanCaptureStore store;
    store.SetSource(quarvel::LanSource::BusA, a, 0.0, 1.0);
    store.SetSource(quarvel::LanSource::BusB, b, 0.0, 1.0);
    quarvel::Chart chart;
    chart.resize(1000, 400);
    chart.LeftAxis().SetMinMax(0, 16);
    chart.LeftAxis().SetVisible(false);
    chart.RightAxis().SetVisible(false);
    chart.BottomAxis().SetMinMax(0.0, static_cast<double>(n - 1));
    for (int i = 0; i < 16; ++i) {
        quarvel::ChartSeries* s =
            chart.AddSeries(quarvel::SeriesKind::Logic, QStringLiteral("srLAN_Ch%1").arg(i));
        s->SetColor(i < 8 ? Qt::red : Qt::blue);
        s->SetLogicSource(store.SeriesLine(i));
    }
    QImage image(1000, 400, QImage::Format_RGB32);
    bool shifted = false;
    for (auto _ : state) {
        // The window moves by a sample between repaints, so no repaint reuses the last one's answers.
        shifted = !shifted;
        chart.BottomAxis().SetMinMax(shifted ? 1.0 : 0.0, static_cast<double>(n - (shifted ? 1 : 2)));
        QPainter painter(&image);
        chart.Draw(painter, image.rect());
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["samples"] = static_cast<double>(n);
}
BENCHMARK(BM_LanRepaintFull)->Arg(65536)->Arg(16777216)->Unit(benchmark::kMillisecond);

constexpr std::int64_t kBus = 16777216;

void BM_LanStoreBuild(benchmark::State& state) {
    const auto a = Capture(kBus, 0);
    quarvel::LanBusSummary summary;
    for (auto _ : state) {
        summary.Build(a);
        benchmark::DoNotOptimize(summary.SummaryBytes());
    }
    state.counters["bytes_per_sample"] =
        1.0 + static_cast<double>(summary.SummaryBytes()) / static_cast<double>(kBus);
}
BENCHMARK(BM_LanStoreBuild)->Unit(benchmark::kMillisecond);

void BM_LanStoreMemcpy(benchmark::State& state) {
    const auto a = Capture(kBus, 0);
    std::vector<std::uint8_t> copy(a.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), a.data(), a.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LanStoreMemcpy)->Unit(benchmark::kMillisecond);

// Copies of a bus as the page and its data file make them (a copy, an array built from the store's bytes):
// whatever the bus's allocator, they must run near memmove's speed, not byte by byte. Small enough to stay
// in the heap: larger arrays get fresh pages from the system each time, and the faults would hide the copy.
void BM_LanBusCopy(benchmark::State& state) {
    const std::vector<std::uint8_t> samples = Capture(state.range(0), 3);
    const quarvel::TDataBus bus(samples.begin(), samples.end());
    for (auto _ : state) {
        quarvel::TDataBus copy = bus;
        benchmark::DoNotOptimize(copy.data());
        quarvel::TDataBus built(samples.begin(), samples.end());
        benchmark::DoNotOptimize(built.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_LanBusCopy)->Arg(65536)->Unit(benchmark::kMicrosecond);

} // namespace

// The search runs on the main thread: over 16 M samples a quiet line must answer from the summary at once,
// and a pattern the summary cannot rule out must cost no more than reading the bytes once.
#include "logic/lan_search.h"
#include "device/lan_store.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr std::int64_t kSamples = 16777216;

// Busy lines 1-7 (counters and clocks), line 0 low until the very last sample.
std::vector<std::uint8_t> QuietLineCapture() {
    std::vector<std::uint8_t> v(static_cast<size_t>(kSamples));
    for (std::int64_t i = 0; i < kSamples; ++i)
        v[static_cast<size_t>(i)] = static_cast<std::uint8_t>(((i / 3) & 0x7F) << 1);
    v.back() |= 1;
    return v;
}

// Every block holds 0x00 and 0xFF and more, so any value lies between its AND and OR; 0x5A never occurs.
std::vector<std::uint8_t> NoHelpCapture() {
    std::vector<std::uint8_t> v(static_cast<size_t>(kSamples));
    for (std::int64_t i = 0; i < kSamples; ++i) {
        auto b = static_cast<std::uint8_t>((i * 7) & 0xFF);
        if (b == 0x5A) b = 0x5B;
        v[static_cast<size_t>(i)] = b;
    }
    return v;
}

void BM_ByteFind(benchmark::State& state) {
    const auto v = NoHelpCapture();
    for (auto _ : state) {
        auto it = std::find(v.begin(), v.end(), std::uint8_t{0x5A});
        benchmark::DoNotOptimize(it);
    }
    state.SetBytesProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_ByteFind)->Unit(benchmark::kMicrosecond);

void BM_LanSearchEdgeQuiet(benchmark::State& state) {
    const auto v = QuietLineCapture();
    quarvel::LanBusSummary summary;
    summary.Build(v);
    const quarvel::LanFindRequest request{false, 0, quarvel::LanEdge::Rising, 0};
    std::int64_t hit = -1;
    for (auto _ : state) {
        hit = quarvel::LanFindForward({v, &summary}, request, 0, false);
        benchmark::DoNotOptimize(hit);
    }
    if (hit != kSamples - 1) state.SkipWithError("wrong sample");
    state.SetBytesProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_LanSearchEdgeQuiet)->Unit(benchmark::kMicrosecond);

void BM_LanSearchPatternAbsent(benchmark::State& state) {
    const auto v = NoHelpCapture();
    quarvel::LanBusSummary summary;
    summary.Build(v);
    const quarvel::LanFindRequest request{true, 0x5A, quarvel::LanEdge::Rising, 0};
    std::int64_t hit = 0;
    for (auto _ : state) {
        hit = quarvel::LanFindForward({v, &summary}, request, 0, false);
        benchmark::DoNotOptimize(hit);
    }
    if (hit != -1) state.SkipWithError("found a value that is not there");
    state.SetBytesProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_LanSearchPatternAbsent)->Unit(benchmark::kMicrosecond);

} // namespace

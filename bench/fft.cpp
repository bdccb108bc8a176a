// Speed of the program's own transform beside FFTW's real-to-complex transform of the same size.
#include "device/FFT87B2.h"
#include "device/spectrum_filter.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The machine may be busy with other work: the fastest repetition is the figure to compare.
double Fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

std::vector<double> Input(int n) {
    std::vector<double> x(n);
    for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(n); ++i)
        x[i] = static_cast<double>((i * 2654435761u + 12345u) % (1ull << 32)) / 4294967296.0 - 0.5;
    return x;
}

// FFTW's plan, made once per size with FFTW_MEASURE; its output is scaled to the unitary convention only for
// the comparison, outside the timing.
struct FftwR2C {
    int n;
    double* in;
    fftw_complex* out;
    fftw_plan plan;
    explicit FftwR2C(int size) : n(size) {
        in = fftw_alloc_real(n);
        out = fftw_alloc_complex(n / 2 + 1);
        plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
        const std::vector<double> x = Input(n);
        std::copy(x.begin(), x.end(), in);
    }
    ~FftwR2C() {
        fftw_destroy_plan(plan);
        fftw_free(in);
        fftw_free(out);
    }
};

void BM_FFTW_R2C(benchmark::State& state) {
    FftwR2C fftw(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        fftw_execute(fftw.plan);
        benchmark::DoNotOptimize(fftw.out);
        benchmark::ClobberMemory();
    }
    state.SetLabel("FFTW_MEASURE, out of place");
}
BENCHMARK(BM_FFTW_R2C)->Arg(131072)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
// The same yardstick under the name the speed goals use.
BENCHMARK(BM_FFTW_R2C)
    ->Name("BM_FFTW")
    ->Arg(131072)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);

void BM_RealFFT(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> x = Input(n);
    std::vector<double> re(n), im(n);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(x.begin(), x.end(), re.begin());
        state.ResumeTiming();
        quarvel::RealFFT(n, false, re, im);
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
        benchmark::ClobberMemory();
    }
    // Largest difference from FFTW's result over all bins 0 .. N/2, both in unitary scaling.
    FftwR2C fftw(n);
    fftw_execute(fftw.plan);
    const double scale = 1.0 / std::sqrt(static_cast<double>(n));
    double worst = 0;
    for (int k = 0; k <= n / 2; ++k) {
        worst = std::max(worst, std::abs(re[k] - fftw.out[k][0] * scale));
        worst = std::max(worst, std::abs(im[k] - fftw.out[k][1] * scale));
    }
    state.counters["max_diff_vs_fftw"] = worst;
}
BENCHMARK(BM_RealFFT)->Arg(131072)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

// Filter mode, the heavier use: window off, forward real transform, gains, inverse complex transform.
void BM_SpectrumOrFilter(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> x = Input(n);
    std::vector<double> data(n);
    quarvel::TRFilterCurve curve;
    curve.CountPoint = 3;
    curve.Points[0] = {0.0, 1.0};
    curve.Points[1] = {100000.0, 1.0};
    curve.Points[2] = {200000.0, 0.1};
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(x.begin(), x.end(), data.begin());
        state.ResumeTiming();
        quarvel::SpectrumOrFilter(data, n, curve, true, false, 0, 1e6);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel("filter mode");
}
BENCHMARK(BM_SpectrumOrFilter)->Arg(65536)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

} // namespace

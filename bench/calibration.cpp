// The calibration fit's search on the main thread: 18 points on the 1/20 range, an estimate near K' 0.00065
// and U0' 21.7, about 5.7 million candidate pairs. The window waits for it.
#include "analog/clbr_fit.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<quarvel::ClbrPoint> Points(const quarvel::ClbrPair& working) {
    const double references[] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 18, 20, -2, -5, -10, -15, -20};
    std::vector<quarvel::ClbrPoint> points;
    int i = 0;
    for (double ue : references) {
        const double code = (21.6843 - ue) / 0.000653121 + ((i++ * 37) % 41 - 20);
        points.push_back({working.U0 - code * working.K, ue});
    }
    return points;
}

void BM_CalibrationFit(benchmark::State& state) {
    const quarvel::ClbrPair working{21.670187140998, 0.000652736885723695};
    const std::vector<quarvel::ClbrPoint> points = Points(working);
    for (auto _ : state) {
        auto fit = quarvel::FitCalibration(points, working, true);
        benchmark::DoNotOptimize(fit);
    }
}
BENCHMARK(BM_CalibrationFit)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

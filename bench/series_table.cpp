// The text table of a full recorder chart (two channels, date-time X, just under the 32 MiB limit), as a
// table file holds it, against the bare number formatting of the same values: the table is built on the
// main thread while the user waits, so it should cost little more than writing its numbers.
#include "frame/GeneralChart.h"
#include "platform/chart/chart.h"

#include <QLocale>
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <vector>

namespace {

constexpr int kRows = 400000;

struct Recording {
    std::vector<double> x, a, b;
    Recording() : x(kRows), a(kRows), b(kRows) {
        for (int i = 0; i < kRows; ++i) {
            x[i] = i * 0.005 / 86400.0; // every 5 ms, in days
            a[i] = 12.0 * std::sin(i * 0.001) + 0.37 * std::sin(i * 0.41);
            b[i] = 1500.0 * std::cos(i * 0.0007) + ((i * 7919LL) % 13) * 0.01;
        }
    }
};

const Recording& Data() {
    static Recording r;
    return r;
}

void BM_SeriesTextTable(benchmark::State& state) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const Recording& d = Data();
    quarvel::Chart chart;
    quarvel::ChartSeries* a = chart.AddSeries(quarvel::SeriesKind::FastLine, "srRec_Ch1");
    quarvel::ChartSeries* b = chart.AddSeries(quarvel::SeriesKind::FastLine, "srRec_Ch2");
    for (quarvel::ChartSeries* s : {a, b}) {
        s->XValues().Assign(d.x.data(), kRows);
        s->XValues().SetDateTime(true);
    }
    a->YValues().Assign(d.a.data(), kRows);
    b->YValues().Assign(d.b.data(), kRows);
    quarvel::TableRequest request;
    request.xTitle = "Time";
    request.dateTimeFormat = "hh:mm:ss:zzz";
    qsizetype size = 0;
    int rows = 0;
    for (auto _ : state) {
        const quarvel::SeriesAnsiTable table = quarvel::BuildSeriesAnsiTable({a, b}, request);
        size = table.text.size();
        rows = table.rows;
        benchmark::DoNotOptimize(table.text.constData());
    }
    state.counters["rows"] = rows;
    state.counters["MiB"] = static_cast<double>(size) / (1 << 20);
}
BENCHMARK(BM_SeriesTextTable)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ToCharsYardstick(benchmark::State& state) {
    const Recording& d = Data();
    std::vector<char> buffer(static_cast<size_t>(kRows) * 3 * 32);
    for (auto _ : state) {
        char* p = buffer.data();
        for (int i = 0; i < kRows; ++i)
            for (double v : {d.x[i], d.a[i], d.b[i]})
                p = std::to_chars(p, p + 32, v, std::chars_format::fixed, 3).ptr;
        benchmark::DoNotOptimize(buffer.data());
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_ToCharsYardstick)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

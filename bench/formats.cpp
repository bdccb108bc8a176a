// Logic captures leaving the program and coming back, against plain writes and reads of the same sample
// bytes in the same folder: a user exporting a long capture should wait on the disk, not the format.
//   BM_ExportSr / BM_ExportVcd: a 16 M-sample capture of 16 lines with a few edges per thousand samples,
//   written as a sigrok session and as a value change dump through the one write path.
//   BM_ImportSr: that session read back into the page's bus arrays.
//   BM_PlainWriteSamples: the session's 32 MiB of sample bytes written through the same write path
//   (temporary file, 1 MiB blocks, sync, rename). BM_PlainReadSamples: those bytes read into an array.
//   BM_ConvertSrToVcd: a session read and written as a value change dump, as `sigrok-cli -i x.sr -O vcd`
//   does (bench/sigrok_compare.sh runs both on one session: QUARVEL_BENCH_SESSION names the session that
//   BM_ExportSr writes and BM_ConvertSrToVcd reads).
//   BM_RoundTripSrLargest: the largest capture, 256 M samples of 16 lines, written and read back once and
//   compared sample for sample; its counters give the memory each way held beside the capture.
//   BM_RoundTripVcdLargest: the same as a value change dump.
// The folder is QUARVEL_BENCH_DIR, else the system's temporary folder.
#include "formats/logic_export.h"
#include "formats/sigrok_session.h"
#include "formats/vcd_file.h"
#include "platform/whole_file.h"

#include "support/bench_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <sys/resource.h>

namespace {

using namespace formats;

constexpr std::size_t kSamples = std::size_t{16} << 20;
constexpr std::size_t kLargest = std::size_t{256} << 20;

QString PathOf(const char* name) {
    return quarvel::bench::PathOf(QString::fromLatin1(name));
}

struct Capture {
    quarvel::TDataBus a, b;
    LogicCaptureView view;
};

// A few edges per thousand samples on each bus, at random places on random lines.
void Fill(Capture& c, std::size_t samples) {
    quarvel::ResizeForOverwrite(c.a, samples);
    quarvel::ResizeForOverwrite(c.b, samples);
    std::uint32_t seed = 2024;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::uint8_t va = 0;
    std::uint8_t vb = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        if (next() % 500 == 0) va ^= static_cast<std::uint8_t>(1u << (next() % 8));
        if (next() % 500 == 0) vb ^= static_cast<std::uint8_t>(1u << (next() % 8));
        c.a[i] = va;
        c.b[i] = vb;
    }
    c.view.sampleRate = 24e6;
    c.view.busA = c.a;
    c.view.busB = c.b;
    for (int i = 0; i < 16; ++i)
        c.view.lines.push_back({i / 8, i % 8, QStringLiteral("D%1").arg(i)});
    c.view.trigger = static_cast<std::int64_t>(samples / 2);
}

const Capture& Sixteen() {
    static const Capture c = [] {
        Capture made;
        Fill(made, kSamples);
        return made;
    }();
    return c;
}

qint64 FileSize(const QString& path) {
    return QFileInfo(path).size();
}

// The session BM_ExportSr writes and BM_ConvertSrToVcd reads.
QString SessionPath() {
    return qEnvironmentVariableIsEmpty("QUARVEL_BENCH_SESSION")
               ? PathOf("capture.sr")
               : qEnvironmentVariable("QUARVEL_BENCH_SESSION");
}

void BM_ExportSr(benchmark::State& state) {
    const Capture& c = Sixteen();
    const QString path = SessionPath();
    for (auto _ : state) {
        const QString failure = SaveSigrokSession(path, c.view);
        if (!failure.isEmpty()) {
            state.SkipWithError(failure.toStdString().c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSamples * 2));
    state.counters["file_MiB"] = static_cast<double>(FileSize(path)) / (1 << 20);
}

void BM_ExportVcd(benchmark::State& state) {
    const Capture& c = Sixteen();
    const QString path = PathOf("capture.vcd");
    for (auto _ : state) {
        const QString failure = SaveVcd(path, c.view);
        if (!failure.isEmpty()) {
            state.SkipWithError(failure.toStdString().c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSamples * 2));
    state.counters["file_MiB"] = static_cast<double>(FileSize(path)) / (1 << 20);
}

void BM_ImportSr(benchmark::State& state) {
    const QString path = PathOf("import.sr");
    if (!SaveSigrokSession(path, Sixteen().view).isEmpty()) {
        state.SkipWithError("cannot write the session");
        return;
    }
    for (auto _ : state) {
        LogicImportResult r = LoadSigrokSession(path);
        if (!r.capture) {
            state.SkipWithError(r.detail.toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(r.capture->busA.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSamples * 2));
}

void BM_ConvertSrToVcd(benchmark::State& state) {
    const QString path = SessionPath();
    if (!QFileInfo::exists(path) && !SaveSigrokSession(path, Sixteen().view).isEmpty()) {
        state.SkipWithError("cannot write the session");
        return;
    }
    const QString out = PathOf("converted.vcd");
    for (auto _ : state) {
        const LogicImportResult r = LoadSigrokSession(path);
        if (!r.capture) {
            state.SkipWithError(r.detail.toStdString().c_str());
            return;
        }
        LogicCaptureView v;
        v.sampleRate = r.capture->sampleRate;
        v.busA = r.capture->busA;
        v.busB = r.capture->busB;
        for (qsizetype i = 0; i < r.capture->names.size(); ++i)
            v.lines.push_back({static_cast<int>(i / 8), static_cast<int>(i % 8), r.capture->names[i]});
        const QString failure = SaveVcd(out, v);
        if (!failure.isEmpty()) {
            state.SkipWithError(failure.toStdString().c_str());
            return;
        }
    }
}

// The session's sample bytes, as the chunks hold them.
const QByteArray& SampleBytes() {
    static const QByteArray bytes = SigrokSamples(Sixteen().view, 0, kSamples);
    return bytes;
}

void BM_PlainWriteSamples(benchmark::State& state) {
    const QByteArray& bytes = SampleBytes();
    const QString path = PathOf("plain.bin");
    for (auto _ : state) {
        quarvel::WholeFile f(path);
        bool ok = f.open(QIODevice::WriteOnly);
        for (qsizetype done = 0; ok && done < bytes.size(); done += 1 << 20) {
            const qsizetype n = std::min<qsizetype>(1 << 20, bytes.size() - done);
            ok = f.write(bytes.constData() + done, n) == n;
        }
        if (!ok || !f.commit()) {
            state.SkipWithError(f.failure().toStdString().c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

void BM_PlainReadSamples(benchmark::State& state) {
    const QByteArray& bytes = SampleBytes();
    const QString path = PathOf("plain-read.bin");
    if (!quarvel::WriteFileReplacing(path, bytes).isEmpty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open");
            return;
        }
        std::vector<char> into(static_cast<size_t>(bytes.size()));
        if (f.read(into.data(), bytes.size()) != bytes.size()) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(into.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

// The most memory the process has held so far, MiB.
double PeakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

using SaveLogic = QString (*)(const QString&, const LogicCaptureView&);
using LoadLogic = LogicImportResult (*)(const QString&);

// The largest capture written and read back once (its 512 MiB of samples plus what the writer and the
// reader hold at a time): the round trip checked sample for sample.
void RoundTripLargest(benchmark::State& state, const char* name, SaveLogic save, LoadLogic load) {
    Capture c;
    Fill(c, kLargest);
    const QString path = PathOf(name);
    double exportExtra = 0.0;
    double importExtra = 0.0;
    for (auto _ : state) {
        // What the export holds beside the capture, and the import beside the capture it makes.
        const double before = PeakMiB();
        const QString failure = save(path, c.view);
        if (!failure.isEmpty()) {
            state.SkipWithError(failure.toStdString().c_str());
            return;
        }
        const double exported = PeakMiB();
        exportExtra = exported - before;
        LogicImportResult r = load(path);
        importExtra = PeakMiB() - exported - static_cast<double>(2 * kLargest >> 20);
        if (!r.capture || r.capture->busA.size() != kLargest ||
            std::memcmp(r.capture->busA.data(), c.a.data(), kLargest) != 0 ||
            std::memcmp(r.capture->busB.data(), c.b.data(), kLargest) != 0) {
            state.SkipWithError("the capture read back differs");
            return;
        }
    }
    QFile::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargest * 2));
    state.counters["export_extra_MiB"] = exportExtra;
    state.counters["import_extra_MiB"] = importExtra;
}

void BM_RoundTripSrLargest(benchmark::State& state) {
    RoundTripLargest(state, "largest.sr", SaveSigrokSession, LoadSigrokSession);
}

void BM_RoundTripVcdLargest(benchmark::State& state) {
    RoundTripLargest(state, "largest.vcd", SaveVcd, LoadVcd);
}

} // namespace

BENCHMARK(BM_ExportSr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportVcd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteSamples)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertSrToVcd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainReadSamples)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTripSrLargest)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RoundTripVcdLargest)->Unit(benchmark::kMillisecond)->Iterations(1);

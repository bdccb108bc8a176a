// quarvel-cli's convert at the level of the libraries: a logic capture's data file read whole and written as
// a sigrok session or a VCD, against the same file's bytes read and written plainly through the program's one
// write path (which flushes to the disk as every save does). The capture is the simulated device's protocol
// lines (UART, SPI, I2C, 1-Wire) at 250 kHz, so the VCD has the changes of real traffic to write.
//   BM_ConvertToSigrok/<samples>, BM_ConvertToVcd/<samples>: load, then write the outside format.
//   BM_PlainCopy/<samples>: the data file's bytes read in 1 MiB pieces and written to a new file.
// The size is the argument (16 M samples, so that a brief run ends in seconds; QUARVEL_BENCH_SAMPLES sets
// another); the whole process on 256 M samples is measured by cli_convert_vs_copy.py beside this. The folder
// is QUARVEL_BENCH_DIR, else the system's temporary folder.
#include "formats/data_file.h"
#include "formats/sigrok_session.h"
#include "formats/vcd_file.h"
#include "platform/usbkit/sim_capture.h"
#include "platform/usbkit/sim_signals.h"
#include "platform/whole_file.h"

#include "support/bench_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <vector>

namespace {

using namespace quarvel;

constexpr double kRate = 250000.0;

// 16 M samples, or QUARVEL_BENCH_SAMPLES (for a run on the largest capture, 268435456).
std::int64_t Samples() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QUARVEL_BENCH_SAMPLES", &ok);
    return ok && n > 0 && n <= (1 << 28) ? n : 16000000;
}

using quarvel::bench::PathOf;

// The protocol lines' first second, repeated to the size asked (the device's own generation of every
// sample would take longer than the measurements).
TDataBus ProtocolSamples(std::size_t samples) {
    usbkit::SimLanSetup setup;
    setup.rate = kRate;
    setup.clock = {static_cast<std::int64_t>(kRate), 1};
    usbkit::SimLanStream stream(usbkit::SimSignals::Protocols(), setup, 0.0);
    const std::vector<std::uint8_t> second = stream.Next(static_cast<std::size_t>(kRate));
    TDataBus bus(samples);
    for (std::size_t at = 0; at < samples; at += second.size())
        std::copy_n(second.begin(), std::min(second.size(), samples - at),
                    bus.begin() + static_cast<long>(at));
    return bus;
}

// The data file of a capture of the given size, written once per size.
const QString& DataFileOf(std::int64_t samples) {
    static std::map<std::int64_t, QString> files;
    auto it = files.find(samples);
    if (it != files.end()) return it->second;
    LANDataRecord r;
    r.LANCaptureFs = kRate;
    r.modeCode = 6;
    r.lan_use_ch_mask = 0xFF;
    r.timeUnit = 1000000.0;
    r.bottom = {static_cast<double>(samples) / kRate * r.timeUnit, 0.0};
    r.busA = ProtocolSamples(static_cast<std::size_t>(samples));
    const QString path = PathOf(QStringLiteral("capture-%1.dat").arg(samples));
    if (SaveDataFile(path, r)) return files.emplace(samples, QString()).first->second;
    return files.emplace(samples, path).first->second;
}

// What convert does: the file read and checked whole, the capture handed to a writer as a view.
template <class Write> void Convert(benchmark::State& state, const char* suffix, Write write) {
    const QString& in = DataFileOf(state.range(0));
    if (in.isEmpty()) {
        state.SkipWithError("cannot write the data file");
        return;
    }
    const QString out = PathOf(QStringLiteral("out.") + QLatin1String(suffix));
    for (auto _ : state) {
        DataFileRead read = LoadDataFile(in);
        if (!read.record) {
            state.SkipWithError(read.refusal.toStdString().c_str());
            return;
        }
        const auto& r = std::get<LANDataRecord>(*read.record);
        formats::LogicCaptureView view;
        view.sampleRate = r.LANCaptureFs;
        view.busA = *r.busA;
        for (int bit = 0; bit < 8; ++bit)
            view.lines.push_back({0, bit, QStringLiteral("A.%1").arg(bit)});
        if (const QString failure = write(out, view); !failure.isEmpty()) {
            state.SkipWithError(failure.toStdString().c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * QFileInfo(in).size());
    state.counters["out_MiB"] = static_cast<double>(QFileInfo(out).size()) / (1 << 20);
}

void BM_ConvertToSigrok(benchmark::State& state) {
    Convert(state, "sr", [](const QString& path, const formats::LogicCaptureView& v) {
        return formats::SaveSigrokSession(path, v);
    });
}
BENCHMARK(BM_ConvertToSigrok)->Arg(Samples())->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertToVcd(benchmark::State& state) {
    Convert(state, "vcd", [](const QString& path, const formats::LogicCaptureView& v) {
        return formats::SaveVcd(path, v);
    });
}
BENCHMARK(BM_ConvertToVcd)->Arg(Samples())->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainCopy(benchmark::State& state) {
    const QString& in = DataFileOf(state.range(0));
    if (in.isEmpty()) {
        state.SkipWithError("cannot write the data file");
        return;
    }
    const QString out = PathOf(QStringLiteral("copy.dat"));
    std::vector<char> piece(std::size_t{1} << 20);
    for (auto _ : state) {
        QFile from(in);
        WholeFile to(out);
        if (!from.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !to.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot open the files");
            return;
        }
        for (;;) {
            const qint64 n = from.read(piece.data(), static_cast<qint64>(piece.size()));
            if (n <= 0) break;
            if (to.write(piece.data(), n) != n) break;
        }
        if (!to.commit()) {
            state.SkipWithError(to.failure().toStdString().c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * QFileInfo(in).size());
}
BENCHMARK(BM_PlainCopy)->Arg(Samples())->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

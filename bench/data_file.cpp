// Saving and loading the largest measurement data files against the same bytes written and read plainly
// through QFile: the user waits on half a gigabyte, so only the disk should set the pace.
//   BM_DataFileSaveLAN / BM_DataFileLoadLAN: 268,435,456 samples on each bus (512 MiB).
//   BM_DataFileSaveRec / BM_DataFileLoadRec: two recorder channels of 8,377,500 points (about 134 MB).
//   BM_PlainWrite: the same byte counts in 1 MiB blocks, finished like the save (temporary file, flush,
//   rename), in the same folder.
//   BM_PlainRead: the same byte counts read in large pieces into a buffer whose pages are already in use:
//   the limit of reading, with nothing else in it. BM_PlainReadFresh: the same into fresh memory, the limit
//   for a load that hands out new arrays.
// The folder is QUARVEL_BENCH_DIR, else the system's temporary folder.
#include "frame/data_file.h"
#include "device/lan_capture.h"
#include "device/usb_decode.h"
#include "platform/large_memory.h"

#include "support/bench_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace quarvel;

constexpr std::size_t kLANSamples = 268435456;
constexpr std::size_t kRecPoints = 8377500;

QString PathOf(const char* name) {
    return quarvel::bench::PathOf(QString::fromLatin1(name));
}

const LANDataRecord& LANRecord() {
    static const LANDataRecord record = [] {
        LANDataRecord r;
        r.LANCaptureFs = 1e6;
        r.sbLANModeBusA = true;
        r.modeCode = 6;
        r.timeUnit = 1000.0;
        r.bottom = {1.0, 0.0};
        r.busA = TDataBus(kLANSamples);
        r.busB = TDataBus(kLANSamples);
        for (std::size_t i = 0; i < kLANSamples; ++i) {
            (*r.busA)[i] = static_cast<std::uint8_t>(i >> 4);
            (*r.busB)[i] = static_cast<std::uint8_t>(i >> 10);
        }
        return r;
    }();
    return record;
}

const RecDataRecord& RecRecord() {
    static const RecDataRecord record = [] {
        RecDataRecord r;
        r.RecRealPeriod = 0.001;
        r.sbRecOnCh1 = r.sbRecOnCh2 = true;
        r.left = r.right = {5.0, -5.0};
        r.bottom = {1.0, 0.0};
        std::vector<double> a(kRecPoints), b(kRecPoints);
        for (std::size_t i = 0; i < kRecPoints; ++i) {
            a[i] = std::sin(static_cast<double>(i) * 0.001);
            b[i] = std::cos(static_cast<double>(i) * 0.0007);
        }
        r.ch1 = std::move(a);
        r.ch2 = std::move(b);
        return r;
    }();
    return record;
}

// On a virtual machine the host takes back memory that the guest has left free for a while, and the first
// touch of such a page costs the host's work: half a gigabyte took 0.14-0.9 s right after a file was written
// here, and 25 ms a moment later, for the same program. Each measurement's set-up touches and frees as much
// memory as its loads hand out, so that a fresh page costs what it costs on a machine of its own: the
// kernel's clearing of it, which stays in the figure.
void WarmFreeMemory(std::size_t bytes) {
    std::unique_ptr<char[]> block(new char[bytes]);
    PrepareLargeArray(block.get(), bytes);
    benchmark::DoNotOptimize(block.get());
}

qint64 FileSize(const QString& path) {
    return QFileInfo(path).size();
}

void Save(benchmark::State& state, const DataRecord& record, const char* name) {
    const QString path = PathOf(name);
    for (auto _ : state) {
        if (const auto failure = SaveDataFile(path, record)) {
            state.SkipWithError(failure->toStdString().c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileSize(path));
}

void BM_DataFileSaveLAN(benchmark::State& state) {
    Save(state, LANRecord(), "lan.dat");
}

void BM_DataFileSaveRec(benchmark::State& state) {
    Save(state, RecRecord(), "rec.dat");
}

// Read, check and stage into a capture as the page gets it (the chart is not built).
void BM_DataFileLoadLAN(benchmark::State& state) {
    const QString path = PathOf("lan-load.dat");
    if (SaveDataFile(path, LANRecord())) {
        state.SkipWithError("cannot write the file");
        return;
    }
    WarmFreeMemory(2 * kLANSamples);
    for (auto _ : state) {
        DataFileRead read = LoadDataFile(path);
        if (!read.record) {
            state.SkipWithError(read.refusal.toStdString().c_str());
            return;
        }
        auto& r = std::get<LANDataRecord>(*read.record);
        auto capture = std::make_shared<LanCapture>();
        capture->BusAData = std::move(*r.busA);
        capture->BusBData = std::move(*r.busB);
        capture->BusACount = static_cast<std::int32_t>(capture->BusAData.size());
        capture->BusBCount = static_cast<std::int32_t>(capture->BusBData.size());
        benchmark::DoNotOptimize(capture->BusAData.data());
        // The next load starts from empty arrays, as a load into the page does (it frees the old capture).
        state.PauseTiming();
        capture.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileSize(path));
}

void BM_DataFileLoadRec(benchmark::State& state) {
    const QString path = PathOf("rec-load.dat");
    if (SaveDataFile(path, RecRecord())) {
        state.SkipWithError("cannot write the file");
        return;
    }
    WarmFreeMemory(2 * sizeof(double) * kRecPoints);
    std::vector<double> stagedA, stagedB;
    for (auto _ : state) {
        DataFileRead read = LoadDataFile(path);
        if (!read.record) {
            state.SkipWithError(read.refusal.toStdString().c_str());
            return;
        }
        auto& r = std::get<RecDataRecord>(*read.record);
        stagedA = std::move(*r.ch1);
        stagedB = std::move(*r.ch2);
        benchmark::DoNotOptimize(stagedA.data());
        state.PauseTiming();
        stagedA = {};
        stagedB = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileSize(path));
}

// The yardsticks: state.range(0) bytes.
void BM_PlainWrite(benchmark::State& state) {
    const auto size = static_cast<qint64>(state.range(0));
    const QString path = PathOf("plain.bin");
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7);
    for (auto _ : state) {
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot open");
            return;
        }
        for (qint64 done = 0; done < size;) {
            const qint64 n = std::min<qint64>(static_cast<qint64>(block.size()), size - done);
            if (f.write(block.data(), n) != n) {
                state.SkipWithError("write failed");
                return;
            }
            done += n;
        }
        f.flush();
        if (!f.commit()) {
            state.SkipWithError("commit failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

// The file the plain reads take: `size` bytes of one value, written in 1 MiB pieces.
bool WriteFilledFile(const QString& path, qint64 size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    std::vector<char> block(1 << 20, 'x');
    for (qint64 done = 0; done < size; done += static_cast<qint64>(block.size()))
        f.write(block.data(), std::min<qint64>(static_cast<qint64>(block.size()), size - done));
    return true;
}

void BM_PlainRead(benchmark::State& state) {
    const auto size = static_cast<qint64>(state.range(0));
    const QString path = PathOf("plain-read.bin");
    if (!WriteFilledFile(path, size)) {
        state.SkipWithError("cannot open");
        return;
    }
    // Given its pages as the loader's arrays are, and touched once here: they are not part of the figure.
    std::vector<char> data;
    data.reserve(static_cast<std::size_t>(size));
    PrepareLargeArray(data.data(), static_cast<std::size_t>(size));
    data.resize(static_cast<std::size_t>(size), 'y');
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            state.SkipWithError("cannot open");
            return;
        }
        for (qint64 done = 0; done < size;) {
            const qint64 n = f.read(data.data() + done, std::min<qint64>(qint64{64} << 20, size - done));
            if (n <= 0) {
                state.SkipWithError("read failed");
                return;
            }
            done += n;
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

// The limit for a load that hands out new arrays: the same reads into fresh memory that gets its pages at
// once and is not zero-filled first (the system still clears every page it hands out).
void BM_PlainReadFresh(benchmark::State& state) {
    const auto size = static_cast<qint64>(state.range(0));
    const QString path = PathOf("plain-read-fresh.bin");
    if (!WriteFilledFile(path, size)) {
        state.SkipWithError("cannot open");
        return;
    }
    WarmFreeMemory(static_cast<std::size_t>(size));
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            state.SkipWithError("cannot open");
            return;
        }
        std::unique_ptr<char[]> data(new char[static_cast<std::size_t>(size)]);
        PrepareLargeArray(data.get(), static_cast<std::size_t>(size));
        for (qint64 done = 0; done < size;) {
            const qint64 n = f.read(data.get() + done, std::min<qint64>(qint64{64} << 20, size - done));
            if (n <= 0) {
                state.SkipWithError("read failed");
                return;
            }
            done += n;
        }
        benchmark::DoNotOptimize(data.get());
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

// File sizes: header, remark and end block besides the data.
constexpr int64_t kLANFileBytes = 1076 + 9 + 2 * (9 + static_cast<int64_t>(kLANSamples)) + 5;
constexpr int64_t kRecFileBytes = 15227 + 9 + 2 * (9 + 8 * static_cast<int64_t>(kRecPoints)) + 5;

} // namespace

BENCHMARK(BM_DataFileSaveLAN)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DataFileLoadLAN)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DataFileSaveRec)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DataFileLoadRec)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlainWrite)
    ->Arg(kLANFileBytes)
    ->Arg(kRecFileBytes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_PlainRead)
    ->Arg(kLANFileBytes)
    ->Arg(kRecFileBytes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_PlainReadFresh)
    ->Arg(kLANFileBytes)
    ->Arg(kRecFileBytes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Speed of the recorder: the largest fast block decoded into points with their times (the wait after Stop),
// and one streamed packet's publication, view following and 1000 x 400 repaint as a recording grows.
#include "analog/RecInstrumentPage.h"
#include "device/calibration.h"
#include "device/rec_core.h"
#include "device/usb_math.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace quarvel;

namespace {

constexpr TRActiveCalibration kCalibration{kStartCalibCoefs.Ch1Kx10_U0, kStartCalibCoefs.Ch1Kx10_K,
                                           kStartCalibCoefs.Ch2Kx10_U0, kStartCalibCoefs.Ch2Kx10_K};

// Bytes of the device's stream: a slow ramp of codes on both channels.
std::vector<std::uint8_t> StreamBytes(std::size_t bytes) {
    std::vector<std::uint8_t> out(bytes);
    for (std::size_t g = 0; g + 5 <= bytes; g += 5) {
        const int code = static_cast<int>((g / 5) % 1024);
        for (int k = 0; k < 4; ++k)
            out[g + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(code >> 2);
        out[g + 4] = static_cast<std::uint8_t>((code & 3) * 0x55);
    }
    return out;
}

void BM_RecBlockDecode(benchmark::State& state) {
    const std::vector<std::uint8_t> block = StreamBytes(static_cast<std::size_t>(RecLargestBlockBytes));
    RecCoreSetup setup;
    setup.ch1On = setup.ch2On = true;
    setup.calibration = kCalibration;
    setup.periodSeconds = 1e-5;
    setup.sampleRate = 200000.0;
    setup.fastMode = true;
    setup.budgetBytes = std::uint64_t{4} << 30;
    RecPointStore store;
    for (auto _ : state) {
        RecWorkerCore core(setup, store);
        core.Size();
        core.FeedBlock(block);
        core.Publish();
        // The times are the step and the count: reading the last one is all there is to build.
        benchmark::DoNotOptimize(store.TimeOf(2, store.Published() - 1));
    }
    state.SetBytesProcessed(state.iterations() * RecLargestBlockBytes);
}
BENCHMARK(BM_RecBlockDecode)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The page with a recording of `points` per channel at 1 ms; each iteration adds one packet's points
// (409 of each channel), publishes them, lets a screen frame pass, follows the newest and repaints the chart.
class FakeRecording {
public:
    explicit FakeRecording(std::int64_t points, int zoomItem) {
        RecAcquisition acq;
        acq.start = [this](const RecPageSettings&, const RecRunOptions&, RecPointStore& store,
                           std::function<void()> progress, RecDoneHandler) {
            store_ = &store;
            progress_ = std::move(progress);
            RecRun run;
            run.params.realPeriod = 0.001;
            return run;
        };
        acq.stop = [](TWaitRecPipeThread*) {};
        page_.SetAcquisition(acq);
        page_.resize(1100, 700);
        page_.frameControls().sbRecOnCh2->click();
        auto* zoom = page_.findChild<QComboBox*>("cbRecZoom");
        zoom->setCurrentIndex(zoomItem);
        page_.cbRecZoomChange();
        page_.frameControls().sbRecRun->click();
        page_.timerRunRecTimer();
        capacity_ = points + 100000000;
        store_->Reset(capacity_, 0.001 / 86400.0, 0.0005 / 86400.0, true, true);
        for (std::int64_t i = 0; i < points; ++i)
            Append(i);
        count_ = points;
        store_->Publish(count_);
        progress_();
    }
    void Append(std::int64_t i) {
        const double v = std::sin(static_cast<double>(i) * 0.001);
        store_->Channel(1).Append(i, v);
        store_->Channel(2).Append(i, -v);
    }
    void Packet(QPainter& painter, const QRect& target) {
        for (int k = 0; k < 409; ++k)
            Append(count_++);
        store_->Publish(count_);
        progress_();
        // A screen frame passes between packets: each one is shown.
        page_.timerRecFrameTimer();
        page_.frameControls().chRec->Draw(painter, target);
    }
    double BytesPerPoint() const {
        return static_cast<double>(store_->Channel(1).AllocatedBytes()) / static_cast<double>(count_);
    }

private:
    RecInstrumentPage page_;
    RecPointStore* store_ = nullptr;
    std::function<void()> progress_;
    std::int64_t count_ = 0;
    std::int64_t capacity_ = 0;
};

void BM_RecProgress(benchmark::State& state) {
    FakeRecording recording(state.range(0), static_cast<int>(state.range(1)));
    QImage image(1000, 400, QImage::Format_RGB32);
    QPainter painter(&image);
    for (auto _ : state)
        recording.Packet(painter, image.rect());
    state.counters["bytes_per_point"] = recording.BytesPerPoint();
}
// Points per channel, zoom item (15 is 1:1, 0 is 1:500).
BENCHMARK(BM_RecProgress)
    ->Args({1 << 20, 15})
    ->Args({1 << 24, 15})
    ->Args({1 << 20, 0})
    ->Args({1 << 24, 0})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

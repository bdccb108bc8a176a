// The recorder worker at the fastest streamed rate while the main thread repaints, scrolls and zooms a chart
// over the points it publishes (run under ThreadSanitizer too).
#include "device/usb_workers.h"
#include "platform/chart/chart.h"
#include "support/worker_fixture.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <gtest/gtest.h>
#include <optional>

using namespace quarvel;

namespace {

class StoreSource final : public SeriesSource {
public:
    StoreSource(const RecPointStore& store, int channel) : store_(store), channel_(channel) {}
    std::int64_t shown = 0;
    std::int64_t Count() const override { return shown; }
    double X0() const override { return store_.OffsetDays(channel_); }
    double Step() const override { return store_.StepDays(); }
    double Y(std::int64_t i) const override { return store_.Channel(channel_).Value(i); }
    void MinMax(std::int64_t first, std::int64_t last, double& mn, double& mx) const override {
        store_.Channel(channel_).MinMax(first, last, mn, mx);
    }

private:
    const RecPointStore& store_;
    int channel_;
};

using RecThreadsTest = WorkerTest;

TEST_F(RecThreadsTest, WorkerRecordsAtTheFastestStreamedRateWhileTheChartIsDrawn) {
    RecPageSettings s;
    s.timeDiv = s.samplePeriod = 5e-6; // 200 kS/s, one channel: the fastest streamed rate
    s.chOnCh1 = true;
    s.chOnCh2 = false;
    s.thresholdAvg = s.thresholdFast = 200000.0;
    RecPointStore store;
    Chart chart;
    chart.resize(1000, 400);
    ChartSeries* series = chart.AddSeries(SeriesKind::FastLine, "srRec_Ch1");
    StoreSource source(store, 1);
    series->SetSource(&source);
    chart.BottomAxis().SetAutomatic(false);
    chart.LeftAxis().SetMinMax(-20, 20);
    int progress = 0;
    std::optional<RecRunResult> done;
    QPointer<TWaitRecPipeThread> worker = RecStart(
        s, calibration, {}, store, [&] { ++progress; }, [&](const RecRunResult& r) { done = r; });
    ASSERT_FALSE(worker->Params().fastMode);
    QImage image(1000, 400, QImage::Format_RGB32);
    constexpr std::int64_t target = 300000;
    int frames = 0;
    ASSERT_TRUE(PumpUntil([&] {
        source.shown = store.Published();
        if (source.shown > 0) {
            // Follow, then zoom out and scroll back over what is there.
            const double end = source.X0() + static_cast<double>(source.shown - 1) * source.Step();
            const double width = end / (1 + frames % 5);
            const double lo = (frames % 3) * (end - width) / 2;
            chart.BottomAxis().SetMinMax(lo, lo + width);
            QPainter painter(&image);
            chart.Draw(painter, image.rect());
            ++frames;
        }
        return source.shown >= target;
    }));
    RecStop(worker);
    ASSERT_TRUE(PumpUntil([&] { return done.has_value(); }));
    EXPECT_EQ(done->RecStopCode, RecStopNone);
    // The worker is freed after its completion.
    EXPECT_TRUE(PumpUntil([&] { return worker.isNull(); }));
    EXPECT_GT(progress, 0);
    EXPECT_GT(frames, 0);
    EXPECT_GE(store.Published(), target);
    // What was published matches the device's default input (a 1 V sine on A).
    double mn = 0, mx = 0;
    store.Channel(1).MinMax(0, store.Published(), mn, mx);
    EXPECT_NEAR(mx, 1.0, 0.1);
    EXPECT_NEAR(mn, -1.0, 0.1);
}

} // namespace

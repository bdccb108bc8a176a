#include "analog/rec_device_acquisition.h"

#include "device/rec_axes.h"
#include "frame/OscKnob.h"
#include "language/message_texts.h"
#include "support/fake_dialogs.h"
#include "support/worker_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QTimeEdit>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace quarvel;
using namespace quarvel::usbkit;

namespace {

// The recorder page on the simulated device: a DC level of 1.5 V on A and a slow triangle on B.
class RecEndToEndTest : public WorkerTest {
protected:
    void SetUp() override {
        WorkerTest::SetUp();
        SetAnalogInputs({SimWaveform::DC, 0.0, 1.5, 0.0}, {SimWaveform::Triangle, 2.0, 0.0, 0.1});
        page = std::make_unique<RecInstrumentPage>();
        page->resize(1100, 700);
        page->show();
        page->frameControls().knRecCh1->SetIndexSelectData(28); // 20 V: the K range on both
        page->frameControls().knRecCh2->SetIndexSelectData(28);
        QApplication::processEvents();
    }
    void TearDown() override {
        if (page->Recording()) Press();
        PumpUntil([this] { return !page->Recording(); });
        page.reset();
        RecStop(nullptr);
        WorkerTest::TearDown();
    }
    // The device's acquisition, watched: whether the worker had its capture done when it reported the end.
    void WatchTheWorker() {
        RecAcquisition device = DeviceRecAcquisition(*page);
        RecAcquisition watched = device;
        watched.start = [this, start = device.start](const RecPageSettings& s, const RecRunOptions& o,
                                                     RecPointStore& store, std::function<void()> progress,
                                                     RecDoneHandler done) {
            RecRun run = start(s, o, store, std::move(progress), [this, done](const RecRunResult& r) {
                captureDoneAtEnd = worker && worker->CaptureDone();
                done(r);
            });
            worker = run.worker;
            return run;
        };
        page->SetAcquisition(watched);
    }
    void BothChannels() { page->frameControls().sbRecOnCh2->click(); }
    void Period(int position) { page->frameControls().knRecTimeDiv->SetIndexSelectData(position); }
    void StopAfter(int seconds) {
        page->findChild<QToolButton*>("spRecStop")->setChecked(true);
        page->findChild<QTimeEdit*>("dtRecStop")->setTime(QTime(0, 0).addSecs(seconds));
    }
    void Press() { page->frameControls().sbRecRun->click(); }
    void Record() {
        Press();
        page->timerRunRecTimer();
    }
    bool WaitEnd() {
        return PumpUntil([this] { return !page->Recording(); });
    }
    // The median change of channel B over `span` points: the triangle's slope.
    double MedianChange(int span) {
        std::vector<double> d;
        ChartSeries* b = page->ChannelSeries(2);
        for (int i = 0; i + span < b->Count(); i += span / 4)
            d.push_back(std::fabs(b->YValue(i + span) - b->YValue(i)));
        std::nth_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2), d.end());
        return d[d.size() / 2];
    }
    void ExpectDcOnA() {
        ChartSeries* a = page->ChannelSeries(1);
        ASSERT_GT(a->Count(), 10);
        for (int i = 0; i < a->Count(); i += a->Count() / 10)
            EXPECT_NEAR(a->YValue(i), 1.5, 0.05) << i;
    }

    FakeDialogs dialogs;
    std::unique_ptr<RecInstrumentPage> page;
    QPointer<TWaitRecPipeThread> worker;
    bool captureDoneAtEnd = false;
};

TEST_F(RecEndToEndTest, StreamedRecordingMatchesTheInputs) {
    BothChannels();
    Period(36); // 1 ms
    StopAfter(2);
    Record();
    ASSERT_TRUE(WaitEnd());
    EXPECT_TRUE(dialogs.messages.empty());
    ChartSeries* a = page->ChannelSeries(1);
    ChartSeries* b = page->ChannelSeries(2);
    const double step = page->RealPeriod() / kDaySeconds;
    EXPECT_NEAR(a->Count(), 2.0 / page->RealPeriod(), 2.0);
    EXPECT_EQ(a->Count(), b->Count());
    ExpectDcOnA();
    // Times: point i at i steps, channel B half a step later.
    EXPECT_NEAR(a->XValue(100), 100 * step, 1e-15);
    EXPECT_NEAR(b->XValue(100) - a->XValue(100), step / 2, 1e-15);
    // The triangle rises and falls 8 V per period of 10 s: 0.4 V in 500 ms.
    EXPECT_NEAR(MedianChange(500), 0.4, 0.06);
}

TEST_F(RecEndToEndTest, TwoChannelFastBlockWithAutomaticStopCoversItsDuration) {
    BothChannels();
    Period(53); // 20 us: above the streamed threshold
    StopAfter(1);
    Record();
    ASSERT_TRUE(WaitEnd());
    EXPECT_TRUE(dialogs.messages.empty());
    ChartSeries* a = page->ChannelSeries(1);
    // One second of points on each channel, not half of it.
    EXPECT_NEAR(a->Count(), 1.0 / page->RealPeriod(), 2.0);
    EXPECT_EQ(page->ChannelSeries(2)->Count(), a->Count());
    ExpectDcOnA();
    // No half step in a block.
    EXPECT_EQ(page->ChannelSeries(2)->XValue(10), a->XValue(10));
    EXPECT_NEAR(MedianChange(25000), 0.4, 0.06);
}

TEST_F(RecEndToEndTest, StopInTheMiddleOfABlockKeepsWhatWasRead) {
    WatchTheWorker();
    Period(53);
    Record();
    // Stop once the device has handed over a few pieces of the block; the pieces after them come slowly,
    // so the stop lands before the block is full (a full block ends the recording by itself).
    ASSERT_TRUE(SlowTransfersAfter(3));
    Press(); // Stop
    sim().SetTransferHook(nullptr);
    ASSERT_TRUE(WaitEnd());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_GT(page->ChannelSeries(1)->Count(), 0);
    EXPECT_LT(page->ChannelSeries(1)->Count(), static_cast<int>(RecLargestBlockBytes * 4 / 5));
    EXPECT_TRUE(captureDoneAtEnd);
}

TEST_F(RecEndToEndTest, ReadFaultShowsErrorReading) {
    Period(36);
    sim().InjectFault(SimFault::ErrorStatus, SimDirection::Read, -1, 20);
    Record();
    ASSERT_TRUE(WaitEnd());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, Text(MessageTextId::strRecErrRead));
    EXPECT_GT(page->ChannelSeries(1)->Count(), 0); // the points before the fault remain
    sim().ClearFaults();
}

TEST_F(RecEndToEndTest, StopBeforeTheBlockReadBeginsEndsAtOnce) {
    Period(53);
    Record();
    Press(); // the worker may not have sent anything yet
    ASSERT_TRUE(WaitEnd());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(page->RunButtonDown());
}

} // namespace

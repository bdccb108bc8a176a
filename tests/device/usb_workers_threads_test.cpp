// Stopping a run and starting the next one at once, many times over: the stopped worker has ended before the
// new one starts, only the new run reports, and its data are whole. Also built with ThreadSanitizer.
#include "support/worker_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace quarvel;
using namespace quarvel::usbkit;

namespace {

OscPageSettings RestartScope(bool buffered, bool triggerNever) {
    OscPageSettings s;
    s.timeDiv = 1e-5;
    s.voltsDivCh1 = s.voltsDivCh2 = 0.5;
    s.chOnCh2 = false;
    s.bufMode = buffered;
    s.sampleCount = buffered ? 1126 : 2048;
    s.passCount = 100;
    s.triggerOn = triggerNever;
    s.triggerLevelCh1 = 1.8; // above the input: neither the device nor the stream worker ever triggers
    return s;
}

// The worker fixture under the name that marks thread tests.
class WorkerThreadsTest : public WorkerTest {};

} // namespace

TEST_F(WorkerThreadsTest, StopThenRestartLeavesOneWorkerAndAWholeRun) {
    SetAnalogInputs({SimWaveform::DC, 0.0, 0.7, 0.0}, {SimWaveform::DC, 0.0, -0.3, 0.0});
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        const bool firstBuffered = round % 2 == 0;
        const bool secondBuffered = round % 4 < 2;
        int stoppedCalls = 0;
        const OscRunParams first =
            OscStart(RestartScope(firstBuffered, true), calibration, nullptr, Counting(stoppedCalls));
        ASSERT_EQ(first.AcqPassCount, 100); // the stream worker keeps its ring length to itself
        AcqWorker* stopped = firstBuffered ? static_cast<AcqWorker*>(RunningOscBufThread())
                                           : static_cast<AcqWorker*>(RunningOscPipeThread());
        // Stop at once, or once the worker is reading (a buffered one waits for its capture).
        if (round % 3 == 0) {
            if (firstBuffered)
                ASSERT_TRUE(PumpUntil([&] { return sim().PendingTransfers() > 0; }));
            else
                QThread::msleep(2);
        }
        OscStop();
        ASSERT_TRUE(stopped->Ended());

        int calls = 0;
        OscStart(RestartScope(secondBuffered, false), calibration, nullptr, Counting(calls));
        ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
        ASSERT_TRUE(PumpUntil([] { return AcqWorker::Count() == 0; }));
        EXPECT_EQ(stoppedCalls, 0);
        EXPECT_EQ(RunningOscBufThread(), nullptr);
        EXPECT_EQ(RunningOscPipeThread(), nullptr);
        ASSERT_TRUE(delivered->AcqReady);
        if (secondBuffered) OscDecodeBuffer(*delivered, false);
        ASSERT_EQ(delivered->SampleCountCh1, secondBuffered ? 1126 : 2048);
        for (int i = 0; i < delivered->SampleCountCh1; ++i)
            ASSERT_NEAR(delivered->SamplesCh1[i], 0.7, 0.01) << i;
    }
}

// A stream whose device stops sending: the reader waits in its transfer, and the silence grows with the
// clock until it counts as stalled; packets that keep coming, or no stream at all, are no silence.
TEST_F(WorkerThreadsTest, AStreamWhoseDeviceStopsSendingIsSeenAsSilent) {
    LanPageSettings page;
    page.bufMode = false;
    page.rateKnobPosition = 20;
    page.fs = 1e5; // a packet every 5 ms: two seconds without one is a stall
    const std::array<uint8_t, GeneratorTableSize> table{};
    EXPECT_FALSE(LANStreamSilence().stalled);
    // The device answers 40 transfers, then holds the next one until the test lets it go.
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    auto transfers = std::make_shared<std::atomic<int>>(0);
    sim().SetTransferHook([&, transfers] {
        if (++*transfers != 40) return;
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return release; });
    });
    int calls = 0;
    std::shared_ptr<LanCapture> capture;
    LANStart(page, 1 << 22, table, Keeping(calls, capture));
    ASSERT_TRUE(PumpUntil([&] { return transfers->load() >= 40; }));
    const StreamSilence before = LANStreamSilence();
    EXPECT_FALSE(before.stalled);
    EXPECT_LT(before.ms, 100u);
    device.clock.Advance(2500);
    const StreamSilence after = LANStreamSilence();
    EXPECT_TRUE(after.stalled);
    EXPECT_GE(after.ms, 2500u);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    LANStop();
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    sim().SetTransferHook(nullptr);
    EXPECT_FALSE(LANStreamSilence().stalled);
    EXPECT_GT(capture->BusACount, 0); // what came before the silence is kept
}

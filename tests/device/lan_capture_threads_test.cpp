// Logic-analyser runs one after another, each stopped at once and started again: the stopped run reports
// nothing, each run fills a capture of its own, and the capture the last run handed over stays as it was while
// the next one is read. Also built with ThreadSanitizer.
#include "support/worker_fixture.h"

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// The worker fixture under the name that marks thread tests.
class LanCaptureThreadsTest : public WorkerTest {};

} // namespace

TEST_F(LanCaptureThreadsTest, EachRunFillsItsOwnCaptureWhileTheLastIsKept) {
    const std::array<std::uint8_t, GeneratorTableSize> table{};
    std::shared_ptr<LanCapture> kept;
    TDataBus keptBus;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        LanPageSettings s; // 1 MHz, bus A
        s.bufMode = round % 2 == 0;
        int stoppedCalls = 0;
        std::shared_ptr<LanCapture> stopped;
        LANStart(s, 4096, table, Keeping(stoppedCalls, stopped));
        if (round % 3 == 0) QThread::msleep(2);
        LANStop();

        int calls = 0;
        std::shared_ptr<LanCapture> capture;
        LANStart(s, 4096, table, Keeping(calls, capture));
        ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
        ASSERT_TRUE(PumpUntil([] { return AcqWorker::Count() == 0; }));
        EXPECT_EQ(stoppedCalls, 0);
        ASSERT_NE(capture, kept);
        ASSERT_TRUE(capture->AcqReady);
        EXPECT_EQ(capture->LanStopCode, 0);
        LANDecodeBuffer(*capture);
        const TDataBus& a = capture->BusAData;
        ASSERT_EQ(a.size(), s.bufMode ? 1544u : 4096u);
        // The 100 kHz counter on A.0-A.5 runs on through the whole capture.
        for (size_t i = 1; i < a.size(); ++i)
            ASSERT_LE((a[i] - a[i - 1]) & 0x3F, 1) << i;
        if (kept) {
            EXPECT_EQ(kept->BusAData, keptBus);
        }
        kept = capture;
        keptBus = a;
    }
}

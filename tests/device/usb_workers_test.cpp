// The acquisition workers and the modes' start and stop routines on the simulated device.
#include "device/usb_math.h"
#include "support/worker_fixture.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace quarvel;
using namespace quarvel::usbkit;

namespace {

OscPageSettings Scope(bool buffered, bool a = true, bool b = false) {
    OscPageSettings s;
    s.timeDiv = 1e-5;
    s.voltsDivCh1 = s.voltsDivCh2 = 0.5;
    s.chOnCh1 = a;
    s.chOnCh2 = b;
    s.bufMode = buffered;
    s.sampleCount = buffered ? 1126 : 2048;
    s.passCount = 100;
    return s;
}

// The request codes of the setup packets the device received.
std::vector<int> Requests(SimKit& sim) {
    std::vector<int> codes;
    for (const auto& p : sim.SetupPackets())
        codes.push_back(p[1]);
    return codes;
}

} // namespace

TEST_F(WorkerTest, BufferedRunDeliversTheCapture) {
    int calls = 0;
    OscStart(Scope(true), calibration, nullptr, Counting(calls));
    EXPECT_NE(RunningOscBufThread(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    EXPECT_TRUE(delivered->AcqReady);
    EXPECT_EQ(RunningOscBufThread(), nullptr);
    EXPECT_EQ(Requests(sim()), (std::vector<int>{5, 6, 6}));
    OscDecodeBuffer(*delivered, false);
    ASSERT_EQ(delivered->SampleCountCh1, 1126);
    TRSignalParams a;
    MeasureSignal(delivered->SamplesCh1.data(), delivered->SampleCountCh1, a, 1e5);
    EXPECT_NEAR(a.Umax, 1.0, 0.01);
    EXPECT_NEAR(a.F, 1000.0, 10.0);
}

// Older devices are served when the program knows their kind: an older device takes channel A's x10 range as
// code 9 (else it measures channel B), an 8-bit device's samples are whole steps of four once their two low
// bits are dropped (else they are three steps off).
TEST_F(WorkerTest, OlderDeviceKindsAreServedInTheirMode) {
    SetAnalogInputs({SimWaveform::Sine, 1.0, 0.0, 1000.0}, {SimWaveform::Sine, 0.25, 0.0, 1000.0});
    struct Case {
        bool oldDevice;
        bool oldSetting;
        bool eightBitDevice;
        bool eightBitSetting;
        double amplitude; // what channel A reads (channel B's signal through channel A's range: near 0.25)
        int lowBits;      // the two low bits of every decoded sample, -1: any
    };
    const Case cases[] = {
        {false, false, false, false, 1.0, -1}, {true, true, false, false, 1.0, -1},
        {true, false, false, false, 0.25, -1}, {false, true, false, false, 0.25, -1},
        {false, false, true, true, 1.0, 0},    {false, false, true, false, 1.0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "old " << c.oldDevice << c.oldSetting << " 8bit "
                                        << c.eightBitDevice << c.eightBitSetting);
        {
            auto lock = sim().Lock();
            sim().Device().State().oldRangeCodes = c.oldDevice;
            sim().Device().State().eightBit = c.eightBitDevice;
        }
        SetOldRangeCodes(calibration, c.oldSetting);
        OscPageSettings scope = Scope(true);
        scope.mode8Bit = c.eightBitSetting;
        int calls = 0;
        OscStart(scope, calibration, nullptr, Counting(calls));
        ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
        OscDecodeBuffer(*delivered, false);
        ASSERT_EQ(delivered->SampleCountCh1, 1126);
        TRSignalParams a;
        MeasureSignal(delivered->SamplesCh1.data(), delivered->SampleCountCh1, a, 1e5);
        EXPECT_NEAR(a.Umax, c.amplitude, 0.05);
        if (c.lowBits < 0) continue;
        for (int i = 0; i < delivered->SampleCountCh1; ++i) {
            const TRActiveCalibration& cal = delivered->params.ActiveCalibration;
            const double steps = (cal.Ch1U0 - delivered->SamplesCh1[i]) / (cal.Ch1K * 64.0);
            ASSERT_NEAR(steps, std::round(steps), 1e-6) << i;
            ASSERT_EQ(static_cast<int>(std::lround(steps)) & 3, c.lowBits) << i;
        }
    }
}

// Whichever read of the three comes back short, the run is not complete.
TEST_F(WorkerTest, ShortChunkLeavesTheRunIncomplete) {
    for (int shortRead = 0; shortRead < 3; ++shortRead) {
        SCOPED_TRACE(shortRead);
        sim().InjectFault(SimFault::ShortReply, SimDirection::Read, 1, shortRead);
        int calls = 0;
        OscStart(Scope(true), calibration, nullptr, Counting(calls));
        ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
        EXPECT_FALSE(delivered->AcqReady);
        sim().ClearFaults();
    }
}

TEST_F(WorkerTest, StopWhileWaitingForTheFirstChunkEndsAtOnceWithoutData) {
    OscPageSettings s = Scope(true);
    s.triggerOn = true;
    s.triggerLevelCh1 = 1.8; // above the 1 V sine: the device never answers
    auto reuse = std::make_shared<OscCapture>();
    reuse->RawAcqBuffer.fill(0x5A);
    int calls = 0;
    OscStart(s, calibration, reuse, Counting(calls));
    ASSERT_TRUE(PumpUntil([&] { return sim().PendingTransfers() > 0; }));
    AcqWorker* worker = RunningOscBufThread();
    sim().ClearLog();
    QElapsedTimer timer;
    timer.start();
    OscStop();
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_TRUE(worker->Ended());
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    EXPECT_FALSE(delivered->AcqReady);
    EXPECT_EQ(RunningOscBufThread(), nullptr);
    EXPECT_EQ(delivered, reuse); // the run filled the capture it was given
    EXPECT_TRUE(std::all_of(delivered->RawAcqBuffer.begin(), delivered->RawAcqBuffer.end(),
                            [](uint8_t b) { return b == 0x5A; }));
    // Both pipes halted, then the device reset; the worker made no transfer after that.
    std::vector<std::pair<SimLogEntry::Kind, uint32_t>> steps;
    for (const SimLogEntry& e : sim().Log())
        if (e.kind != SimLogEntry::Kind::DataIn || e.status == kStatusSuccess)
            steps.emplace_back(e.kind, e.pipe);
    const std::vector<std::pair<SimLogEntry::Kind, uint32_t>> want = {
        {SimLogEntry::Kind::Halt, 0}, {SimLogEntry::Kind::Halt, 0x83}, {SimLogEntry::Kind::ResetDevice, 0}};
    EXPECT_EQ(steps, want);
}

// A block re-sent while the buffered worker waits makes the capture that worker receives: the capture
// carries the re-sent parameters, as its decoding needs them (here the second channel the first block
// lacked).
TEST_F(WorkerTest, CaptureOfAResentBlockCarriesItsParameters) {
    OscPageSettings waiting = Scope(true);
    waiting.triggerOn = true;
    waiting.triggerLevelCh1 = 1.8; // above the 1 V sine: the device never answers
    int calls = 0;
    OscStart(waiting, calibration, nullptr, Counting(calls));
    ASSERT_TRUE(PumpUntil([&] { return sim().PendingTransfers() > 0; }));
    const OscRunParams resent = OscResend(Scope(true, true, true), calibration);
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    ASSERT_TRUE(delivered->AcqReady);
    EXPECT_EQ(delivered->params.OscParamBlock, resent.OscParamBlock);
    OscDecodeBuffer(*delivered, false);
    EXPECT_EQ(delivered->SampleCountCh1, 563);
    EXPECT_EQ(delivered->SampleCountCh2, 563);
    TRSignalParams b;
    MeasureSignal(delivered->SamplesCh2.data(), delivered->SampleCountCh2, b, 1.0 / resent.OscSamplePeriod);
    EXPECT_NEAR(b.F, 1000.0, 20.0);
}

// A device that refuses every read at once is asked again once a millisecond, not in a busy loop.
TEST_F(WorkerTest, FirstChunkRetriesAfterAnInstantRefusalWait) {
    sim().InjectFault(SimFault::ErrorStatus, SimDirection::Read, -1);
    const uint32_t start = device.Now();
    int calls = 0;
    OscStart(Scope(true), calibration, nullptr, Counting(calls));
    auto refusedReads = [&] {
        const auto log = sim().Log();
        return std::count_if(log.begin(), log.end(),
                             [](const SimLogEntry& e) { return e.kind == SimLogEntry::Kind::DataIn; });
    };
    ASSERT_TRUE(PumpUntil([&] { return refusedReads() >= 50; }));
    const auto reads = refusedReads();
    const uint32_t elapsed = device.Now() - start;
    OscStop();
    // 20 ms after the block, then at least 1 ms before every read but the first.
    EXPECT_GE(elapsed, static_cast<uint32_t>(20 + reads - 1));
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    EXPECT_FALSE(delivered->AcqReady);
}

// Streamed runs find the trigger on the PC: a complete run gives exactly the target per channel that is on,
// the trigger index is the last point before the crossing (level) or the step (difference).
TEST_F(WorkerTest, StreamedRunFindsTheTriggerAndDeliversTheTarget) {
    struct Case {
        const char* name;
        bool a, b, sourceA, rising, level;
    } cases[] = {
        {"A alone, level 0 V rising", true, false, true, true, true},
        {"both, source B, level 0 V falling", true, true, false, false, true},
        {"both, source B, difference 0.5 V rising", true, true, false, true, false},
    };
    // About 77 points per period: the half periods take 38 and 39 points in turn. (The level trigger fires
    // only when the points before the crossing, counted since its counters last restarted, number 3 or 4
    // modulo 4; a steady signal whose half periods take 36 or 37 points never triggers.)
    SetAnalogInputs({SimWaveform::Sine, 1.0, 0.0, 1300.0}, {SimWaveform::Square, 0.5, 0.0, 1300.0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OscPageSettings s = Scope(false, c.a, c.b);
        s.triggerOn = true;
        s.sourceCh1 = c.sourceA;
        s.edgeRising = c.rising;
        s.edgeFalling = !c.rising;
        s.levelTrigger = c.level;
        s.triggerDifText = "0.5";
        int calls = 0;
        OscStart(s, calibration, nullptr, Counting(calls));
        ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
        ASSERT_TRUE(delivered->AcqReady);
        EXPECT_EQ(RunningOscPipeThread(), nullptr);
        EXPECT_EQ(delivered->SampleCountCh1, c.a ? 2048 : 0);
        EXPECT_EQ(delivered->SampleCountCh2, c.b ? 2048 : 0);
        EXPECT_EQ(delivered->TriggerIndexCh1, c.a ? 99 : 0);
        EXPECT_EQ(delivered->TriggerIndexCh2, c.b ? 99 : 0);
        EXPECT_EQ(delivered->params.AcqPassCount, 100);
        const auto& v = c.sourceA ? delivered->SamplesCh1 : delivered->SamplesCh2;
        const int t = 99;
        if (!c.level) {
            EXPECT_GT(v[t] - v[t - 1], 0.5);
        } else if (c.rising) {
            EXPECT_LE(v[t], 0.0);
            for (int i = 1; i <= 5; ++i)
                EXPECT_GT(v[t + i], 0.0) << i;
        } else {
            EXPECT_GE(v[t], 0.0);
            for (int i = 1; i <= 5; ++i)
                EXPECT_LT(v[t + i], 0.0) << i;
        }
        // Before the trigger the signal was on the other side for a while, in time order.
        if (c.level && c.sourceA) {
            TRSignalParams m;
            MeasureSignal(delivered->SamplesCh1.data(), delivered->SampleCountCh1, m, 1e5);
            EXPECT_NEAR(m.F, 1300.0, 15.0);
            EXPECT_NEAR(m.Umax, 1.0, 0.01);
        }
    }
}

TEST_F(WorkerTest, ResetOnlyWhenStreamingFollowsBufferedReading) {
    auto run = [&](bool buffered) {
        sim().ClearLog();
        int calls = 0;
        OscStart(Scope(buffered), calibration, nullptr, Counting(calls));
        EXPECT_TRUE(PumpUntil([&] { return calls == 1; }));
        EXPECT_TRUE(delivered->AcqReady);
        // Whether the device was reset before the block went out.
        for (const SimLogEntry& e : sim().Log()) {
            if (e.kind == SimLogEntry::Kind::ResetDevice) return true;
            if (e.kind == SimLogEntry::Kind::Setup && e.bytes[1] == 5) return false;
        }
        ADD_FAILURE() << "no block sent";
        return false;
    };
    EXPECT_FALSE(run(true));
    EXPECT_TRUE(run(false));  // buffered -> streamed
    EXPECT_FALSE(run(false)); // streamed -> streamed
    EXPECT_FALSE(run(true));
}

TEST_F(WorkerTest, LogicAnalyserAtEightMegahertzReadsOneShortChunk) {
    LanPageSettings page;
    page.rateKnobPosition = 36;
    page.fs = 8e6;
    const std::array<uint8_t, GeneratorTableSize> table{};
    int calls = 0;
    std::shared_ptr<LanCapture> capture;
    LANStart(page, 128, table, Keeping(calls, capture));
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    ASSERT_NE(capture, nullptr);
    EXPECT_TRUE(capture->AcqReady);
    EXPECT_EQ(Requests(sim()), (std::vector<int>{7}));
    std::vector<size_t> reads;
    for (const SimLogEntry& e : sim().Log())
        if (e.kind == SimLogEntry::Kind::DataIn) reads.push_back(e.bytes.size());
    EXPECT_EQ(reads, (std::vector<size_t>{128}));
    LANDecodeBuffer(*capture);
    EXPECT_EQ(capture->BusACount, 128);
}

TEST_F(WorkerTest, LogicAnalyserBufferedCaptureTakesItsFourChunks) {
    LanPageSettings page; // 1 MHz, bus A
    const std::array<uint8_t, GeneratorTableSize> table{};
    int calls = 0;
    std::shared_ptr<LanCapture> capture;
    LANStart(page, 1544, table, Keeping(calls, capture));
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    ASSERT_TRUE(capture->AcqReady);
    EXPECT_EQ(Requests(sim()), (std::vector<int>{7, 6, 6, 6}));
    LANDecodeBuffer(*capture);
    const TDataBus& a = capture->BusAData;
    ASSERT_EQ(capture->BusACount, 1544);
    ASSERT_EQ(a.size(), 1544u);
    // The 100 kHz counter on A.0-A.5 runs on through the whole capture.
    for (size_t i = 1; i < a.size(); ++i)
        ASSERT_LE((a[i] - a[i - 1]) & 0x3F, 1) << i;
}

// The generator's table goes to the device before the capture: a table that did not arrive whole fails the
// run (the outputs would not be the table shown), and no capture is taken with it.
TEST_F(WorkerTest, AGeneratorTableThatDidNotArriveFailsTheRun) {
    std::array<uint8_t, GeneratorTableSize> table{};
    for (int i = 0; i < GeneratorTableSize; ++i)
        table[i] = static_cast<uint8_t>(i * 7);
    const struct {
        const char* what;
        SimFault fault;
        int after; // table writes that go through first
    } cases[] = {
        {"the first table write fails", SimFault::ErrorStatus, 0},
        {"a later table write fails", SimFault::ErrorStatus, 2},
        {"a table write times out", SimFault::Timeout, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim().ClearLog();
        LanPageSettings page;
        page.modeBusG = true;
        sim().InjectFault(c.fault, SimDirection::Write, 1, c.after);
        int calls = 0;
        std::shared_ptr<LanCapture> capture;
        LANStart(page, 1544, table, Keeping(calls, capture));
        ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
        sim().ClearFaults();
        ASSERT_NE(capture, nullptr);
        EXPECT_FALSE(capture->AcqReady);
        const std::vector<int> requests = Requests(sim());
        EXPECT_EQ(std::count(requests.begin(), requests.end(), 7), 0);
    }
}

// A table that changes on every step, looped back from B.0 and B.1 to A.6 and A.7, read as the program reads
// the newer device (bus A wired in reverse), with the device's clock far from its start.
TEST_F(WorkerTest, GeneratorCaptureLoopsEveryStepBackBesideTheCounter) {
    sim().Device().State().inputs.busAReversed = true;
    device.clock.Advance(2000000000u);
    std::array<uint8_t, GeneratorTableSize> table{};
    for (int i = 0; i < GeneratorTableSize; ++i)
        table[i] = static_cast<uint8_t>(i);
    struct Case {
        int position;
        double fs;
        int samplesPerCount; // of the 100 kHz counter on A.0-A.5
    };
    for (const Case c : {Case{31, 1e6, 10}, Case{20, 1e5, 1}, Case{26, 5e5, 5}}) {
        SCOPED_TRACE(c.fs);
        LanPageSettings page;
        page.modeBusG = true;
        page.rateKnobPosition = c.position;
        page.fs = c.fs;
        page.busAInverse = true;
        int calls = 0;
        std::shared_ptr<LanCapture> capture;
        LANStart(page, 1544, table, Keeping(calls, capture));
        ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
        ASSERT_TRUE(capture->AcqReady);
        LANDecodeBuffer(*capture);
        const TDataBus& a = capture->BusAData;
        ASSERT_EQ(capture->BusACount, 1544);
        ASSERT_EQ(a.size(), 1544u);
        int run = 0; // samples since the counter last stepped
        bool stepped = false;
        for (int i = 0; i < 1544; ++i) {
            ASSERT_EQ(a[i] >> 6, table[i] & 3) << i;
            if (i == 0) continue;
            const int prev = a[i - 1] & 0x3F, cur = a[i] & 0x3F;
            ++run;
            if (cur == prev) continue;
            ASSERT_EQ(cur, (prev + 1) & 0x3F) << i;
            if (stepped) {
                ASSERT_EQ(run, c.samplesPerCount) << i;
            }
            stepped = true;
            run = 0;
        }
    }
}

TEST_F(WorkerTest, LogicAnalyserStreamKeepsItsPreTriggerRing) {
    LanPageSettings page;
    page.bufMode = false;
    page.triggerOn = true;
    page.triggerEdgeCh = 3;
    page.triggerEdgeRising = true;
    const std::array<uint8_t, GeneratorTableSize> table{};
    for (const int pre : {10, 4096}) { // a ring as long as the capture leaves nothing after the trigger
        SCOPED_TRACE(pre);
        page.preTrg = pre;
        int calls = 0;
        std::shared_ptr<LanCapture> capture;
        LANStart(page, 4096, table, Keeping(calls, capture));
        ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
        const LanCapture& c = *capture;
        ASSERT_TRUE(c.AcqReady);
        EXPECT_EQ(c.LanStopCode, 0);
        ASSERT_EQ(c.BusAData.size(), 4096u);
        EXPECT_EQ(c.BusACount, 4096);
        EXPECT_EQ(c.LANPreTrgCount, pre);
        LANDecodeBuffer(*capture);
        // In time order the trigger byte is the newest of the ring, right after A.3 was low.
        EXPECT_TRUE(c.BusAData[pre - 1] & 0x08);
        EXPECT_FALSE(c.BusAData[pre - 2] & 0x08);
        for (int i = 1; i < c.BusACount; ++i)
            ASSERT_LE((c.BusAData[i] - c.BusAData[i - 1]) & 0x3F, 1) << i;
        // A stop after the capture has completed reports nothing more.
        LANStop();
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
    }
}

// A stream stopped on its way keeps what it has read, in time order: the straight capture, a ring that never
// met its trigger (the counter never sets A.6 and A.7 together), and a triggered ring with what followed.
TEST_F(WorkerTest, StoppedLogicAnalyserStreamKeepsWhatItRead) {
    struct Case {
        const char* name;
        bool trigger;
        bool mask;
        std::int32_t pre;
        std::int32_t keptPre; // LANPreTrgCount of what was kept
    };
    for (const Case c : {Case{"straight", false, false, 0, 0}, Case{"never met", true, true, 100, 0},
                         Case{"triggered", true, false, 100, 100}}) {
        SCOPED_TRACE(c.name);
        LanPageSettings page;
        page.fs = 1000.0;
        page.rateKnobPosition = 0;
        page.bufMode = false;
        page.triggerOn = c.trigger;
        page.triggerMask = c.mask;
        page.triggerMaskText = "11111111";
        page.triggerEdgeCh = 3;
        page.triggerEdgeRising = true;
        page.preTrg = c.pre;
        const std::array<uint8_t, GeneratorTableSize> table{};
        int calls = 0;
        std::shared_ptr<LanCapture> capture;
        const std::int32_t size = 1 << 22;
        LANStart(page, size, table, Keeping(calls, capture));
        ASSERT_TRUE(SlowTransfersAfter(40));
        LANStop();
        ASSERT_TRUE(PumpUntil([&] { return calls == 1; })); // the worker has ended
        sim().SetTransferHook(nullptr);
        // It is freed once its completion has run (a deferred delete, on a later pass of the event loop).
        EXPECT_TRUE(PumpUntil([] { return AcqWorker::Count() == 0; }));
        const LanCapture& k = *capture;
        EXPECT_EQ(k.LanStopCode, 0);
        ASSERT_GT(k.BusACount, 0);
        ASSERT_LT(k.BusACount, size);
        ASSERT_EQ(k.BusAData.size(), static_cast<size_t>(k.BusACount));
        EXPECT_EQ(k.LANPreTrgCount, c.keptPre);
        if (c.name != std::string("never met")) {
            EXPECT_GT(k.BusACount, 30 * 512);
        }
        LANDecodeBuffer(*capture);
        // The 100 kHz counter read at 1 kHz: 100 counts a sample, across the ring's end too.
        for (int i = 1; i < k.BusACount; ++i)
            ASSERT_EQ((k.BusAData[i] - k.BusAData[i - 1]) & 0x3F, 100 & 0x3F) << i;
        if (c.keptPre > 0) {
            EXPECT_TRUE(k.BusAData[c.pre - 1] & 0x08);
            EXPECT_FALSE(k.BusAData[c.pre - 2] & 0x08);
        }
    }
}

// A stopped worker whose mode has started again reports nothing and leaves the new worker in its variable.
TEST_F(WorkerTest, StoppedWorkerLeavesTheVariableToTheNextRun) {
    OscPageSettings never = Scope(true);
    never.triggerOn = true;
    never.triggerLevelCh1 = 1.8;
    int stoppedCalls = 0;
    OscStart(never, calibration, nullptr, Counting(stoppedCalls));
    OscStop();
    int calls = 0;
    OscStart(never, calibration, nullptr, Counting(calls));
    TWaitOscBufThread* next = RunningOscBufThread();
    ASSERT_TRUE(PumpUntil([] { return AcqWorker::Count() == 1; })); // the stopped one is gone
    EXPECT_EQ(RunningOscBufThread(), next);
    EXPECT_EQ(stoppedCalls, 0);
    OscStop();
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    EXPECT_EQ(RunningOscBufThread(), nullptr);
    EXPECT_FALSE(delivered->AcqReady);
}

// ---- Device faults in streams: a packet cut short (the device's bytes after it lost, the 5-byte groups
// after them misaligned) or the device lost ends the run as a read error that keeps what came before.

namespace {

enum class StreamFault { Short, Unplug };

// Strikes at the 41st read: 40 whole packets arrive first (the block's write is the first transfer).
void StrikeAtTheFortyFirstRead(SimKit& sim, StreamFault fault) {
    if (fault == StreamFault::Short) {
        sim.InjectFault(SimFault::ShortReply, SimDirection::Read, 1, 40);
        return;
    }
    // The kit runs a copy of the hook: the count lives outside it.
    auto transfers = std::make_shared<std::atomic<int>>(0);
    sim.SetTransferHook([&sim, transfers] {
        if (++*transfers == 42) sim.Unplug();
    });
}

constexpr std::int32_t FortyPackets = 40 * 512;

} // namespace

TEST_F(WorkerTest, LogicAnalyserStreamMeetingAFaultKeepsWhatCameBefore) {
    for (const StreamFault fault : {StreamFault::Short, StreamFault::Unplug}) {
        for (const bool trigger : {false, true}) {
            SCOPED_TRACE(testing::Message() << (fault == StreamFault::Short ? "short" : "unplug")
                                            << (trigger ? " triggered" : " straight"));
            if (UsbDevice() == 0) sim().Plug();
            sim().SetTransferHook(nullptr);
            LanPageSettings page;
            page.fs = 1000.0;
            page.rateKnobPosition = 0;
            page.bufMode = false;
            page.triggerOn = trigger;
            page.triggerEdgeCh = 3;
            page.triggerEdgeRising = true;
            page.preTrg = trigger ? 100 : 0;
            const std::array<uint8_t, GeneratorTableSize> table{};
            int calls = 0;
            std::shared_ptr<LanCapture> capture;
            StrikeAtTheFortyFirstRead(sim(), fault);
            LANStart(page, 1 << 22, table, Keeping(calls, capture));
            ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
            LanCapture& k = *capture;
            EXPECT_EQ(k.LanStopCode, 1);
            // A triggered ring keeps only its newest bytes from before the trigger.
            if (trigger) {
                ASSERT_LE(k.BusACount, FortyPackets);
                ASSERT_GT(k.BusACount, FortyPackets - 512);
            } else {
                ASSERT_EQ(k.BusACount, FortyPackets);
            }
            ASSERT_EQ(k.BusAData.size(), static_cast<size_t>(k.BusACount));
            EXPECT_EQ(k.LANPreTrgCount, trigger ? 100 : 0);
            LANDecodeBuffer(k);
            // The 100 kHz counter read at 1 kHz: 100 counts a sample, no jump where the fault struck.
            for (int i = 1; i < k.BusACount; ++i)
                ASSERT_EQ((k.BusAData[i] - k.BusAData[i - 1]) & 0x3F, 100 & 0x3F) << i;
            if (trigger) {
                EXPECT_TRUE(k.BusAData[99] & 0x08);
                EXPECT_FALSE(k.BusAData[98] & 0x08);
            }
        }
    }
}

TEST_F(WorkerTest, StreamedRecordingMeetingAFaultKeepsWhatCameBefore) {
    RecPageSettings s;
    s.timeDiv = s.samplePeriod = 5e-6; // 200 kS/s, one channel, a point a sample
    s.chOnCh1 = true;
    s.chOnCh2 = false;
    s.thresholdAvg = s.thresholdFast = 200000.0;
    for (const StreamFault fault : {StreamFault::Short, StreamFault::Unplug}) {
        SCOPED_TRACE(fault == StreamFault::Short ? "short" : "unplug");
        if (UsbDevice() == 0) sim().Plug();
        sim().SetTransferHook(nullptr);
        RecPointStore store;
        std::optional<RecRunResult> done;
        StrikeAtTheFortyFirstRead(sim(), fault);
        TWaitRecPipeThread* worker =
            RecStart(s, calibration, {}, store, nullptr, [&](const RecRunResult& r) { done = r; });
        ASSERT_FALSE(worker->Params().fastMode);
        ASSERT_TRUE(PumpUntil([&] { return done.has_value() && AcqWorker::Count() == 0; }));
        EXPECT_EQ(done->RecStopCode, RecStopRead);
        ASSERT_EQ(store.Published(), FortyPackets * 4 / 5);
        // Every point is the 1 V sine: nothing read from the wrong byte of a group.
        double mn = 0, mx = 0;
        store.Channel(1).MinMax(0, store.Published(), mn, mx);
        EXPECT_LT(mx, 1.05);
        EXPECT_GT(mn, -1.05);
    }
}

// The fast block in pieces: one cut short ends the recording as a read error after the pieces before it; a
// block the device filled ends it as full, with all its points.
TEST_F(WorkerTest, FastBlockRecordingEndsWithItsReason) {
    RecPageSettings s;
    s.timeDiv = s.samplePeriod = 5e-6;
    s.chOnCh1 = true;
    s.chOnCh2 = false;
    s.thresholdAvg = s.thresholdFast = 100000.0;
    RecRunOptions options;
    options.largestBlockBytes = 40 * RecBlockStepBytes; // pieces of 62464, 62464, 62464 and 17408 bytes
    const struct {
        const char* name;
        bool shortPiece;
        std::uint16_t code;
        std::int64_t points;
    } cases[] = {{"second piece short", true, RecStopRead, 62464 / 5 * 4},
                 {"block full", false, RecStopFull, 40 * RecBlockStepBytes * 4 / 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim().ClearFaults();
        if (c.shortPiece) sim().InjectFault(SimFault::ShortReply, SimDirection::Read, 1, 1);
        RecPointStore store;
        std::optional<RecRunResult> done;
        TWaitRecPipeThread* worker =
            RecStart(s, calibration, options, store, nullptr, [&](const RecRunResult& r) { done = r; });
        ASSERT_TRUE(worker->Params().fastMode);
        ASSERT_TRUE(PumpUntil([&] { return done.has_value() && AcqWorker::Count() == 0; }));
        EXPECT_EQ(done->RecStopCode, c.code);
        ASSERT_EQ(store.Published(), c.points);
        double mn = 0, mx = 0;
        store.Channel(1).MinMax(0, store.Published(), mn, mx);
        EXPECT_LT(mx, 1.05);
        EXPECT_GT(mn, -1.05);
    }
}

// How long a stream may bring nothing before it counts as stopped: two seconds, longer only where three of
// its transfers take longer at its rate.
TEST(StreamStall, TwoSecondsOrThreeTransfersAtASlowRate) {
    const struct {
        double bytesPerSecond;
        std::uint32_t transferBytes;
        std::uint32_t ms;
    } cases[] = {
        {1e6, 512, 2000},                             // 1 MHz logic stream
        {1000, 512, 2000},                            // 1 kHz: a packet every 0.512 s
        {500, 512, 3072},                             // a packet every 1.024 s
        {125, 512, 12288},                            // the slowest recorder rates
        {1.25e6, 262144, 2000}, {0, 512, 2000},       // unknown rate (an outside clock)
        {-1, 512, 2000},        {1e-9, 512, 3600000}, // bounded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytesPerSecond);
        EXPECT_EQ(StreamStallMs(c.bytesPerSecond, c.transferBytes), c.ms);
    }
}

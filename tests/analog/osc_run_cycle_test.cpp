#include "analog/osc_run_cycle.h"

#include "platform/clock.h"

#include <gtest/gtest.h>
#include <string>

using namespace quarvel;

namespace {

// Stands for the page, the device and the workers: counts starts, keeps the one worker that may exist and
// the two timers, and records what was shown.
class FakeHost : public OscRunHost {
public:
    explicit FakeHost(ManualClock& clock) : clock_(clock) {}

    bool StartWorker() override {
        ++starts;
        if (workerAlive) ++secondWorker;
        workerAlive = startSucceeds;
        workerBuffered = nextBuffered;
        acqStartTick = clock_.TickCount();
        return startSucceeds;
    }
    void StopWorker() override {
        ++stops;
        stopped = true;
    }
    bool WorkerRunning() const override { return workerAlive; }
    bool WorkerBuffered() const override { return workerBuffered; }
    bool NextStartBuffered() const override { return nextBuffered; }
    bool TriggerOn() const override { return triggerOn; }
    std::uint32_t AcqStartTick() const override { return acqStartTick; }
    void ResendParams() override {
        ++resends;
        acqStartTick = clock_.TickCount();
    }
    void DecodeBuffer() override { ++decodes; }
    void ProcessAndPlot() override { ++plots; }
    void LockUi() override { locked = true; }
    void UnlockUi() override { locked = false; }
    void ArmRunTimer(bool on) override { runTimer = on; }
    void ArmResetTimer(bool on) override {
        if (on && resetTimer) ++resetTimerRestarted;
        resetTimer = on;
    }
    void RunStateChanged() override {}

    // The worker ends; its completion handler runs (data complete unless it was stopped).
    void Finish(OscRunCycle& cycle, bool complete = true) {
        ASSERT_TRUE(workerAlive);
        workerAlive = false;
        const bool ready = complete && !stopped;
        stopped = false;
        cycle.OscReadDone(workerBuffered, ready);
    }

    bool nextBuffered = true;
    bool triggerOn = true;
    bool startSucceeds = true;
    bool workerAlive = false;
    bool workerBuffered = true;
    bool stopped = false;
    bool locked = false;
    bool runTimer = false;
    bool resetTimer = false;
    int resetTimerRestarted = 0;
    int starts = 0, stops = 0, resends = 0, decodes = 0, plots = 0, secondWorker = 0;
    std::uint32_t acqStartTick = 0;

private:
    ManualClock& clock_;
};

class OscRunCycleTest : public ::testing::Test {
protected:
    ManualClock clock{5000};
    ScopedClock scoped{clock};
    FakeHost host{clock};
    OscRunCycle cycle{host};

    void Click(bool cyclic, bool down) {
        if (cyclic)
            cycle.sbOscRunClick(down);
        else
            cycle.sbOscRunSingleClick(down);
    }
    // A streamed cyclic run waits for its 50 ms timer between acquisitions.
    void FireRunTimer() {
        ASSERT_TRUE(host.runTimer);
        clock.Advance(50);
        cycle.timerRunOscTimer();
    }
};

struct RunCase {
    bool cyclic;
    bool complete;
    bool buffered;
    bool settingChanged; // trigger level moved during the acquisition, long after its start
    // After the first acquisition's completion (and the restart timer, when one was armed):
    int starts;
    int plots;
    bool running;
};

std::string Name(const RunCase& c) {
    return std::string(c.cyclic ? "cyclic" : "single") + (c.complete ? "/complete" : "/incomplete") +
           (c.buffered ? "/buffered" : "/streamed") + (c.settingChanged ? "/changed" : "");
}

} // namespace

TEST_F(OscRunCycleTest, RunTable) {
    const RunCase cases[] = {
        // single runs end after one acquisition, with a picture only from complete, unchanged data
        {false, true, true, false, 1, 1, false},
        {false, true, false, false, 1, 1, false},
        {false, false, true, false, 1, 0, false},
        {false, false, false, false, 1, 0, false},
        {false, true, true, true, 1, 1, false}, // the capture made with the re-sent block is shown
        {false, false, true, true, 1, 0, false},
        // cyclic runs restart after complete data and end after incomplete data
        {true, true, true, false, 2, 1, true},
        {true, true, false, false, 2, 1, true},
        {true, false, true, false, 1, 0, false},
        {true, false, false, false, 1, 0, false},
        {true, true, true, true, 2, 1, true},  // the capture made with the re-sent block is shown
        {true, true, false, true, 2, 0, true}, // stopped for the new settings: restarts, stays locked
        {true, false, true, true, 1, 0, false},
        {true, false, false, true, 2, 0, true}, // the stop for the re-send is not a failure
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(Name(c));
        FakeHost h{clock};
        OscRunCycle run{h};
        h.nextBuffered = c.buffered;
        if (c.cyclic)
            run.sbOscRunClick(true);
        else
            run.sbOscRunSingleClick(true);
        EXPECT_TRUE(h.locked);
        EXPECT_EQ(run.CyclicEnabled(), c.cyclic);
        EXPECT_EQ(run.SingleEnabled(), !c.cyclic);
        if (c.settingChanged) {
            clock.Advance(400);
            run.OscApplySettings(false);
            EXPECT_EQ(h.resends, c.buffered ? 1 : 0);
            EXPECT_EQ(h.stops, c.buffered ? 0 : 1);
        }
        if (h.workerAlive) h.Finish(run, c.complete);
        if (h.runTimer) {
            clock.Advance(50);
            run.timerRunOscTimer();
        }
        EXPECT_EQ(h.starts, c.starts);
        EXPECT_EQ(h.plots, c.plots);
        EXPECT_EQ(h.decodes, c.buffered && c.complete ? 1 : 0);
        EXPECT_EQ(run.Running(), c.running);
        EXPECT_EQ(h.locked, c.running);
        EXPECT_EQ(run.CyclicDown(), c.running);
        EXPECT_TRUE(run.CyclicEnabled());
        EXPECT_EQ(run.SingleEnabled(), !c.running);
        EXPECT_EQ(h.workerAlive, c.running);
        EXPECT_EQ(h.secondWorker, 0);
        EXPECT_FALSE(run.SettingsChanged() && !c.running);
        // Stopping a running cyclic run always ends it and unlocks.
        if (c.running) {
            run.sbOscRunClick(false);
            if (h.workerAlive) h.Finish(run);
            EXPECT_FALSE(run.Running());
            EXPECT_FALSE(h.locked);
            EXPECT_FALSE(h.workerAlive);
        }
    }
}

TEST_F(OscRunCycleTest, SingleRunWaitingForItsTriggerTakesANewLevelAndStillMeasures) {
    // The level is dragged while a single run waits for a trigger that never comes: the run goes on with
    // the new level (re-sent, or a restarted streamed worker) and ends with the measurement it then makes.
    for (const bool buffered : {true, false}) {
        SCOPED_TRACE(buffered ? "buffered" : "streamed");
        FakeHost h{clock};
        OscRunCycle run{h};
        h.nextBuffered = buffered;
        run.sbOscRunSingleClick(true);
        for (int drag = 0; drag < 2; ++drag) {
            clock.Advance(400);
            run.OscApplySettings(false);
            if (!buffered) h.Finish(run); // the stopped worker ends without data
            EXPECT_TRUE(run.Running());
            EXPECT_TRUE(run.SingleDown());
            EXPECT_TRUE(h.locked);
            EXPECT_TRUE(h.workerAlive);
        }
        EXPECT_EQ(h.resends, buffered ? 2 : 0);
        EXPECT_EQ(h.starts, buffered ? 1 : 3);
        EXPECT_EQ(h.secondWorker, 0);
        h.Finish(run);
        EXPECT_EQ(h.plots, 1);
        EXPECT_FALSE(run.Running());
        EXPECT_FALSE(h.locked);
        EXPECT_FALSE(run.ReadFailed());
    }
}

TEST_F(OscRunCycleTest, PressingTheRunningButtonAgainStartsNoSecondWorker) {
    cycle.sbOscRunClick(true);
    cycle.sbOscRunClick(true);
    cycle.sbOscRunSingleClick(true);
    EXPECT_EQ(host.starts, 1);
    EXPECT_EQ(host.secondWorker, 0);
    EXPECT_TRUE(cycle.CyclicDown());
    EXPECT_FALSE(cycle.SingleDown());
}

TEST_F(OscRunCycleTest, StopBetweenStreamedAcquisitionsEndsTheRunAtOnce) {
    host.nextBuffered = false;
    cycle.sbOscRunClick(true);
    host.Finish(cycle);
    ASSERT_TRUE(host.runTimer);
    ASSERT_FALSE(host.workerAlive);
    // No worker exists: no completion will come, so the stop itself must end the run.
    cycle.sbOscRunClick(false);
    EXPECT_FALSE(cycle.Running());
    EXPECT_FALSE(host.locked);
    EXPECT_FALSE(host.runTimer);
    cycle.timerRunOscTimer(); // a tick already queued starts nothing
    EXPECT_EQ(host.starts, 1);
}

TEST_F(OscRunCycleTest, StopDecidesByTheRunningWorkerNotByTheKnobs) {
    host.nextBuffered = false; // a streamed worker runs
    cycle.sbOscRunClick(true);
    host.nextBuffered = true; // the period knob now chooses buffered reading
    cycle.sbOscRunClick(false);
    EXPECT_EQ(host.stops, 1);
    EXPECT_TRUE(cycle.CyclicRed()); // released, waiting for the stopped worker
    EXPECT_FALSE(cycle.CyclicDown());
    host.Finish(cycle);
    EXPECT_FALSE(cycle.Running());
    EXPECT_FALSE(host.locked);
    EXPECT_EQ(host.starts, 1);
}

TEST_F(OscRunCycleTest, ReleasedButtonDropsDataThatCompletedMeanwhile) {
    cycle.sbOscRunClick(true);
    cycle.sbOscRunClick(false);
    host.stopped = false; // the capture had completed before the stop reached it
    host.Finish(cycle, true);
    EXPECT_EQ(host.plots, 0);
    EXPECT_EQ(host.starts, 1);
    EXPECT_FALSE(cycle.Running());
}

TEST_F(OscRunCycleTest, FailedStartUnlocks) {
    host.startSucceeds = false;
    cycle.sbOscRunSingleClick(true);
    EXPECT_FALSE(cycle.Running());
    EXPECT_FALSE(host.locked);
}

TEST_F(OscRunCycleTest, ChangesWithoutTriggerAreNotResentButDiscardTheAcquisition) {
    host.triggerOn = false;
    cycle.sbOscRunClick(true);
    clock.Advance(1000);
    cycle.OscApplySettings(false);
    EXPECT_EQ(host.resends, 0);
    EXPECT_FALSE(host.resetTimer);
    host.Finish(cycle);
    EXPECT_EQ(host.plots, 0);
    EXPECT_EQ(host.starts, 2); // the next acquisition carries the change
    host.Finish(cycle);
    EXPECT_EQ(host.plots, 1);
    // Force (the trigger switched off) re-sends even without trigger.
    clock.Advance(1000);
    cycle.OscApplySettings(true);
    EXPECT_EQ(host.resends, 1);
}

TEST_F(OscRunCycleTest, ChangesWhileIdleOnlyMarkTheNextStart) {
    cycle.OscApplySettings(true);
    EXPECT_EQ(host.resends + host.stops + host.starts, 0);
    cycle.sbOscRunSingleClick(true);
    EXPECT_FALSE(cycle.SettingsChanged());
}

TEST_F(OscRunCycleTest, DeferredResendFiresOnceAfterTheWaitingTime) {
    cycle.sbOscRunClick(true); // buffered, trigger on
    clock.Advance(50);
    cycle.OscApplySettings(false);
    EXPECT_TRUE(host.resetTimer);
    EXPECT_EQ(host.resends, 0);
    clock.Advance(100); // 150 ms after the start
    cycle.OscApplySettings(false);
    EXPECT_EQ(host.resetTimerRestarted, 0); // the running timer is not restarted
    EXPECT_EQ(host.resends, 0);
    clock.Advance(200); // the timer fires 300 ms after the first change
    cycle.timerResetOscTriggerTimer();
    EXPECT_EQ(host.resends, 1);
    EXPECT_FALSE(host.resetTimer);
    cycle.timerResetOscTriggerTimer(); // a stray tick: too early after the re-send, nothing new
    EXPECT_EQ(host.resends, 1);
    EXPECT_FALSE(host.resetTimer);
}

TEST_F(OscRunCycleTest, DeferredResendTooEarlyOrAfterTheRunDoesNothing) {
    cycle.sbOscRunClick(true);
    clock.Advance(10);
    cycle.OscApplySettings(false);
    clock.Advance(100);
    cycle.timerResetOscTriggerTimer(); // 110 ms: still too early, and no new timer
    EXPECT_EQ(host.resends, 0);
    EXPECT_FALSE(host.resetTimer);
    cycle.OscApplySettings(false);
    ASSERT_TRUE(host.resetTimer);
    cycle.sbOscRunClick(false);
    host.Finish(cycle);
    EXPECT_FALSE(host.resetTimer); // the end of the run disarms it
    clock.Advance(1000);
    cycle.timerResetOscTriggerTimer();
    EXPECT_EQ(host.resends, 0);
}

TEST_F(OscRunCycleTest, TickCounterWrapAroundDoesNotBlockTheResend) {
    clock.Advance(0xFFFFFFFFu - clock.TickCount() - 100);
    cycle.sbOscRunClick(true);
    clock.Advance(400); // wraps
    cycle.OscApplySettings(false);
    EXPECT_EQ(host.resends, 1);
}

TEST_F(OscRunCycleTest, StreamedCyclicRestartKeepsOneWorkerThroughRepeatedChanges) {
    host.nextBuffered = false;
    cycle.sbOscRunClick(true);
    for (int i = 0; i < 3; ++i) {
        clock.Advance(400);
        cycle.OscApplySettings(false);
        ASSERT_TRUE(host.workerAlive);
        cycle.OscApplySettings(false); // a second change while the stop is on its way
        EXPECT_EQ(host.stops, i + 1);
        host.Finish(cycle);
        EXPECT_TRUE(cycle.Running());
        EXPECT_TRUE(host.locked);
        FireRunTimer();
    }
    EXPECT_EQ(host.starts, 4);
    EXPECT_EQ(host.secondWorker, 0);
    EXPECT_EQ(host.plots, 0);
    host.Finish(cycle);
    EXPECT_EQ(host.plots, 1);
}

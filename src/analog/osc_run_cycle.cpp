#include "analog/osc_run_cycle.h"

#include "platform/clock.h"

namespace quarvel {

void OscRunCycle::sbOscRunClick(bool down) {
    if (!down) {
        if (mode_ == OscRunMode::Cyclic) Stop();
        return;
    }
    Begin(OscRunMode::Cyclic);
}

void OscRunCycle::sbOscRunSingleClick(bool down) {
    if (!down) {
        if (mode_ == OscRunMode::Single) Stop();
        return;
    }
    Begin(OscRunMode::Single);
}

void OscRunCycle::Begin(OscRunMode mode) {
    if (mode_ != OscRunMode::Idle) {
        // A run is on already (a caller pressed the button in code): never a second worker. The buttons
        // are shown again as the run has them.
        host_.RunStateChanged();
        return;
    }
    mode_ = mode;
    readFailed_ = false;
    host_.RunStateChanged();
    host_.LockUi();
    if (!Start()) EndFailed();
}

void OscRunCycle::EndFailed() {
    readFailed_ = true;
    End();
}

bool OscRunCycle::Start() {
    settingsChanged_ = false;
    workerStopped_ = false;
    return host_.StartWorker();
}

void OscRunCycle::Stop() {
    // The worker that exists is stopped, whatever reading mode the knobs now choose; its completion ends
    // the run. Without a worker (a streamed cyclic run between two acquisitions) no completion will come,
    // so the run ends here.
    restartAfterStop_ = false;
    stopping_ = true;
    host_.RunStateChanged();
    StopWorkerOnce();
    if (mode_ != OscRunMode::Idle && !host_.WorkerRunning()) End();
}

void OscRunCycle::End() {
    if (runTimerArmed_) {
        runTimerArmed_ = false;
        host_.ArmRunTimer(false);
    }
    if (resetTimerArmed_) {
        resetTimerArmed_ = false;
        host_.ArmResetTimer(false);
    }
    restartAfterStop_ = false;
    stopping_ = false;
    const bool wasRunning = mode_ != OscRunMode::Idle;
    mode_ = OscRunMode::Idle;
    host_.RunStateChanged();
    if (wasRunning) host_.UnlockUi();
}

void OscRunCycle::timerRunOscTimer() {
    runTimerArmed_ = false;
    host_.ArmRunTimer(false);
    // Only a cyclic run that has no worker restarts; a run stopped meanwhile stays stopped.
    if (mode_ != OscRunMode::Cyclic || stopping_ || host_.WorkerRunning()) return;
    if (!Start()) EndFailed();
}

void OscRunCycle::OscReadDone(bool bufferedWorker, bool acqReady) {
    const bool restart = restartAfterStop_;
    // Incomplete data from a worker nobody stopped: the device failed.
    const bool failed = !acqReady && !workerStopped_ && !stopping_ && !restart;
    restartAfterStop_ = false;
    workerStopped_ = false;
    auto show = [&] {
        if (bufferedWorker) host_.DecodeBuffer();
        if (!settingsChanged_) host_.ProcessAndPlot();
    };
    switch (mode_) {
    case OscRunMode::Idle:
        break;
    case OscRunMode::Single:
        if (restart && (!acqReady || settingsChanged_)) {
            // Stopped to take new settings (a trigger level dragged while it waited): the single run goes
            // on with them and still ends with a measurement.
            if (!Start()) EndFailed();
            break;
        }
        if (acqReady) show();
        if (failed)
            EndFailed();
        else
            End();
        break;
    case OscRunMode::Cyclic:
        if (stopping_) {
            End();
        } else if (acqReady) {
            show();
            Restart();
        } else if (restart) {
            Restart();
        } else if (failed) {
            EndFailed();
        } else {
            End();
        }
        break;
    }
    settingsChanged_ = false;
}

void OscRunCycle::Restart() {
    if (host_.NextStartBuffered()) {
        if (!Start()) EndFailed();
    } else if (!runTimerArmed_) {
        runTimerArmed_ = true;
        host_.ArmRunTimer(true);
    }
}

void OscRunCycle::OscApplySettings(bool force) {
    settingsChanged_ = true;
    if (mode_ == OscRunMode::Idle) return;
    if (!force && !host_.TriggerOn()) return;
    TryResend();
}

void OscRunCycle::timerResetOscTriggerTimer() {
    resetTimerArmed_ = false;
    host_.ArmResetTimer(false);
    if (mode_ == OscRunMode::Idle) return;
    if (TicksSince(host_.AcqStartTick()) > waitResetTrigger) Resend();
}

void OscRunCycle::TryResend() {
    if (TicksSince(host_.AcqStartTick()) > waitResetTrigger) {
        Resend();
    } else if (!resetTimerArmed_) {
        resetTimerArmed_ = true;
        host_.ArmResetTimer(true);
    }
}

void OscRunCycle::Resend() {
    // Between two acquisitions the next start carries the new settings.
    if (!host_.WorkerRunning()) return;
    if (host_.WorkerBuffered()) {
        host_.ResendParams();
        // The capture the worker receives is made with the block just sent: it shows the new settings.
        settingsChanged_ = false;
        return;
    }
    // A streamed worker cannot take a new block: it is stopped, and the run restarts from its completion
    // (so the run keeps exactly one worker and stays locked).
    restartAfterStop_ = true;
    StopWorkerOnce();
}

void OscRunCycle::StopWorkerOnce() {
    if (!host_.WorkerRunning() || workerStopped_) return;
    workerStopped_ = true;
    host_.StopWorker();
}

} // namespace quarvel

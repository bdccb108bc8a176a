#pragma once
// The oscilloscope's run cycle: the two run buttons, the completion of each acquisition, the restart of a
// cyclic run and the way a setting changed during a run reaches the device. The page drives it from its
// handlers and timers; what it does to the device, the workers, the widgets and the timers goes through
// OscRunHost, which tests replace with a fake.

#include <cstdint>

namespace quarvel {

class OscRunHost {
public:
    virtual ~OscRunHost() = default;
    // Starts an acquisition with the page's current settings (OscStart). False when no worker was started.
    virtual bool StartWorker() = 0;
    // Ends the running worker (OscStop); its completion still follows.
    virtual void StopWorker() = 0;
    // A worker exists whose completion has not been handled yet.
    virtual bool WorkerRunning() const = 0;
    // The reading mode of that worker (true: buffered), as the worker was started, not as the knobs say now.
    virtual bool WorkerBuffered() const = 0;
    // The reading mode the next start will use (OscBufMode).
    virtual bool NextStartBuffered() const = 0;
    virtual bool TriggerOn() const = 0;
    // Tick count when the last parameter block was built (AcqStartTick).
    virtual std::uint32_t AcqStartTick() const = 0;
    // Buffered reading in flight: resets the device and sends a block rebuilt from the controls; the running
    // worker receives the capture made with it.
    virtual void ResendParams() = 0;
    // Decodes a buffered capture into the sample arrays.
    virtual void DecodeBuffer() = 0;
    virtual void ProcessAndPlot() = 0;
    virtual void LockUi() = 0;
    virtual void UnlockUi() = 0;
    // timerRunOsc (the 50 ms restart of a streamed cyclic run) and timerResetOscTrigger.
    virtual void ArmRunTimer(bool on) = 0;
    virtual void ArmResetTimer(bool on) = 0;
    // The run state changed: show the buttons' captions, colours, hints and the status text.
    virtual void RunStateChanged() = 0;
};

enum class OscRunMode { Idle, Single, Cyclic };

class OscRunCycle {
public:
    explicit OscRunCycle(OscRunHost& host) : host_(host) {}

    // Click handlers; down is the button's state after the click toggled it.
    void sbOscRunClick(bool down);
    void sbOscRunSingleClick(bool down);
    void timerRunOscTimer();
    void timerResetOscTriggerTimer();
    // Completion of the worker that has just ended: its reading mode and whether its data are complete.
    void OscReadDone(bool bufferedWorker, bool acqReady);
    // A setting that must reach the device during a run has changed.
    void OscApplySettings(bool force);

    OscRunMode Mode() const { return mode_; }
    bool Running() const { return mode_ != OscRunMode::Idle; }
    // Button states for the page to show: the running button is down and red, the other one disabled.
    // A released button stays red until the stopped worker's completion has ended the run.
    bool CyclicDown() const { return mode_ == OscRunMode::Cyclic && !stopping_; }
    bool SingleDown() const { return mode_ == OscRunMode::Single && !stopping_; }
    bool CyclicRed() const { return mode_ == OscRunMode::Cyclic; }
    bool SingleRed() const { return mode_ == OscRunMode::Single; }
    bool CyclicEnabled() const { return mode_ != OscRunMode::Single; }
    bool SingleEnabled() const { return mode_ != OscRunMode::Cyclic; }
    bool SettingsChanged() const { return settingsChanged_; }
    // The last run ended because the device did not deliver (a failed transfer, no device), not because the
    // user stopped it or a setting changed: the page says so once.
    bool ReadFailed() const { return readFailed_; }

    // Minimum time between the start of an acquisition and a re-send of changed settings (ms).
    std::uint16_t waitResetTrigger = 300;

private:
    void Begin(OscRunMode mode);
    void Stop();
    bool Start();
    void End();
    void EndFailed();
    void TryResend();
    void Resend();
    void Restart();
    void StopWorkerOnce();

    OscRunHost& host_;
    OscRunMode mode_ = OscRunMode::Idle;
    bool settingsChanged_ = false;
    bool stopping_ = false;         // the run button was released; the completion ends the run
    bool restartAfterStop_ = false; // a streamed cyclic run was stopped to restart with new settings
    bool workerStopped_ = false;    // the running worker was asked to stop
    bool resetTimerArmed_ = false;
    bool runTimerArmed_ = false;
    bool readFailed_ = false;
};

} // namespace quarvel

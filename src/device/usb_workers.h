#pragma once
// Acquisition workers and the modes' start and stop routines. A start routine builds the parameter block on
// the main thread and starts one worker; the worker sends the block, collects the device's data into what
// its run was given (the oscilloscope's and the spectrum's into an OscCapture, the logic analyser's into a
// LanCapture, the recorder's into the page's point store) and ends; then the mode's completion handler runs
// on the main thread (a queued call) with that capture, the recorder's with its RecRunResult, and the worker
// is freed. A stop routine ends a running worker: it asks it to stop, halts both pipes so that a pending read
// returns at once, waits (bounded) until the worker has ended and resets the device.
//
// Everything here except the worker bodies runs on the main thread, which needs a running Qt event loop for
// the completion handlers.

#include "device/lan_capture.h"
#include "device/osc_capture.h"
#include "device/rec_core.h"
#include "device/usb_params.h"
#include "device/usb_stream.h"

#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace quarvel {

// What runs on the main thread once a worker's body has ended: the start routine's call of the mode's
// completion handler with the run's capture.
using AcqDoneHandler = std::function<void()>;

// How long a running stream has brought nothing: a device that stopped answering leaves its reader waiting
// for the whole transfer time-out (10 s), which the page would show as a run going on.
struct StreamSilence {
    std::uint32_t ms = 0; // since the stream began or its last transfer delivered
    bool stalled = false; // longer than its transfers take at the stream's rate
};
// The silence after which a stream of bytesPerSecond, read in transfers of transferBytes, is said to have
// stopped: two seconds, or three transfers' time at a slow rate (an unknown rate counts as fast).
std::uint32_t StreamStallMs(double bytesPerSecond, std::uint32_t transferBytes);

// The base of the workers: a termination flag that the body polls and sets itself as its last action, and
// the end of the body published to the main thread.
class AcqWorker : public QThread {
public:
    ~AcqWorker() override;
    // Termination request (main thread), and whether it was asked or the body has ended.
    void Terminate() { terminated_.store(true, std::memory_order_release); }
    bool Terminated() const { return terminated_.load(std::memory_order_acquire); }
    // The body has returned: everything it wrote is visible to the caller.
    bool Ended() const { return ended_.load(std::memory_order_acquire); }
    // Waits up to ms (real time) for the body to return; true when it has.
    bool WaitEnded(unsigned long ms);
    // Worker objects now in existence (each lives until its completion handler has run).
    static int Count() { return count_.load(); }
    // The silence of its stream (any thread): none before the stream began, after it ended, or for a worker
    // that reads no stream.
    StreamSilence Silence() const;
    // (the worker's thread) The stream begins, or a transfer of it delivered, with the silence it may keep;
    // the stream has ended.
    void MarkStreamData(std::uint32_t stallMs);
    void MarkStreamEnded() { streaming_.store(false, std::memory_order_release); }

protected:
    AcqWorker();
    // The body's last action.
    void MarkEnded();

private:
    std::atomic<bool> terminated_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> streaming_{false};
    std::atomic<std::uint32_t> dataTick_{0};
    std::atomic<std::uint32_t> stallMs_{0};
    static std::atomic<int> count_;
};

// The workers take the block and its request fields as the start routine built them, so that a block rebuilt
// during the run cannot change what a running worker sends.

// The analog workers fill the capture they are given (its params hold the block) and nothing else; the
// capture reaches the main thread only through the completion, after the body has ended.

// Buffered analog capture (oscilloscope or spectrum): the block, then 512 + 512 + 388 bytes into the
// capture's RawAcqBuffer.
class TWaitOscBufThread final : public AcqWorker {
public:
    explicit TWaitOscBufThread(std::shared_ptr<OscCapture> capture)
        : capture_(std::move(capture)), block_(capture_->params.OscParamBlock),
          request_(capture_->params.OscParamRequest) {}

protected:
    void run() override;

private:
    std::shared_ptr<OscCapture> capture_;
    OscParamBytes block_;
    ParamRequest request_;
};

// Streamed analog reading with the trigger found on the PC, straight into the capture's SamplesCh1 /
// SamplesCh2 (sized for the run before the start). A run stopped or broken off (AcqReady false) leaves the
// points read so far in time order, with their counts.
class TWaitOscPipeThread final : public AcqWorker {
public:
    TWaitOscPipeThread(std::shared_ptr<OscCapture> capture, const OscStreamSetup& setup)
        : capture_(std::move(capture)), block_(capture_->params.OscParamBlock),
          request_(capture_->params.OscParamRequest), setup_(setup) {}

protected:
    void run() override;

private:
    std::shared_ptr<OscCapture> capture_;
    OscParamBytes block_;
    ParamRequest request_;
    OscStreamSetup setup_;
};

// Buffered logic-analyser capture into the capture's RawAcqBuffer (the worker alone writes the capture until
// it has ended).
// Without tableSent (the generator's table did not reach the device) it captures nothing and fails.
class TWaitLanBufThread final : public AcqWorker {
public:
    explicit TWaitLanBufThread(std::shared_ptr<LanCapture> capture, bool tableSent = true)
        : capture_(std::move(capture)), tableSent_(tableSent) {}

protected:
    void run() override;

private:
    std::shared_ptr<LanCapture> capture_;
    bool tableSent_;
};

// Streamed logic-analyser reading into the capture's BusAData, with the pre-trigger ring kept on the PC.
class TWaitLanPipeThread final : public AcqWorker {
public:
    TWaitLanPipeThread(std::shared_ptr<LanCapture> capture, std::int32_t bufSize, std::int32_t preTrigger)
        : capture_(std::move(capture)), bufSize_(bufSize), preTrg_(preTrigger) {}

protected:
    void run() override;

private:
    std::shared_ptr<LanCapture> capture_;
    std::int32_t bufSize_;
    std::int32_t preTrg_;
};

// The acquisition workers running on a device link (TRDeviceLink::RunningWorkers; main thread only): the
// running worker of each kind, cleared by the completion of the worker it holds, and the worker each mode
// started last (the analog workers serve one mode, the oscilloscope or the spectrum).
struct TRRunningWorkers {
    TWaitOscBufThread* WaitOscBufThread = nullptr;
    TWaitOscPipeThread* WaitOscPipeThread = nullptr;
    AcqWorker* AnalogLatest = nullptr;
    // The params of a block re-sent while the latest analog worker waits: its capture was made with them.
    std::optional<OscRunParams> AnalogResent;
    TWaitLanBufThread* WaitLanBufThread = nullptr;
    TWaitLanPipeThread* WaitLanPipeThread = nullptr;
    AcqWorker* LanLatest = nullptr;
};

// How long a stop waits for the worker to end. A worker whose reads were halted ends at once; the bound
// only keeps the window alive should a worker hang in something else.
inline constexpr unsigned long StopWaitMs = 2000;

// Start routines. The handler is the mode's completion handler. OscStart and FFTStart build the run's
// parameters into a capture (reuse's memory when given: a capture nobody else holds any more), start a worker
// that fills it and hand it to onDone; they return the parameters. FFTStart uses the same two workers as
// OscStart. The calibration gives the coefficients and range codes of the run.
OscRunParams OscStart(const OscPageSettings& settings, const TRCalibration& calibration,
                      std::shared_ptr<OscCapture> reuse, OscDoneHandler onDone);
OscRunParams FFTStart(const FFTPageSettings& settings, const TRCalibration& calibration,
                      std::shared_ptr<OscCapture> reuse, OscDoneHandler onDone);
// A buffered oscilloscope reading in flight: resets the device and sends a block rebuilt from the settings;
// the running worker keeps waiting and receives the capture made with it, whose params become these.
OscRunParams OscResend(const OscPageSettings& settings, const TRCalibration& calibration);
// The running analog worker of each kind (null when none; main thread only): cleared by the completion of
// the worker it holds.
TWaitOscBufThread* RunningOscBufThread();
TWaitOscPipeThread* RunningOscPipeThread();
// An analog worker was started whose completion has not run yet, and whether it reads the buffer.
bool OscWorkerRunning();
bool OscWorkerBuffered();
// bufSize is LANBufSize (the bytes of a streamed capture); the table is uploaded first when bus B is the
// generator. The handler gets the run's capture, not yet decoded.
void LANStart(const LanPageSettings& settings, std::int32_t bufSize,
              std::span<const std::uint8_t, GeneratorTableSize> generatorTable, LanDoneHandler onDone);

void OscStop();
void FFTStop();
void LANStop();
// The silence of the running logic-analyser stream (none without one; main thread).
StreamSilence LANStreamSilence();

// ---- Recorder

// What a recording needs besides the page's knobs.
struct RecRunOptions {
    bool stopAtDuration = false;   // spRecStop down
    double durationSeconds = 0.0;  // dtRecStop's time of day
    bool dynamicMem = true;        // rec_dynamic_mem
    std::uint64_t budgetBytes = 0; // 0: RecMemoryBudget()
    std::int64_t largestBlockBytes = RecLargestBlockBytes;
};

// How a recording ended, handed to the page by the worker's completion.
struct RecRunResult {
    std::uint16_t RecStopCode = RecStopNone; // RecStopReason
};
using RecDoneHandler = std::function<void(const RecRunResult&)>;

// Streamed or fast block recording into a point store. After each streamed packet it publishes the count
// and asks the main thread for a progress step (at most one pending at a time), without waiting for it.
class TWaitRecPipeThread final : public AcqWorker {
public:
    TWaitRecPipeThread(const OscParamBytes& block, const ParamRequest& request, const RecParamsResult& params,
                       const RecCoreSetup& setup, RecPointStore& store, std::function<void()> progress);
    // What the run was built with (RecFastMode, RecRealPeriod).
    const RecParamsResult& Params() const { return params_; }
    // Points stored per channel and the elapsed time (days) as last published.
    std::int64_t PointCount() const { return count_.load(std::memory_order_acquire); }
    double ElapsedDays() const { return elapsed_.load(std::memory_order_acquire); }
    // The fast block's transfer has returned, or the body has ended (either ends the wait for the block).
    bool CaptureDone() const { return RecCaptureDone.load(std::memory_order_acquire); }
    // Valid once the body has ended.
    RecRunResult Result() const { return {RecStopCode}; }

protected:
    void run() override;

private:
    void Published(const RecWorkerCore& core);
    void SetCaptureDone() { RecCaptureDone.store(true, std::memory_order_release); }

    OscParamBytes block_;
    ParamRequest request_;
    RecParamsResult params_;
    RecCoreSetup setup_;
    RecPointStore& store_;
    std::function<void()> progress_;
    std::atomic<bool> progressPending_{false};
    std::atomic<std::int64_t> count_{0};
    std::atomic<double> elapsed_{0.0};
    std::atomic<bool> RecCaptureDone{false};
    std::uint16_t RecStopCode = RecStopNone; // written by the body before it ends
};

// The largest piece of a fast block read in one transfer (Linux's usbfs limits one transfer's buffer).
inline constexpr std::uint32_t RecBlockPieceMaxBytes = 1u << 20;

// Builds the block (RecSetParams) and starts the recorder worker into the store; the caller holds the worker
// while it runs (to ask it and to stop it). progress runs on the main thread after published packets, onDone
// with the result once the body has ended; the worker is freed after onDone.
TWaitRecPipeThread* RecStart(const RecPageSettings& settings, const TRCalibration& calibration,
                             const RecRunOptions& options, RecPointStore& store,
                             std::function<void()> progress, RecDoneHandler onDone);
// Ends the worker (when it still runs) and resets the device.
void RecStop(TWaitRecPipeThread* worker);

} // namespace quarvel

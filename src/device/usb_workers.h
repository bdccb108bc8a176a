#pragma once
// Acquisition workers and the modes' start and stop routines. A start routine builds the parameter block on
// the main thread and starts one worker; the worker sends the block, collects the device's data into the
// shared buffers and ends; then the mode's completion handler runs on the main thread (a queued call) and
// the worker is freed. A stop routine ends a running worker: it asks it to stop, halts both pipes so that a
// pending read returns at once, waits (bounded) until the worker has ended and resets the device.
//
// Everything here except the worker bodies runs on the main thread, which needs a running Qt event loop for
// the completion handlers.

#include "device/usb_params.h"
#include "device/usb_stream.h"

#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

namespace quarvel {

// A mode's completion handler (TfmMain.OscReadDone and the like); runs on the main thread.
using AcqDoneHandler = std::function<void()>;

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

protected:
    AcqWorker();
    // The body's last action.
    void MarkEnded();

private:
    std::atomic<bool> terminated_{false};
    std::atomic<bool> ended_{false};
    static std::atomic<int> count_;
};

// The workers take the block and its request fields as the start routine built them, so that a block rebuilt
// during the run cannot change what a running worker sends.

// Buffered analog capture (oscilloscope or spectrum): the block, then 512 + 512 + 388 bytes into
// RawAcqBuffer.
class TWaitOscBufThread final : public AcqWorker {
public:
    TWaitOscBufThread(const OscParamBytes& block, const ParamRequest& request)
        : block_(block), request_(request) {}

protected:
    void run() override;

private:
    OscParamBytes block_;
    ParamRequest request_;
};

// Streamed analog reading with the trigger found on the PC, straight into SamplesCh1 / SamplesCh2.
class TWaitOscPipeThread final : public AcqWorker {
public:
    TWaitOscPipeThread(const OscParamBytes& block, const ParamRequest& request, const OscStreamSetup& setup)
        : block_(block), request_(request), setup_(setup) {}

protected:
    void run() override;

private:
    OscParamBytes block_;
    ParamRequest request_;
    OscStreamSetup setup_;
};

// Buffered logic-analyser capture into RawAcqBuffer.
class TWaitLanBufThread final : public AcqWorker {
public:
    TWaitLanBufThread(const LanParamBytes& block, const ParamRequest& request)
        : block_(block), request_(request) {}

protected:
    void run() override;

private:
    LanParamBytes block_;
    ParamRequest request_;
};

// Streamed logic-analyser reading into BusAData, with the pre-trigger ring kept on the PC.
class TWaitLanPipeThread final : public AcqWorker {
public:
    TWaitLanPipeThread(const LanParamBytes& block, const ParamRequest& request, std::int32_t bufSize,
                       std::int32_t preTrigger)
        : block_(block), request_(request), bufSize_(bufSize), preTrg_(preTrigger) {}

protected:
    void run() override;

private:
    LanParamBytes block_;
    ParamRequest request_;
    std::int32_t bufSize_;
    std::int32_t preTrg_;
};

// The running worker of each kind (main thread only); cleared by the completion handler of the worker it
// holds.
extern TWaitOscBufThread* WaitOscBufThread;
extern TWaitOscPipeThread* WaitOscPipeThread;
extern TWaitLanBufThread* WaitLanBufThread;
extern TWaitLanPipeThread* WaitLanPipeThread;

// The previous oscilloscope, spectrum or logic-analyser start read a buffered capture.
extern bool LastStartWasBuffered;
// A setting changed during an oscilloscope run (the page sets it; OscStart clears it).
extern bool OscSettingsChanged;

// How long a stop waits for the worker to end. A worker whose reads were halted ends at once; the bound
// only keeps the window alive should a worker hang in something else.
inline constexpr unsigned long StopWaitMs = 2000;

// Start routines. The handler is the mode's completion handler. FFTStart uses the same two workers and
// thread variables as OscStart.
void OscStart(const OscPageSettings& settings, AcqDoneHandler onDone);
void FFTStart(const FFTPageSettings& settings, AcqDoneHandler onDone);
// bufSize is LANBufSize (the bytes of a streamed capture); the table is uploaded first when bus B is the
// generator.
void LANStart(const LanPageSettings& settings, std::int32_t bufSize,
              std::span<const std::uint8_t, GeneratorTableSize> generatorTable, AcqDoneHandler onDone);

void OscStop();
void FFTStop();
void LANStop();

} // namespace quarvel

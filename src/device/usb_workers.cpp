#include "device/usb_workers.h"

#include "device/usb.h"
#include "device/usb_cmd.h"
#include "device/usb_decode.h"
#include "platform/clock.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

namespace quarvel {

using usbkit::kStatusSuccess;
using usbkit::Status;

std::atomic<int> AcqWorker::count_{0};

namespace {

constexpr uint32_t ChunkTimeoutMs = 500;
constexpr uint32_t BlockPauseMs = 20;
constexpr uint32_t GeneratorWritePauseMs = 25;
constexpr uint32_t LanStreamStartPauseMs = 100;
constexpr uint32_t StopPauseMs = 100;

using R = TRRunningWorkers;

// True when the device took the whole block.
bool SendBlock(std::span<const std::uint8_t> block, const ParamRequest& request) {
    const int32_t sent = SendRequest(request.request, block.data(), static_cast<int32_t>(block.size()),
                                     request.value, request.index);
    return sent == static_cast<int32_t>(block.size());
}

// Reads the first chunk of a buffered capture: the device answers once its capture is complete, so the read
// is repeated until it succeeds. False when the worker was asked to stop or a retry cannot help.
bool WaitFirstChunk(const AcqWorker& worker, std::uint8_t* buffer, uint32_t length, uint32_t& got) {
    for (;;) {
        if (worker.Terminated()) return false;
        const uint32_t tryStart = TickCount();
        const Status status =
            UsbTransfer(kInPipe, true, kInPipeOptions, buffer, length, &got, nullptr, StreamTimeoutMs);
        if (status == kStatusSuccess) return !worker.Terminated();
        if (UsbRetryPointless(status)) return false;
        // A read refused at once waits one bus frame before the next, instead of spinning.
        if (TickCount() == tryStart) Pause(1);
    }
}

// Where a chunk of a buffered capture goes: read `length` bytes, keep the first `keep` at offset of the
// capture's bytes.
struct ChunkPlace {
    uint32_t length;
    std::size_t offset;
    uint32_t keep;
};

constexpr ChunkPlace OscChunks[] = {{512, 0, 512}, {512, 512, 512}, {388, 1024, 388}};
constexpr ChunkPlace LanChunks[] = {{512, 512, 512}, {512, 1024, 512}, {388, 1536, 384}, {137, 0, 137}};
constexpr ChunkPlace LanShortChunks[] = {{LanFastRateSamples, 0, LanFastRateSamples}}; // 8, 6 and 4 MHz

// Chunk `value` (1, 2, ...) of a buffered capture through a request record of the worker's own: the
// request, then the read. Complete only with every byte.
bool ReadChunk(const AcqWorker& worker, uint16_t value, const ChunkPlace& place,
               std::span<std::uint8_t> raw) {
    if (worker.Terminated()) return false;
    TRSetupPacket own;
    own.request = cmdReadBuffer;
    own.value = value;
    uint32_t sent = 0;
    if (UsbTransfer(kControlPipe, false, 0, nullptr, 0, &sent, &own, ChunkTimeoutMs) != kStatusSuccess)
        return false;
    std::array<std::uint8_t, kInPacketBytes> chunk{};
    uint32_t got = 0;
    const Status status =
        UsbTransfer(kInPipe, true, kInPipeOptions, chunk.data(), place.length, &got, nullptr, ChunkTimeoutMs);
    std::memcpy(raw.data() + place.offset, chunk.data(), std::min(got, place.keep));
    return status == kStatusSuccess && got == place.length;
}

// A buffered capture: the block, a pause, the first chunk once the device has it, then the others. True only
// when every chunk arrived whole and no stop was asked; a stop before the first chunk leaves raw untouched.
// raw holds every chunk's place.
bool ReadBufferedCapture(const AcqWorker& worker, std::span<const std::uint8_t> block,
                         const ParamRequest& request, std::span<const ChunkPlace> chunks,
                         std::span<std::uint8_t> raw) {
    if (!worker.Terminated()) {
        // A block the device never got starts no capture: waiting for one would never end.
        if (!SendBlock(block, request)) return false;
        Pause(BlockPauseMs);
    }
    std::array<std::uint8_t, kInPacketBytes> first{};
    uint32_t got = 0;
    if (!WaitFirstChunk(worker, first.data(), chunks[0].length, got)) return false;
    std::memcpy(raw.data() + chunks[0].offset, first.data(), std::min(got, chunks[0].keep));
    bool complete = got == chunks[0].length;
    for (std::size_t n = 1; n < chunks.size(); ++n)
        complete = ReadChunk(worker, static_cast<uint16_t>(n), chunks[n], raw) && complete;
    return complete && !worker.Terminated();
}

// Reads stream packets into feed (which returns true once it has all it needs) until then, a stop, or a
// failed packet. True when feed completed. The device sends whole packets: one cut short lost the bytes
// after it, and every 5-byte group after them would start at the wrong byte, so it fails the stream and
// is not fed. An empty packet carries nothing and loses nothing.
// The bytes a second of the streams: the logic analyser's one byte a sample, the recorder's five bytes for
// four.
double LanStreamBytesPerSecond(const LanParamsResult& params) {
    return params.LANSamplePeriod > 0.0 ? 1.0 / params.LANSamplePeriod : 0.0;
}

double RecStreamBytesPerSecond(double sampleRate) {
    return sampleRate * 1.25;
}

// Each transfer that delivers (an empty packet too: the device answers) restarts the stream's silence.
template <typename Feed> bool ReadStreamPackets(AcqWorker& worker, double bytesPerSecond, Feed&& feed) {
    const std::uint32_t stallMs = StreamStallMs(bytesPerSecond, kInPacketBytes);
    worker.MarkStreamData(stallMs);
    const auto read = [&] {
        std::array<std::uint8_t, kInPacketBytes> packet{};
        while (!worker.Terminated()) {
            uint32_t got = 0;
            if (UsbReadStream(UsbDevice(), kInPipe, true, kInPipeOptions, packet.data(), kInPacketBytes, &got,
                              StreamTimeoutMs) != kStatusSuccess)
                return false;
            worker.MarkStreamData(stallMs);
            if (got != 0 && got != kInPacketBytes) return false;
            if (feed(std::span<const std::uint8_t>(packet.data(), got))) return true;
        }
        return false;
    };
    const bool complete = read();
    worker.MarkStreamEnded();
    return complete;
}

// The workers running on the installed device link.
std::shared_ptr<TRRunningWorkers> RunningWorkers() {
    std::shared_ptr<TRRunningWorkers>& workers = DeviceLink().RunningWorkers;
    if (!workers) workers = std::make_shared<TRRunningWorkers>();
    return workers;
}

// Starts a worker into its thread variable. Its completion runs on the main thread once the body has
// returned: the variable is cleared only while it still holds this worker, and the mode's handler runs only
// for the mode's latest worker (one stopped and followed by a newer run has nothing to report, and its
// handler would read the newer run's buffers while they are being written); then the worker is freed.
template <typename Worker>
void Launch(Worker* worker, Worker* TRRunningWorkers::*slot, AcqWorker* TRRunningWorkers::*latestSlot,
            QThread::Priority priority, AcqDoneHandler onDone, const char* threadName) {
    // The name is the thread's name in the system (at most 15 characters), so profiles tell workers apart.
    worker->setObjectName(QString::fromLatin1(threadName));
    // The completion keeps the workers' record it clears alive.
    std::shared_ptr<TRRunningWorkers> running = RunningWorkers();
    Worker*& variable = running.get()->*slot;
    AcqWorker*& latest = running.get()->*latestSlot;
    variable = worker;
    latest = worker;
    QObject::connect(
        worker, &QThread::finished, worker,
        [worker, running, &variable, &latest, onDone = std::move(onDone)] {
            worker->wait();
            const bool ended = worker->Ended(); // makes what the body wrote visible here
            if (variable == worker) variable = nullptr;
            const bool report = ended && latest == worker;
            if (report) latest = nullptr;
            if (report && onDone) onDone();
            worker->deleteLater();
        },
        Qt::QueuedConnection);
    worker->start(priority);
}

// Ends the given workers (those still running): the termination request first, so that a read the halt
// makes return finds it; then the halt of both pipes; then a bounded wait for the bodies to return. The
// device is reset in every case.
void StopWorkers(std::initializer_list<AcqWorker*> workers) {
    bool halted = false;
    for (AcqWorker* worker : workers) {
        if (!worker || worker->Ended()) continue;
        worker->Terminate();
        if (!halted) {
            UsbHaltTransfer(kControlPipe);
            UsbHaltTransfer(kInPipe);
            halted = true;
        }
    }
    if (halted) {
        for (AcqWorker* worker : workers)
            if (worker) worker->WaitEnded(StopWaitMs);
        Pause(StopPauseMs);
    }
    UsbReset();
}

// A capture for the run: reuse's memory when given, else a new one.
std::shared_ptr<OscCapture> CaptureFor(const OscRunParams& params, std::shared_ptr<OscCapture> reuse) {
    std::shared_ptr<OscCapture> capture = reuse ? std::move(reuse) : std::make_shared<OscCapture>();
    capture->params = params;
    capture->SizeForRun();
    return capture;
}

void LaunchAnalog(const OscRunParams& params, std::shared_ptr<OscCapture> reuse, OscDoneHandler onDone,
                  bool sourceCh2, bool rising, bool difference, double threshold) {
    std::shared_ptr<OscCapture> capture = CaptureFor(params, std::move(reuse));
    std::shared_ptr<TRRunningWorkers> running = RunningWorkers();
    running->AnalogResent.reset();
    // The worker's capture reaches the handler once the body has ended.
    AcqDoneHandler done = [capture, running, onDone = std::move(onDone), buffered = !params.Streamed()] {
        if (running->AnalogResent) capture->params = *std::exchange(running->AnalogResent, std::nullopt);
        // A reply that breaks its format (told against the block it was made with) is no capture.
        if (buffered && capture->AcqReady &&
            !OscCaptureWellFormed(capture->RawAcqBuffer, capture->params.OscParamBlock))
            capture->AcqReady = false;
        if (onDone) onDone(capture);
    };
    if (params.Streamed()) {
        const OscStreamSetup setup = OscStreamSetupOf(params, sourceCh2, rising, difference, threshold);
        Launch(new TWaitOscPipeThread(std::move(capture), setup), &R::WaitOscPipeThread, &R::AnalogLatest,
               QThread::TimeCriticalPriority, std::move(done), "OscPipeWorker");
    } else {
        Launch(new TWaitOscBufThread(std::move(capture)), &R::WaitOscBufThread, &R::AnalogLatest,
               QThread::HighPriority, std::move(done), "OscBufWorker");
    }
}

} // namespace

// ---- Worker base
// -----------------------------------------------------------------------------------------

AcqWorker::AcqWorker() {
    ++count_;
}

AcqWorker::~AcqWorker() {
    wait();
    --count_;
}

bool AcqWorker::WaitEnded(unsigned long ms) {
    if (Ended()) return true;
    wait(QDeadlineTimer(static_cast<qint64>(ms)));
    return Ended();
}

std::uint32_t StreamStallMs(double bytesPerSecond, std::uint32_t transferBytes) {
    constexpr std::uint32_t least = 2000;
    if (!(bytesPerSecond > 0.0)) return least;
    const double transfers = 3000.0 * transferBytes / bytesPerSecond;
    return transfers > least ? static_cast<std::uint32_t>(std::min(transfers, 3600000.0)) : least;
}

StreamSilence AcqWorker::Silence() const {
    if (!streaming_.load(std::memory_order_acquire)) return {};
    StreamSilence silence;
    silence.ms = TickCount() - dataTick_.load(std::memory_order_acquire);
    silence.stalled = silence.ms >= stallMs_.load(std::memory_order_acquire);
    return silence;
}

void AcqWorker::MarkStreamData(std::uint32_t stallMs) {
    stallMs_.store(stallMs, std::memory_order_release);
    dataTick_.store(TickCount(), std::memory_order_release);
    streaming_.store(true, std::memory_order_release);
}

void AcqWorker::MarkEnded() {
    terminated_.store(true, std::memory_order_release);
    ended_.store(true, std::memory_order_release);
}

// ---- Bodies
// ----------------------------------------------------------------------------------------------

void TWaitOscBufThread::run() {
    OscCapture& c = *capture_;
    c.AcqReady = false;
    c.AcqReady = ReadBufferedCapture(*this, block_, request_, OscChunks, c.RawAcqBuffer);
    MarkEnded();
}

void TWaitLanBufThread::run() {
    LanCapture& c = *capture_;
    const LanParamBytes& block = c.params.block;
    c.AcqReady = tableSent_ && ReadBufferedCapture(*this, block, c.params.request,
                                                   block[0] <= 2 ? std::span<const ChunkPlace>(LanShortChunks)
                                                                 : std::span<const ChunkPlace>(LanChunks),
                                                   c.RawAcqBuffer);
    MarkEnded();
}

void TWaitOscPipeThread::run() {
    OscCapture& c = *capture_;
    c.AcqReady = false;
    c.SampleCountCh1 = c.SampleCountCh2 = 0;
    OscStreamDecoder decoder(setup_, c.SamplesCh1, c.SamplesCh2);
    const bool sent = !Terminated() && SendBlock(block_, request_);
    const bool complete =
        decoder.Complete() ||
        (sent && ReadStreamPackets(*this, 0.0, [&](auto packet) { return decoder.Feed(packet); }));
    // A run stopped or broken off keeps what was read, in time order (the page drops it; others keep it).
    const OscDecodeCounts counts = complete ? decoder.Result() : decoder.KeepSoFar();
    c.SampleCountCh1 = counts.countCh1;
    c.SampleCountCh2 = counts.countCh2;
    c.TriggerIndexCh1 = counts.triggerIndexCh1;
    c.TriggerIndexCh2 = counts.triggerIndexCh2;
    c.AcqReady = complete;
    // A stopped worker leaves the reset to the stop routine.
    if (!Terminated()) UsbReset();
    MarkEnded();
}

void TWaitLanPipeThread::run() {
    LanCapture& c = *capture_;
    c.AcqReady = true;
    c.LanStopCode = 0;
    c.LANPreTrgCount = 0;
    c.BusACount = c.BusBCount = 0;
    const std::int32_t size = std::max<std::int32_t>(0, bufSize_);
    try {
        c.BusAData.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        c.LanStopCode = 2;
        TDataBus().swap(c.BusAData);
        if (!Terminated()) UsbReset();
        MarkEnded();
        return;
    }
    c.BusACount = size;
    c.LanTriggerIndex = 0;
    LanStreamCapture capture(c.params.block, c.BusAData, preTrg_);
    c.LANPreTrgCount = capture.PreTrigger();

    Pause(LanStreamStartPauseMs);
    const bool sent = !Terminated() && SendBlock(c.params.block, c.params.request);
    const bool complete =
        capture.Complete() || (sent && ReadStreamPackets(*this, LanStreamBytesPerSecond(c.params),
                                                         [&](auto packet) { return capture.Feed(packet); }));
    c.LanTriggerIndex = capture.TriggerIndex();
    if (!complete) {
        // Stopped, or a packet failed, before the capture was full: what was read before is the capture.
        if (!Terminated()) c.LanStopCode = 1;
        const LanStreamCapture::Kept kept = capture.KeepSoFar();
        c.BusAData.resize(static_cast<std::size_t>(kept.count));
        c.BusAData.shrink_to_fit();
        c.BusACount = static_cast<std::int32_t>(kept.count);
        c.LANPreTrgCount = kept.preTrigger;
        c.LanTriggerIndex = kept.triggerIndex;
    }
    if (!Terminated()) UsbReset();
    MarkEnded();
}

// ---- Start and stop
// --------------------------------------------------------------------------------------

OscRunParams OscStart(const OscPageSettings& settings, const TRCalibration& calibration,
                      std::shared_ptr<OscCapture> reuse, OscDoneHandler onDone) {
    const OscRunParams params = OscSetParams(settings, calibration);
    if (!settings.bufMode && DeviceLink().LastStartWasBuffered) UsbReset();
    // The trigger settings the stream worker needs, as the page's buttons and the builder left them.
    const bool sourceCh2 = !settings.sourceExt && !settings.sourceCh1;
    const bool difference = !settings.levelTrigger;
    const double threshold = difference  ? params.OscTriggerDif
                             : sourceCh2 ? params.OscTriggerLevelCh2
                                         : params.OscTriggerLevelCh1;
    LaunchAnalog(params, std::move(reuse), std::move(onDone), sourceCh2, settings.edgeRising, difference,
                 threshold);
    DeviceLink().LastStartWasBuffered = settings.bufMode;
    return params;
}

OscRunParams FFTStart(const FFTPageSettings& settings, const TRCalibration& calibration,
                      std::shared_ptr<OscCapture> reuse, OscDoneHandler onDone) {
    const OscRunParams params = FFTSetParams(settings, calibration);
    if (!settings.bufMode && DeviceLink().LastStartWasBuffered) UsbReset();
    LaunchAnalog(params, std::move(reuse), std::move(onDone), false, true, false, 0.0);
    DeviceLink().LastStartWasBuffered = settings.bufMode;
    return params;
}

OscRunParams OscResend(const OscPageSettings& settings, const TRCalibration& calibration) {
    UsbReset();
    const OscRunParams params = OscSetParams(settings, calibration);
    SendRequest(params.OscParamRequest.request, params.OscParamBlock.data(), OscParamBlockSize,
                params.OscParamRequest.value, params.OscParamRequest.index);
    TRRunningWorkers& running = *RunningWorkers();
    if (running.AnalogLatest) running.AnalogResent = params;
    return params;
}

TWaitOscBufThread* RunningOscBufThread() {
    return RunningWorkers()->WaitOscBufThread;
}

TWaitOscPipeThread* RunningOscPipeThread() {
    return RunningWorkers()->WaitOscPipeThread;
}

bool OscWorkerRunning() {
    const TRRunningWorkers& running = *RunningWorkers();
    return running.WaitOscBufThread != nullptr || running.WaitOscPipeThread != nullptr;
}

bool OscWorkerBuffered() {
    return RunningWorkers()->WaitOscBufThread != nullptr;
}

void LANStart(const LanPageSettings& settings, std::int32_t bufSize,
              std::span<const std::uint8_t, GeneratorTableSize> generatorTable, LanDoneHandler onDone) {
    if (!settings.bufMode && DeviceLink().LastStartWasBuffered) UsbReset();
    auto capture = std::make_shared<LanCapture>();
    // A table write that did not arrive leaves the generator playing part of an older table: the run fails.
    bool tableSent = true;
    capture->params = LANSetParams(settings, generatorTable, [&tableSent](const MemoryWrite& w) {
        if (!tableSent) return;
        const auto length = static_cast<int32_t>(w.data.size());
        tableSent = SendRequest(cmdWriteMemory, w.data.data(), length, w.memory, w.offset) == length &&
                    DeviceLink().LastWriteStatus == kStatusSuccess;
        Pause(GeneratorWritePauseMs);
    });
    capture->LanBusAInverse = settings.busAInverse;
    // The worker's completion hands the capture over once the worker has ended.
    AcqDoneHandler done = [capture, onDone = std::move(onDone)] {
        if (onDone) onDone(capture);
    };
    if (!capture->Streamed()) {
        Launch(new TWaitLanBufThread(capture, tableSent), &R::WaitLanBufThread, &R::LanLatest,
               QThread::HighPriority, std::move(done), "LanBufWorker");
    } else {
        // A pre-trigger ring longer than the capture could never fill.
        const std::int32_t size = std::max<std::int32_t>(0, bufSize);
        // Without the trigger there is no ring to fill: a stale count would wait for a trigger.
        const std::int32_t pre = settings.triggerOn ? std::clamp<std::int32_t>(settings.preTrg, 0, size) : 0;
        Launch(new TWaitLanPipeThread(capture, size, pre), &R::WaitLanPipeThread, &R::LanLatest,
               QThread::TimeCriticalPriority, std::move(done), "LanPipeWorker");
    }
    DeviceLink().LastStartWasBuffered = settings.bufMode;
}

// A block rebuilt since the start may name the other reading form, so both analog workers are looked at.
void OscStop() {
    const TRRunningWorkers& running = *RunningWorkers();
    StopWorkers({running.WaitOscPipeThread, running.WaitOscBufThread});
}

void FFTStop() {
    OscStop();
}

void LANStop() {
    const TRRunningWorkers& running = *RunningWorkers();
    StopWorkers({running.WaitLanPipeThread, running.WaitLanBufThread});
}

StreamSilence LANStreamSilence() {
    const TWaitLanPipeThread* stream = RunningWorkers()->WaitLanPipeThread;
    return stream != nullptr ? stream->Silence() : StreamSilence{};
}

// ---- Recorder
// ------------------------------------------------------------------------------------------------

namespace {

constexpr uint32_t RecStartPauseMs = 100;

// A piece of the fast block: about a quarter of a second of the device's bytes, so that a stop is seen
// between pieces, within the kernel's limit for one transfer.
uint32_t RecPieceBytes(double sampleRate) {
    const double quarter = sampleRate * 1.25 / 4.0;
    const auto bytes =
        static_cast<uint32_t>(std::clamp(quarter, double(kInPacketBytes), double(RecBlockPieceMaxBytes)));
    return std::max(kInPacketBytes, bytes / kInPacketBytes * kInPacketBytes);
}

} // namespace

TWaitRecPipeThread::TWaitRecPipeThread(const OscParamBytes& block, const ParamRequest& request,
                                       const RecParamsResult& params, const RecCoreSetup& setup,
                                       RecPointStore& store, std::function<void()> progress)
    : block_(block), request_(request), params_(params), setup_(setup), store_(store),
      progress_(std::move(progress)) {}

void TWaitRecPipeThread::Published(const RecWorkerCore& core) {
    count_.store(core.Count(), std::memory_order_release);
    elapsed_.store(core.ElapsedDays(), std::memory_order_release);
    if (!progress_ || progressPending_.exchange(true)) return;
    // Runs on the main thread (this object lives there); dropped when the worker is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            progressPending_.store(false);
            progress_();
        },
        Qt::QueuedConnection);
}

void TWaitRecPipeThread::run() {
    RecStopCode = RecStopNone;
    RecWorkerCore core(setup_, store_);
    if (!core.Size()) {
        RecStopCode = core.StopCode();
        if (!Terminated()) UsbReset();
        SetCaptureDone();
        MarkEnded();
        return;
    }
    Pause(RecStartPauseMs);
    if (setup_.fastMode) {
        std::vector<std::uint8_t> block;
        try {
            block.resize(static_cast<std::size_t>(core.BlockBytes()));
        } catch (const std::bad_alloc&) {
            RecStopCode = RecStopSizing;
            if (!Terminated()) UsbReset();
            SetCaptureDone();
            MarkEnded();
            return;
        }
        Pause(RecStartPauseMs);
        if (!Terminated()) SendBlock(block_, request_);
        // The block in bounded pieces; the stop request is looked at between them.
        const uint32_t piece = RecPieceBytes(setup_.sampleRate);
        const std::uint32_t stallMs = StreamStallMs(RecStreamBytesPerSecond(setup_.sampleRate), piece);
        MarkStreamData(stallMs);
        std::size_t got = 0;
        bool failed = false;
        while (got < block.size() && !Terminated()) {
            const auto length = static_cast<uint32_t>(std::min<std::size_t>(piece, block.size() - got));
            uint32_t n = 0;
            const Status status = UsbTransfer(kInPipe, true, kInPipeOptions, block.data() + got, length, &n,
                                              nullptr, StreamTimeoutMs);
            if (status != kStatusSuccess) {
                got += std::min(n, length);
                failed = !Terminated(); // a halted read after a stop is not a failure
                break;
            }
            if (n != length) {
                // A piece cut short lost bytes of the stream: what follows would be read from the wrong
                // byte of its groups. Only the pieces before it count.
                failed = !Terminated();
                break;
            }
            got += length;
            MarkStreamData(stallMs);
        }
        MarkStreamEnded();
        UsbResetPipe(kInPipe);
        SetCaptureDone();
        core.FeedBlock(std::span<const std::uint8_t>(block.data(), got));
        if (failed) core.End(RecStopRead);
        // The raw bytes go before the result is shown.
        std::vector<std::uint8_t>().swap(block);
    } else {
        if (!Terminated()) SendBlock(block_, request_);
        ReadStreamPackets(*this, RecStreamBytesPerSecond(setup_.sampleRate),
                          [&](std::span<const std::uint8_t> packet) {
                              const bool more = core.Feed(packet);
                              core.Publish();
                              Published(core);
                              return !more;
                          });
        if (!core.Ended() && !Terminated()) core.End(RecStopRead);
    }
    core.Publish();
    Published(core);
    RecStopCode = core.StopCode();
    if (!Terminated()) UsbReset();
    SetCaptureDone();
    MarkEnded();
}

TWaitRecPipeThread* RecStart(const RecPageSettings& settings, const TRCalibration& calibration,
                             const RecRunOptions& options, RecPointStore& store,
                             std::function<void()> progress, RecDoneHandler onDone) {
    const RecParamsResult r = RecSetParams(settings, calibration);
    if (DeviceLink().LastStartWasBuffered) UsbReset();
    RecCoreSetup setup;
    setup.ch1On = r.acqCh1On;
    setup.ch2On = r.acqCh2On;
    setup.avgCount = r.avgCount;
    setup.calibration = r.calibration;
    setup.mode8Bit = DeviceLink().Mode8Bit;
    setup.periodSeconds = r.realPeriod;
    setup.sampleRate = r.sampleRate;
    setup.fastMode = r.fastMode;
    setup.stopAtDuration = options.stopAtDuration;
    setup.durationSeconds = options.durationSeconds;
    setup.dynamicMem = options.dynamicMem;
    setup.budgetBytes = options.budgetBytes != 0 ? options.budgetBytes : RecMemoryBudget();
    setup.largestBlockBytes = options.largestBlockBytes;
    auto* worker =
        new TWaitRecPipeThread(r.block, AnalogRequestRecord(r.request), r, setup, store, std::move(progress));
    // The name is the thread's name in the system (at most 15 characters), so profiles tell workers apart.
    worker->setObjectName(QStringLiteral("RecPipeWorker"));
    // The holder starts no second recording before this one's completion has run, so every ended worker
    // reports.
    QObject::connect(
        worker, &QThread::finished, worker,
        [worker, onDone = std::move(onDone)] {
            worker->wait();
            if (worker->Ended() && onDone) onDone(worker->Result());
            worker->deleteLater();
        },
        Qt::QueuedConnection);
    worker->start(QThread::TimeCriticalPriority);
    DeviceLink().LastStartWasBuffered = false;
    return worker;
}

void RecStop(TWaitRecPipeThread* worker) {
    StopWorkers({worker});
}

} // namespace quarvel

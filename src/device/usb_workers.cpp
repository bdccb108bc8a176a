#include "device/usb_workers.h"

#include "device/usb.h"
#include "device/usb_cmd.h"
#include "device/usb_decode.h"
#include "platform/clock.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <cstring>
#include <new>

namespace quarvel {

using usbkit::kStatusSuccess;
using usbkit::Status;

TWaitOscBufThread* WaitOscBufThread = nullptr;
TWaitOscPipeThread* WaitOscPipeThread = nullptr;
TWaitLanBufThread* WaitLanBufThread = nullptr;
TWaitLanPipeThread* WaitLanPipeThread = nullptr;
bool LastStartWasBuffered = false;
bool OscSettingsChanged = false;

std::atomic<int> AcqWorker::count_{0};

namespace {

constexpr uint32_t ChunkTimeoutMs = 500;
constexpr uint32_t BlockPauseMs = 20;
constexpr uint32_t GeneratorWritePauseMs = 25;
constexpr uint32_t LanStreamStartPauseMs = 100;
constexpr uint32_t StopPauseMs = 100;
constexpr uint32_t PacketBytes = 512;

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

// Where a chunk of a buffered capture goes: read `length` bytes, keep the first `keep` at offset of
// RawAcqBuffer.
struct ChunkPlace {
    uint32_t length;
    std::size_t offset;
    uint32_t keep;
};

constexpr ChunkPlace OscChunks[] = {{512, 0, 512}, {512, 512, 512}, {388, 1024, 388}};
constexpr ChunkPlace LanChunks[] = {{512, 512, 512}, {512, 1024, 512}, {388, 1536, 384}, {137, 0, 137}};
constexpr ChunkPlace LanShortChunks[] = {{128, 0, 128}}; // 8, 6 and 4 MHz

// Chunk `value` (1, 2, ...) of a buffered capture through a request record of the worker's own: the
// request, then the read. Complete only with every byte.
bool ReadChunk(const AcqWorker& worker, uint16_t value, const ChunkPlace& place) {
    if (worker.Terminated()) return false;
    TRSetupPacket own;
    own.request = cmdReadBuffer;
    own.value = value;
    uint32_t sent = 0;
    if (UsbTransfer(kControlPipe, false, 0, nullptr, 0, &sent, &own, ChunkTimeoutMs) != kStatusSuccess)
        return false;
    std::array<std::uint8_t, PacketBytes> chunk{};
    uint32_t got = 0;
    const Status status =
        UsbTransfer(kInPipe, true, kInPipeOptions, chunk.data(), place.length, &got, nullptr, ChunkTimeoutMs);
    std::memcpy(RawAcqBuffer.data() + place.offset, chunk.data(), std::min(got, place.keep));
    return status == kStatusSuccess && got == place.length;
}

// A buffered capture: the block, a pause, the first chunk once the device has it, then the others. True only
// when every chunk arrived whole and no stop was asked; a stop before the first chunk leaves RawAcqBuffer
// untouched.
bool ReadBufferedCapture(const AcqWorker& worker, std::span<const std::uint8_t> block,
                         const ParamRequest& request, std::span<const ChunkPlace> chunks) {
    if (!worker.Terminated()) {
        // A block the device never got starts no capture: waiting for one would never end.
        if (!SendBlock(block, request)) return false;
        Pause(BlockPauseMs);
    }
    std::array<std::uint8_t, PacketBytes> first{};
    uint32_t got = 0;
    if (!WaitFirstChunk(worker, first.data(), chunks[0].length, got)) return false;
    std::memcpy(RawAcqBuffer.data() + chunks[0].offset, first.data(), std::min(got, chunks[0].keep));
    bool complete = got == chunks[0].length;
    for (std::size_t n = 1; n < chunks.size(); ++n)
        complete = ReadChunk(worker, static_cast<uint16_t>(n), chunks[n]) && complete;
    return complete && !worker.Terminated();
}

// Reads stream packets into feed (which returns true once it has all it needs) until then, a stop, or a
// failed packet. True when feed completed.
template <typename Feed> bool ReadStreamPackets(const AcqWorker& worker, Feed&& feed) {
    std::array<std::uint8_t, PacketBytes> packet{};
    while (!worker.Terminated()) {
        uint32_t got = 0;
        if (UsbReadStream(UsbDevice(), kInPipe, true, kInPipeOptions, packet.data(), PacketBytes, &got,
                          StreamTimeoutMs) != kStatusSuccess)
            return false;
        if (feed(std::span<const std::uint8_t>(packet.data(), got))) return true;
    }
    return false;
}

// The worker each mode started last (the analog workers serve one mode, the oscilloscope or the spectrum).
AcqWorker* AnalogLatest = nullptr;
AcqWorker* LanLatest = nullptr;

// Starts a worker into its thread variable. Its completion runs on the main thread once the body has
// returned: the variable is cleared only while it still holds this worker, and the mode's handler runs only
// for the mode's latest worker (one stopped and followed by a newer run has nothing to report, and its
// handler would read the newer run's buffers while they are being written); then the worker is freed.
template <typename Worker>
void Launch(Worker* worker, Worker*& variable, AcqWorker*& latest, QThread::Priority priority,
            AcqDoneHandler onDone, const char* threadName) {
    // The name is the thread's name in the system (at most 15 characters), so profiles tell workers apart.
    worker->setObjectName(QString::fromLatin1(threadName));
    variable = worker;
    latest = worker;
    QObject::connect(
        worker, &QThread::finished, worker,
        [worker, &variable, &latest, onDone = std::move(onDone)] {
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

void LaunchAnalog(AcqDoneHandler onDone, bool sourceCh2, bool rising, bool difference, double threshold) {
    if (OscParamBlock[0] & 0x80) {
        const OscStreamSetup setup = OscStreamSetupFromShared(sourceCh2, rising, difference, threshold);
        Launch(new TWaitOscPipeThread(OscParamBlock, OscParamRequest, setup), WaitOscPipeThread, AnalogLatest,
               QThread::TimeCriticalPriority, std::move(onDone), "OscPipeWorker");
    } else {
        Launch(new TWaitOscBufThread(OscParamBlock, OscParamRequest), WaitOscBufThread, AnalogLatest,
               QThread::HighPriority, std::move(onDone), "OscBufWorker");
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

void AcqWorker::MarkEnded() {
    terminated_.store(true, std::memory_order_release);
    ended_.store(true, std::memory_order_release);
}

// ---- Bodies
// ----------------------------------------------------------------------------------------------

void TWaitOscBufThread::run() {
    AcqReady = false;
    AcqReady = ReadBufferedCapture(*this, block_, request_, OscChunks);
    MarkEnded();
}

void TWaitLanBufThread::run() {
    AcqReady = false;
    AcqReady = ReadBufferedCapture(*this, block_, request_,
                                   block_[0] <= 2 ? std::span<const ChunkPlace>(LanShortChunks)
                                                  : std::span<const ChunkPlace>(LanChunks));
    MarkEnded();
}

void TWaitOscPipeThread::run() {
    AcqReady = false;
    SampleCountCh1 = SampleCountCh2 = 0;
    OscStreamDecoder decoder(setup_, SamplesCh1, SamplesCh2);
    const bool sent = !Terminated() && SendBlock(block_, request_);
    const bool complete =
        decoder.Complete() ||
        (sent && ReadStreamPackets(*this, [&](auto packet) { return decoder.Feed(packet); }));
    const OscDecodeCounts counts = decoder.Result();
    SampleCountCh1 = counts.countCh1;
    SampleCountCh2 = counts.countCh2;
    TriggerIndexCh1 = counts.triggerIndexCh1;
    TriggerIndexCh2 = counts.triggerIndexCh2;
    AcqReady = complete;
    // A stopped worker leaves the reset to the stop routine.
    if (!Terminated()) UsbReset();
    MarkEnded();
}

void TWaitLanPipeThread::run() {
    AcqReady = true;
    LanStopCode = 0;
    LANPreTrgCount = 0;
    BusACount = BusBCount = 0;
    TDataBus().swap(BusAData);
    TDataBus().swap(BusBData);
    const std::int32_t size = std::max<std::int32_t>(0, bufSize_);
    try {
        BusAData.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        LanStopCode = 2;
        TDataBus().swap(BusAData);
        if (!Terminated()) UsbReset();
        MarkEnded();
        return;
    }
    BusACount = size;
    LanTriggerIndex = 0;
    LanStreamCapture capture(block_, BusAData, preTrg_);
    LANPreTrgCount = capture.PreTrigger();

    Pause(LanStreamStartPauseMs);
    const bool sent = !Terminated() && SendBlock(block_, request_);
    const bool complete =
        capture.Complete() ||
        (sent && ReadStreamPackets(*this, [&](auto packet) { return capture.Feed(packet); }));
    LanTriggerIndex = capture.TriggerIndex();
    if (!complete && Terminated()) {
        // Stopped before the capture was full: what was read is the capture.
        const LanStreamCapture::Kept kept = capture.KeepSoFar();
        BusAData.resize(static_cast<std::size_t>(kept.count));
        BusAData.shrink_to_fit();
        BusACount = static_cast<std::int32_t>(kept.count);
        LANPreTrgCount = kept.preTrigger;
        LanTriggerIndex = kept.triggerIndex;
    } else if (!complete) {
        // A failed packet.
        LanStopCode = 1;
        TDataBus().swap(BusAData);
        BusACount = 0;
    }
    if (!Terminated()) UsbReset();
    MarkEnded();
}

// ---- Start and stop
// --------------------------------------------------------------------------------------

void OscStart(const OscPageSettings& settings, AcqDoneHandler onDone) {
    OscSettingsChanged = false;
    OscSetParams(settings, CalibCoefs);
    if (!settings.bufMode && LastStartWasBuffered) UsbReset();
    // The trigger settings the stream worker needs, as the page's buttons and the builder left them.
    const bool sourceCh2 = !settings.sourceExt && !settings.sourceCh1;
    const bool difference = !settings.levelTrigger;
    const double threshold = difference ? OscTriggerDif : sourceCh2 ? OscTriggerLevelCh2 : OscTriggerLevelCh1;
    LaunchAnalog(std::move(onDone), sourceCh2, settings.edgeRising, difference, threshold);
    LastStartWasBuffered = settings.bufMode;
}

void FFTStart(const FFTPageSettings& settings, AcqDoneHandler onDone) {
    FFTSetParams(settings, CalibCoefs);
    if (!settings.bufMode && LastStartWasBuffered) UsbReset();
    LaunchAnalog(std::move(onDone), false, true, false, 0.0);
    LastStartWasBuffered = settings.bufMode;
}

void LANStart(const LanPageSettings& settings, std::int32_t bufSize,
              std::span<const std::uint8_t, GeneratorTableSize> generatorTable, AcqDoneHandler onDone) {
    if (!settings.bufMode && LastStartWasBuffered) UsbReset();
    LANSetParams(settings, generatorTable, [](const MemoryWrite& w) {
        SendRequest(cmdWriteMemory, w.data.data(), static_cast<int32_t>(w.data.size()), w.memory, w.offset);
        Pause(GeneratorWritePauseMs);
    });
    if (LanParamBlock[0] != 6) {
        Launch(new TWaitLanBufThread(LanParamBlock, LanParamRequest), WaitLanBufThread, LanLatest,
               QThread::HighPriority, std::move(onDone), "LanBufWorker");
    } else {
        // A pre-trigger ring longer than the capture could never fill.
        const std::int32_t size = std::max<std::int32_t>(0, bufSize);
        // Without the trigger there is no ring to fill: a stale count would wait for a trigger.
        const std::int32_t pre = settings.triggerOn ? std::clamp<std::int32_t>(settings.preTrg, 0, size) : 0;
        Launch(new TWaitLanPipeThread(LanParamBlock, LanParamRequest, size, pre), WaitLanPipeThread,
               LanLatest, QThread::TimeCriticalPriority, std::move(onDone), "LanPipeWorker");
    }
    LastStartWasBuffered = settings.bufMode;
}

// A block rebuilt since the start may name the other reading form, so both analog workers are looked at.
void OscStop() {
    StopWorkers({WaitOscPipeThread, WaitOscBufThread});
}

void FFTStop() {
    OscStop();
}

void LANStop() {
    StopWorkers({WaitLanPipeThread, WaitLanBufThread});
    AcqReady = false;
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
        static_cast<uint32_t>(std::clamp(quarter, double(PacketBytes), double(RecBlockPieceMaxBytes)));
    return std::max(PacketBytes, bytes / PacketBytes * PacketBytes);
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
        std::size_t got = 0;
        bool failed = false;
        while (got < block.size() && !Terminated()) {
            const auto length = static_cast<uint32_t>(std::min<std::size_t>(piece, block.size() - got));
            uint32_t n = 0;
            const Status status = UsbTransfer(kInPipe, true, kInPipeOptions, block.data() + got, length, &n,
                                              nullptr, StreamTimeoutMs);
            got += std::min(n, length);
            if (status != kStatusSuccess) {
                failed = !Terminated(); // a halted read after a stop is not a failure
                break;
            }
        }
        UsbResetPipe(kInPipe);
        SetCaptureDone();
        core.FeedBlock(std::span<const std::uint8_t>(block.data(), got));
        if (failed) core.End(RecStopRead);
        // The raw bytes go before the result is shown.
        std::vector<std::uint8_t>().swap(block);
    } else {
        if (!Terminated()) SendBlock(block_, request_);
        ReadStreamPackets(*this, [&](std::span<const std::uint8_t> packet) {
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

TWaitRecPipeThread* RecStart(const RecPageSettings& settings, const RecRunOptions& options,
                             RecPointStore& store, std::function<void()> progress, RecDoneHandler onDone) {
    const RecParamsResult r = RecSetParams(settings, CalibCoefs);
    if (LastStartWasBuffered) UsbReset();
    RecCoreSetup setup;
    setup.ch1On = r.acqCh1On;
    setup.ch2On = r.acqCh2On;
    setup.avgCount = r.avgCount;
    setup.calibration = r.calibration;
    setup.mode8Bit = Mode8Bit;
    setup.periodSeconds = r.realPeriod;
    setup.sampleRate = r.sampleRate;
    setup.fastMode = r.fastMode;
    setup.stopAtDuration = options.stopAtDuration;
    setup.durationSeconds = options.durationSeconds;
    setup.dynamicMem = options.dynamicMem;
    setup.budgetBytes = options.budgetBytes != 0 ? options.budgetBytes : RecMemoryBudget();
    auto* worker = new TWaitRecPipeThread(r.block, r.request, r, setup, store, std::move(progress));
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
    LastStartWasBuffered = false;
    return worker;
}

void RecStop(TWaitRecPipeThread* worker) {
    StopWorkers({worker});
}

} // namespace quarvel

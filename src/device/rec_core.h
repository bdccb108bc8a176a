#pragma once
// The recorder worker's work without the thread: sizing the point store and the fast block against a memory
// budget, decoding the device's stream (5-byte groups of packed 10-bit samples) into averaged points, and the
// reasons a recording ends. The worker feeds it packets; tests feed it synthetic ones.

#include "device/calibration.h"
#include "device/rec_store.h"

#include <cstdint>
#include <span>

namespace quarvel {

// Why a recording ended (RecStopCode): 0 user stop or set duration reached, 1 read failure, 2 the store or
// block could not be sized, 3 the store is full, 4 no memory to show the result, 5 one day reached.
enum RecStopReason : std::uint16_t {
    RecStopNone = 0,
    RecStopRead = 1,
    RecStopSizing = 2,
    RecStopFull = 3,
    RecStopShow = 4,
    RecStopOneDay = 5,
};

inline constexpr std::int64_t RecInitialCapacity = 10000;
inline constexpr std::int64_t RecCapacityStep = 1000;
inline constexpr std::int64_t RecHeadroom = 100;
inline constexpr std::int64_t RecBlockStepBytes = 5120;
inline constexpr std::int64_t RecLargestBlockBytes = 33551360; // the largest step below 32 MiB
inline constexpr double RecOneDaySeconds = 86400.0;

// Half of the physical memory: what a recording may take, so that the kernel never has to kill the program
// for a store it granted lazily.
std::uint64_t RecMemoryBudget();

struct RecCoreSetup {
    bool ch1On = true;
    bool ch2On = false;
    int avgCount = 1; // device samples per point and channel
    TRActiveCalibration calibration{};
    bool mode8Bit = false;
    double periodSeconds = 0.001; // RecRealPeriod: what one point really takes
    double sampleRate = 1000.0;   // the device's rate, both channels together
    bool fastMode = false;        // RecFastMode
    bool stopAtDuration = false;  // spRecStop down
    double durationSeconds = 0.0; // dtRecStop's time of day
    bool dynamicMem = true;       // rec_dynamic_mem
    std::uint64_t budgetBytes = 0;
    std::int64_t largestBlockBytes = RecLargestBlockBytes; // the fast block's size without a set duration
};

class RecWorkerCore {
public:
    RecWorkerCore(const RecCoreSetup& setup, RecPointStore& store);

    // Sizes the store (and, in fast block reading, the block) against the budget; the store is reset to
    // the recording's step. False with code 2 when it does not fit: nothing may be sent then.
    bool Size();
    std::int64_t Capacity() const { return capacity_; }
    std::int64_t BlockBytes() const { return blockBytes_; }

    // Decodes one packet (groups may span packets). False once the recording has ended (a stop code, or the
    // set duration passed); the rest is ignored.
    bool Feed(std::span<const std::uint8_t> packet);
    // Decodes a fast block: every whole 512-byte packet of it. A block the device filled (BlockBytes()
    // long) ends a recording that did not end by itself as full (code 3): nothing more has room.
    void FeedBlock(std::span<const std::uint8_t> block);
    // Makes the points so far visible to readers.
    void Publish() { store_.Publish(count_); }

    bool Ended() const { return ended_; }
    void End(RecStopReason code) {
        if (!ended_) code_ = code;
        ended_ = true;
    }
    RecStopReason StopCode() const { return code_; }
    std::int64_t Count() const { return count_; }
    double ElapsedSeconds() const { return static_cast<double>(count_) * s_.periodSeconds; }
    double ElapsedDays() const { return ElapsedSeconds() / RecOneDaySeconds; }

private:
    void Point(double a, double b);
    // Queues a point; the queue is stored by Flush, as Point would store each.
    void Queue(double a, double b) {
        queueA_[queued_] = a;
        queueB_[queued_] = b;
        if (++queued_ == QueueSize) Flush();
    }
    void Flush();
    bool EndsBy(std::int64_t count) const;
    bool Fits(std::int64_t capacity, std::int64_t blockBytes) const;

    RecCoreSetup s_;
    RecPointStore& store_;
    bool both_ = false;
    bool single2_ = false;
    int mask_ = 0x3FF;
    double volts1_[1024];
    double volts2_[1024];
    std::uint8_t carry_[5] = {};
    int carried_ = 0;
    double sum1_ = 0.0, sum2_ = 0.0;
    // Points decoded but not yet stored: a packet's worth at most.
    static constexpr int QueueSize = 512;
    double queueA_[QueueSize];
    double queueB_[QueueSize];
    int queued_ = 0;
    int c_ = 0;
    std::int64_t capacity_ = 0;
    std::int64_t blockBytes_ = 0;
    std::int64_t count_ = 0;
    bool ended_ = false;
    RecStopReason code_ = RecStopNone;
};

} // namespace quarvel

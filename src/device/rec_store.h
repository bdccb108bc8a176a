#pragma once
// The recorder's point store: per channel an append-only list of volts kept in fixed-size chunks that never
// move once allocated, with the minimum and maximum of every block of points, and evenly spaced times (point
// i lies at i x step, channel B optionally half a step later). One writer appends beyond the published
// count; readers see only published points, so a slow repaint never holds up the writer and the writer never
// moves what a reader reads.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace quarvel {

inline constexpr int RecChunkShift = 16; // 65536 points per chunk
inline constexpr std::int64_t RecChunkPoints = std::int64_t{1} << RecChunkShift;
inline constexpr int RecBlockShift = 6; // min/max per 64 points
inline constexpr std::int64_t RecBlockPoints = std::int64_t{1} << RecBlockShift;
// Bytes the store spends per point of one channel (the value and its share of the block extremes).
inline constexpr double RecBytesPerPoint = 8.0 + 16.0 / RecBlockPoints;

// One channel's values.
class RecChannelStore {
public:
    RecChannelStore() = default;
    RecChannelStore(const RecChannelStore&) = delete;
    RecChannelStore& operator=(const RecChannelStore&) = delete;

    // Frees everything and makes room in the chunk table for up to maxPoints (no writer may run).
    void Reset(std::int64_t maxPoints);
    std::int64_t MaxPoints() const { return maxPoints_; }
    // Writer: the value of point `written` (the writer's own count, beyond the published one). False when
    // the point lies beyond MaxPoints or its chunk cannot be allocated.
    bool Append(std::int64_t written, double v);
    // Writer, for runs: makes sure points [written, written + n) have their memory. False when they reach
    // beyond MaxPoints or memory cannot be had; nothing is appended either way.
    bool Reserve(std::int64_t written, std::int64_t n);
    // Writer: the same as Append of the n values from point `written` on, all of them reserved.
    void AppendReserved(std::int64_t written, const double* values, std::int64_t n);

    // Readers, for points below the count published to them.
    double Value(std::int64_t i) const {
        return chunks_[static_cast<std::size_t>(i >> RecChunkShift)]->values[i & (RecChunkPoints - 1)];
    }
    // Minimum and maximum of points [first, last) (first < last <= the published count).
    void MinMax(std::int64_t first, std::int64_t last, double& minimum, double& maximum) const;
    // Sum of the values and of their magnitudes, as the writer left them (read once it has ended).
    double Sum() const { return sum_; }
    double AbsSum() const { return absSum_; }
    // Memory the channel holds (its chunks and their table).
    std::int64_t AllocatedBytes() const;
    // Every published value from first on, in order, into out (for files and tests).
    void Copy(std::int64_t first, std::span<double> out) const;

private:
    struct Chunk {
        double values[RecChunkPoints];
        double blockMin[RecChunkPoints / RecBlockPoints];
        double blockMax[RecChunkPoints / RecBlockPoints];
    };
    struct FreeSlab {
        void operator()(void* p) const;
    };
    Chunk* NewChunk();

    std::vector<Chunk*> chunks_; // sized once by Reset: the table itself never moves
    // The chunks' memory: a few chunks at a time, in slabs growing up to 16 MiB that come in huge pages
    // where the system has them (a long recording's chunks would otherwise fault in page by page).
    std::vector<std::unique_ptr<std::byte, FreeSlab>> slabs_;
    std::byte* slabNext_ = nullptr;
    std::int64_t slabChunksLeft_ = 0;
    std::int64_t chunksMade_ = 0;
    std::int64_t slabBytes_ = 0;
    std::int64_t maxPoints_ = 0;
    double runMin_ = 0.0, runMax_ = 0.0; // extremes of the block being written
    double sum_ = 0.0, absSum_ = 0.0;
};

// Both channels, their time step and the count published to readers.
class RecPointStore {
public:
    RecChannelStore& Channel(int channel) { return channel == 2 ? ch2_ : ch1_; }
    const RecChannelStore& Channel(int channel) const { return channel == 2 ? ch2_ : ch1_; }

    // Empties the store for a recording of up to maxPoints per channel that is on (no writer may run).
    void Reset(std::int64_t maxPoints, double stepDays, double offsetCh2Days, bool ch1On, bool ch2On);
    // The channel takes part in the recording held (only such a channel has values).
    bool ChannelOn(int channel) const { return channel == 2 ? on2_ : on1_; }
    double StepDays() const { return stepDays_; }
    double OffsetDays(int channel) const { return channel == 2 ? offsetCh2_ : 0.0; }
    double TimeOf(int channel, std::int64_t i) const {
        return static_cast<double>(i) * stepDays_ + OffsetDays(channel);
    }

    // Writer: makes points below count visible to readers.
    void Publish(std::int64_t count) { published_.store(count, std::memory_order_release); }
    // Readers: how many points per channel may be read.
    std::int64_t Published() const { return published_.load(std::memory_order_acquire); }

    // Main thread, no writer: replaces the contents with the given values (a data file). An empty span
    // leaves its channel off. False when memory cannot be had.
    bool Load(std::span<const double> ch1, std::span<const double> ch2, double stepDays,
              double offsetCh2Days);

private:
    RecChannelStore ch1_;
    RecChannelStore ch2_;
    double stepDays_ = 0.0;
    double offsetCh2_ = 0.0;
    bool on1_ = false, on2_ = false;
    std::atomic<std::int64_t> published_{0};
};

} // namespace quarvel

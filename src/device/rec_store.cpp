/*
 * Keeps each channel's volts in 65536-point chunks, carved from slabs on first use. Reset sizes
 * the chunk table once, so chunk pointers never move while readers follow them. Append and
 * AppendReserved write a value and the running sums, and at each 64th point they store that
 * block's extremes; MinMax reads those extremes wherever whole blocks fit. RecPointStore pairs the
 * two channels and publishes the writer's count with release and acquire, so readers only touch
 * points written before it.
 */
#include "device/rec_store.h"

#include "platform/large_memory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace quarvel {

// Slabs come from aligned_alloc, so they go back through free.
void RecChannelStore::FreeSlab::operator()(void* p) const {
    std::free(p);
}

void RecChannelStore::Reset(std::int64_t maxPoints) {
    maxPoints_ = std::max<std::int64_t>(0, maxPoints);
    sum_ = absSum_ = 0.0;
    // Swapping with an empty vector releases the table's memory, which clear would keep. Freeing
    // the slabs frees every chunk.
    std::vector<Chunk*>().swap(chunks_);
    slabs_.clear();
    slabNext_ = nullptr;
    slabChunksLeft_ = chunksMade_ = slabBytes_ = 0;
    // The table holds ceil(maxPoints / 65536) entries: 100000 points give 2, and zero gives none,
    // so every Append then fails.
    chunks_.resize(static_cast<std::size_t>((maxPoints_ + RecChunkPoints - 1) >> RecChunkShift), nullptr);
}

RecChannelStore::Chunk* RecChannelStore::NewChunk() {
    if (slabChunksLeft_ == 0) {
        // Chunks per slab: one at a time at first, then as many as fill 16, 8, 4 or 2 MiB, the most that stay
        // within a quarter of the chunks made so far (unused room stays below a quarter of what is in use),
        // never more than the table holds.
        constexpr std::size_t kHuge = std::size_t{2} << 20;
        // A chunk is 540672 bytes, so 31, 15, 7 and 3 chunks round up to 16, 8, 4 and 2 MiB.
        // Taking 31 needs 124 chunks already made, and below 12 made chunks come one at a time.
        std::int64_t count = 1;
        for (const std::int64_t fill : {31, 15, 7, 3})
            if (fill <= chunksMade_ / 4) {
                count = fill;
                break;
            }
        count = std::min<std::int64_t>(count, std::ssize(chunks_) - chunksMade_);
        // Once every table entry has its chunk, no more chunks are made.
        if (count <= 0) return nullptr;
        std::size_t bytes = static_cast<std::size_t>(count) * sizeof(Chunk);
        std::size_t align = alignof(Chunk) < 64 ? 64 : alignof(Chunk);
        // aligned_alloc wants a size that is a multiple of the alignment, so slabs of several
        // chunks round up to 2 MiB and single chunks round up to 64 bytes.
        if (count > 1) {
            align = kHuge;
            bytes = (bytes + kHuge - 1) / kHuge * kHuge;
        } else {
            bytes = (bytes + align - 1) / align * align;
        }
        auto* slab = static_cast<std::byte*>(std::aligned_alloc(align, bytes));
        if (!slab) return nullptr;
        slabs_.emplace_back(slab);
        if (count > 1) PrepareLargeArray(slab, bytes);
        slabNext_ = slab;
        slabChunksLeft_ = count;
        slabBytes_ += static_cast<std::int64_t>(bytes);
    }
    // The chunk is constructed in place, and its values stay unset until they are written.
    Chunk* chunk = new (slabNext_) Chunk;
    slabNext_ += sizeof(Chunk);
    --slabChunksLeft_;
    ++chunksMade_;
    return chunk;
}

bool RecChannelStore::Append(std::int64_t written, double v) {
    if (written < 0 || written >= maxPoints_) return false;
    // The low 16 bits place the point in its chunk and the rest pick the chunk. For example, point
    // 65600 is chunk 1, position 64, the first point of block 1, where the running extremes
    // restart.
    const std::int64_t inChunk = written & (RecChunkPoints - 1);
    Chunk*& chunk = chunks_[static_cast<std::size_t>(written >> RecChunkShift)];
    if (!chunk) {
        chunk = NewChunk();
        if (!chunk) return false;
    }
    chunk->values[inChunk] = v;
    sum_ += v;
    absSum_ += std::fabs(v);
    const std::int64_t inBlock = written & (RecBlockPoints - 1);
    if (inBlock == 0) {
        runMin_ = runMax_ = v;
    } else {
        runMin_ = std::min(runMin_, v);
        runMax_ = std::max(runMax_, v);
    }
    // The extremes of a block are stored once it is whole, before it is published.
    if (inBlock == RecBlockPoints - 1) {
        // A last block that is not yet whole never gets here, so MinMax scans its values one by
        // one.
        chunk->blockMin[inChunk >> RecBlockShift] = runMin_;
        chunk->blockMax[inChunk >> RecBlockShift] = runMax_;
    }
    return true;
}

bool RecChannelStore::Reserve(std::int64_t written, std::int64_t n) {
    if (n <= 0) return true;
    // The check is written as written > maxPoints - n so the sum cannot overflow. For example,
    // written 65000 with n 1000 needs chunks 0 and 1.
    if (written < 0 || written > maxPoints_ - n) return false;
    for (std::int64_t c = written >> RecChunkShift; c <= (written + n - 1) >> RecChunkShift; ++c) {
        Chunk*& chunk = chunks_[static_cast<std::size_t>(c)];
        if (!chunk) chunk = NewChunk();
        if (!chunk) return false;
    }
    return true;
}

// A successful Reserve of the same range must come first, since the chunk pointers are used
// unchecked. Runs split at chunk ends.
void RecChannelStore::AppendReserved(std::int64_t written, const double* values, std::int64_t n) {
    // Append's arithmetic in Append's order, with the running figures kept in registers.
    double sum = sum_, absSum = absSum_, lo = runMin_, hi = runMax_;
    while (n > 0) {
        Chunk& chunk = *chunks_[static_cast<std::size_t>(written >> RecChunkShift)];
        const std::int64_t first = written & (RecChunkPoints - 1);
        const std::int64_t run = std::min(n, RecChunkPoints - first);
        for (std::int64_t at = first; at < first + run; ++at) {
            const double v = *values++;
            chunk.values[at] = v;
            sum += v;
            absSum += std::fabs(v);
            const std::int64_t inBlock = at & (RecBlockPoints - 1);
            if (inBlock == 0) {
                lo = hi = v;
            } else {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            if (inBlock == RecBlockPoints - 1) {
                chunk.blockMin[at >> RecBlockShift] = lo;
                chunk.blockMax[at >> RecBlockShift] = hi;
            }
        }
        written += run;
        n -= run;
    }
    sum_ = sum;
    absSum_ = absSum;
    runMin_ = lo;
    runMax_ = hi;
}

void RecChannelStore::MinMax(std::int64_t first, std::int64_t last, double& minimum, double& maximum) const {
    // For points 10 to 200, values 11 to 63 are scanned, blocks 64 and 128 come from their
    // extremes, and 192 to 199 are scanned. blockEnd stops before last's block, so every block
    // used is whole. When both ends lie in one block, blockEnd equals i and only the scans run.
    double lo = Value(first), hi = lo;
    std::int64_t i = first + 1;
    auto scan = [&](std::int64_t end) {
        while (i < end) {
            const Chunk& c = *chunks_[static_cast<std::size_t>(i >> RecChunkShift)];
            const std::int64_t stop = std::min(end, ((i >> RecChunkShift) + 1) << RecChunkShift);
            const double* v = c.values + (i & (RecChunkPoints - 1));
            const std::int64_t n = stop - i;
            for (std::int64_t k = 0; k < n; ++k) {
                lo = std::min(lo, v[k]);
                hi = std::max(hi, v[k]);
            }
            i = stop;
        }
    };
    // Up to the first whole block, then whole blocks from their extremes, then the rest.
    const std::int64_t blockStart = std::min(last, (i + RecBlockPoints - 1) & ~(RecBlockPoints - 1));
    scan(blockStart);
    const std::int64_t blockEnd = std::max(i, last & ~(RecBlockPoints - 1));
    while (i < blockEnd) {
        const Chunk& c = *chunks_[static_cast<std::size_t>(i >> RecChunkShift)];
        const std::int64_t b = (i & (RecChunkPoints - 1)) >> RecBlockShift;
        lo = std::min(lo, c.blockMin[b]);
        hi = std::max(hi, c.blockMax[b]);
        i += RecBlockPoints;
    }
    scan(last);
    minimum = lo;
    maximum = hi;
}

std::int64_t RecChannelStore::AllocatedBytes() const {
    // The total counts the table's pointers and every slab's bytes, rounding included.
    return static_cast<std::int64_t>(chunks_.size() * sizeof(chunks_[0])) + slabBytes_;
}

void RecChannelStore::Copy(std::int64_t first, std::span<double> out) const {
    // first + out.size() must stay within the published count, as Value reads chunks without
    // checks.
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = Value(first + static_cast<std::int64_t>(k));
}

void RecPointStore::Reset(std::int64_t maxPoints, double stepDays, double offsetCh2Days, bool ch1On,
                          bool ch2On) {
    // The published count drops to zero first, and a channel that is off gets an empty table.
    published_.store(0, std::memory_order_release);
    on1_ = ch1On;
    on2_ = ch2On;
    ch1_.Reset(ch1On ? maxPoints : 0);
    ch2_.Reset(ch2On ? maxPoints : 0);
    stepDays_ = stepDays;
    offsetCh2_ = offsetCh2Days;
}

bool RecPointStore::Load(std::span<const double> ch1, std::span<const double> ch2, double stepDays,
                         double offsetCh2Days) {
    // n is the longer span. With 3 values for channel A and 5 for B, A's points 3 and 4 repeat A's
    // third value.
    const auto n = static_cast<std::int64_t>(std::max(ch1.size(), ch2.size()));
    Reset(n, stepDays, offsetCh2Days, !ch1.empty(), !ch2.empty());
    // A failed Append on either channel empties the whole store with both channels off, so no
    // half-loaded file remains.
    for (std::int64_t i = 0; i < n; ++i) {
        // A channel shorter than the other repeats its last value (a file's channels have one count).
        if (!ch1.empty() &&
            !ch1_.Append(i, ch1[static_cast<std::size_t>(std::min<std::int64_t>(i, std::ssize(ch1) - 1))]))
            return Reset(0, stepDays, offsetCh2Days, false, false), false;
        if (!ch2.empty() &&
            !ch2_.Append(i, ch2[static_cast<std::size_t>(std::min<std::int64_t>(i, std::ssize(ch2) - 1))]))
            return Reset(0, stepDays, offsetCh2Days, false, false), false;
    }
    // Publishing n last makes the values visible. Two empty spans give an empty store with both
    // channels off.
    Publish(n);
    return true;
}

} // namespace quarvel

/*
 * Turns one recording's device stream into stored points. Size must run first: it picks the
 * store's capacity and the fast block's size against the memory budget, then resets the store.
 * Feed splits packets into 5-byte groups and maps each code through a per-channel volt table. It
 * averages avgCount samples into a queued point, and Flush stores the queue in runs, handing Point
 * the one point that meets a limit. End keeps only the first stop reason.
 */
#include "device/rec_core.h"

#include "device/usb.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace quarvel {

namespace {

constexpr std::int64_t PacketBytes = kInPacketBytes;
// The probing steps of a store without growth: 10000 points at a time below 256 MiB per array.
constexpr std::int64_t ProbeStepPoints = 10000;
constexpr std::int64_t ProbeArrayBytes = 268435456;

} // namespace

std::uint64_t RecMemoryBudget() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGE_SIZE);
    // The budget is half of pages times page size, so 16 GiB of memory gives 8 GiB; it is 1 GiB
    // when sysconf cannot tell.
    if (pages <= 0 || size <= 0) return std::uint64_t{1} << 30;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) / 2;
}

RecWorkerCore::RecWorkerCore(const RecCoreSetup& setup, RecPointStore& store) : s_(setup), store_(store) {
    // A count below 1 becomes 1, and a period not above zero (NaN included, as the test is
    // negated) becomes 1 ms, which keeps the divisions in Size and Feed defined.
    s_.avgCount = std::max(1, s_.avgCount);
    if (!(s_.periodSeconds > 0.0)) s_.periodSeconds = 1e-3;
    both_ = s_.ch1On && s_.ch2On;
    single2_ = !s_.ch1On && s_.ch2On;
    mask_ = s_.mode8Bit ? 0x3FC : 0x3FF;
    const TRActiveCalibration& c = s_.calibration;
    // There is one lookup per 10-bit code and channel, U0 minus code times K times 64. The 8-bit
    // mask above clears each code's two lowest bits before the lookup.
    for (int code = 0; code < 1024; ++code) {
        volts1_[code] = c.Ch1U0 - code * c.Ch1K * 64.0;
        volts2_[code] = c.Ch2U0 - code * c.Ch2K * 64.0;
    }
}

bool RecWorkerCore::Fits(std::int64_t capacity, std::int64_t blockBytes) const {
    const int channels = both_ ? 2 : 1;
    const double bytes =
        static_cast<double>(capacity) * channels * RecBytesPerPoint + static_cast<double>(blockBytes);
    // Each channel's point takes RecBytesPerPoint (8.25 bytes), so 10000 points on both channels
    // need 165000 bytes plus the block.
    return capacity > RecHeadroom && bytes <= static_cast<double>(s_.budgetBytes);
}

bool RecWorkerCore::Size() {
    const int channels = both_ ? 2 : 1;
    const double stepDays = s_.periodSeconds / RecOneDaySeconds;
    // Channel B's points lie half a step later when the channels alternate point by point as they arrive.
    const double offsetCh2 = both_ && !s_.fastMode ? stepDays / 2.0 : 0.0;
    count_ = 0;
    ended_ = false;
    code_ = RecStopNone;
    blockBytes_ = 0;
    if (s_.stopAtDuration) {
        capacity_ = static_cast<std::int64_t>(std::nearbyint(s_.durationSeconds / s_.periodSeconds)) +
                    RecInitialCapacity;
    } else if (s_.dynamicMem) {
        capacity_ = RecInitialCapacity;
    } else {
        // byArray is 268435455 / 8 / 10000 = 3355, so with a large budget one channel gets 3355 x
        // 10000 / 2 - 10000 = 16765000 points and two channels get 8377500.
        const std::int64_t byArray = (ProbeArrayBytes - 1) / 8 / ProbeStepPoints;
        const std::int64_t byBudget = static_cast<std::int64_t>(s_.budgetBytes / 8 / ProbeStepPoints);
        const std::int64_t k = std::min(byArray, byBudget);
        capacity_ = k * ProbeStepPoints / (both_ ? 4 : 2) - ProbeStepPoints;
    }
    if (s_.fastMode) {
        if (s_.stopAtDuration) {
            // The device's rate counts both channels' samples; each takes 1.25 bytes.
            const double samples = std::ceil(s_.durationSeconds * s_.sampleRate);
            // For example, 10 s at 100000 samples/s is 1250000 + 10000 bytes, then rounded up to
            // whole packets.
            const auto bytes = static_cast<std::int64_t>(std::ceil(samples * 5.0 / 4.0)) + RecInitialCapacity;
            blockBytes_ = (bytes + PacketBytes - 1) / PacketBytes * PacketBytes;
        } else {
            blockBytes_ =
                std::max(RecBlockStepBytes, s_.largestBlockBytes / RecBlockStepBytes * RecBlockStepBytes);
            // The block shrinks a step at a time until it fits beside the capacity, and never goes
            // below one step.
            while (blockBytes_ > RecBlockStepBytes && !Fits(capacity_, blockBytes_))
                blockBytes_ -= RecBlockStepBytes;
        }
    }
    // Both channels are reset off and empty, so readers find nothing.
    if (!Fits(capacity_, blockBytes_)) {
        capacity_ = 0;
        blockBytes_ = 0;
        store_.Reset(0, stepDays, offsetCh2, false, false);
        End(RecStopSizing);
        return false;
    }
    // A growing store may reach what the budget holds; its chunk table is made for that once.
    const double budgetPoints = (static_cast<double>(s_.budgetBytes) - static_cast<double>(blockBytes_)) /
                                (channels * RecBytesPerPoint);
    // A growing store may reach what the budget holds after the block; a fixed store gets exactly
    // its capacity.
    const std::int64_t maxPoints =
        s_.dynamicMem ? std::max(capacity_, static_cast<std::int64_t>(budgetPoints)) : capacity_;
    store_.Reset(maxPoints, stepDays, offsetCh2, s_.ch1On, s_.ch2On);
    return true;
}

void RecWorkerCore::Point(double a, double b) {
    if (ended_) return;
    bool stored = true;
    if (both_)
        stored = store_.Channel(1).Append(count_, a) && store_.Channel(2).Append(count_, b);
    else
        stored = store_.Channel(single2_ ? 2 : 1).Append(count_, a);
    if (!stored) {
        End(RecStopFull);
        return;
    }
    ++count_;
    // Growth keeps RecHeadroom points of room: a growing store adds RecCapacityStep when the
    // budget allows, and any other store ends full.
    if (count_ >= capacity_ - RecHeadroom) {
        if (s_.dynamicMem && Fits(capacity_ + RecCapacityStep, blockBytes_)) {
            capacity_ += RecCapacityStep;
        } else {
            End(RecStopFull);
            return;
        }
    }
    const double elapsed = ElapsedSeconds();
    if (elapsed >= RecOneDaySeconds * (1.0 - 1e-12)) {
        End(RecStopOneDay);
        return;
    }
    // The millionth of a period absorbs rounding, so 1 s at 1 ms ends after the 1001st point, with
    // code 0.
    if (s_.stopAtDuration && elapsed > s_.durationSeconds + s_.periodSeconds * 1e-6) End(RecStopNone);
}

bool RecWorkerCore::EndsBy(std::int64_t count) const {
    const double elapsed = static_cast<double>(count) * s_.periodSeconds;
    return elapsed >= RecOneDaySeconds * (1.0 - 1e-12) ||
           (s_.stopAtDuration && elapsed > s_.durationSeconds + s_.periodSeconds * 1e-6);
}

void RecWorkerCore::Flush() {
    const int n = queued_;
    queued_ = 0;
    RecChannelStore& single = store_.Channel(single2_ ? 2 : 1);
    int i = 0;
    while (i < n && !ended_) {
        // The points that reach none of Point's limits are stored as a run: below the capacity's headroom,
        // short of a day and of the set duration (the time only grows with the count), with memory at hand.
        // The point that reaches one goes through Point.
        const std::int64_t run = std::min<std::int64_t>(n - i, capacity_ - RecHeadroom - 1 - count_);
        const bool stored =
            run > 0 && !EndsBy(count_ + run) &&
            (both_ ? store_.Channel(1).Reserve(count_, run) && store_.Channel(2).Reserve(count_, run)
                   : single.Reserve(count_, run));
        if (!stored) {
            Point(queueA_[i], queueB_[i]);
            ++i;
            continue;
        }
        if (both_) {
            store_.Channel(1).AppendReserved(count_, queueA_ + i, run);
            store_.Channel(2).AppendReserved(count_, queueB_ + i, run);
        } else {
            single.AppendReserved(count_, queueA_ + i, run);
        }
        count_ += run;
        i += static_cast<int>(run);
    }
}

bool RecWorkerCore::Feed(std::span<const std::uint8_t> packet) {
    if (ended_) return false;
    const std::size_t n = packet.size();
    const std::uint8_t* data = packet.data();
    std::size_t i = 0;
    const int avg = s_.avgCount;
    const double* single = single2_ ? volts2_ : volts1_;

    auto group = [&](const std::uint8_t* g) {
        const int low = g[4];
        int code[4];
        // Bytes 0 to 3 hold the upper eight bits of four samples and byte 4 their low two bits at
        // bit 2k; for example, 0x80 with low bits 01 gives 4 x 128 + 1 = 513.
        for (int k = 0; k < 4; ++k)
            code[k] = (4 * g[k] + ((low >> (2 * k)) & 3)) & mask_;
        if (both_) {
            // With both channels on, samples alternate within a group: codes 0 and 2 go to A, and
            // 1 and 3 go to B. Sums and c_ persist across calls, so one point may average samples
            // from two packets.
            for (int pair = 0; pair < 2; ++pair) {
                sum1_ += volts1_[code[2 * pair]];
                sum2_ += volts2_[code[2 * pair + 1]];
                if (++c_ == avg) {
                    Queue(sum1_ / avg, sum2_ / avg);
                    sum1_ = sum2_ = 0.0;
                    c_ = 0;
                }
            }
        } else {
            for (int k = 0; k < 4; ++k) {
                sum1_ += single[code[k]];
                if (++c_ == avg) {
                    Queue(sum1_ / avg, 0.0);
                    sum1_ = 0.0;
                    c_ = 0;
                }
            }
        }
    };

    if (carried_ > 0) {
        while (carried_ < 5 && i < n)
            carry_[carried_++] = data[i++];
        // A packet too short to complete the carried group leaves those bytes carried.
        if (carried_ < 5) return true;
        carried_ = 0;
        group(carry_);
    }
    for (; i + 5 <= n && !ended_; i += 5)
        group(data + i);
    // All queued points are stored before returning, so Count and Publish include this packet.
    // Leftover bytes short of a group wait for the next packet.
    Flush();
    if (ended_) return false;
    while (i < n)
        carry_[carried_++] = data[i++];
    return true;
}

void RecWorkerCore::FeedBlock(std::span<const std::uint8_t> block) {
    const std::size_t whole = block.size() / PacketBytes * PacketBytes;
    for (std::size_t at = 0; at < whole && !ended_; at += PacketBytes)
        Feed(block.subspan(at, PacketBytes));
    // A block of BlockBytes was filled by the device; End keeps any earlier code.
    if (blockBytes_ > 0 && static_cast<std::int64_t>(block.size()) >= blockBytes_) End(RecStopFull);
}

} // namespace quarvel

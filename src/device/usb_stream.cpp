/*
 * Turns streamed acquisition packets into captures as they arrive. OscStreamDecoder unpacks the
 * analog device's 5-byte groups into averaged volts in the caller's channel arrays, and
 * LanStreamCapture copies logic-analyser bytes into the caller's buffer. With the trigger on, both
 * keep a pre-trigger ring at the start of the buffer until a hit, then append the points after it
 * until the run is full. Feed is called once per packet in arrival order and returns true when the
 * capture is complete, and KeepSoFar reports what an unfinished run holds. The analog decoder puts
 * its ring in time order itself, while the logic-analyser capture reports where the trigger sits
 * in its ring.
 */
#include "device/usb_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace quarvel {

// Copies the run's acquisition values from p unchanged and adds the trigger choices made for this
// stream.
OscStreamSetup OscStreamSetupOf(const OscRunParams& p, bool sourceCh2, bool rising, bool difference,
                                double threshold) {
    OscStreamSetup s;
    s.ch1On = p.AcqCh1On;
    s.ch2On = p.AcqCh2On;
    s.avgCount = p.AvgCount;
    s.targetCount = p.AcqTargetCount;
    s.passCount = p.AcqPassCount;
    s.triggerOn = p.TriggerOn();
    s.sourceCh2 = sourceCh2;
    s.rising = rising;
    s.difference = difference;
    s.threshold = threshold;
    s.calibration = p.ActiveCalibration;
    s.mode8Bit = p.Mode8Bit;
    return s;
}

// ---- Analog stream
// ---------------------------------------------------------------------------------------

OscStreamDecoder::OscStreamDecoder(const OscStreamSetup& setup, std::span<double> ch1, std::span<double> ch2)
    : s_(setup), ch1_(ch1), ch2_(ch2) {
    // A channel without room for its points takes no part.
    s_.ch1On = s_.ch1On && !ch1_.empty();
    s_.ch2On = s_.ch2On && !ch2_.empty();
    both_ = s_.ch1On && s_.ch2On;
    // At least 1, so the ++c_ == avg test in Feed can be reached.
    s_.avgCount = std::max(1, s_.avgCount);
    // Points go up to index targetCount (the one past the run is dropped at the end): keep them in the
    // arrays.
    long long room = LLONG_MAX;
    if (s_.ch1On) room = std::min<long long>(room, static_cast<long long>(ch1_.size()) - 1);
    if (s_.ch2On) room = std::min<long long>(room, static_cast<long long>(ch2_.size()) - 1);
    // Example: with 4096-point arrays, room is 4095, so a target of 5000 becomes 4095 and points
    // land at indices 0 ... 4095.
    target_ = static_cast<int>(std::clamp<long long>(s_.targetCount, 0, std::min<long long>(room, INT_MAX)));
    // Only the level trigger keeps extra points, because it fires only after counting
    // StreamTriggerCountP points past the level.
    extra_ = s_.triggerOn && !s_.difference ? StreamTriggerCountP : 0;
    // The ring must fill before the run's end and must not be empty.
    // Summed wide: the pre-trigger count is the caller's and may be anything.
    ring_ = static_cast<int>(std::clamp<long long>(static_cast<long long>(s_.passCount) + extra_, 1,
                                                   std::max(1, std::min(StreamRingMax, target_ - 1))));
    // One conversion per code: U0 - s x K x 64, computed as the buffered decoder does.
    const TRActiveCalibration& c = s_.calibration;
    // Codes are 10 bits wide, so 1024 entries cover every masked code and Feed can index the
    // tables without checks.
    for (int code = 0; code < 1024; ++code) {
        volts1_[code] = c.Ch1U0 - code * c.Ch1K * 64.0;
        volts2_[code] = c.Ch2U0 - code * c.Ch2K * 64.0;
    }
    if (!s_.ch1On && !s_.ch2On) complete_ = true; // nothing to take: a run that cannot deliver
}

// A group split across packets is held in carry_ and finished from the next packet's first bytes,
// so packets of any length work if they come in order. Bytes after the completing group are
// ignored.
bool OscStreamDecoder::Feed(std::span<const std::uint8_t> packet) {
    if (complete_) return true;
    const std::size_t n = packet.size();
    const std::uint8_t* data = packet.data();
    std::size_t i = 0;
    // In 8-bit mode the two low bits are cleared: high byte 128 with low bits 3 gives 515, masked
    // to 512.
    const int mask = s_.mode8Bit ? 0x3FC : 0x3FF;
    const int avg = s_.avgCount;
    const double* v1 = volts1_.data();
    const double* v2 = volts2_.data();
    const bool single2 = !s_.ch1On; // one channel on, and it is B

    // Bytes 0-3 of a group are the upper 8 bits of four samples, and byte 4 packs their low 2
    // bits, sample k at bits 2k and 2k+1. With both channels on, the samples alternate A, B, so
    // one group gives two pairs. A point is the mean of avg samples, and the sums and c_ carry
    // across groups and packets.
    auto group = [&](const std::uint8_t* g) {
        const int low = g[4];
        int code[4];
        for (int k = 0; k < 4; ++k)
            code[k] = (4 * g[k] + ((low >> (2 * k)) & 3)) & mask;
        if (both_) {
            for (int pair = 0; pair < 2 && !complete_; ++pair) {
                sum1_ += v1[code[2 * pair]];
                sum2_ += v2[code[2 * pair + 1]];
                if (++c_ == avg) {
                    const double a = sum1_ / avg;
                    const double b = sum2_ / avg;
                    sum1_ = sum2_ = 0.0;
                    c_ = 0;
                    Point(a, b);
                }
            }
        } else {
            const double* v = single2 ? v2 : v1;
            for (int k = 0; k < 4 && !complete_; ++k) {
                sum1_ += v[code[k]];
                if (++c_ == avg) {
                    const double a = sum1_ / avg;
                    sum1_ = 0.0;
                    c_ = 0;
                    Point(a, 0.0);
                }
            }
        }
    };

    if (carried_ > 0) {
        while (carried_ < 5 && i < n)
            carry_[carried_++] = data[i++];
        if (carried_ < 5) return false;
        carried_ = 0;
        group(carry_.data());
        if (complete_) return true;
    }
    for (; i + 5 <= n; i += 5) {
        group(data + i);
        if (complete_) return true;
    }
    // At most 4 bytes remain here and carried_ is 0, so carry_ never holds a whole group.
    while (i < n)
        carry_[carried_++] = data[i++];
    return false;
}

// With one channel on, the point always arrives as a and goes to that channel's array.
void OscStreamDecoder::Store(double a, double b) {
    if (both_) {
        ch1_[count_] = a;
        ch2_[count_] = b;
    } else if (s_.ch1On) {
        ch1_[count_] = a;
    } else {
        ch2_[count_] = a;
    }
    ++count_;
}

// Before a hit, points circle in the first ring_ places, and the trigger is tested only after the
// ring has filled once. At a hit, count_ is the next write position, which holds the oldest point.
// Example: ring_ 4 and a hit stored at index 1 give triggerPosition_ 2, and the rotation orders
// the ring 2, 3, 0, 1, putting the hit at ring_ - 1.
void OscStreamDecoder::Point(double a, double b) {
    Store(a, b);
    if (s_.triggerOn && !triggered_) {
        if (count_ == ring_) {
            filled_ = true;
            count_ = 0;
        }
        const double current = both_ && s_.sourceCh2 ? b : a;
        if (filled_ && TriggerHit(current)) {
            triggered_ = true;
            triggerPosition_ = count_; // the oldest point of the ring
            count_ = ring_;            // the points after the trigger follow the ring
        }
        previous_ = current;
    }
    // The run ends with target_ + 1 points stored. With the trigger on, count_ stays at most ring_
    // (no more than target_ - 1, or 1) until a hit, so a run cannot end untriggered.
    if (count_ > target_) {
        if (s_.triggerOn) {
            // The ring in time order: the trigger point ends at ring - 1.
            if (s_.ch1On) std::rotate(ch1_.begin(), ch1_.begin() + triggerPosition_, ch1_.begin() + ring_);
            if (s_.ch2On) std::rotate(ch2_.begin(), ch2_.begin() + triggerPosition_, ch2_.begin() + ring_);
        }
        complete_ = true;
    }
}

// Difference mode compares the step from the previous point, and previous_ is updated on every
// point, so the first test has a real neighbour. Level mode counts points past the level (p_) and
// on the other side (o_), starting once the ring is full. Example: 3 points below and then 5 above
// a rising threshold give o_ 3 and p_ 5, which is a hit.
bool OscStreamDecoder::TriggerHit(double current) {
    const double threshold = s_.threshold;
    if (s_.difference) {
        const double d = current - previous_;
        return s_.rising ? d > threshold : d < -threshold;
    }
    // A point on the level counts on the other side.
    const bool past = s_.rising ? current > threshold : current < threshold;
    if (past)
        ++p_;
    else
        ++o_;
    if (o_ >= StreamTriggerCountO) {
        o_ = 1;
        p_ = 0;
    } else if (p_ >= StreamTriggerCountP) {
        if (o_ >= 3) return true;
        o_ = 1;
        p_ = 0;
    }
    return false;
}

// count_ - 1 drops the point past target_. The hit point sits at ring_ - 1 after the rotation in
// Point, and the index is placed extra_ before it: ring 100 with extra 5 gives 94.
OscDecodeCounts OscStreamDecoder::Result() const {
    OscDecodeCounts r;
    const int count = std::max(0, count_ - 1);
    r.countCh1 = s_.ch1On ? count : 0;
    r.countCh2 = s_.ch2On ? count : 0;
    if (s_.triggerOn) {
        const int index = std::max(0, ring_ - extra_ - 1);
        r.triggerIndexCh1 = s_.ch1On ? index : 0;
        r.triggerIndexCh2 = s_.ch2On ? index : 0;
    }
    return r;
}

// Unfilled ring: the points in place with no trigger. Full ring without a hit: the whole ring,
// rotated to start at the next write position. After a hit: the ring plus the points that follow
// it, with Result's trigger index.
OscDecodeCounts OscStreamDecoder::KeepSoFar() {
    if (complete_) return Result();
    int count = count_;
    int trigger = 0;
    if (s_.triggerOn && filled_) {
        // The oldest point of the ring: where the trigger found it, or the next place to be written.
        const int oldest = triggered_ ? triggerPosition_ : count_;
        if (s_.ch1On) std::rotate(ch1_.begin(), ch1_.begin() + oldest, ch1_.begin() + ring_);
        if (s_.ch2On) std::rotate(ch2_.begin(), ch2_.begin() + oldest, ch2_.begin() + ring_);
        if (triggered_)
            trigger = std::max(0, ring_ - extra_ - 1);
        else
            count = ring_;
    }
    OscDecodeCounts r;
    r.countCh1 = s_.ch1On ? count : 0;
    r.countCh2 = s_.ch2On ? count : 0;
    r.triggerIndexCh1 = s_.ch1On ? trigger : 0;
    r.triggerIndexCh2 = s_.ch2On ? trigger : 0;
    return r;
}

// ---- Logic-analyser stream
// -------------------------------------------------------------------------------

LanStreamCapture::LanStreamCapture(const LanParamBytes& block, std::span<std::uint8_t> buffer,
                                   std::int32_t preTrigger)
    : buf_(buffer), size_(static_cast<std::int64_t>(buffer.size())),
      pre_(static_cast<std::int32_t>(std::clamp<std::int64_t>(preTrigger, 0, size_))), pattern_(block[5]),
      care_(block[6]), edge_(block[5]), patternMode_((block[2] & 0x40) != 0),
      rising_((block[2] & 0x20) != 0) {
    // An empty buffer has nothing to take, so Feed returns true at once.
    complete_ = size_ == 0;
}

// Gives the bytes kept, the ring length and the trigger's place in the ring. An armed ring is
// rotated into time order and reported as plain data with no trigger. After a hit the ring stays
// as written, and its oldest byte sits just after the trigger byte.
LanStreamCapture::Kept LanStreamCapture::KeepSoFar() {
    if (complete_) return {size_, pre_, triggerIndex_};
    if (pre_ == 0) return {p_, 0, 0};
    switch (phase_) {
    case Phase::Filling:
        return {p_, 0, 0};
    case Phase::Armed:
        // The next write position holds the oldest byte of the full ring.
        std::rotate(buf_.begin(), buf_.begin() + p_, buf_.begin() + pre_);
        return {pre_, 0, 0};
    case Phase::Triggered:
        break;
    }
    return {p_, pre_, triggerIndex_};
}

// Pattern mode: the bits in care_ (block byte 6) must equal pattern_ (byte 5). Edge mode: the bits
// in edge_ (also byte 5) go from all clear to any set (rising) or the reverse, against the last
// byte the ring kept.
bool LanStreamCapture::Hit(std::uint8_t b) const {
    if (patternMode_) return (b & care_) == pattern_;
    const bool was = (prev_ & edge_) != 0;
    const bool is = (b & edge_) != 0;
    return rising_ ? (!was && is) : (was && !is);
}

// Without a pre-trigger, packets are copied straight in, and bytes past the buffer's end are
// dropped. Otherwise Filling writes the first pre_ bytes, Armed overwrites the oldest ring byte
// and tests each one, and Triggered appends after the ring until the buffer is full.
bool LanStreamCapture::Feed(std::span<const std::uint8_t> packet) {
    if (complete_) return true;
    if (pre_ == 0) {
        const std::int64_t n = std::min<std::int64_t>(size_ - p_, static_cast<std::int64_t>(packet.size()));
        std::memcpy(buf_.data() + p_, packet.data(), static_cast<std::size_t>(n));
        p_ += n;
        complete_ = p_ >= size_;
        return complete_;
    }
    for (const std::uint8_t b : packet) {
        switch (phase_) {
        case Phase::Filling:
            buf_[p_++] = b;
            prev_ = b;
            if (p_ == pre_) {
                p_ = 0;
                phase_ = Phase::Armed;
            }
            break;
        case Phase::Armed:
            // Written before the test, so a hit replaces the oldest byte. Example: pre_ 4 and a
            // hit at 1 give the time order 2, 3, 0, 1.
            buf_[p_] = b;
            if (Hit(b)) {
                triggerIndex_ = static_cast<std::int32_t>(p_);
                p_ = pre_;
                phase_ = Phase::Triggered;
                // A ring as long as the buffer leaves no room after the trigger.
                if (p_ >= size_) return complete_ = true;
            } else {
                if (++p_ == pre_) p_ = 0;
                prev_ = b;
            }
            break;
        case Phase::Triggered:
            buf_[p_++] = b;
            if (p_ >= size_) return complete_ = true;
            break;
        }
    }
    return false;
}

} // namespace quarvel

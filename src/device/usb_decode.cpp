/*
 * Turns raw captured buffers into time-ordered samples. For the oscilloscope, UnpackOscCapture
 * restores 10-bit samples packed as five-byte groups (four high bytes plus a low-bits byte),
 * unrolling the pre-trigger ring the device writes cyclically. DecodeOscCapture then turns those
 * samples into volts per channel, splitting two-channel captures and trimming counts for
 * power-of-two processing, and OscDecodeBuffer feeds a capture record through it. For the logic
 * analyser, DecodeLanBuffer stages a buffered capture by rate code, rotates pre-trigger rings so
 * the oldest sample comes first and splits two-bus data. ArrangeLanStream and LANDecodeBuffer do
 * the same for streamed captures in place. Bit reversal through a lookup table serves an inverted
 * bus A.
 */
#include "device/usb_decode.h"
#include "device/lan_capture.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {

// Counts positions and yields the tag that leaves a byte unwritten: a range of these inserted at the end
// of a bus grows it without touching the new bytes.
class BusForOverwriteIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = BusByteForOverwrite;
    using difference_type = std::ptrdiff_t;
    using pointer = const BusByteForOverwrite*;
    using reference = BusByteForOverwrite;

    BusForOverwriteIterator() = default;
    explicit BusForOverwriteIterator(difference_type at) : at_(at) {}
    // Every position yields a default BusByteForOverwrite tag, so insert builds each new element
    // from that tag.
    reference operator*() const { return {}; }
    reference operator[](difference_type) const { return {}; }
    BusForOverwriteIterator& operator++() {
        ++at_;
        return *this;
    }
    BusForOverwriteIterator operator++(int) { return BusForOverwriteIterator(at_++); }
    BusForOverwriteIterator& operator--() {
        --at_;
        return *this;
    }
    BusForOverwriteIterator operator--(int) { return BusForOverwriteIterator(at_--); }
    BusForOverwriteIterator& operator+=(difference_type n) {
        at_ += n;
        return *this;
    }
    BusForOverwriteIterator& operator-=(difference_type n) {
        at_ -= n;
        return *this;
    }
    friend BusForOverwriteIterator operator+(BusForOverwriteIterator i, difference_type n) { return i += n; }
    friend BusForOverwriteIterator operator+(difference_type n, BusForOverwriteIterator i) { return i += n; }
    friend BusForOverwriteIterator operator-(BusForOverwriteIterator i, difference_type n) { return i -= n; }
    // A random-access distance lets insert learn the count of new elements up front.
    friend difference_type operator-(BusForOverwriteIterator a, BusForOverwriteIterator b) {
        return a.at_ - b.at_;
    }
    friend bool operator==(BusForOverwriteIterator a, BusForOverwriteIterator b) = default;
    friend auto operator<=>(BusForOverwriteIterator a, BusForOverwriteIterator b) = default;

private:
    difference_type at_ = 0;
};

} // namespace

// Shrinking goes through resize. Growing inserts tags for positions 0 to added; for example, a bus
// of 100 grown to 150 inserts 50.
void ResizeForOverwrite(TDataBus& bus, std::size_t size) {
    if (size <= bus.size()) {
        bus.resize(size);
        return;
    }
    const auto added = static_cast<std::ptrdiff_t>(size - bus.size());
    bus.insert(bus.end(), BusForOverwriteIterator(0), BusForOverwriteIterator(added));
}

// Sample k is 4 times high byte k plus bits 2k and 2k+1 of byte 4, giving 0 to 1023. Example:
// group[1] = 0x80 and group[4] = 0x0C give s[1] = 512 + 3 = 515.
std::array<std::uint16_t, 4> DecodeSampleGroup(const std::uint8_t* group) {
    std::array<std::uint16_t, 4> s{};
    for (int k = 0; k < 4; ++k)
        s[k] = static_cast<std::uint16_t>(4 * group[k] + ((group[4] >> (2 * k)) & 3));
    return s;
}

namespace {

// Little-endian ring write position, stored in bytes 1410 and 1411.
constexpr int RingPositionOffset = 1410;
// Low bits of the newest group, which the write position splits.
constexpr int SplitLowBitsOffset = 1408;
// Low bits of up to three trailing samples after the last whole group.
constexpr int TailLowBitsOffset = 1409;
constexpr int GroupAreaEnd = 1404; // groups start below this byte

// Collects samples in time order; writes past the end are dropped.
struct SampleWriter {
    // pos keeps counting past the end, so later writes are dropped but the count stays right.
    std::array<std::uint16_t, 1140> s{};
    int pos = 0;
    void Put(int value) {
        if (pos >= 0 && pos < static_cast<int>(s.size())) s[pos] = static_cast<std::uint16_t>(value);
        ++pos;
    }
};

} // namespace

// The ring length is block[2] × 1.25 rounded, and only when trigger bit 0x40 is set. For example,
// block[2] = 40 gives L = 50, and the position must be below 55. A capture without a ring is
// accepted as is.
bool OscCaptureWellFormed(std::span<const std::uint8_t, OscCaptureBytes> raw, const OscParamBytes& block) {
    const bool triggerOn = (block[0] & 0x40) != 0;
    const int L = triggerOn ? static_cast<int>(std::nearbyint(block[2] * 1.25)) : 0;
    if (L == 0) return true;
    const int idx = raw[RingPositionOffset] | (raw[RingPositionOffset + 1] << 8);
    // The position may stand just past the ring's end before it wraps; a group's worth of room also
    // covers a ring length the device rounds otherwise.
    return idx < L + 5;
}

// L is the same ring length OscCaptureWellFormed uses. r = idx % 5 is how far into a five-byte
// group the write position falls. A position outside the ring is unrolled from byte 0.
std::array<std::uint16_t, OscCaptureSamples>
UnpackOscCapture(std::span<const std::uint8_t, OscCaptureBytes> raw, const OscParamBytes& block,
                 bool mode8Bit) {
    SampleWriter w;
    const bool triggerOn = (block[0] & 0x40) != 0;
    const int P = block[2];
    const int L = triggerOn ? static_cast<int>(std::nearbyint(P * 1.25)) : 0;

    if (L > 0) {
        const int idx = raw[RingPositionOffset] | (raw[RingPositionOffset + 1] << 8);
        const int r = idx % 5;
        // U(k): the ring unrolled from the device's write position (the oldest byte).
        const int start = idx < L ? idx : 0;
        auto U = [&](int k) { return static_cast<int>(raw[(start + k) % L]); };
        // The tail of the group that the write position splits, with that group's low-bits byte.
        for (int j = 0; j <= 3 - r; ++j)
            w.Put(4 * U(j) + ((U(4 - r) >> (2 * (r + j))) & 3));
        // Whole groups follow, until fewer than r + 5 ring bytes remain.
        int k = 5 - r;
        for (; k < L - r; k += 5) {
            for (int q = 0; q < 4; ++q)
                w.Put(4 * U(k + q) + ((U(k + 4) >> (2 * q)) & 3));
        }
        // The head of the newest group: its low bits are not in the ring yet but in byte 1408.
        const int split = raw[SplitLowBitsOffset];
        // r samples take their low bits from byte 1408 at shift 6 − 2r + 2j; a negative shift,
        // possible only for r = 4 and j = 0, adds no low bits.
        for (int j = 0; j < r; ++j) {
            const int shift = 6 - 2 * r + 2 * j;
            w.Put(4 * U(k + j) + (shift >= 0 ? (split >> shift) & 3 : 0));
        }
        // The samples after the ring begin at index P, whatever the ring produced. With block[2] =
        // 40, L = 50 holds 10 groups, which is 40 samples, so pos is already P.
        w.pos = P;
    }
    // Groups after the ring run from byte L up to byte 1404.
    int g = L;
    for (; g < GroupAreaEnd; g += 5) {
        for (const std::uint16_t v : DecodeSampleGroup(&raw[g]))
            w.Put(v);
    }
    const int tailLow = raw[TailLowBitsOffset];
    for (int j = 0; j < 3; ++j) {
        const int at = g + j;
        // Bytes beyond the capture give 0.
        w.Put(at < OscCaptureBytes ? 4 * raw[at] + ((tailLow >> (2 * j)) & 3) : 0);
    }

    std::array<std::uint16_t, OscCaptureSamples> out{};
    for (int i = 0; i < OscCaptureSamples; ++i)
        out[i] = mode8Bit ? (w.s[i] & 0x3FC) : w.s[i];
    return out;
}

namespace {

// The sample before the pre-trigger ones end, within the samples decoded, whatever count it is given.
std::int32_t TriggerIndex(std::int32_t passCount, std::int32_t samples) {
    // The clamp is done in 64 bits, so passCount − 1 cannot overflow. Example: passCount 0 gives
    // 0, and passCount 1000 with 570 samples gives 569.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{passCount} - 1, 0, samples - 1));
}

} // namespace

OscDecodeCounts DecodeOscCapture(std::span<const std::uint8_t, OscCaptureBytes> raw,
                                 const OscParamBytes& block, const OscDecodeSetup& setup,
                                 std::span<double> ch1, std::span<double> ch2) {
    OscDecodeCounts c;
    const auto s = UnpackOscCapture(raw, block, setup.mode8Bit);
    const bool triggerOn = (block[0] & 0x40) != 0;
    const TRActiveCalibration& cal = setup.calibration;
    // Each count is scaled by 64 × K and subtracted from U0.
    auto volts1 = [&](int v) { return cal.Ch1U0 - v * cal.Ch1K * 64.0; };
    auto volts2 = [&](int v) { return cal.Ch2U0 - v * cal.Ch2K * 64.0; };
    // Indices past the span are dropped, so a span sized for fewer samples is not overrun.
    const auto put = [](std::span<double> dst, int i, double v) {
        if (i < static_cast<int>(dst.size())) dst[i] = v;
    };

    if (setup.ch1On && setup.ch2On) {
        // With swap 1, odd samples go to channel 1 and even samples to channel 2. Which case
        // applies depends on block bit 0x10: either the ring position's group offset, or block[3]
        // matching a channel-2 range code.
        int swap = 0;
        if (triggerOn) {
            if (block[0] & 0x10) {
                const int idx = raw[RingPositionOffset] | (raw[RingPositionOffset + 1] << 8);
                swap = (idx % 5) & 1;
            } else {
                swap = (block[3] == RangeCodeKCh2 || block[3] == setup.rangeCodeCh2) ? 1 : 0;
            }
        }
        // Two-channel samples alternate, so each channel's index is k / 2.
        for (int k = 0; k < OscCaptureSamples; ++k) {
            if ((swap + k) % 2 == 1)
                put(ch2, k / 2, volts2(s[k]));
            else
                put(ch1, k / 2, volts1(s[k]));
        }
        c.countCh1 = c.countCh2 = OscCaptureSamples / 2;
        // Each channel holds half the samples, so it gets half the pass count.
        if (triggerOn)
            c.triggerIndexCh1 = c.triggerIndexCh2 = TriggerIndex(setup.passCount / 2, OscCaptureSamples / 2);
    } else if (setup.ch1On || setup.ch2On) {
        const bool a = setup.ch1On;
        for (int k = 0; k < OscCaptureSamples; ++k) {
            if (a)
                put(ch1, k, volts1(s[k]));
            else
                put(ch2, k, volts2(s[k]));
        }
        const std::int32_t trig = triggerOn ? TriggerIndex(setup.passCount, OscCaptureSamples) : 0;
        (a ? c.countCh1 : c.countCh2) = OscCaptureSamples;
        (a ? c.triggerIndexCh1 : c.triggerIndexCh2) = trig;
    }

    // Filtering and spectra need a power of two.
    auto trim = [](std::int32_t& count, bool wanted) {
        // Only the exact full or half capture counts are replaced by the trimmed counts; any other
        // count stays.
        if (!wanted || count <= 0) return;
        if (count == OscCaptureSamples / 2)
            count = OscTrimmedSamples / 2;
        else if (count == OscCaptureSamples)
            count = OscTrimmedSamples;
    };
    trim(c.countCh1, setup.trimCh1);
    trim(c.countCh2, setup.trimCh2);
    return c;
}

namespace {

// A channel that is off gets an empty vector, and counts and trigger indices start at 0.
void SizeOscSamples(OscCapture& capture, std::size_t size) {
    capture.SamplesCh1.resize(capture.params.AcqCh1On ? size : 0);
    capture.SamplesCh2.resize(capture.params.AcqCh2On ? size : 0);
    capture.SampleCountCh1 = capture.SampleCountCh2 = 0;
    capture.TriggerIndexCh1 = capture.TriggerIndexCh2 = 0;
}

} // namespace

// For a stream, the size is AcqTargetCount + 1 clamped to 1 to SampleArraySize; for example, a
// target of −5 gives 1. AcqReady is cleared for the new run.
void OscCapture::SizeForRun() {
    // A streamed run writes up to index AcqTargetCount; a buffered one decodes OscCaptureSamples at most.
    SizeOscSamples(*this, params.Streamed()
                              ? static_cast<std::size_t>(std::clamp<std::int64_t>(
                                    std::int64_t{params.AcqTargetCount} + 1, 1, SampleArraySize))
                              : static_cast<std::size_t>(OscCaptureSamples));
    AcqReady = false;
}

void OscDecodeBuffer(OscCapture& capture, bool TrimToPowerOfTwo, bool filtrationOnCh1, bool filtrationOnCh2) {
    const OscRunParams& p = capture.params;
    OscDecodeSetup setup;
    setup.ch1On = p.AcqCh1On;
    setup.ch2On = p.AcqCh2On;
    setup.passCount = p.AcqPassCount;
    setup.calibration = p.ActiveCalibration;
    setup.rangeCodeCh2 = p.RangeCodeCh2;
    setup.mode8Bit = p.Mode8Bit;
    // Trimming applies when the caller asks for it or when that channel is filtered.
    setup.trimCh1 = TrimToPowerOfTwo || filtrationOnCh1;
    setup.trimCh2 = TrimToPowerOfTwo || filtrationOnCh2;
    // Sized before decoding, since DecodeOscCapture drops writes past a span's end.
    SizeOscSamples(capture, OscCaptureSamples);
    const OscDecodeCounts c = DecodeOscCapture(capture.RawAcqBuffer, p.OscParamBlock, setup,
                                               capture.SamplesCh1, capture.SamplesCh2);
    capture.SampleCountCh1 = c.countCh1;
    capture.SampleCountCh2 = c.countCh2;
    capture.TriggerIndexCh1 = c.triggerIndexCh1;
    capture.TriggerIndexCh2 = c.triggerIndexCh2;
}

namespace {

const std::array<std::uint8_t, 256>& ReversedBytes() {
    // Built once, on the first call. Example entries: 0x01 maps to 0x80 and 0x06 maps to 0x60.
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            int r = 0;
            for (int i = 0; i < 8; ++i)
                if (b & (1 << i)) r |= 0x80 >> i;
            t[b] = static_cast<std::uint8_t>(r);
        }
        return t;
    }();
    return table;
}

} // namespace

std::uint8_t ReverseByteBits(std::uint8_t B) {
    return ReversedBytes()[B];
}

LanStaged DecodeLanBuffer(std::span<const std::uint8_t, LanCaptureBytes> rawIn, const LanParamBytes& block,
                          bool busAInverse) {
    LanStaged out;
    // A copy, so the rotations below leave the caller's buffer unchanged.
    std::array<std::uint8_t, LanCaptureBytes> raw{};
    std::copy(rawIn.begin(), rawIn.end(), raw.begin());
    const int rate = block[0];
    // The device's stop position in the ring, read from byte 136.
    int t = raw[136];
    const int R = block[7];
    const bool triggerOn = (block[2] & 0x80) != 0;
    const bool pulseSkip = (block[3] & 0x80) != 0;

    // bytes 0-135 followed by bytes 512-1919
    auto stageLong = [&](std::array<std::uint8_t, LanStageSize>& dst) {
        std::copy(raw.begin(), raw.begin() + 136, dst.begin());
        std::copy(raw.begin() + 512, raw.begin() + LanCaptureBytes, dst.begin() + 136);
    };

    // Rate codes 0 to 2 keep the first LanFastRateSamples bytes in order.
    if (rate <= 2) {
        out.busACount = LanFastRateSamples;
        std::copy(raw.begin(), raw.begin() + LanFastRateSamples, out.busA.begin());
    } else if (rate == 3 || rate == 4) {
        // For rate 4, t becomes its low three bits minus 1, with 0 wrapping to 7. For example,
        // 0x0A gives 1 and 8 gives 7.
        if (rate == 4) t = (t & 7) == 0 ? 7 : (t & 7) - 1;
        // The first eight samples come last in the device's buffer.
        std::rotate(raw.begin(), raw.begin() + 128, raw.begin() + 136);
        if (triggerOn && !pulseSkip) {
            // An eight-sample pre-trigger ring whose newest sample is at t.
            if (t < LanHighRateRingSamples - 1)
                std::rotate(raw.begin(), raw.begin() + t + 1, raw.begin() + LanHighRateRingSamples);
            out.preTrgCount = LanHighRateRingSamples;
        }
        out.busACount = LanHighRateSamples;
        stageLong(out.busA);
    } else if (rate == 5 && (block[1] & 0x80)) {
        // Both buses: bytes alternate A (even offsets) and B (odd offsets).
        std::array<std::uint8_t, LanStageSize> both{};
        stageLong(both);
        // Bus A takes the even bytes and bus B the odd ones.
        for (int i = 0; i < LanTwoBusSamples; ++i) {
            out.busA[i] = both[2 * i];
            out.busB[i] = both[2 * i + 1];
        }
        out.busACount = out.busBCount = LanTwoBusSamples;
    } else if (rate == 5) {
        if (triggerOn && !pulseSkip && !(block[1] & 0x40)) {
            if (t > 1) {
                // A ring of R samples; the device reports where it stopped writing.
                const int u = ((R - t + 1) % 256 + 256) % 256;
                if (u < R) std::rotate(raw.begin(), raw.begin() + u, raw.begin() + R);
            }
            // R − 1 pre-trigger samples, and 0 when R is 0.
            out.preTrgCount = std::max(0, R - 1);
        }
        out.busACount = LanBufferSamples;
        stageLong(out.busA);
    }

    if (busAInverse) {
        // Only the staged count of bus A is reversed.
        for (int i = 0; i < out.busACount; ++i)
            out.busA[i] = ReverseByteBits(out.busA[i]);
    }
    return out;
}

bool ArrangeLanStream(TDataBus& busA, std::int32_t preTrgCount, std::int32_t triggerIndex, bool triggerOn,
                      bool busAInverse) {
    bool rotated = false;
    // The ring is cut to the bus length. Example: ring 1000 and triggerIndex 300 move bytes 301 to
    // 999 to the front.
    const std::int64_t ring = std::min<std::int64_t>(preTrgCount, static_cast<std::int64_t>(busA.size()));
    if (triggerOn && triggerIndex >= 0 && ring - 1 > triggerIndex) {
        // The oldest samples follow the trigger byte; rotate in place so no scratch memory is needed.
        std::rotate(busA.begin(), busA.begin() + triggerIndex + 1, busA.begin() + ring);
        rotated = true;
    }
    // Reversal covers the whole streamed bus.
    if (busAInverse) {
        const auto& table = ReversedBytes();
        for (auto& b : busA)
            b = table[b];
    }
    return rotated;
}

void LANDecodeBuffer(LanCapture& c) {
    if (c.Streamed()) {
        // A capture a failed read ended keeps what came before, its ring as a stopped one's.
        const bool arrange = c.LanStopCode <= 1;
        // A stop code above 1 passes a ring of 0, so nothing is rotated.
        const bool rotated = ArrangeLanStream(c.BusAData, arrange ? c.LANPreTrgCount : 0, c.LanTriggerIndex,
                                              (c.params.block[2] & 0x80) != 0, c.LanBusAInverse);
        if (rotated) TDataBus().swap(c.BusBData); // it served as the scratch memory of the reordering
        return;
    }
    const LanStaged s = DecodeLanBuffer(
        std::span<const std::uint8_t, LanCaptureBytes>(c.RawAcqBuffer.data(), LanCaptureBytes),
        c.params.block, c.LanBusAInverse);
    c.BusACount = s.busACount;
    c.BusBCount = s.busBCount;
    c.LANPreTrgCount = s.preTrgCount;
    // Both buses are sized to their staged counts; bus B is empty for single-bus rates.
    c.BusAData.assign(s.busA.begin(), s.busA.begin() + s.busACount);
    c.BusBData.assign(s.busB.begin(), s.busB.begin() + s.busBCount);
}

} // namespace quarvel

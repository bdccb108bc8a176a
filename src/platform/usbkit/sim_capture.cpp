/*
 * Simulates the acquisition firmware of an oscilloscope and logic analyser. Setup blocks are
 * parsed into SimAnalogSetup or SimLanSetup, samples are synthesised from SimSignals at a running
 * device time, and they are packed into the raw capture byte layouts the host reads back in
 * chunks. InstallCaptureFirmware registers request handlers that share one CaptureRuntime. A setup
 * request stops any stream and either starts a new stream or takes a capture and replies its first
 * chunk. Read-buffer requests serve later chunks of the last capture. The IN source feeds stream
 * bytes, each with a delay derived from TickCount. Each capture moves the device time forward, so
 * the next capture starts later.
 */
#include "platform/usbkit/sim_capture.h"

#include "platform/clock.h"
#include "platform/usbkit/sim_device.h"
#include "platform/usbkit/sim_stand.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quarvel::usbkit {

namespace {

constexpr double ClockHz = 24000000.0;
// These are byte offsets in the analog capture: the end of the 5-byte group area, the low bits of
// the split ring group, the low bits of the trailing samples, and the two little-endian bytes of
// the ring position.
constexpr int GroupAreaEnd = 1404;
constexpr int SplitLowBits = 1408;
constexpr int TailLowBits = 1409;
constexpr int RingPosition = 1410;
// How far the device looks for its trigger before the capture counts as never triggered.
constexpr int TriggerSearchSamples = 1 << 21;
// Device time between two captures, so that free-running captures do not repeat the same phase.
constexpr double DeadTime = 0.0137;

// Which channel a range code selects: 8 and 11 channel A, 9 and 10 channel B.
int ChannelOfCode(std::uint8_t code) {
    return (code == 9 || code == 10) ? 1 : 0;
}

// Reads eight bytes as a little-endian integer (byte at+7 lands in the top bits) and copies those
// bits into a double.
double ReadDouble(std::span<const std::uint8_t> b, std::size_t at) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | b[at + static_cast<std::size_t>(i)];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Pseudo-random ring phase from the device time (the device's ring runs freely until the trigger).
std::uint32_t Scramble(double t) {
    // Rounds the time to steps of 0.1 µs, so equal device times give the same phase, then mixes
    // the bits so that nearby times give unrelated results.
    auto x = static_cast<std::uint64_t>(std::llround(t * 1e7));
    x ^= x >> 31;
    x *= 0x9E3779B97F4A7C15ULL;
    x ^= x >> 29;
    return static_cast<std::uint32_t>(x);
}

} // namespace

SimTrueCalibration SimTrueCalibration::Defaults() {
    SimTrueCalibration c;
    c.kRange = {SimRangeCoefficients{21.670187140998, 0.000652736885723695},
                SimRangeCoefficients{21.8159860955, 0.000651756143127593}};
    c.kx10Range = {SimRangeCoefficients{2.18039644506792, 6.53786390669425e-05},
                   SimRangeCoefficients{2.16548485921066, 6.57959854320553e-05}};
    return c;
}

SimTrueCalibration SimTrueCalibration::FromRecord(std::span<const std::uint8_t> record) {
    // Each channel has a 32-byte record: kRange u0 and k, then kx10Range u0 and k, each a
    // little-endian double. A first byte of 0xFF, or any non-finite u0 or non-positive k, makes
    // the whole record fall back to Defaults rather than only the bad channel.
    if (record.size() < 64 || record[0] == 0xFF) return Defaults();
    SimTrueCalibration c;
    for (int ch = 0; ch < 2; ++ch) {
        const std::size_t base = 32u * static_cast<std::size_t>(ch);
        c.kRange[ch] = {ReadDouble(record, base), ReadDouble(record, base + 8)};
        c.kx10Range[ch] = {ReadDouble(record, base + 16), ReadDouble(record, base + 24)};
        const auto valid = [](const SimRangeCoefficients& r) { return std::isfinite(r.u0) && r.k > 0.0; };
        if (!valid(c.kRange[ch]) || !valid(c.kx10Range[ch])) return Defaults();
    }
    return c;
}

int SimAdcCode(double volts, const SimRangeCoefficients& c) {
    // The code falls as the voltage rises. With channel A's default kRange, 0 V gives 21.670187 /
    // (0.000652737 × 64) ≈ 518.7, which rounds to 519. Results are clamped to the 10-bit range
    // 0-1023, and a non-finite quotient (such as k = 0) gives 0.
    const double s = (c.u0 - volts) / (c.k * 64.0);
    if (!std::isfinite(s)) return 0;
    return static_cast<int>(std::clamp(std::nearbyint(s), 0.0, 1023.0));
}

SimAnalogSetup SimParseAnalogBlock(std::span<const std::uint8_t> b, std::uint16_t value,
                                   std::uint16_t index) {
    SimAnalogSetup s;
    // A block shorter than 13 bytes yields a default setup with no channel on.
    if (b.size() < 13) return s;
    s.streamed = (b[0] & 0x80) != 0;
    s.triggerOn = (b[0] & 0x40) != 0;
    s.edgeBit = (b[0] & 0x20) != 0;
    s.external = (b[0] & 0x10) != 0;
    s.difference = (b[0] & 0x08) != 0;
    s.preTrigger = b[2];
    s.triggerRangeCode = b[3];
    // When bytes 4 and 5 differ, both channels are on, byte 4 giving channel A's range and byte 5
    // channel B's. When they are equal, ChannelOfCode picks the single active channel.
    if (b[4] != b[5]) {
        s.channelOn = {true, true};
        s.kRange = {b[4] == 11, b[5] == 10};
    } else {
        const int ch = ChannelOfCode(b[4]);
        s.channelOn[ch] = true;
        s.kRange[ch] = b[4] == 10 || b[4] == 11;
    }
    s.acCoupled = {(b[12] & 0x40) != 0, (b[12] & 0x20) != 0};
    // Bit 0x02 of byte 0 means value is the rate itself, otherwise value counts tens. For example,
    // value 7000 with the bit clear requests 70000 Hz; 24e6 / 70000 truncates to a divider of 342,
    // so the rate is about 70175 Hz. A value of 0 gives a rate of 1 Hz.
    const double requested = (b[0] & 0x02) ? value : value * 10.0;
    // The device divides its clock as the program computes the rate: the whole cycles of the period.
    const double divider = std::clamp(std::trunc(ClockHz / std::max(requested, 1.0)), 1.0, 24e6);
    s.rate = ClockHz / divider;
    s.triggerCode = index;
    return s;
}

// Packs 10-bit samples into 5-byte groups: four high bytes (v >> 2), then one byte holding each
// sample q's low two bits at bits 2q-2q+1. Samples beyond x still advance j but encode as 0.
std::array<std::uint8_t, SimAnalogCaptureBytes> SimEncodeAnalogCapture(std::span<const std::uint16_t> x,
                                                                       int preTrigger, bool triggerOn,
                                                                       std::uint16_t ringPosition) {
    std::array<std::uint8_t, SimAnalogCaptureBytes> raw{};
    int j = 0;
    auto next = [&]() -> int { return j < static_cast<int>(x.size()) ? (x[j++] & 0x3FF) : (++j, 0); };
    auto setLow = [&](int at, int shift, int v) {
        raw[at] = static_cast<std::uint8_t>((raw[at] & ~(3 << shift)) | ((v & 3) << shift));
    };

    // The ring length L is in bytes, at 5 bytes per 4 samples. For example, preTrigger 100 gives L
    // = 125.
    const int L = triggerOn ? static_cast<int>(std::nearbyint(preTrigger * 1.25)) : 0;
    if (L > 0) {
        // The ring holds whole 5-byte groups; the device's write position splits the newest group: its
        // high bytes already overwrote the start of the oldest group, its low bits wait in byte 1408.
        const int r = ringPosition % 5;
        // The ring is rotated to begin at ringPosition when that lies inside it. pos wraps every
        // offset modulo L.
        const int start = ringPosition < L ? ringPosition : 0;
        auto pos = [&](int k) { return (start + k) % L; };
        for (int q = r; q < 4; ++q) {
            const int v = next();
            raw[pos(q - r)] = static_cast<std::uint8_t>(v >> 2);
            setLow(pos(4 - r), 2 * q, v);
        }
        int k = 5 - r;
        for (; k < L - r; k += 5) {
            for (int q = 0; q < 4; ++q) {
                const int v = next();
                raw[pos(k + q)] = static_cast<std::uint8_t>(v >> 2);
                setLow(pos(k + 4), 2 * q, v);
            }
        }
        // Byte 1408 keeps the low bits of the newest three samples, the newest in bits 5-4.
        for (int q = 0; q < r; ++q) {
            const int v = next();
            raw[pos(k + q)] = static_cast<std::uint8_t>(v >> 2);
            // For r = 4 the first shift is negative, so that sample's low bits are not kept.
            const int shift = 6 - 2 * r + 2 * q;
            if (shift >= 0) setLow(SplitLowBits, shift, v);
        }
        // Post-trigger data always resumes at sample preTrigger, however many samples the ring
        // used.
        j = preTrigger;
    }
    int g = L;
    for (; g < GroupAreaEnd; g += 5) {
        for (int q = 0; q < 4; ++q) {
            const int v = next();
            raw[g + q] = static_cast<std::uint8_t>(v >> 2);
            setLow(g + 4, 2 * q, v);
        }
    }
    // After the group area, up to three trailing samples have their low bits collected in byte
    // 1409.
    for (int q = 0; q < 3 && g + q < SimAnalogCaptureBytes; ++q) {
        const int v = next();
        raw[g + q] = static_cast<std::uint8_t>(v >> 2);
        setLow(TailLowBits, 2 * q, v);
    }
    raw[RingPosition] = static_cast<std::uint8_t>(ringPosition & 0xFF);
    raw[RingPosition + 1] = static_cast<std::uint8_t>(ringPosition >> 8);
    return raw;
}

// With one channel on, every sample belongs to it. With both on, samples alternate, and swap
// decides which channel sample 0 belongs to: the parity of ringPosition % 5 for an external
// trigger, or ChannelOfCode of the trigger range code for a channel trigger. For example, swap 1
// and k = 0 give channel 1.
int SimInterleavedChannel(const SimAnalogSetup& s, std::uint16_t ringPosition, int k) {
    if (!(s.channelOn[0] && s.channelOn[1])) return s.channelOn[1] ? 1 : 0;
    int swap = 0;
    if (s.triggerOn) swap = s.external ? (ringPosition % 5) & 1 : ChannelOfCode(s.triggerRangeCode);
    return (swap + k) % 2 == 1 ? 1 : 0;
}

std::optional<std::array<std::uint8_t, SimAnalogCaptureBytes>> SimCaptureAnalog(const SimSignals& description,
                                                                                const SimTrueCalibration& cal,
                                                                                const SimAnalogSetup& s,
                                                                                double& now) {
    // Returns the capture and moves now past it. When no trigger is found within
    // TriggerSearchSamples, it returns nothing and still advances now by the search's duration.
    const bool both = s.channelOn[0] && s.channelOn[1];
    const int m = both ? 2 : 1;
    const double f = s.rate > 0.0 ? s.rate : 1.0;
    auto coefficients = [&](int ch) -> const SimRangeCoefficients& {
        return s.kRange[ch] ? cal.kRange[ch] : cal.kx10Range[ch];
    };
    auto sampleAt = [&](int ch, double t) {
        const int v =
            SimAdcCode(SimAnalogValue(description.analog[ch], t, s.acCoupled[ch]), coefficients(ch));
        return s.eightBit ? (v | 3) : v;
    };

    double tStart = now;
    std::uint16_t ringPosition = 0;
    const int L = static_cast<int>(std::nearbyint(s.preTrigger * 1.25));
    if (s.triggerOn) {
        // The count of 16-bit steps decreases as the voltage rises.
        const int levelDelay = (!s.external && !s.difference) ? 4 * m : 0;
        const int pass = std::max(0, s.preTrigger - levelDelay);
        const int perChannelIndex = std::max(0, both ? pass / 2 - 1 : pass - 1);
        // The ring position is pseudo-random in [0, L) and seeded from the device time.
        ringPosition = L > 0 ? static_cast<std::uint16_t>(Scramble(now) % static_cast<std::uint32_t>(L)) : 0;

        double tTrigger = 0.0;
        int triggerChannel = 0;
        bool found = false;
        if (s.external) {
            // The external input follows channel A's generator: it rises at the start of each period.
            const double fa = description.analog[0].frequency;
            if (fa > 0.0) {
                // Finds the first period start (rising) or mid-period (falling) of channel A's
                // generator at or after preTrigger + 1 samples. For example, fa = 1000 and
                // earliest = 0.0123 s with a rising edge give ceil(12.3) = 13, so the trigger is
                // at 0.013 s. A zero frequency never triggers.
                const double earliest = now + (s.preTrigger + 1) / f;
                const double offset = s.edgeBit ? 0.0 : 0.5;
                tTrigger = (std::ceil(earliest * fa - offset) + offset) / fa;
                found = true;
            }
            triggerChannel = SimInterleavedChannel(s, ringPosition, 0);
        } else {
            // With both channels on, the trigger channel is the one ChannelOfCode does not give
            // for the trigger range code.
            triggerChannel = both ? 1 - ChannelOfCode(s.triggerRangeCode) : (s.channelOn[1] ? 1 : 0);
            // The search steps by m samples because each channel is sampled only every m-th
            // sample.
            const double step = m / f;
            const double t0 = now + (s.preTrigger + 1) / f;
            // ADC codes are scaled by 64 so they compare directly with the 16-bit trigger code.
            int previous = 64 * sampleAt(triggerChannel, t0);
            for (int i = 1; i < TriggerSearchSamples && !found; ++i) {
                const double t = t0 + i * step;
                const int current = 64 * sampleAt(triggerChannel, t);
                if (s.difference) {
                    // In difference mode the trigger code is read as a signed 16-bit step. For
                    // example, index 0xFFC0 is -64 and needs a drop of at least 64, which is one
                    // ADC code.
                    const int code = static_cast<std::int16_t>(s.triggerCode);
                    const int delta = current - previous;
                    found = code < 0 ? delta <= code : delta >= code;
                } else {
                    const int level = s.triggerCode;
                    found = s.edgeBit ? (previous < level && current >= level)
                                      : (previous > level && current <= level);
                }
                if (found) tTrigger = t;
                previous = current;
            }
        }
        if (!found) {
            now += TriggerSearchSamples / f;
            return std::nullopt;
        }
        // k is the trigger's position in the interleaved sample sequence. It moves up by one when
        // sample k would belong to the other channel. tStart is then set so that sample k falls
        // exactly on tTrigger.
        int k = perChannelIndex;
        if (both) {
            k = 2 * perChannelIndex;
            if (SimInterleavedChannel(s, ringPosition, k) != triggerChannel) ++k;
        }
        tStart = tTrigger - k / f;
    }

    std::vector<std::uint16_t> samples(SimAnalogEncodeSamples);
    for (int k = 0; k < SimAnalogEncodeSamples; ++k) {
        const int ch = SimInterleavedChannel(s, ringPosition, k);
        samples[k] = static_cast<std::uint16_t>(sampleAt(ch, tStart + k / f));
    }
    // The next capture starts DeadTime after this one ends.
    now = tStart + SimAnalogEncodeSamples / f + DeadTime;
    return SimEncodeAnalogCapture(samples, s.preTrigger, s.triggerOn, ringPosition);
}

std::vector<std::uint8_t> SimAnalogChunk(std::span<const std::uint8_t, SimAnalogCaptureBytes> capture,
                                         int n) {
    // The capture is served in 512-byte chunks, the last one shorter. A negative or out-of-range n
    // gives an empty chunk, which the read handler answers with no reply.
    const int from = 512 * n;
    if (n < 0 || from >= SimAnalogCaptureBytes) return {};
    const int to = std::min(from + 512, SimAnalogCaptureBytes);
    return {capture.begin() + from, capture.begin() + to};
}

// ---- Logic analyser
// ----------------------------------------------------------------------------------------

SimLanSetup SimParseLanBlock(std::span<const std::uint8_t> b, std::uint16_t value, std::uint16_t index) {
    SimLanSetup s;
    if (b.size() < 9) return s;
    s.rateCode = b[0];
    // Rate codes 0-4 use fixed dividers. Other codes take the divider as the 16-bit negation of
    // value. For example, value 65416 gives a divider of 120 and a rate of 200 kHz, and value 0
    // gives 65536.
    static constexpr int fixedDividers[5] = {3, 4, 6, 9, 12};
    const int divider = s.rateCode <= 4 ? fixedDividers[s.rateCode]
                                        : (value == 0 ? 65536 : 65536 - value); // minus the divider, 16 bits
    s.clock = SimRational{static_cast<std::int64_t>(ClockHz), divider};
    s.rate = ClockHz / divider;
    s.busBInput = (b[1] & 0x80) != 0;
    s.generator = (b[1] & 0x40) != 0;
    s.loopGeneration = (b[1] & 0x08) != 0;
    s.externalClock = (b[1] & 0x20) != 0;
    s.externalClockLine = 8 + (b[4] & 7); // the clock input is a bus B line
    s.triggerOn = (b[2] & 0x80) != 0;
    s.pattern = (b[2] & 0x40) != 0;
    s.rising = (b[2] & 0x20) != 0;
    s.triggerOnBusA = (b[2] & 0x10) != 0;
    auto lineOfMask = [](std::uint8_t mask) {
        for (int i = 0; i < 8; ++i)
            if (mask & (1 << i)) return i;
        return 0;
    };
    if (s.rateCode <= 4) {
        // At the fastest rates the edge comes from a bus B line.
        s.edgeLine = 8 + (b[4] & 7);
        s.rising = (b[4] & 8) != 0;
    } else {
        s.edgeLine = (s.triggerOnBusA ? 0 : 8) + lineOfMask(b[5]);
    }
    s.patternValue = b[5];
    s.patternCare = b[6];
    s.pulseSkip = (b[3] & 0x80) != 0;
    s.pulseLine = ((b[3] & 0x40) ? 0 : 8) + lineOfMask(b[8]);
    s.pulseRising = (b[3] & 0x20) != 0;
    const int low = index & 0xFF;
    const int high = index >> 8;
    // The low byte is kept as it is, and the high byte is decremented (within 8 bits) when the low
    // byte is non-zero. For example, 0x0305 gives 0x0205 = 517, while 0x0300 stays 768.
    s.pulseCount = ((high - (low != 0 ? 1 : 0)) & 0xFF) << 8 | low;
    s.preTrigger = b[7];
    return s;
}

std::array<std::uint8_t, SimLanCaptureBytes> SimEncodeLanCapture(std::span<const std::uint8_t> busA,
                                                                 std::span<const std::uint8_t> busB,
                                                                 const SimLanSetup& s, std::uint8_t t) {
    std::array<std::uint8_t, SimLanCaptureBytes> raw{};
    auto a = [&](int i) -> std::uint8_t { return i < static_cast<int>(busA.size()) ? busA[i] : 0; };
    auto bb = [&](int i) -> std::uint8_t { return i < static_cast<int>(busB.size()) ? busB[i] : 0; };
    // Sample i of the long layouts sits at byte i (0-135) or at byte 376 + i (136-1543).
    auto longAt = [](int i) { return i < 136 ? i : 376 + i; };

    // Rate codes up to 2 store only 128 bus A samples, in bytes 0-127.
    if (s.rateCode <= 2) {
        for (int i = 0; i < 128; ++i)
            raw[i] = a(i);
    } else if (s.rateCode <= 4) {
        std::array<std::uint8_t, 8> head{};
        for (int i = 0; i < 8; ++i)
            head[i] = a(i);
        // Rate code 4 shifts t down by one, with 0 wrapping to 7. The ring is applied only when tt
        // < 7; for example, tt = 2 puts sample 0 at head[3] and sample 7 at head[2].
        int tt = s.rateCode == 4 ? ((t & 7) == 0 ? 7 : (t & 7) - 1) : t;
        if (s.triggerOn && !s.pulseSkip && tt < 7) {
            // An eight-sample ring whose newest sample is at tt.
            for (int k = 0; k < 8; ++k)
                head[(tt + 1 + k) % 8] = a(k);
        }
        for (int i = 0; i < 8; ++i)
            raw[128 + i] = head[i];
        // Samples 8-135 take bytes 0-127 and the eight head samples take bytes 128-135. Byte 136
        // is then overwritten with t.
        for (int i = 8; i < 136; ++i)
            raw[i - 8] = a(i);
        for (int i = 136; i < 1544; ++i)
            raw[longAt(i)] = a(i);
        raw[136] = t;
    } else if (s.busBInput) {
        // With bus B input, 772 samples of each bus alternate A then B through the long positions.
        for (int i = 0; i < 772; ++i) {
            raw[longAt(2 * i)] = a(i);
            raw[longAt(2 * i + 1)] = bb(i);
        }
        raw[136] = t;
    } else {
        for (int i = 0; i < 1544; ++i)
            raw[longAt(i)] = a(i);
        const int R = s.preTrigger;
        if (s.triggerOn && !s.pulseSkip && !s.generator && t > 1) {
            // The ring is used only when the stop position u, taken modulo 256, lies inside it.
            // For example, R = 10 and t = 5 give u = 6, so sample 0 goes to byte 6 and sample 4
            // wraps to byte 0.
            const int u = ((R - t + 1) % 256 + 256) % 256;
            if (u < R) {
                // The ring of R samples: the device stopped writing at u.
                for (int k = 0; k < R; ++k)
                    raw[(u + k) % R] = a(k);
            }
        }
        raw[136] = t;
    }
    return raw;
}

double SimLanRate(const SimSignals& description, const SimLanSetup& s) {
    // With an external clock, the rate is the clock line's frequency when that line carries a
    // clock pattern, and 1 MHz otherwise.
    if (!s.externalClock) return s.rate > 0.0 ? s.rate : 1.0;
    const SimDigitalLine& clock = description.lines[static_cast<size_t>(s.externalClockLine)];
    return clock.pattern == SimLinePattern::Clock && clock.frequency > 0.0 ? clock.frequency : 1e6;
}

SimRational SimLanSampleRate(const SimSignals& description, const SimLanSetup& s) {
    // Returns the exact rational form of SimLanRate, used for sample times, and falls back to 1 Hz
    // or 1 MHz when the numerator is not positive.
    if (!s.externalClock) return s.clock.num > 0 ? s.clock : SimRational{1, 1};
    const SimRational r = SimRationalOf(SimLanRate(description, s));
    return r.num > 0 ? r : SimRational{1000000, 1};
}

std::optional<std::array<std::uint8_t, SimLanCaptureBytes>>
SimCaptureLan(const SimSignals& description, const SimLanSetup& s,
              const std::array<std::uint8_t, SimGeneratorSteps>& generator, double& now) {
    // Samples are counted from the start; the generator steps once per sample from there.
    const SimRational rate = SimLanSampleRate(description, s);
    // Sample m is taken at SimSampleTime(origin, rate, m). Exact rational steps keep long runs
    // free of accumulated rounding.
    const SimTime origin = SimTime::FromSeconds(now);
    auto generatorAt = [&](std::int64_t m, SimTime t) -> std::uint8_t {
        if (!s.generator) return SimPcaOutputs(description, t); // the frequency/PWM generator's outputs
        // Past the table, the generator either loops through it or holds its last step.
        if (m < SimGeneratorSteps) return generator[static_cast<std::size_t>(m)];
        return s.loopGeneration ? generator[static_cast<std::size_t>(m % SimGeneratorSteps)]
                                : generator[SimGeneratorSteps - 1];
    };
    auto bus = [&](int b, std::int64_t m) {
        const SimTime t = SimSampleTime(origin, rate, m);
        const std::uint8_t g = generatorAt(m, t);
        // While the generator runs, bus B carries its output instead of the wire value.
        if (b == 1 && s.generator) return g;
        return SimBusWireValue(description, b, t, g);
    };
    auto line = [&](int l, std::int64_t m) { return (bus(l / 8, m) >> (l % 8)) & 1; };

    int count = 1544;
    if (s.rateCode <= 2)
        count = 128;
    else if (s.busBInput && s.rateCode == 5)
        count = 772;

    // Where the trigger sample lands in the capture.
    int triggerIndex = 0;
    const bool ring = s.triggerOn && !s.pulseSkip;
    if (ring && (s.rateCode == 3 || s.rateCode == 4))
        triggerIndex = 7;
    else if (ring && s.rateCode == 5 && !s.busBInput && !s.generator)
        triggerIndex = std::max(0, s.preTrigger - 1);

    std::int64_t first = 0;
    if (s.triggerOn) {
        const std::int64_t m0 = triggerIndex + 1;
        auto hit = [&](std::int64_t prev, std::int64_t m) {
            if (s.pattern) {
                // A pattern trigger reads bus A at rate codes up to 4 or when triggerOnBusA is
                // set, and ignores bits outside patternCare.
                const std::uint8_t v = bus(s.triggerOnBusA || s.rateCode <= 4 ? 0 : 1, m);
                return (v & s.patternCare) == s.patternValue;
            }
            const int p = line(s.edgeLine, prev);
            const int c = line(s.edgeLine, m);
            return s.rising ? (!p && c) : (p && !c);
        };
        int i = 1;
        bool found = false;
        // When the loop ends, m0 + i - 1 is the trigger sample. With pulse skipping it instead
        // becomes the sample of the last counted pulse edge.
        for (; i < TriggerSearchSamples && !found; ++i)
            found = hit(m0 + i - 1, m0 + i);
        int pulses = s.pulseSkip ? s.pulseCount : 0;
        for (; found && pulses > 0 && i < TriggerSearchSamples; ++i) {
            const int p = line(s.pulseLine, m0 + i - 1);
            const int c = line(s.pulseLine, m0 + i);
            if (s.pulseRising ? (!p && c) : (p && !c)) --pulses;
        }
        if (!found || pulses > 0) {
            // On failure, the device time moves past the whole search window.
            now = SimSampleTime(origin, rate, m0 + TriggerSearchSamples).Seconds();
            return std::nullopt;
        }
        // first puts that sample at triggerIndex. Because the search starts at m0 = triggerIndex +
        // 1, first is always positive.
        first = m0 + i - 1 - triggerIndex;
    }

    std::vector<std::uint8_t> a(static_cast<std::size_t>(count)), b(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        a[i] = bus(0, first + i);
        b[i] = bus(1, first + i);
    }
    now = SimSampleTime(origin, rate, first + count).Seconds() + DeadTime;

    std::uint8_t t = 0;
    // The stop byte t comes from the device time after this capture. Code 3 gives 0-7, code 4
    // gives 1-7 or 0, and code 5 gives 2 to preTrigger + 1.
    const std::uint32_t phase = Scramble(now);
    if (s.rateCode == 3)
        t = static_cast<std::uint8_t>(phase % 8);
    else if (s.rateCode == 4)
        t = static_cast<std::uint8_t>((phase % 8 + 1) & 7);
    else if (s.rateCode == 5 && s.preTrigger > 0)
        t = static_cast<std::uint8_t>(2 + phase % s.preTrigger);
    return SimEncodeLanCapture(a, b, s, t);
}

std::vector<std::uint8_t> SimLanChunk(std::span<const std::uint8_t, SimLanCaptureBytes> capture, int rateCode,
                                      int n) {
    // Rate codes up to 2 have a single 128-byte chunk.
    if (rateCode <= 2) {
        if (n != 0) return {};
        return {capture.begin(), capture.begin() + 128};
    }
    switch (n) {
    case 0:
        return {capture.begin() + 512, capture.begin() + 1024};
    case 1:
        return {capture.begin() + 1024, capture.begin() + 1536};
    // Chunk 2 runs from byte 1536 to the end of the capture and is resized to exactly 388 bytes
    // with zero padding. Chunk 3 serves bytes 0-136, which include the stop byte t.
    case 2: {
        std::vector<std::uint8_t> chunk(capture.begin() + 1536, capture.end());
        chunk.resize(388, 0);
        return chunk;
    }
    case 3:
        return {capture.begin(), capture.begin() + 137};
    default:
        return {};
    }
}

// ---- Streams
// ------------------------------------------------------------------------------------------------

SimAnalogStream::SimAnalogStream(const SimSignals& description, const SimTrueCalibration& cal,
                                 const SimAnalogSetup& setup, double startTime)
    : description_(description), cal_(cal), setup_(setup), start_(startTime),
      rate_(setup.rate > 0.0 ? setup.rate : 1.0) {}

double SimAnalogStream::Duration(std::size_t length) const {
    // Each byte carries 4/5 of a sample. For example, 500 bytes hold 400 samples, which last 400 /
    // rate seconds.
    return static_cast<double>(length) * 4.0 / 5.0 / rate_;
}

std::vector<std::uint8_t> SimAnalogStream::Next(std::size_t length) {
    const bool both = setup_.channelOn[0] && setup_.channelOn[1];
    // Only whole 5-byte groups are built. Bytes beyond length stay in pending_ for the next call,
    // and sample_ keeps counting, so time runs on without gaps between calls.
    while (pending_.size() < length) {
        std::uint8_t group[5] = {};
        for (int q = 0; q < 4; ++q) {
            // With both channels on, even samples come from channel A and odd samples from channel
            // B.
            const int ch = both ? static_cast<int>(sample_ % 2) : (setup_.channelOn[1] ? 1 : 0);
            const SimRangeCoefficients& c = setup_.kRange[ch] ? cal_.kRange[ch] : cal_.kx10Range[ch];
            const double t = start_ + static_cast<double>(sample_) / rate_;
            int v = SimAdcCode(SimAnalogValue(description_.analog[ch], t, setup_.acCoupled[ch]), c);
            if (setup_.eightBit) v |= 3;
            group[q] = static_cast<std::uint8_t>(v >> 2);
            group[4] = static_cast<std::uint8_t>(group[4] | ((v & 3) << (2 * q)));
            ++sample_;
        }
        pending_.insert(pending_.end(), group, group + 5);
    }
    std::vector<std::uint8_t> out(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
    return out;
}

SimLanStream::SimLanStream(const SimSignals& description, const SimLanSetup& setup, double startTime)
    : description_(description), origin_(SimTime::FromSeconds(startTime)),
      clock_(SimLanSampleRate(description, setup)), rate_(SimLanRate(description, setup)) {}

std::vector<std::uint8_t> SimLanStream::Next(std::size_t length) {
    // Each output byte is one bus A sample, with SimPcaOutputs as the generator value at that
    // time.
    std::vector<std::uint8_t> out(length);
    for (auto& b : out) {
        const SimTime t = SimSampleTime(origin_, clock_, sample_);
        b = SimBusWireValue(description_, 0, t, SimPcaOutputs(description_, t));
        ++sample_;
    }
    return out;
}

// ---- The firmware's acquisition requests
// -------------------------------------------------------------------

namespace {

constexpr uint8_t RequestAnalogBlock = 5;
constexpr uint8_t RequestReadBuffer = 6;
constexpr uint8_t RequestLanBlock = 7;
// Caps every reply and stream delay at one minute.
constexpr double MaxReplyDelayMs = 60000.0;

// All handlers share one instance through the shared_ptr captured in their lambdas. last selects
// which capture read-buffer requests serve.
struct CaptureRuntime {
    double deviceTime = 0.0; // seconds; never behind the tick count
    enum class Kind { None, Analog, Lan } last = Kind::None;
    std::array<std::uint8_t, SimAnalogCaptureBytes> analog{};
    std::array<std::uint8_t, SimLanCaptureBytes> lan{};
    int lanRateCode = 5;
    std::optional<SimAnalogStream> analogStream;
    std::optional<SimLanStream> lanStream;
    std::uint32_t streamResetCount = 0;
    std::uint32_t streamStartTick = 0;
    double streamStartTime = 0.0;

    double Now() {
        // Device time never lags the tick clock, but it can run ahead of it after a capture has
        // advanced it.
        deviceTime = std::max(deviceTime, TickCount() / 1000.0);
        return deviceTime;
    }
    void StopStreams() {
        analogStream.reset();
        lanStream.reset();
    }
    void StartStream(SimDevice& d, double t) {
        // The recorded reset count lets the IN source end the stream after a device reset. The
        // tick and time pair maps device time onto ticks.
        streamResetCount = d.State().resetCount;
        streamStartTick = TickCount();
        streamStartTime = t;
    }
};

// Milliseconds of device time from start to the device's current time (the capture's duration).
std::uint32_t DelayMs(double from, double to) {
    // For example, from 1.0 to 1.25 gives 250 ms. A negative span gives 0.
    return static_cast<std::uint32_t>(std::clamp((to - from) * 1000.0, 0.0, MaxReplyDelayMs));
}

} // namespace

void InstallCaptureFirmware(SimDevice& device) {
    auto rt = std::make_shared<CaptureRuntime>();
    const auto app = SimDevice::Mode::Application;

    device.SetHandler(app, RequestAnalogBlock, [rt](SimDevice& d, const SimRequest& r) {
        rt->StopStreams();
        d.ClearIn();
        std::vector<std::uint8_t> block = r.data;
        // An older device reads the x10 range codes (bytes 3-11) the other way round.
        if (d.State().oldRangeCodes)
            for (std::size_t i = 3; i < std::min<std::size_t>(block.size(), 12); ++i)
                if (block[i] == 8 || block[i] == 9) block[i] ^= 1;
        SimAnalogSetup s = SimParseAnalogBlock(block, r.value, r.index);
        s.eightBit = d.State().eightBit;
        // The converter keeps its factory coefficients whatever record the device stores.
        const SimTrueCalibration cal = SimTrueCalibration::FromRecord(SimDefaultCalibration());
        const SimSignals inputs = SimStandInputs(d.State());
        const double start = rt->Now();
        if (s.streamed) {
            rt->last = CaptureRuntime::Kind::None;
            rt->analogStream.emplace(inputs, cal, s, start);
            rt->StartStream(d, start);
            return;
        }
        // The capture advances rt->deviceTime itself, so the delay below covers the capture's own
        // duration.
        const auto capture = SimCaptureAnalog(inputs, cal, s, rt->deviceTime);
        if (!capture) {
            rt->last = CaptureRuntime::Kind::None; // no trigger: the device keeps waiting
            return;
        }
        rt->analog = *capture;
        rt->last = CaptureRuntime::Kind::Analog;
        // The first chunk is ready only after the device time the capture took.
        d.Reply(SimAnalogChunk(rt->analog, 0), DelayMs(start, rt->deviceTime));
    });

    device.SetHandler(app, RequestLanBlock, [rt](SimDevice& d, const SimRequest& r) {
        rt->StopStreams();
        d.ClearIn();
        const SimLanSetup s = SimParseLanBlock(r.data, r.value, r.index);
        const double start = rt->Now();
        // Rate code 6 streams bus A bytes instead of capturing.
        if (s.rateCode == 6) {
            rt->last = CaptureRuntime::Kind::None;
            rt->lanStream.emplace(d.State().inputs, s, start);
            rt->StartStream(d, start);
            return;
        }
        // The generator table is derived from the first two words of the device memory.
        const auto table = SimGeneratorTable(d.State().memory[0], d.State().memory[1]);
        const auto capture = SimCaptureLan(d.State().inputs, s, table, rt->deviceTime);
        if (!capture) {
            rt->last = CaptureRuntime::Kind::None;
            return;
        }
        rt->lan = *capture;
        rt->lanRateCode = s.rateCode;
        rt->last = CaptureRuntime::Kind::Lan;
        d.Reply(SimLanChunk(rt->lan, s.rateCode, 0), DelayMs(start, rt->deviceTime));
    });

    device.SetHandler(app, RequestReadBuffer, [rt](SimDevice& d, const SimRequest& r) {
        std::vector<std::uint8_t> chunk;
        // r.value is the chunk number. No capture, or an out-of-range chunk, leaves the request
        // without a reply.
        if (rt->last == CaptureRuntime::Kind::Analog)
            chunk = SimAnalogChunk(rt->analog, r.value);
        else if (rt->last == CaptureRuntime::Kind::Lan)
            chunk = SimLanChunk(rt->lan, rt->lanRateCode, r.value);
        if (!chunk.empty()) d.Reply(std::move(chunk));
    });

    // Stream packets become readable as the device produces them (at once without device pauses).
    device.SetInSource([rt](SimDevice& d, bool, std::uint32_t length, std::vector<std::uint8_t>&) {
        // Returning false in every case hands nothing back directly; stream bytes go out only
        // through QueueIn.
        if (!rt->analogStream && !rt->lanStream) return false;
        // A device reset since the stream started ends the stream.
        if (d.State().resetCount != rt->streamResetCount) {
            rt->StopStreams();
            return false;
        }
        std::vector<std::uint8_t> bytes;
        double until;
        if (rt->analogStream) {
            bytes = rt->analogStream->Next(length);
            until = rt->analogStream->Time();
        } else {
            bytes = rt->lanStream->Next(length);
            until = rt->lanStream->Time();
        }
        // readyTick is the tick at which the device time reaches the end of these bytes. For
        // example, a start tick of 1000 and 0.05 s of stream give 1050; at tick 1020 that means a
        // 30 ms delay.
        const double readyTick = rt->streamStartTick + (until - rt->streamStartTime) * 1000.0;
        const double delay = std::clamp(readyTick - TickCount(), 0.0, MaxReplyDelayMs);
        d.QueueIn(std::move(bytes), static_cast<std::uint32_t>(delay));
        return false; // queued above, with its ready time
    });
}

} // namespace quarvel::usbkit

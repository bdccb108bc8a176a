/*
 * Computes what the simulated inputs carry at a given instant. SimAnalogValue gives volts from a
 * waveform, and SimLineValue gives one digital line's level from its pattern. The bus functions
 * pack eight lines into a byte, let the frequency/PWM outputs replace B.0-B.4, and reverse bus A
 * for the newer wiring. Times are integer SimTime units and frequencies are SimRational fractions,
 * so cycle positions and sample instants come from exact 128-bit integer division. The I2C and
 * 1-Wire sessions are built once as lists of level changes and replayed every cycle; UART and SPI
 * levels are derived from their bytes directly.
 */
#include "platform/usbkit/sim_signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

namespace quarvel::usbkit {

SimSignals SimSignals::Defaults() {
    SimSignals s;
    s.analog[0] = {SimWaveform::Sine, 1.0, 0.0, 1000.0};
    s.analog[1] = {SimWaveform::Square, 0.5, 0.0, 1000.0};
    // Bit i of a 100 kHz counter is a square wave of 100 kHz / 2^(i+1), so A.0 runs at 50 kHz and
    // A.5 at 1562.5 Hz.
    for (int i = 0; i < 6; ++i)
        s.lines[i] = {SimLinePattern::CounterBit, 100000.0, i};
    s.lines[6] = {SimLinePattern::Generator, 0.0, 0};
    s.lines[7] = {SimLinePattern::Generator, 0.0, 1};
    const double clocks[4] = {1000.0, 2000.0, 5000.0, 10000.0};
    for (int i = 0; i < 4; ++i)
        s.lines[8 + i] = {SimLinePattern::Clock, clocks[i], 0};
    for (int i = 0; i < 4; ++i)
        s.lines[12 + i] = {SimLinePattern::CounterBit, 1000.0, i};
    return s;
}

SimSignals SimSignals::Protocols() {
    // Starting from the defaults keeps bus B's clocks and counter. The OneWire line ignores its
    // frequency, so 0 is harmless.
    SimSignals s = Defaults();
    s.lines[0] = {SimLinePattern::Uart, 9600.0, 0};
    s.lines[1] = {SimLinePattern::Uart, 9600.0, 1};
    s.lines[2] = {SimLinePattern::SpiClock, 10000.0, 0};
    s.lines[3] = {SimLinePattern::SpiMosi, 10000.0, 0};
    s.lines[4] = {SimLinePattern::SpiMiso, 10000.0, 0};
    s.lines[5] = {SimLinePattern::I2cClock, 10000.0, 0};
    s.lines[6] = {SimLinePattern::I2cData, 10000.0, 0};
    s.lines[7] = {SimLinePattern::OneWire, 0.0, 0};
    return s;
}

SimSignals SimSignals::Named(const char* name) {
    if (name != nullptr && std::string_view(name) == "protocols") return Protocols();
    return Defaults();
}

std::string_view SimUartText(int which) {
    return which == 0 ? std::string_view("Hello from Quarvel\r\n")
                      : std::string_view("Hi! 9600 8N1 here\r\n");
}

std::array<std::uint8_t, 3> SimSpiTransfer(std::int64_t n, bool mosi) {
    // Only the transfer number's low byte is used, so for transfer 258 k is 2 and MISO ends with
    // ~2 = 0xFD.
    const auto k = static_cast<std::uint8_t>(n & 0xFF);
    if (mosi) return {0x9F, k, 0x5A};
    return {0xFF, 0xC2, static_cast<std::uint8_t>(~k)};
}

std::array<std::uint8_t, 9> SimOneWireScratchpad() {
    // 25.5 degrees, alarm limits 75 and 70, 12-bit resolution.
    std::array<std::uint8_t, 9> pad = {0x98, 0x01, 0x4B, 0x46, 0x7F, 0xFF, 0x08, 0x10, 0};
    std::uint8_t crc = 0;
    // Computes the 1-Wire CRC-8 over the first 8 bytes, one bit at a time, least significant bit
    // first, with the reflected polynomial 0x8C.
    for (int k = 0; k < 8; ++k) {
        std::uint8_t byte = pad[static_cast<size_t>(k)];
        for (int b = 0; b < 8; ++b) {
            const bool mix = ((crc ^ byte) & 1) != 0;
            crc = static_cast<std::uint8_t>(crc >> 1);
            if (mix) crc ^= 0x8C;
            byte = static_cast<std::uint8_t>(byte >> 1);
        }
    }
    pad[8] = crc;
    return pad;
}

namespace {

using SimWide = __int128;
// SimWide products need 128 bits: 1000 s is 2.4e13 units, and multiplying that by a 1e6 Hz
// numerator gives 2.4e19, past the 64-bit range.
constexpr std::int64_t SimUnits = SimTime::UnitsPerSecond;

SimWide SimFloorDiv(SimWide a, SimWide b) {
    // Rounds down instead of toward zero, so -7 / 2 gives -4 and counts stay right before time
    // zero.
    const SimWide q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Whole periods of a frequency up to t.
std::int64_t SimCycles(SimTime t, SimRational f) {
    // Computes floor(t × num / (UnitsPerSecond × den)): 1 ms (24e6 units) at 1000 Hz is exactly
    // one period.
    return static_cast<std::int64_t>(SimFloorDiv(SimWide(t.units) * f.num, SimWide(SimUnits) * f.den));
}

// Units since the start of the current cycle of a fixed length, minus `from` units (negative before it).
std::int64_t SimCycleOffset(SimTime t, std::int64_t cycle, std::int64_t from) {
    const std::int64_t r = t.units % cycle;
    // Makes the remainder non-negative: t = -1 with a cycle of 100 gives 99 before `from` is
    // subtracted.
    return (r < 0 ? r + cycle : r) - from;
}

constexpr std::int64_t SimUnitsOf(double seconds) {
    // Rounds to the nearest unit for the non-negative constants used here: 0.05 s gives
    // 1,200,000,000 units.
    return static_cast<std::int64_t>(seconds * static_cast<double>(SimUnits) + 0.5);
}

// A waveform as the offsets (units from its start) where its level changes; it starts and ends high.
struct SimWave {
    std::vector<std::int64_t> changes;
    std::int64_t t = 0;
    bool level = true;
    void Hold(bool v, std::int64_t units) {
        // Holding the same level again only lengthens it; no change is recorded.
        if (v != level) changes.push_back(t);
        level = v;
        t += units;
    }
    bool At(std::int64_t offset) const {
        if (offset < 0 || offset >= t) return true;
        // The number of changes at or before the offset gives the level. With changes {10, 30},
        // offset 20 counts one and reads low; offset 30 counts two and reads high.
        const auto n = std::upper_bound(changes.begin(), changes.end(), offset) - changes.begin();
        return n % 2 == 0;
    }
};

// A pointer write, a repeated start and a two-byte read of the sensor at 0x48, which acknowledges,
// stretches the clock once and gets NACK on the last byte; at 10 kHz, in quarter bits of SCL and SDA.
const std::array<SimWave, 2>& I2cWaves() {
    static const std::array<SimWave, 2> waves = [] {
        std::array<SimWave, 2> w;
        // A quarter bit at 10 kHz is 24e9 / 40000 = 600,000 units, or 25 µs.
        const std::int64_t q = SimUnits / 40000;
        auto put = [&](int scl, int sda, int quarters = 1) {
            w[0].Hold(scl != 0, quarters * q);
            w[1].Hold(sda != 0, quarters * q);
        };
        auto bit = [&](int b, int stretch = 0) {
            // Each bit takes four quarters plus any stretch: SCL low, high for two quarters, then
            // low. SDA holds throughout, so it changes only while SCL is low.
            put(0, b, 1 + stretch);
            put(1, b, 2);
            put(0, b);
        };
        auto byte = [&](int v, int ack, int stretch = 0) {
            for (int k = 7; k >= 0; --k)
                bit((v >> k) & 1, k == 7 ? stretch : 0);
            bit(ack);
        };
        // SDA falls while SCL is high, which is the start condition; the repeated start and the
        // stop below use the same edges.
        put(1, 0);
        put(0, 0);
        // 0x90 and 0x91 are 0x48 shifted left with the write or read bit. An ack of 0 holds SDA
        // low.
        byte(0x90, 0);
        byte(0x00, 0);
        put(0, 1);
        put(1, 1);
        put(1, 0);
        put(0, 0);
        byte(0x91, 0);
        byte(0x19, 0, 6); // the sensor holds SCL low before its first byte
        byte(0x80, 1);
        put(0, 0);
        put(1, 0);
        // The whole session is 195 quarters (4.875 ms), well inside its 20 ms cycle.
        put(1, 1);
        return w;
    }();
    return waves;
}

// Reset and presence, SKIP ROM, CONVERT T, reset and presence, SKIP ROM, READ SCRATCHPAD and its 9 bytes.
const SimWave& OneWireWave() {
    static const SimWave wave = [] {
        SimWave w;
        const std::int64_t us = SimUnits / 1000000;
        auto reset = [&] {
            // Holds the line low for 480 µs, releases it, then shows 120 µs low as the presence
            // pulse; each reset takes 980 µs.
            w.Hold(false, 480 * us);
            w.Hold(true, 30 * us);
            w.Hold(false, 120 * us);
            w.Hold(true, 350 * us);
        };
        auto write = [&](int v) {
            // Bits go least significant first. Every slot lasts 70 µs: a 1 has a short low and a 0
            // a long one.
            for (int k = 0; k < 8; ++k) {
                const bool one = ((v >> k) & 1) != 0;
                w.Hold(false, (one ? 6 : 60) * us);
                w.Hold(true, (one ? 64 : 10) * us);
            }
        };
        auto read = [&](int v) {
            for (int k = 0; k < 8; ++k) {
                const bool one = ((v >> k) & 1) != 0;
                w.Hold(false, (one ? 6 : 30) * us);
                w.Hold(true, (one ? 64 : 40) * us);
            }
        };
        reset();
        write(0xCC);
        write(0x44);
        reset();
        write(0xCC);
        write(0xBE);
        for (std::uint8_t b : SimOneWireScratchpad())
            read(b);
        return w;
    }();
    return wave;
}

// Level of an 8N1 text line: each text starts at a fixed place of a 50 ms cycle.
bool UartLevel(const SimDigitalLine& line, SimTime t) {
    // Text 0 starts 1 ms into each 50 ms cycle and its reply at 25 ms. At 9600 baud the
    // 20-character text takes 200 bits (about 20.8 ms), so the two never overlap.
    const std::int64_t offset =
        SimCycleOffset(t, SimUnitsOf(0.05), SimUnitsOf(line.bit == 0 ? 0.001 : 0.025));
    if (offset < 0 || line.frequency <= 0.0) return true;
    const std::int64_t bitIndex = SimCycles(SimTime{offset}, SimRationalOf(line.frequency));
    const std::string_view text = SimUartText(line.bit);
    // Each frame has ten bits: 0 is the start bit (low), 1-8 are the data bits least significant
    // first, and 9 is the stop bit (high).
    const std::int64_t frame = bitIndex / 10;
    if (frame >= static_cast<std::int64_t>(text.size())) return true;
    const std::int64_t p = bitIndex % 10;
    if (p == 0) return false;
    if (p == 9) return true;
    return (static_cast<std::uint8_t>(text[static_cast<size_t>(frame)]) >> (p - 1)) & 1;
}

// Mode 0 transfers: the clock rises in the middle of each bit, data most significant bit first.
bool SpiLevel(const SimDigitalLine& line, SimTime t) {
    const std::int64_t cycle = SimUnitsOf(0.005);
    // n counts 5 ms cycles and selects which transfer's bytes are sent; each transfer starts 0.5
    // ms into its cycle.
    const std::int64_t n = static_cast<std::int64_t>(SimFloorDiv(t.units, cycle));
    const std::int64_t offset = SimCycleOffset(t, cycle, SimUnitsOf(0.0005));
    // Outside a transfer the clock idles low and the data lines idle high.
    if (offset < 0 || line.frequency <= 0.0) return line.pattern != SimLinePattern::SpiClock;
    SimRational twice = SimRationalOf(line.frequency);
    twice.num *= 2;
    // Counts half bits, where an odd half has the clock high. At 10 kHz, 150 µs into the transfer
    // is half 3 (bit 1, clock high), and the 24 bits end after 2.4 ms.
    const std::int64_t halves = SimCycles(SimTime{offset}, twice);
    const std::int64_t bitIndex = halves / 2;
    if (bitIndex >= 24) return line.pattern != SimLinePattern::SpiClock;
    if (line.pattern == SimLinePattern::SpiClock) return halves % 2 == 1;
    const auto bytes = SimSpiTransfer(n, line.pattern == SimLinePattern::SpiMosi);
    return (bytes[static_cast<size_t>(bitIndex / 8)] >> (7 - bitIndex % 8)) & 1;
}

// Fraction of the period at time t, in [0, 1).
double Phase(double frequency, double t) {
    const double cycles = frequency * t;
    return cycles - std::floor(cycles);
}

// Repeatable pseudo-random value in [-1, 1] for a time (to the nanosecond).
double NoiseAt(double t) {
    // Mixes the nanosecond count with xor-shifts and multiplies so that neighbouring times give
    // unrelated values. The top 53 bits become a fraction in [0, 1), which is mapped onto [-1, 1).
    auto x = static_cast<std::uint64_t>(std::llround(t * 1e9));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return static_cast<double>(x >> 11) / static_cast<double>(1ULL << 53) * 2.0 - 1.0;
}

} // namespace

double SimAnalogValue(const SimAnalogSignal& s, double t, bool acCoupled) {
    const double p = Phase(s.frequency, t);
    double v = 0.0;
    switch (s.wave) {
    case SimWaveform::Sine:
        v = std::sin(2.0 * std::numbers::pi * p);
        break;
    case SimWaveform::Square:
        v = p < 0.5 ? 1.0 : -1.0;
        break;
    case SimWaveform::Triangle:
        // The triangle is -1 at phase 0, 0 at 0.25, +1 at 0.5 and back to 0 at 0.75.
        v = p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
        break;
    case SimWaveform::Noise:
        v = NoiseAt(t);
        break;
    case SimWaveform::DC:
        v = 1.0;
        break;
    }
    // DC ignores v and is offset plus amplitude, so AC coupling removes it completely.
    if (s.wave == SimWaveform::DC) return acCoupled ? 0.0 : s.offset + s.amplitude;
    return s.amplitude * v + (acCoupled ? 0.0 : s.offset);
}

SimTime SimTime::FromSeconds(double seconds) {
    return SimTime{std::llround(seconds * static_cast<double>(UnitsPerSecond))};
}

SimRational SimRationalOf(double value) {
    // Zero, negative, NaN and infinite values give 0/1, for which SimSampleTime returns its start.
    if (!(value > 0.0) || !std::isfinite(value)) return {0, 1};
    if (value == std::floor(value) && value < 9e15) return {static_cast<std::int64_t>(value), 1};
    // Continued fraction convergents until the value is met or the denominator would pass 1000.
    std::int64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    double x = value;
    // For 7812.5 the first convergent is 7812/1; the remainder 0.5 gives x = 2 and the exact
    // 15625/2. 0.75 goes 0/1, 1/1, 3/4, and 8e6 / 3 ends at 8000000/3.
    for (int i = 0; i < 40; ++i) {
        const double a = std::floor(x);
        const auto ai = static_cast<std::int64_t>(a);
        const std::int64_t h2 = ai * h1 + h0, k2 = ai * k1 + k0;
        if (k2 > 1000) break;
        h0 = h1;
        h1 = h2;
        k0 = k1;
        k1 = k2;
        const double frac = x - a;
        if (std::abs(value - static_cast<double>(h1) / static_cast<double>(k1)) <= 1e-12 * value ||
            frac < 1e-12)
            break;
        x = 1.0 / frac;
    }
    if (k1 == 0) return {static_cast<std::int64_t>(std::llround(value)), 1};
    return {h1, k1};
}

SimTime SimSampleTime(SimTime start, SimRational rate, std::int64_t n) {
    if (rate.num <= 0) return start;
    // Exact whenever the rate divides the clock: at 8e6 / 3 samples per second, sample 1 falls
    // 24e9 × 3 / 8e6 = 9000 units after the start.
    return SimTime{start.units +
                   static_cast<std::int64_t>(SimFloorDiv(SimWide(n) * SimUnits * rate.den, rate.num))};
}

bool SimLineValue(const SimDigitalLine& line, SimTime t, std::uint8_t generator) {
    switch (line.pattern) {
    case SimLinePattern::Low:
        return false;
    case SimLinePattern::High:
        return true;
    case SimLinePattern::Clock: {
        if (line.frequency <= 0.0) return true;
        SimRational twice = SimRationalOf(line.frequency);
        // Counts half periods at twice the rate: at 1 kHz the first 0.5 ms is half 0 (high) and
        // the next is half 1 (low).
        twice.num *= 2;
        return SimCycles(t, twice) % 2 == 0; // high in the first half of each period
    }
    case SimLinePattern::CounterBit: {
        if (line.frequency <= 0.0) return false;
        const auto count = static_cast<std::uint64_t>(SimCycles(t, SimRationalOf(line.frequency)));
        // Clamping keeps the shift within the 64-bit count.
        return (count >> std::clamp(line.bit, 0, 63)) & 1;
    }
    case SimLinePattern::Generator:
        return (generator >> std::clamp(line.bit, 0, 7)) & 1;
    case SimLinePattern::Pulse: {
        if (line.frequency <= 0.0) return false;
        // The place in the period as a fraction of it, compared with the duty in whole numbers.
        const SimRational f = SimRationalOf(line.frequency);
        // The position (t × num) mod (UnitsPerSecond × den) uses the period scaled by the same
        // factor, and the line is high while position / period < duty, compared by
        // cross-multiplying. At 15625/2 Hz the scaled period is 48e9 (128 µs), and duty 0.75 stays
        // high below 36e9.
        const SimWide period = SimWide(SimUnits) * f.den;
        SimWide at = (SimWide(t.units) * f.num) % period;
        if (at < 0) at += period;
        const double duty = std::clamp(line.duty, 0.0, 1.0);
        if (duty <= 0.0) return false;
        if (duty >= 1.0) return true;
        const SimRational d = SimRationalOf(duty);
        return at * d.den < SimWide(d.num) * period;
    }
    case SimLinePattern::Uart:
        return UartLevel(line, t);
    case SimLinePattern::I2cClock:
    case SimLinePattern::I2cData: {
        if (line.frequency <= 0.0) return true;
        // The waves are drawn for 10 kHz; other rates stretch them.
        const std::int64_t offset = SimCycleOffset(t, SimUnitsOf(0.02), SimUnitsOf(0.002));
        const SimRational f = SimRationalOf(line.frequency);
        const auto scaled =
            offset < 0
                ? std::int64_t{-1}
                : static_cast<std::int64_t>(SimFloorDiv(SimWide(offset) * f.num, SimWide(10000) * f.den));
        return I2cWaves()[line.pattern == SimLinePattern::I2cData ? 1 : 0].At(scaled);
    }
    case SimLinePattern::OneWire:
        // The session starts 5 ms into every 50 ms cycle, whatever the line's frequency.
        return OneWireWave().At(SimCycleOffset(t, SimUnitsOf(0.05), SimUnitsOf(0.005)));
    case SimLinePattern::SpiClock:
    case SimLinePattern::SpiMosi:
    case SimLinePattern::SpiMiso:
        return SpiLevel(line, t);
    }
    // Reached only for a value outside the enumerators.
    return false;
}

bool SimLineValue(const SimDigitalLine& line, double t, std::uint8_t generator) {
    return SimLineValue(line, SimTime::FromSeconds(t), generator);
}

std::uint8_t SimBusValue(const SimSignals& s, int bus, SimTime t, std::uint8_t generator) {
    std::uint8_t v = 0;
    for (int i = 0; i < 8; ++i) {
        const bool driven = bus == 1 && i < 5 && s.pcaOutputs[static_cast<std::size_t>(i)].has_value();
        const SimDigitalLine& line =
            driven ? *s.pcaOutputs[static_cast<std::size_t>(i)] : s.lines[8 * bus + i];
        if (SimLineValue(line, t, generator)) v |= static_cast<std::uint8_t>(1u << i);
    }
    return v;
}

std::uint8_t SimBusValue(const SimSignals& s, int bus, double t, std::uint8_t generator) {
    return SimBusValue(s, bus, SimTime::FromSeconds(t), generator);
}

std::uint8_t SimPcaOutputs(const SimSignals& s, SimTime t) {
    std::uint8_t v = 0;
    for (std::size_t i = 0; i < s.pcaOutputs.size(); ++i)
        if (s.pcaOutputs[i] && SimLineValue(*s.pcaOutputs[i], t, 0)) v |= static_cast<std::uint8_t>(1u << i);
    return v;
}

std::uint8_t SimPcaOutputs(const SimSignals& s, double t) {
    return SimPcaOutputs(s, SimTime::FromSeconds(t));
}

std::uint8_t SimBusWireValue(const SimSignals& s, int bus, SimTime t, std::uint8_t generator) {
    std::uint8_t v = SimBusValue(s, bus, t, generator);
    if (bus != 0 || !s.busAReversed) return v;
    std::uint8_t r = 0;
    // Moves bit i to bit 7 - i: 0x01 becomes 0x80 and 0x06 becomes 0x60.
    for (int i = 0; i < 8; ++i)
        if (v & (1u << i)) r |= static_cast<std::uint8_t>(0x80u >> i);
    return r;
}

std::uint8_t SimBusWireValue(const SimSignals& s, int bus, double t, std::uint8_t generator) {
    return SimBusWireValue(s, bus, SimTime::FromSeconds(t), generator);
}

std::array<std::uint8_t, SimGeneratorSteps> SimGeneratorTable(std::span<const std::uint8_t> memory0,
                                                              std::span<const std::uint8_t> memory1) {
    std::array<std::uint8_t, SimGeneratorSteps> table{};
    auto take = [&](std::span<const std::uint8_t> memory, std::size_t offset, int first, int length) {
        for (int i = 0; i < length; ++i) {
            const std::size_t at = offset + static_cast<std::size_t>(i);
            // Bytes beyond a memory's size read as 0, so short spans leave the rest of the table
            // zero.
            table[first + i] = at < memory.size() ? memory[at] : 0;
        }
    };
    take(memory0, 0x70, 0, 128); // steps 0-127 at 0x70 and 0xB0
    // Steps 128-135 come from 0x30-0x37.
    take(memory0, 0x30, 128, 8);
    // Steps 136-1159 take memory 1's first 1024 bytes, and 128 + 8 + 1024 + 384 makes the 1544
    // steps.
    take(memory1, 0x000, 136, 1024);
    take(memory1, 0x640, 1160, 384); // steps 1160-1543 at 0x640 .. 0x7BF
    return table;
}

} // namespace quarvel::usbkit

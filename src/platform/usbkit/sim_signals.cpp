#include "platform/usbkit/sim_signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quarvel::usbkit {

SimSignals SimSignals::Defaults() {
    SimSignals s;
    s.analog[0] = {SimWaveform::Sine, 1.0, 0.0, 1000.0};
    s.analog[1] = {SimWaveform::Square, 0.5, 0.0, 1000.0};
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

namespace {

// Fraction of the period at time t, in [0, 1).
double Phase(double frequency, double t) {
    const double cycles = frequency * t;
    return cycles - std::floor(cycles);
}

// Repeatable pseudo-random value in [-1, 1] for a time (to the nanosecond).
double NoiseAt(double t) {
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
        v = p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
        break;
    case SimWaveform::Noise:
        v = NoiseAt(t);
        break;
    case SimWaveform::DC:
        v = 1.0;
        break;
    }
    if (s.wave == SimWaveform::DC) return acCoupled ? 0.0 : s.offset + s.amplitude;
    return s.amplitude * v + (acCoupled ? 0.0 : s.offset);
}

bool SimLineValue(const SimDigitalLine& line, double t, std::uint8_t generator) {
    switch (line.pattern) {
    case SimLinePattern::Low:
        return false;
    case SimLinePattern::High:
        return true;
    case SimLinePattern::Clock:
        return Phase(line.frequency, t) < 0.5;
    case SimLinePattern::CounterBit: {
        const auto count = static_cast<std::uint64_t>(std::floor(line.frequency * t));
        return (count >> std::clamp(line.bit, 0, 63)) & 1;
    }
    case SimLinePattern::Generator:
        return (generator >> std::clamp(line.bit, 0, 7)) & 1;
    case SimLinePattern::Pulse: {
        if (line.frequency <= 0.0) return false;
        // Whole nanoseconds: a sample exactly on an edge falls the same way in every period.
        const auto period = std::max<std::int64_t>(1, std::llround(1e9 / line.frequency));
        const auto high = std::llround(static_cast<double>(period) * line.duty);
        const std::int64_t at = std::llround(t * 1e9) % period;
        return (at < 0 ? at + period : at) < high;
    }
    }
    return false;
}

std::uint8_t SimBusValue(const SimSignals& s, int bus, double t, std::uint8_t generator) {
    std::uint8_t v = 0;
    for (int i = 0; i < 8; ++i) {
        const bool driven = bus == 1 && i < 5 && s.pcaOutputs[static_cast<std::size_t>(i)].has_value();
        const SimDigitalLine& line =
            driven ? *s.pcaOutputs[static_cast<std::size_t>(i)] : s.lines[8 * bus + i];
        if (SimLineValue(line, t, generator)) v |= static_cast<std::uint8_t>(1u << i);
    }
    return v;
}

std::uint8_t SimPcaOutputs(const SimSignals& s, double t) {
    std::uint8_t v = 0;
    for (std::size_t i = 0; i < s.pcaOutputs.size(); ++i)
        if (s.pcaOutputs[i] && SimLineValue(*s.pcaOutputs[i], t, 0)) v |= static_cast<std::uint8_t>(1u << i);
    return v;
}

std::uint8_t SimBusWireValue(const SimSignals& s, int bus, double t, std::uint8_t generator) {
    std::uint8_t v = SimBusValue(s, bus, t, generator);
    if (bus != 0 || !s.busAReversed) return v;
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (v & (1u << i)) r |= static_cast<std::uint8_t>(0x80u >> i);
    return r;
}

std::array<std::uint8_t, SimGeneratorSteps> SimGeneratorTable(std::span<const std::uint8_t> memory0,
                                                              std::span<const std::uint8_t> memory1) {
    std::array<std::uint8_t, SimGeneratorSteps> table{};
    auto take = [&](std::span<const std::uint8_t> memory, std::size_t offset, int first, int length) {
        for (int i = 0; i < length; ++i) {
            const std::size_t at = offset + static_cast<std::size_t>(i);
            table[first + i] = at < memory.size() ? memory[at] : 0;
        }
    };
    take(memory0, 0x70, 0, 128); // steps 0-127 at 0x70 and 0xB0
    take(memory0, 0x30, 128, 8);
    take(memory1, 0x000, 136, 1024);
    take(memory1, 0x640, 1160, 384); // steps 1160-1543 at 0x640 .. 0x7BF
    return table;
}

} // namespace quarvel::usbkit

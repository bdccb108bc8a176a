#pragma once
// The simulated device's signal description: what its analog inputs and its sixteen digital lines carry.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quarvel::usbkit {

enum class SimWaveform { Sine, Square, Triangle, Noise, DC };

struct SimAnalogSignal {
    SimWaveform wave = SimWaveform::Sine;
    double amplitude = 1.0; // volts (peak)
    double offset = 0.0;    // volts
    double frequency = 1000.0;
};

enum class SimLinePattern {
    Low,
    High,
    Clock,      // square wave at `frequency`
    CounterBit, // bit `bit` of a counter that counts at `frequency`
    Generator,  // bus B's generator output line `bit`, looped back
    Pulse,      // high for `duty` of each period of `frequency`, on whole nanoseconds
    Uart,       // 8N1 at `frequency` baud every 50 ms: `bit` 0 a text, 1 its reply
    SpiClock,   // mode 0 at `frequency`: three bytes every 5 ms, idle low
    SpiMosi,    // the data the master sends with SpiClock
    SpiMiso,    // the data the slave answers
    I2cClock,   // SCL of a sensor read at `frequency` every 20 ms
    I2cData,    // SDA of that read
    OneWire,    // DQ of a thermometer session every 50 ms
};

struct SimDigitalLine {
    SimLinePattern pattern = SimLinePattern::Low;
    double frequency = 0.0;
    int bit = 0;
    double duty = 0.5; // Pulse
};

inline constexpr int SimGeneratorSteps = 1544;

struct SimSignals {
    std::array<SimAnalogSignal, 2> analog; // channel A, channel B
    std::array<SimDigitalLine, 16> lines;  // A.0-A.7, B.0-B.7
    // The newer device: bus A is wired in reverse bit order, line A.0 in bit 7 of every bus A byte it sends
    // and of every bus A trigger bit it reads. Tests of the older wiring switch it off.
    bool busAReversed = true;
    // The default set: a 1 kHz sine of 1 V on A, a 1 kHz square of 0.5 V on B; on bus A a counter at 100 kHz
    // (bits 0-5 on A.0-A.5) and the generator outputs B.0, B.1 looped back to A.6, A.7; on bus B clocks of
    // 1, 2, 5 and 10 kHz (B.0-B.3) and a counter at 1 kHz (bits 0-3 on B.4-B.7).
    static SimSignals Defaults();
    // The protocol set: the defaults with UART on A.0 (RxD) and A.1 (TxD) at 9600 baud and SPI at 10 kHz on
    // A.2 (SCK), A.3 (MOSI), A.4 (MISO); I2C at 10 kHz on A.5 (SCL), A.6 (SDA) and 1-Wire on A.7 (DQ)
    // instead of the generator loop-back.
    static SimSignals Protocols();
    // The set QUARVEL_SIM_LINES names ("protocols"); the defaults otherwise.
    static SimSignals Named(const char* name);
    // Lines B.0-B.4 as the frequency/PWM generator drives them; empty: released (the line carries its own).
    std::array<std::optional<SimDigitalLine>, 5> pcaOutputs{};
};

// The texts of the Uart lines (0: the text, 1: its reply) and the bytes of SPI transfer n.
std::string_view SimUartText(int which);
std::array<std::uint8_t, 3> SimSpiTransfer(std::int64_t n, bool mosi);
// The scratchpad the 1-Wire thermometer sends: 8 bytes and their CRC.
std::array<std::uint8_t, 9> SimOneWireScratchpad();

// An instant of device time in whole units of 1/24,000,000,000 s, a thousandth of the device's 24 MHz clock
// cycle: every sample period the device divides from its clock, and every period of the signals it draws, is
// a whole number of units, so levels follow from integer arithmetic and a clock keeps equal halves at every
// rate that divides it.
struct SimTime {
    static constexpr std::int64_t UnitsPerSecond = 24'000'000'000;
    std::int64_t units = 0;
    static SimTime FromSeconds(double seconds);
    double Seconds() const { return static_cast<double>(units) / static_cast<double>(UnitsPerSecond); }
};

// A positive rate or frequency as a fraction, num / den per second.
struct SimRational {
    std::int64_t num = 1;
    std::int64_t den = 1;
};
// Whole numbers exactly; other values as the nearest fraction with a denominator up to 1000 (8e6 / 3,
// 1e6 / 7, 7812.5).
SimRational SimRationalOf(double value);
// Sample n of a capture that starts at `start` and takes `rate` samples per second.
SimTime SimSampleTime(SimTime start, SimRational rate, std::int64_t n);

// Volts at time t (seconds). AC coupling removes the offset. Noise is pseudo-random but repeatable for a
// time.
double SimAnalogValue(const SimAnalogSignal& s, double t, bool acCoupled = false);

// Level of one digital line at time t; `generator` is bus B's current generator output (a table step).
// The forms taking seconds round t to the nearest unit.
bool SimLineValue(const SimDigitalLine& line, SimTime t, std::uint8_t generator);
bool SimLineValue(const SimDigitalLine& line, double t, std::uint8_t generator);

// Bus A (lines 0-7) or bus B (lines 8-15) at time t.
std::uint8_t SimBusValue(const SimSignals& s, int bus, SimTime t, std::uint8_t generator);
std::uint8_t SimBusValue(const SimSignals& s, int bus, double t, std::uint8_t generator);
// The same as the device's bytes carry it (bus A in the order of its wiring).
std::uint8_t SimBusWireValue(const SimSignals& s, int bus, SimTime t, std::uint8_t generator);
std::uint8_t SimBusWireValue(const SimSignals& s, int bus, double t, std::uint8_t generator);

// What the device itself drives onto bus B without the pattern generator: bits 0-4 from the frequency/PWM
// generator's driven lines, the rest low. Looped back to A.6 and A.7 as the pattern generator's output is.
std::uint8_t SimPcaOutputs(const SimSignals& s, SimTime t);
std::uint8_t SimPcaOutputs(const SimSignals& s, double t);

// The generator table as the device rebuilds it from its two memories (what the 26 writes put there).
std::array<std::uint8_t, SimGeneratorSteps> SimGeneratorTable(std::span<const std::uint8_t> memory0,
                                                              std::span<const std::uint8_t> memory1);

} // namespace quarvel::usbkit

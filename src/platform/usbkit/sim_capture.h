#pragma once
// The simulated device's captures: it reads the parameter blocks as its firmware does, samples its signal
// description at the requested rate, triggers, and packs the result in the device's raw formats (packed
// 10-bit analog samples with a pre-trigger ring; logic-analyser bytes in the device's orders). The encoders
// here are the inverse of the program's decoders; they are written from the formats, not from the decoders.

#include "platform/usbkit/sim_signals.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quarvel::usbkit {

class SimDevice;

inline constexpr int SimAnalogCaptureBytes = 1412;
inline constexpr int SimLanCaptureBytes = 1920;
inline constexpr int SimAnalogEncodeSamples = 1160; // enough for every pre-trigger length

// ---- Calibration: how volts become the device's 10-bit samples
// -----------------------------------------------

struct SimRangeCoefficients {
    double u0 = 0.0; // volts at sample 0
    double k = 0.0;  // volts per step of a 16-bit count
};

struct SimTrueCalibration {
    std::array<SimRangeCoefficients, 2> kRange;    // input divider 1/20, channel A and B
    std::array<SimRangeCoefficients, 2> kx10Range; // input divider 1/2
    static SimTrueCalibration Defaults();
    // The eight doubles at the start of a 512-byte calibration record; the defaults when it is blank.
    static SimTrueCalibration FromRecord(std::span<const std::uint8_t> record);
};

// The 10-bit sample the converter gives for a voltage (clipped to 0..1023).
int SimAdcCode(double volts, const SimRangeCoefficients& c);

// ---- Analog block as the device reads it
// ---------------------------------------------------------------------

struct SimAnalogSetup {
    bool streamed = false;
    bool triggerOn = false;
    bool edgeBit = false; // internal: the count rises through the level (voltage falls); external: rising
    bool external = false;
    bool difference = false;
    int preTrigger = 0; // samples kept before the trigger (byte 2)
    std::uint8_t triggerRangeCode = 0;
    std::array<bool, 2> channelOn{};
    std::array<bool, 2> kRange{};
    std::array<bool, 2> acCoupled{};
    double rate = 0.0;             // samples per second, both channels together
    std::uint16_t triggerCode = 0; // index field
    bool eightBit = false;         // the converter's two low bits read as ones
};

SimAnalogSetup SimParseAnalogBlock(std::span<const std::uint8_t> block, std::uint16_t value,
                                   std::uint16_t index);

// Packs 10-bit samples (time order, at least SimAnalogEncodeSamples) into a buffered capture. With the
// trigger on, the first preTrigger samples go into the ring whose oldest byte sits at ringPosition.
std::array<std::uint8_t, SimAnalogCaptureBytes> SimEncodeAnalogCapture(std::span<const std::uint16_t> samples,
                                                                       int preTrigger, bool triggerOn,
                                                                       std::uint16_t ringPosition);

// The channel (0 = A, 1 = B) of sample k of a two-channel capture, as the device interleaves them: it starts
// with channel B when the trigger range code names channel B (the trigger is on channel A), and with an
// external trigger when the ring position is odd modulo 5.
int SimInterleavedChannel(const SimAnalogSetup& s, std::uint16_t ringPosition, int k);

// One buffered capture starting no earlier than `now` (seconds of device time, advanced past the capture).
// Empty when the trigger condition does not occur: the device then never answers.
std::optional<std::array<std::uint8_t, SimAnalogCaptureBytes>> SimCaptureAnalog(const SimSignals& description,
                                                                                const SimTrueCalibration& cal,
                                                                                const SimAnalogSetup& s,
                                                                                double& now);

// Chunk n of a buffered analog capture as request 6 hands it out (512, 512, 388 bytes).
std::vector<std::uint8_t> SimAnalogChunk(std::span<const std::uint8_t, SimAnalogCaptureBytes> capture, int n);

// ---- Logic analyser
// ----------------------------------------------------------------------------------------

struct SimLanSetup {
    int rateCode = 5; // byte 0
    double rate = 1e6;
    SimRational clock{1000000, 1}; // the same rate exactly: 24 MHz over the divider
    bool busBInput = false;
    bool generator = false;
    bool loopGeneration = false;
    bool externalClock = false;
    int externalClockLine = 8; // 8-15: B.0-B.7
    bool triggerOn = false;
    bool pattern = false;
    bool rising = false;
    bool triggerOnBusA = false;
    int edgeLine = 0; // 0-15
    std::uint8_t patternValue = 0;
    std::uint8_t patternCare = 0;
    bool pulseSkip = false;
    int pulseLine = 0; // 0-15
    bool pulseRising = false;
    int pulseCount = 0;
    int preTrigger = 0; // byte 7
};

SimLanSetup SimParseLanBlock(std::span<const std::uint8_t> block, std::uint16_t value, std::uint16_t index);

// Samples in time order -> the device's buffer (bytes 0-136 and 512-1919). busB is used only when both buses
// are captured; t is the device's trigger position byte.
std::array<std::uint8_t, SimLanCaptureBytes> SimEncodeLanCapture(std::span<const std::uint8_t> busA,
                                                                 std::span<const std::uint8_t> busB,
                                                                 const SimLanSetup& s, std::uint8_t t);

// Samples per second: the block's rate, or the external clock's (the frequency of the bus B line it names
// when that line is a clock, else 1 MHz).
double SimLanRate(const SimSignals& description, const SimLanSetup& s);
SimRational SimLanSampleRate(const SimSignals& description, const SimLanSetup& s);

std::optional<std::array<std::uint8_t, SimLanCaptureBytes>>
SimCaptureLan(const SimSignals& description, const SimLanSetup& s,
              const std::array<std::uint8_t, SimGeneratorSteps>& generator, double& now);

// Chunk n of a logic-analyser capture: at the three fastest rates one 128-byte chunk; else chunks 0-2 are
// bytes 512-1919 (512, 512, 388 bytes) and chunk 3 is bytes 0-136.
std::vector<std::uint8_t> SimLanChunk(std::span<const std::uint8_t, SimLanCaptureBytes> capture, int rateCode,
                                      int n);

// ---- Streams
// ------------------------------------------------------------------------------------------------

// The device's analog stream: 5-byte groups without a break, channels alternating A, B with both on; packets
// cut the groups wherever they end.
class SimAnalogStream {
public:
    SimAnalogStream(const SimSignals& description, const SimTrueCalibration& cal, const SimAnalogSetup& setup,
                    double startTime);
    std::vector<std::uint8_t> Next(std::size_t length);
    // Device time that `length` bytes take to produce.
    double Duration(std::size_t length) const;
    double Time() const { return start_ + sample_ / rate_; }

private:
    SimSignals description_;
    SimTrueCalibration cal_;
    SimAnalogSetup setup_;
    double start_;
    double rate_;
    std::int64_t sample_ = 0;
    std::vector<std::uint8_t> pending_;
};

// The logic-analyser stream: one byte of bus A per sample.
class SimLanStream {
public:
    SimLanStream(const SimSignals& description, const SimLanSetup& setup, double startTime);
    std::vector<std::uint8_t> Next(std::size_t length);
    double Duration(std::size_t length) const { return static_cast<double>(length) / rate_; }
    double Time() const { return SimSampleTime(origin_, clock_, sample_).Seconds(); }

private:
    SimSignals description_;
    SimTime origin_;
    SimRational clock_;
    double rate_;
    std::int64_t sample_ = 0;
};

// ---- The firmware's acquisition requests
// -------------------------------------------------------------------

// Installs the acquisition requests into the device's application firmware: 5 (analog block: a buffered
// capture whose first chunk becomes readable when it is complete, or a stream), 7 (logic-analyser block; the
// generator table is taken from what request 8 wrote into memories 0 and 1), 6 (the next chunk of the last
// capture), and the IN pipe's stream. A device reset ends a stream.
void InstallCaptureFirmware(SimDevice& device);

} // namespace quarvel::usbkit

#pragma once
// Decoding of the device's streams as the stream workers do it, packet by packet, without threads: the analog
// stream (packed 10-bit samples) into averaged volts with the trigger found on the PC, and the
// logic-analyser stream into bus A bytes with its pre-trigger ring.

#include "device/calibration.h"
#include "device/usb_decode.h"

#include <array>
#include <cstdint>
#include <span>

namespace quarvel {

// What the analog stream decoder needs, taken once at the start of a run.
struct OscStreamSetup {
    bool ch1On = false;  // AcqCh1On
    bool ch2On = false;  // AcqCh2On
    int avgCount = 1;    // AvgCount
    int targetCount = 0; // AcqTargetCount: points per channel of a complete run
    int passCount = 0;   // AcqPassCount: pre-trigger points, without the level trigger's extra ones
    bool triggerOn = false;
    bool sourceCh2 = false;  // the trigger looks at channel B (with both channels on)
    bool rising = true;      // rising edge, else falling
    bool difference = false; // difference trigger, else level trigger
    double threshold = 0.0;  // volts: the level, or the difference between two successive points
    TRActiveCalibration calibration{};
    bool mode8Bit = false;
};

// The setup of a streamed oscilloscope or spectrum run from the parameters it was built with and the
// trigger settings the page handed over.
OscStreamSetup OscStreamSetupOf(const OscRunParams& p, bool sourceCh2, bool rising, bool difference,
                                double threshold);

// Decodes an analog stream into two sample arrays. The arrays are written from index 0; with the trigger on
// the first points form the pre-trigger ring, put in time order when the run completes.
class OscStreamDecoder {
public:
    OscStreamDecoder(const OscStreamSetup& setup, std::span<double> ch1, std::span<double> ch2);

    // Decodes one packet (groups may span packets). Returns true once the run is complete; the rest of that
    // packet and later packets are ignored.
    bool Feed(std::span<const std::uint8_t> packet);
    bool Complete() const { return complete_; }
    bool Triggered() const { return triggered_; }
    // Counts and trigger indexes as the run leaves them: a complete run gives exactly targetCount points per
    // channel that is on; a channel that is off keeps 0. Meaningless (but not negative) for an incomplete
    // run.
    OscDecodeCounts Result() const;
    // What a run ended before it was complete holds, in time order from index 0: the points stored so far;
    // a ring that never met the trigger is unrolled and kept without a trigger point (indexes 0), one that
    // met it keeps its trigger index. The same as Result() for a complete run.
    OscDecodeCounts KeepSoFar();

private:
    void Point(double a, double b);
    void Store(double a, double b);
    bool TriggerHit(double current);

    OscStreamSetup s_;
    std::span<double> ch1_, ch2_;
    bool both_;
    int target_;
    int ring_;  // pre-trigger ring length, the level trigger's extra points included
    int extra_; // those extra points
    std::array<double, 1024> volts1_{}, volts2_{};
    std::array<std::uint8_t, 5> carry_{};
    int carried_ = 0;
    double sum1_ = 0.0, sum2_ = 0.0;
    int c_ = 0;
    int count_ = 0;
    bool filled_ = false;
    bool triggered_ = false;
    bool complete_ = false;
    int p_ = 0, o_ = 0;
    double previous_ = 0.0;
    int triggerPosition_ = 0;
};

// The logic-analyser stream: bus A bytes into a buffer of bufSize bytes, either straight (no pre-trigger) or
// with a pre-trigger ring of preTrigger bytes in front whose newest byte (the trigger byte) ends at
// TriggerIndex(). The block gives the trigger condition (pattern or edge on bus A).
class LanStreamCapture {
public:
    LanStreamCapture(const LanParamBytes& block, std::span<std::uint8_t> buffer, std::int32_t preTrigger);
    // Returns true once the buffer is full.
    bool Feed(std::span<const std::uint8_t> packet);
    bool Complete() const { return complete_; }
    std::int32_t TriggerIndex() const { return triggerIndex_; }
    // The pre-trigger ring length actually used (at most the buffer's size).
    std::int32_t PreTrigger() const { return pre_; }

    // What a capture ended before it was full holds: buffer bytes 0 .. count - 1, with a pre-trigger ring of
    // preTrigger bytes in front (newest at triggerIndex) only when the trigger was met. A ring that never met
    // it is put in time order here and kept without a trigger point.
    struct Kept {
        std::int64_t count = 0;
        std::int32_t preTrigger = 0;
        std::int32_t triggerIndex = 0;
    };
    Kept KeepSoFar();

private:
    enum class Phase { Filling, Armed, Triggered };
    bool Hit(std::uint8_t b) const;

    std::span<std::uint8_t> buf_;
    std::int64_t size_;
    std::int32_t pre_;
    std::uint8_t pattern_, care_, edge_;
    bool patternMode_, rising_;
    Phase phase_ = Phase::Filling;
    std::int64_t p_ = 0;
    std::uint8_t prev_ = 0;
    std::int32_t triggerIndex_ = 0;
    bool complete_ = false;
};

} // namespace quarvel

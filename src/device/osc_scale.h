#pragma once
// Automatic volts scale and zero of an oscilloscope channel, and the rescaling of a channel's axis when its
// volts knob changes.

#include <array>
#include <optional>
#include <span>

namespace quarvel {

// The volts knobs' positions: each is the axis limit plus and minus that value.
inline constexpr std::array<double, 29> kOscVoltsPositions = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1,
                                                              2,   3,   4,   5,   6,   7,   8,   9,   10,  11,
                                                              12,  13,  14,  15,  16,  17,  18,  19,  20};
// The first position above 2 V (3 V); a signal above 2.9 V never gets a smaller one.
inline constexpr int kOscVoltsFirstKPosition = 11;

struct OscAxisSpan {
    double minimum = 0.0;
    double maximum = 0.0;
};

// The knob position auto range chooses for a signal between mn and mx: the first position from the start
// candidate on whose value covers the signal (half of it with auto zero). The current position when none
// does.
int OscAutoRangePosition(double mx, double mn, std::span<const double> positions, int current, bool autoZero);

// The axis a volts knob change gives: a span of 2 x value with the zero at the same relative height.
OscAxisSpan OscRescaleAxis(OscAxisSpan axis, double value);

// Auto zero: the axis shifted so that the signal's centre lies at its centre, kept to a span of
// 2 x value and with 0 V inside it. Nothing when the centre is off by no more than 1/20 of the span.
std::optional<OscAxisSpan> OscAutoZeroAxis(double mx, double mn, double value, OscAxisSpan axis);

} // namespace quarvel

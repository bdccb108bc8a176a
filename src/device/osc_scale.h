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
// The period knob's positions, seconds a point, from its slowest; a position counts from 1 in the options
// that name one (count_osc_index_buf).
inline constexpr std::array<double, 39> kOscPeriodPositions = {
    10e-3,  9e-3,   8e-3,   7e-3,   6e-3,   5e-3,   4e-3,    3e-3,   2.5e-3,  2e-3,   1.5e-3, 1e-3,  0.9e-3,
    0.8e-3, 0.7e-3, 0.6e-3, 0.5e-3, 0.4e-3, 0.3e-3, 0.25e-3, 0.2e-3, 0.15e-3, 0.1e-3, 90e-6,  80e-6, 70e-6,
    60e-6,  50e-6,  40e-6,  30e-6,  25e-6,  20e-6,  15e-6,   10e-6,  9e-6,    8e-6,   7e-6,   6e-6,  5e-6};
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

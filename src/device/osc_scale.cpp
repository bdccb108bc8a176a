/*
 * Chooses a volts knob position for a signal's range and moves or rescales a channel's vertical
 * axis, each a pure calculation on the values passed in.
 */
#include "device/osc_scale.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

int OscAutoRangePosition(double mx, double mn, std::span<const double> positions, int current,
                         bool autoZero) {
    const double a = std::max(std::fabs(mx), std::fabs(mn));
    const double d = std::fabs(mx - mn);
    const int p0 = a > 2.9 ? kOscVoltsFirstKPosition : 0;
    // For example, mx 2.5 and mn -0.5 need the 3 V position, index 11; with auto zero the need
    // halves to 1.5, which gives index 10 (2 V).
    double need = std::max(a, d);
    if (autoZero) need /= 2.0;
    for (int p = p0; p < static_cast<int>(positions.size()); ++p)
        if (positions[static_cast<size_t>(p)] >= need) return p;
    return current;
}

OscAxisSpan OscRescaleAxis(OscAxisSpan axis, double value) {
    const double s = 2.0 * value;
    const double w = axis.maximum - axis.minimum;
    // An axis without a span has no zero height to keep: centre it.
    if (!(w > 0.0)) return {-s / 2.0, s / 2.0};
    return {s * axis.minimum / w, s * axis.maximum / w};
}

std::optional<OscAxisSpan> OscAutoZeroAxis(double mx, double mn, double value, OscAxisSpan axis) {
    const double s = 2.0 * value;
    // c is how far the signal's centre sits from the axis centre; a NaN fails the test and gives
    // nothing.
    const double c = (mx + mn - axis.maximum - axis.minimum) / 2.0;
    if (!(std::fabs(c) * 20.0 > s)) return std::nullopt;
    double newMax = axis.maximum + c;
    double newMin = axis.minimum + c;
    if (newMax > s) {
        newMin += s - newMax;
        newMax = s;
    } else if (newMin < -s) {
        newMax += -s - newMin;
        newMin = -s;
    }
    return OscAxisSpan{newMin, newMax};
}

} // namespace quarvel

/*
 * Accepts stored axis limits only when both are finite, the minimum lies below the maximum, and
 * their difference does not overflow.
 */
#include "platform/chart/axis_limits.h"

#include <cmath>

namespace quarvel {

bool AxisLimitsUsable(double minimum, double maximum) {
    // A pair such as -1e308 and 1e308 passes the first three tests, but its span overflows to
    // infinity, so it is refused.
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum < maximum &&
           std::isfinite(maximum - minimum);
}

} // namespace quarvel

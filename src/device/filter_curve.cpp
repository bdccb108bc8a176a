/*
 * Validates a channel's gain curve in a fixed order: the point count first, then each point's
 * finiteness and strictly rising frequency.
 */
#include "device/filter_curve.h"

#include <cmath>

namespace quarvel {

FilterCurveCheck TRFilterCurve::Check() const {
    // Tested before the loop, so the loop never reads past the 99 entries of Points.
    if (CountPoint > FilterCurveMaxPoints) return FilterCurveCheck::TooManyPoints;
    if (CountPoint < 2) return FilterCurveCheck::Inactive;
    for (int i = 0; i < CountPoint; ++i) {
        if (!std::isfinite(Points[i].F) || !std::isfinite(Points[i].K)) return FilterCurveCheck::NotFinite;
        if (i > 0 && !(Points[i].F > Points[i - 1].F)) return FilterCurveCheck::NotIncreasing;
    }
    return FilterCurveCheck::Usable;
}

} // namespace quarvel

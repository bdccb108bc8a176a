/*
 * Finds the samples each pixel column touches on a logic line, and how many pixels one sample
 * takes on an axis map.
 */
#include "platform/chart/logic_line.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

void LogicColumnRanges(std::int64_t count, double firstX, double stepX, const AxisMap& xMap, int firstColumn,
                       int lastColumn, std::vector<SampleRange>& out) {
    // Columns the loop skips keep {-1, -1}, which marks them as outside the line.
    out.assign(static_cast<size_t>(std::max(0, lastColumn - firstColumn + 1)), SampleRange{-1, -1});
    if (count <= 0 || !(stepX > 0.0)) return;
    const double lastX = firstX + static_cast<double>(count - 1) * stepX;
    for (int c = firstColumn; c <= lastColumn; ++c) {
        double v0 = xMap.ToValue(c - 0.5);
        double v1 = xMap.ToValue(c + 0.5);
        if (v1 < v0) std::swap(v0, v1);
        if (v1 <= firstX || v0 > lastX) continue;
        // Sample i spans X from its own X to the next sample's. With firstX 0, stepX 1 and a
        // column covering 2.3 .. 3.1, a = 2 and b = ceil(3.1) - 1 = 3, so the column touches
        // samples 2 .. 3.
        const double a = std::floor((v0 - firstX) / stepX);
        const double b = std::ceil((v1 - firstX) / stepX) - 1.0;
        SampleRange r;
        r.first = static_cast<std::int64_t>(std::clamp(a, 0.0, static_cast<double>(count - 1)));
        r.last = static_cast<std::int64_t>(std::clamp(b, 0.0, static_cast<double>(count - 1)));
        if (r.last < r.first) r.last = r.first;
        out[static_cast<size_t>(c - firstColumn)] = r;
    }
}

double LogicPixelsPerSample(double stepX, const AxisMap& xMap) {
    // abs keeps the result positive whichever way round the map's ends lie.
    return std::abs(stepX * (xMap.p1 - xMap.p0) / (xMap.hi - xMap.lo));
}

} // namespace quarvel

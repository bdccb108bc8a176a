/*
 * Works out the oscilloscope's time axis and its scroll bar. OscChooseTimeUnit picks the factor
 * that turns seconds into shown values. OscEmptyTimeAxis spans an acquisition still to come.
 * OscDataTimeAxis carries the data limits into the chosen unit and leaves the window to
 * ZoomWindow. OscScrollBarFor and OscScrollAxis convert between an axis window and a bar read as
 * 0..10000 of the data span.
 */
#include "device/osc_axes.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

double RoundTo3(double x) {
    return std::nearbyint(x / 0.001) * 0.001;
}

// m is the farther end of the span in the current unit. For example, 8192 points of 5e-6 s at u0 =
// 1000 give 40.96 and stay in ms, while 10e-3 s gives 81920, one step down to unit 1 and 81.92.
double OscChooseTimeUnit(double n1, double n2, double t, double u0) {
    double m = std::max(n2 * t * u0, std::fabs(n1 * t * u0));
    double unit = u0;
    while (m > 10000.0 && unit > 1.0) {
        m /= 1000.0;
        unit /= 1000.0;
    }
    while (m > 0.0 && m < 10.0 && unit < 1e6) {
        m *= 1000.0;
        unit *= 1000.0;
    }
    return unit;
}

OscTimeAxis OscEmptyTimeAxis(const OscEmptyAxisInput& in) {
    // Points before the trigger lie at negative times: passCount 100 and sampleCount 8192 give n1
    // = -99 and n2 = 8093, halved below to -49 and 4046.
    int n1 = in.triggerOn ? 1 - in.passCount : 0;
    int n2 = in.sampleCount + n1;
    if (in.bufMode && in.bothChannels) {
        // Each channel gets half of the device buffer (truncating division, like the device's count).
        n1 /= 2;
        n2 /= 2;
    }
    OscTimeAxis r;
    r.unit = OscChooseTimeUnit(n1, n2, in.knobPeriod, in.timeUnit);
    const double lo = n1 * in.knobPeriod * r.unit;
    const double hi = n2 * in.knobPeriod * r.unit;
    const double half = (hi - lo) / 2.0;
    const double mid = (hi + lo) / 2.0;
    const double zoom = in.zoom > 0.0 ? in.zoom : 1.0;
    r.minimum = RoundTo3(mid - half / zoom);
    r.maximum = RoundTo3(mid + half / zoom);
    r.increment = (r.maximum - r.minimum) / 100.0;
    return r;
}

OscTimeAxis OscDataTimeAxis(const OscDataAxisInput& in) {
    const double n2 = std::max(0, in.maxPointCount - 1);
    const double unit = OscChooseTimeUnit(0.0, n2, in.samplePeriod, in.timeUnit);
    // f moves the current-unit inputs into the new unit, for example 1000 when ms become us; the
    // scroll values are bar units and pass as they are.
    const double f = unit / in.timeUnit;
    OscTimeAxis r = ZoomWindow({in.minX * f, in.maxX * f, in.scrollPosition, in.scrollPageSize,
                                in.axisMaximum * f, in.zoom, in.prevZoom});
    r.unit = unit;
    return r;
}

OscTimeAxis ZoomWindow(const ZoomWindowInput& in) {
    OscTimeAxis r;
    const double mx = in.maxX;
    const double mn = in.minX;
    const double axisMaximum = in.axisMaximum;
    const double l = mx - mn;
    double lo = in.scrollPosition * l / 10000.0 + mn;
    double hi = lo + in.scrollPageSize * l / 10000.0;
    if (in.zoom == 1.0) {
        lo = mn;
        hi = mx;
    } else if (in.prevZoom != in.zoom) {
        // A ratio below 1 zooms in: going from prev 1 to zoom 2 turns 0..10 into 2.5..7.5, which
        // is then moved to start at mn while mx is below the axis maximum. Zooming out widens the
        // window and shifts it back across the edge it crossed.
        const double ratio = in.prevZoom / in.zoom;
        const double mid = (lo + hi) / 2.0;
        const double half = (hi - lo) / 2.0;
        lo = RoundTo3(mid - half * ratio);
        hi = RoundTo3(mid + half * ratio);
        if (ratio < 1.0) {
            if (mx < axisMaximum) {
                hi += mn - lo;
                lo = mn;
            }
        } else if (lo < mn) {
            hi += mn - lo;
            lo = mn;
        } else if (hi > mx) {
            lo -= hi - mx;
            hi = mx;
        }
    }
    r.minimum = lo;
    r.maximum = hi;
    r.increment = (hi - lo) / 100.0;
    return r;
}

OscScrollBar OscScrollBarFor(double axisMin, double axisMax, double minX, double maxX, int barMaximum) {
    OscScrollBar r;
    const double l = maxX - minX;
    // A zero maxX, a span of zero or less, or a NaN span leaves the full-page default.
    if (maxX == 0.0 || !(l > 0.0)) return r;
    const double page = (axisMax - axisMin) / l * 10000.0;
    const double pos = (axisMin - minX) / l * 10000.0;
    r.pageSize = static_cast<int>(std::nearbyint(std::clamp(page, 0.0, static_cast<double>(barMaximum))));
    r.position = static_cast<int>(std::nearbyint(std::clamp(pos, 0.0, static_cast<double>(barMaximum))));
    return r;
}

OscAxisWindow OscScrollAxis(double axisMin, double axisMax, double minX, double maxX, int position,
                            int newPosition, int pageSize, int barMaximum) {
    OscAxisWindow r{axisMin, axisMax, false};
    if (pageSize >= barMaximum) return r;
    // A move of 500 positions over data 0..20 shifts the window by 1.
    const double d = (newPosition - position) * (maxX - minX) / 10000.0;
    if (d == 0.0) return r;
    double lo = RoundTo3(axisMin + d);
    double hi = RoundTo3(axisMax + d);
    if (lo < minX) {
        hi += minX - lo;
        lo = minX;
    } else if (hi > maxX) {
        lo -= hi - maxX;
        hi = maxX;
    }
    r = {lo, hi, true};
    return r;
}

} // namespace quarvel

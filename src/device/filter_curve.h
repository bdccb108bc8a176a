#pragma once

#include <array>
#include <cstdint>

namespace quarvel {

// One point of a gain curve: frequency in Hz and linear gain.
struct TRFilterPoint {
    double F = 0.0;
    double K = 0.0;
};

constexpr int FilterCurveMaxPoints = 99;

// Outcome of checking a curve before it is used for filtering.
enum class FilterCurveCheck {
    Usable,        // two or more points in increasing frequency
    Inactive,      // fewer than two points: the curve filters nothing (not an error)
    TooManyPoints, // CountPoint above 99
    NotIncreasing, // a point's frequency is not above the previous one (out of order or duplicate)
    NotFinite,     // a frequency or gain is infinite or NaN
};

// One channel's piecewise-linear gain curve. Kmax, Kmin, Fmax, KdB and Flog belong to the editor and the
// curve files; the computation reads only CountPoint and the points. Points[0] is point 1.
struct TRFilterCurve {
    std::uint8_t CountPoint = 0;
    double Kmax = 0.0;
    double Kmin = 0.0;
    double Fmax = 0.0;
    bool KdB = false;
    bool Flog = false;
    std::array<TRFilterPoint, FilterCurveMaxPoints> Points{};

    // Every reader checks the curve with this before computing gains from it: a curve that is not
    // Usable must not filter (unordered or duplicate frequencies would divide by zero or give NaN gains).
    FilterCurveCheck Check() const;
    bool IsUsable() const { return Check() == FilterCurveCheck::Usable; }
};

// The curves of channel A and channel B, shared by the oscilloscope and the spectrum page (the program makes
// one pair and hands it to both).
struct TRFilterCurves {
    TRFilterCurve FilterCurveCh1;
    TRFilterCurve FilterCurveCh2;
    TRFilterCurve& Of(int channel) { return channel == 1 ? FilterCurveCh1 : FilterCurveCh2; }
};

} // namespace quarvel

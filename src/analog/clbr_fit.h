#pragma once

#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace quarvel {

// One point of a range's calibration: the measured mean Um and the reference Ue (volts).
struct ClbrPoint {
    double um = 0.0;
    double ue = 0.0;
};

// A converter pair: v = U0 - code x K.
struct ClbrPair {
    double U0 = 0.0;
    double K = 0.0;
};

// The search walks at most this many candidate pairs; an estimate whose grid is larger comes from wrong
// points, and the search would hold the window for minutes.
inline constexpr double kClbrMaxGridPairs = 50e6;
inline constexpr double kClbrStepK = 1e-7;
inline constexpr double kClbrStepU = 0.001;

enum class ClbrFitRefusal {
    ZeroK,         // the working K is 0: no code can be computed
    ZeroReference, // a reference of 0 V: the relative error divides by it
    EqualCodes,    // two points the estimate divides by have the same code
    GridTooLarge,  // more than kClbrMaxGridPairs candidates
};

struct ClbrFit {
    std::vector<double> codes;  // (U0 - Um) / K of the working pair, per point
    ClbrPair estimate;          // the first estimate (end points or mean of neighbours)
    ClbrPair best;              // the best grid pair, or the estimate when none is better
    std::vector<double> fitted; // Um' = U0' - code x K' of the best pair, per point
    double oldError = 0.0;      // sum of |Ue - Um| / |Ue|
    double newError = 0.0;      // the same with Um'
};

// Codes of the points under a working pair.
std::vector<double> ClbrCodes(const std::vector<ClbrPoint>& points, const ClbrPair& working);
// Sum over the points of |Ue - (U - code x K)| / |Ue|.
double ClbrError(const std::vector<ClbrPoint>& points, const std::vector<double>& codes,
                 const ClbrPair& pair);
// The first estimate from the end points or as the mean of the neighbouring two-point cases.
ClbrPair ClbrEstimate(const std::vector<ClbrPoint>& points, const std::vector<double>& codes,
                      bool byEndPoint);
// Candidates on each axis of the grid around an estimate: K' - |K'/10| + i x 1e-7 below K' + |K'/10|, and
// U0' - |U0'/10| + j x 0.001 below U0' + |U0'/10|.
long long ClbrGridCount(double centre, double step);

// The fit of at least two points: estimate, then the grid search, which keeps the estimate unless a grid pair
// has a strictly smaller error. A refusal changes nothing.
std::variant<ClbrFit, ClbrFitRefusal> FitCalibration(const std::vector<ClbrPoint>& points,
                                                     const ClbrPair& working, bool byEndPoint);

} // namespace quarvel

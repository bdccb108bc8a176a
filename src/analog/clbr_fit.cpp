/*
 * Fits a converter pair (U0, K) to calibration points whose measured voltages came through a
 * working pair. FitCalibration checks its inputs and turns each Um back into a code with
 * ClbrCodes. It takes a first estimate from ClbrEstimate and sizes a grid of ±10% around it with
 * ClbrGridCount. It then scans that grid for the pair with the smallest weighted relative error.
 * The result holds the codes, the estimate, the best pair, the refitted voltages and the summed
 * relative errors before and after.
 */
#include "analog/clbr_fit.h"

#include "device/usb_math.h"

#include <cmath>

namespace quarvel {

std::vector<double> ClbrCodes(const std::vector<ClbrPoint>& points, const ClbrPair& working) {
    std::vector<double> codes;
    codes.reserve(points.size());
    for (const ClbrPoint& p : points)
        codes.push_back((working.U0 - p.um) / working.K);
    return codes;
}

double ClbrError(const std::vector<ClbrPoint>& points, const std::vector<double>& codes,
                 const ClbrPair& pair) {
    double error = 0.0;
    for (size_t i = 0; i < points.size(); ++i)
        error += std::fabs(points[i].ue - (pair.U0 - codes[i] * pair.K)) / std::fabs(points[i].ue);
    return error;
}

ClbrPair ClbrEstimate(const std::vector<ClbrPoint>& points, const std::vector<double>& codes,
                      bool byEndPoint) {
    const size_t n = points.size();
    if (byEndPoint) {
        // Since Ue = U0 - code x K, the end points give K, then U0 = Ue_first + code_first x K.
        // Example: codes 3000 and 1000 with Ue 2 and 4 give K 0.001 and U0 5.
        const double k = (points[n - 1].ue - points[0].ue) / (codes[0] - codes[n - 1]);
        return {points[0].ue + codes[0] * k, k};
    }
    double sumK = 0.0, sumU = 0.0;
    // Each neighbouring pair gives its own K, with U0 taken at the later point, and the estimate
    // is their mean. This needs at least two points, or the division by n - 1 fails.
    for (size_t j = 0; j + 1 < n; ++j) {
        const double k = (points[j + 1].ue - points[j].ue) / (codes[j] - codes[j + 1]);
        sumK += k;
        sumU += points[j + 1].ue + codes[j + 1] * k;
    }
    return {sumU / static_cast<double>(n - 1), sumK / static_cast<double>(n - 1)};
}

long long ClbrGridCount(double centre, double step) {
    // A centre of 0, NaN or infinity gives no range (high is not above low), so the count is 0.
    const double low = centre - std::fabs(centre / 10);
    const double high = centre + std::fabs(centre / 10);
    if (!(high > low)) return 0;
    // The candidates are low + i x step while below high; start from the quotient and settle the edge by
    // the same comparison the search makes.
    // A grid beyond any search is refused by its count; the count stays an integer.
    constexpr std::int64_t largest = std::int64_t{1} << 53;
    // Up to 2^53 every integer is exact as a double, so the loops below step by whole counts.
    const std::int64_t quotient = TruncClamped(std::floor((high - low) / step), 0, largest);
    if (quotient >= largest) return largest;
    long long count = quotient;
    // Rounding can leave the quotient one off in either direction; these loops settle it. Example:
    // centre 0.001 with step 1e-7 spans 0.0009 to 0.0011, about 2000 candidates.
    while (count > 0 && !(low + static_cast<double>(count - 1) * step < high))
        --count;
    while (low + static_cast<double>(count) * step < high)
        ++count;
    return count;
}

std::variant<ClbrFit, ClbrFitRefusal> FitCalibration(const std::vector<ClbrPoint>& points,
                                                     const ClbrPair& working, bool byEndPoint) {
    // Both checks come before any division: K of 0 would make every code infinite, and Ue of 0
    // every weight.
    if (working.K == 0.0) return ClbrFitRefusal::ZeroK;
    for (const ClbrPoint& p : points)
        if (p.ue == 0.0) return ClbrFitRefusal::ZeroReference;
    ClbrFit fit;
    fit.codes = ClbrCodes(points, working);
    const size_t n = points.size();
    if (byEndPoint) {
        // Only the pairs ClbrEstimate divides by are compared: the two end points, or each
        // neighbouring pair.
        if (fit.codes[0] == fit.codes[n - 1]) return ClbrFitRefusal::EqualCodes;
    } else {
        for (size_t j = 0; j + 1 < n; ++j)
            if (fit.codes[j] == fit.codes[j + 1]) return ClbrFitRefusal::EqualCodes;
    }
    fit.estimate = ClbrEstimate(points, fit.codes, byEndPoint);
    const long long countK = ClbrGridCount(fit.estimate.K, kClbrStepK);
    const long long countU = ClbrGridCount(fit.estimate.U0, kClbrStepU);
    // The finiteness test is needed because a NaN or infinite estimate gives grid counts of 0,
    // which passes the size test. Example: K 0.001 and U0 5 give about 2000 x 1000 = 2 million
    // pairs.
    if (!std::isfinite(fit.estimate.K) || !std::isfinite(fit.estimate.U0) ||
        static_cast<double>(countK) * static_cast<double>(countU) > kClbrMaxGridPairs)
        return ClbrFitRefusal::GridTooLarge;

    // The error of a pair is sum w_i |a_i - U| with a_i = Ue_i + code_i x K and w_i = 1 / |Ue_i|: per K the
    // a_i are computed once for the whole row of U.
    std::vector<double> weight(n), a(n);
    for (size_t i = 0; i < n; ++i)
        weight[i] = 1.0 / std::fabs(points[i].ue);
    const double lowK = fit.estimate.K - std::fabs(fit.estimate.K / 10);
    const double lowU = fit.estimate.U0 - std::fabs(fit.estimate.U0 / 10);
    const auto errorAt = [&](double u, double k) {
        double error = 0.0;
        for (size_t p = 0; p < n; ++p)
            error += std::fabs(points[p].ue + fit.codes[p] * k - u) * weight[p];
        return error;
    };
    // The estimate stands until a grid pair fits strictly better.
    double bestError = errorAt(fit.estimate.U0, fit.estimate.K);
    fit.best = fit.estimate;
    // The grid is scanned from the low corner, K by K. On equal errors the first pair found stays.
    for (long long i = 0; i < countK; ++i) {
        const double k = lowK + static_cast<double>(i) * kClbrStepK;
        for (size_t p = 0; p < n; ++p)
            a[p] = points[p].ue + fit.codes[p] * k;
        for (long long j = 0; j < countU; ++j) {
            const double u = lowU + static_cast<double>(j) * kClbrStepU;
            double error = 0.0;
            for (size_t p = 0; p < n; ++p)
                error += std::fabs(a[p] - u) * weight[p];
            if (error < bestError) {
                bestError = error;
                fit.best = {u, k};
            }
        }
    }
    fit.fitted.reserve(n);
    // The refitted voltages come from the best pair. The summed relative errors cover the original
    // measurements and the refitted ones.
    for (size_t i = 0; i < n; ++i)
        fit.fitted.push_back(fit.best.U0 - fit.codes[i] * fit.best.K);
    for (size_t i = 0; i < n; ++i) {
        fit.oldError += std::fabs(points[i].ue - points[i].um) / std::fabs(points[i].ue);
        fit.newError += std::fabs(points[i].ue - fit.fitted[i]) / std::fabs(points[i].ue);
    }
    return fit;
}

} // namespace quarvel

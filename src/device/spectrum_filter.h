#pragma once

#include "device/filter_curve.h"

#include <array>
#include <cstdint>
#include <span>

namespace quarvel {

// A size SpectrumOrFilter accepts and the magnitude scale 2 / sqrt(N) of its spectrum.
struct SpectrumSize {
    int N;
    double Factor;
};

inline constexpr std::array<SpectrumSize, 10> SpectrumSizes{{
    {256, 0.125},
    {512, 0.08838834764038687},
    {1024, 0.0625},
    {2048, 0.04419417382019344},
    {4096, 0.03125},
    {8192, 0.02209708691009672},
    {16384, 0.015625},
    {32768, 0.011048543456269063},
    {65536, 0.0078125},
    {131072, 0.00552427172752418},
}};

enum class SpectrumStatus {
    Done,
    SizeNotSupported, // N is not one of SpectrumSizes
    DataTooShort,     // Data holds fewer than N values
    CurveRefused,     // the curve it was asked to apply is not usable (see TRFilterCurve::Check)
};

// Spectrum (DoFilter false): Data[0 .. N-1] are replaced by the magnitude spectrum in volts, bin k at the
// frequency k Fs / N, meaningful for k = 0 .. N/2; windowed by WindowKind and weighted by the curve when
// CurveOnSpectrum. Filter (DoFilter true): Data[0 .. N-1] are replaced by the samples filtered through the
// curve's gains. Unless the result is Done, Data is left untouched.
SpectrumStatus SpectrumOrFilter(std::span<double> Data, int N, const TRFilterCurve& Curve, bool DoFilter,
                                bool CurveOnSpectrum, std::uint8_t WindowKind, double Fs);

// Multiplies the first half of an N-point spectrum (N = Data.size()) by the curve's gain at each bin's
// frequency and mirrors it into the upper half with Sign (+1 for real parts, -1 for imaginary parts); bin
// N/2 is not touched. Beyond its ends the curve continues its first and last segments. Returns Usable when
// applied; any other result leaves Data untouched (Inactive: a curve of fewer than two points filters
// nothing).
FilterCurveCheck ApplyFilterCurve(std::span<double> Data, double Sign, const TRFilterCurve& Curve, double Fs);

} // namespace quarvel

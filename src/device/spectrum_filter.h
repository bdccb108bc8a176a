#pragma once

#include "device/filter_curve.h"

#include <array>
#include <cstdint>
#include <span>

namespace quarvel {

// The sizes SpectrumOrFilter accepts. Its spectrum is scaled by 2 / sqrt(N), computed in full precision
// (written-out decimal factors for the odd powers of two are easily off in the tenth digit).
inline constexpr std::array<int, 10> SpectrumSizes{256,  512,   1024,  2048,  4096,
                                                   8192, 16384, 32768, 65536, 131072};

enum class SpectrumStatus {
    Done,
    SizeNotSupported, // N is not one of SpectrumSizes
    DataTooShort,     // Data holds fewer than N values
    CurveRefused,     // the curve it was asked to apply is not usable (see TRFilterCurve::Check)
};

// Spectrum (DoFilter false): Data[0 .. N-1] are replaced by the magnitude spectrum in volts, bin k at the
// frequency k Fs / N, meaningful for k = 0 .. N/2; windowed by WindowKind (and divided by its coherent
// gain, so a sine on a bin reads its amplitude with any window) and weighted by the curve when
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

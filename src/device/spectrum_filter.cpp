#include "device/spectrum_filter.h"

#include "device/FFT87B2.h"
#include "device/usb_math_window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace quarvel {

FilterCurveCheck ApplyFilterCurve(std::span<double> Data, double Sign, const TRFilterCurve& Curve,
                                  double Fs) {
    const FilterCurveCheck check = Curve.Check();
    if (check != FilterCurveCheck::Usable) return check;

    const std::size_t n = Data.size();
    const auto& p = Curve.Points;
    const int last = Curve.CountPoint - 1;
    // Each segment's slope is computed once, and the bin spacing Fs / N once: a division per bin was the
    // larger part of the work. (For the power-of-two sizes i x (Fs / N) is exactly i x Fs / N.)
    std::array<double, FilterCurveMaxPoints> slope{};
    for (int j = 0; j < last; ++j)
        slope[j] = (p[j + 1].K - p[j].K) / (p[j + 1].F - p[j].F);
    const double binWidth = Fs / static_cast<double>(n);
    int j = 0; // segment from point j to j + 1, the first whose right end lies above f (or the last)
    for (std::size_t i = 0; i < n / 2; ++i) {
        const double f = static_cast<double>(i) * binWidth;
        // bin frequencies grow with i, so the search goes on from the previous segment
        if (j > 0 && !(f >= p[j].F)) j = 0;
        while (j < last - 1 && !(f < p[j + 1].F))
            ++j;
        Data[i] *= p[j].K + (f - p[j].F) * slope[j];
        if (i > 0) Data[n - i] = Sign * Data[i];
    }
    return FilterCurveCheck::Usable;
}

SpectrumStatus SpectrumOrFilter(std::span<double> Data, int N, const TRFilterCurve& Curve, bool DoFilter,
                                bool CurveOnSpectrum, std::uint8_t WindowKind, double Fs) {
    if (std::find(SpectrumSizes.begin(), SpectrumSizes.end(), N) == SpectrumSizes.end())
        return SpectrumStatus::SizeNotSupported;
    const std::size_t n = static_cast<std::size_t>(N);
    if (Data.size() < n) return SpectrumStatus::DataTooShort;

    // Work on the curve as it stands at the call.
    const TRFilterCurve curve = Curve;
    const FilterCurveCheck check = curve.Check();
    const bool useCurve = DoFilter || CurveOnSpectrum;
    if (useCurve && check != FilterCurveCheck::Usable && check != FilterCurveCheck::Inactive)
        return SpectrumStatus::CurveRefused;
    // A curve of fewer than two points filters nothing: the samples stay exactly as they are.
    if (DoFilter && check == FilterCurveCheck::Inactive) return SpectrumStatus::Done;

    // Working arrays kept per thread: allocating and faulting in a megabyte per call costs more than the
    // transform. The real transform takes no imaginary input and fills both arrays.
    thread_local std::vector<double> reWork, imWork;
    if (reWork.size() < n) {
        reWork.resize(n);
        imWork.resize(n);
    }
    const std::span<double> re(reWork.data(), n), im(imWork.data(), n);
    std::copy(Data.begin(), Data.begin() + N, re.begin());
    ApplyWindow(re, WindowKind);
    RealFFT(N, false, re, im);

    if (DoFilter) {
        ApplyFilterCurve(re, 1.0, curve, Fs);
        ApplyFilterCurve(im, -1.0, curve, Fs);
        ComplexFFT(N, true, re, im);
    } else {
        // Divided by the window's coherent gain, so that a sine reads its amplitude whatever the window.
        const double factor = 2.0 / std::sqrt(static_cast<double>(N)) / WindowCoherentGain(WindowKind);
        for (std::size_t k = 0; k <= n / 2; ++k)
            re[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]) * factor;
        re[0] /= 2; // the mean keeps its own size
        if (CurveOnSpectrum) ApplyFilterCurve(re, 1.0, curve, Fs);
    }
    std::copy(re.begin(), re.end(), Data.begin());
    return SpectrumStatus::Done;
}

} // namespace quarvel

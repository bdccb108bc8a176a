#include "device/usb_math_window.h"

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace quarvel {

namespace {

// Generalised cosine windows a0 - a1 cos x + a2 cos 2x - a3 cos 3x; no window is a0 = 1 alone.
std::array<double, 4> WindowTerms(std::uint8_t Kind) {
    switch (Kind) {
    case WindowHamming:
        return {0.54, 0.46, 0.0, 0.0};
    case WindowHann:
        return {0.5, 0.5, 0.0, 0.0};
    case WindowBlackman:
        return {0.42, 0.5, 0.08, 0.0};
    case WindowBlackmanHarris:
        return {0.35875, 0.48829, 0.14128, 0.01168};
    default:
        return {1.0, 0.0, 0.0, 0.0};
    }
}

} // namespace

double WindowCoherentGain(std::uint8_t Kind) {
    // Over a whole period the cosine terms average to zero.
    return WindowTerms(Kind)[0];
}

double WindowResponse(std::uint8_t Kind, double offset, std::size_t count) {
    const double n = static_cast<double>(count);
    if (count == 0 || !std::isfinite(offset)) return 0.0;
    if (std::abs(offset) < 1e-12) return 1.0;
    const auto a = WindowTerms(Kind);
    const double pi = std::numbers::pi;
    // Each cosine term shifts the rectangular response by m bins; with the common factor sin(pi d) taken
    // out, the terms add as complex numbers: a0 / sin(pi d / N) + sum (-1)^m am / 2 (e^(-i pi m / N) /
    // sin(pi (d - m) / N) + e^(i pi m / N) / sin(pi (d + m) / N)).
    std::complex<double> sum = a[0] / std::sin(pi * offset / n);
    for (int m = 1; m < 4; ++m) {
        if (a[static_cast<std::size_t>(m)] == 0.0) continue;
        const double c = (m % 2 == 0 ? 1.0 : -1.0) * a[static_cast<std::size_t>(m)] / 2.0;
        const double below = std::sin(pi * (offset - m) / n), above = std::sin(pi * (offset + m) / n);
        const std::complex<double> shift = std::polar(1.0, pi * m / n);
        // An offset of exactly m bins: that term alone carries the peak of its shifted response.
        if (std::abs(below) < 1e-300 || std::abs(above) < 1e-300) return std::abs(c) / a[0];
        sum += c * (std::conj(shift) / below + shift / above);
    }
    return std::abs(std::sin(pi * offset) * sum) / (n * a[0]);
}

void ApplyWindow(std::span<double> Data, std::uint8_t Kind) {
    // Periodic over the sample count so that the window fits the FFT's period.
    if (Kind < WindowHamming || Kind > WindowBlackmanHarris) return;
    // The factors of the last window and size used, kept per thread: acquisitions repeat them, and their
    // cosines cost more than the transform.
    thread_local std::vector<double> factors;
    thread_local std::uint8_t factorsKind = 0;
    if (factorsKind != Kind || factors.size() != Data.size()) {
        const auto [a0, a1, a2, a3] = WindowTerms(Kind);
        const double count = static_cast<double>(Data.size());
        factors.resize(Data.size());
        for (std::size_t i = 0; i < Data.size(); ++i) {
            const double x = 2.0 * std::numbers::pi * static_cast<double>(i) / count;
            double w = a0 - a1 * std::cos(x);
            if (a2 != 0.0) w += a2 * std::cos(2.0 * x);
            if (a3 != 0.0) w -= a3 * std::cos(3.0 * x);
            factors[i] = w;
        }
        factorsKind = Kind;
    }
    for (std::size_t i = 0; i < Data.size(); ++i)
        Data[i] *= factors[i];
}

} // namespace quarvel

#include "device/usb_math_window.h"

#include <cmath>
#include <numbers>

namespace quarvel {

void ApplyWindow(std::span<double> Data, std::uint8_t Kind) {
    // Generalised cosine windows a0 - a1 cos x + a2 cos 2x - a3 cos 3x, periodic over the sample count so
    // that the window fits the FFT's period.
    double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
    switch (Kind) {
    case WindowHamming:
        a0 = 0.54, a1 = 0.46;
        break;
    case WindowHann:
        a0 = 0.5, a1 = 0.5;
        break;
    case WindowBlackman:
        a0 = 0.42, a1 = 0.5, a2 = 0.08;
        break;
    case WindowBlackmanHarris:
        a0 = 0.35875, a1 = 0.48829, a2 = 0.14128, a3 = 0.01168;
        break;
    default:
        return;
    }
    const double count = static_cast<double>(Data.size());
    for (std::size_t i = 0; i < Data.size(); ++i) {
        const double x = 2.0 * std::numbers::pi * static_cast<double>(i) / count;
        double w = a0 - a1 * std::cos(x);
        if (a2 != 0.0) w += a2 * std::cos(2.0 * x);
        if (a3 != 0.0) w -= a3 * std::cos(3.0 * x);
        Data[i] *= w;
    }
}

} // namespace quarvel

#pragma once
// The spectrum page's spectra and figures, as its data files store them.

#include <array>

namespace quarvel {

// Bins of one channel's spectrum array (the largest streamed block).
inline constexpr int SpectrumArraySize = 65536;

// Six doubles in this order (data files store them so).
struct TRFFTResults {
    double MaxCh1 = 0.0; // largest bin value, DC included
    double MaxCh2 = 0.0;
    double A1Ch1 = 0.0; // the fundamental's amplitude
    double A1Ch2 = 0.0;
    double F1Ch1 = 0.0; // the fundamental's frequency (Hz)
    double F1Ch2 = 0.0;
};

} // namespace quarvel

/*
 * Defines the program-wide spectrum arrays of both channels and the spectrum figures.
 */
#include "device/spectrum_data.h"

namespace quarvel {

std::array<double, SpectrumArraySize> SpectrumCh1{};
std::array<double, SpectrumArraySize> SpectrumCh2{};
TRFFTResults FFTResults;

} // namespace quarvel

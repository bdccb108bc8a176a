#pragma once

#include <span>

namespace quarvel {

// Result codes of the transforms; nothing is computed unless the code is Done.
enum class FFTError : int {
    Done = 0,
    SizeBelowTwo = 1,      // N < 2
    SizeNotPowerOfTwo = 2, // N is not one of 2, 4, 8 ... FFTMaxSize
    ArraysTooShort = 3,    // Re or Im holds fewer than N values
};

constexpr int FFTMaxSize = 131072;

// Radix-2 decimation-in-time transforms with unitary scaling: forward X(k) = 1/sqrt(N) sum x(n)
// e^(-i 2 pi k n / N), and the inverse undoes it exactly. Both work in place on Re[0 .. N-1] and
// Im[0 .. N-1].
FFTError ComplexFFT(int N, bool Inverse, std::span<double> Re, std::span<double> Im);

// Forward: N real samples in Re (Im is ignored) become the full N-point spectrum in Re and Im, the upper
// half being the conjugate mirror of the lower. Inverse: the spectrum's bins 0 .. N/2 in Re and Im (the
// upper half is taken to be their mirror) become N real samples in Re, and Im is set to 0.
FFTError RealFFT(int N, bool Inverse, std::span<double> Re, std::span<double> Im);

} // namespace quarvel

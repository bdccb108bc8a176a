/*
 * Checks ComplexFFT and RealFFT, which transform the re and im arrays in place and return an
 * FFTError, against a long-double direct DFT for sizes 2 to 64 and against precomputed reference
 * bins for 17 sizes. Every test builds its input with TestInput, so the reference table and the
 * local checks see the same samples. Other tests check that a real spectrum is exactly conjugate
 * symmetric and that each forward transform is undone by an inverse at every size up to
 * FFTMaxSize. A final test checks that refused sizes and short arrays leave both arrays unchanged.
 */
#include "device/FFT87B2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <numbers>
#include <vector>

using namespace quarvel;

namespace {

// One row of the reference table: N picks the transform size and Bin the single output index whose
// values are checked.
struct ReferenceBin {
    int N;
    int Bin;
    double ComplexRe, ComplexIm; // transform of TestInput's complex signal
    double RealRe, RealIm;       // transform of its real part alone
};

// Rows may come in any order; the second test groups them by N and requires exactly 17 distinct
// sizes.
const ReferenceBin ReferenceBins[] = {
#include "device/data/fft_reference.inc"
};

// The deterministic input of make_references.py: hashed indices scaled into [-0.5, 0.5), exact in doubles.
struct Signal {
    std::vector<double> re, im;
};

// The index is kept in 64 bits so the product with the multiplier does not wrap before the
// explicit modulo by 2^32. Dividing by 2^32 gives [0, 1), and subtracting 0.5 gives [-0.5, 0.5);
// for example i = 0 gives re = 12345 / 4294967296 - 0.5, about -0.4999971.
Signal TestInput(int n) {
    Signal s;
    for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(n); ++i) {
        s.re.push_back(static_cast<double>((i * 2654435761u + 12345u) % (1ull << 32)) / 4294967296.0 - 0.5);
        s.im.push_back(static_cast<double>((i * 2246822519u + 374761393u) % (1ull << 32)) / 4294967296.0 -
                       0.5);
    }
    return s;
}

// Unitary DFT by its definition, in long double.
std::vector<std::complex<long double>> NaiveDft(const std::vector<double>& re, const std::vector<double>& im,
                                                bool inverse) {
    const std::size_t n = re.size();
    std::vector<std::complex<long double>> out(n);
    // The forward transform uses the negative exponent and the inverse the positive one, as numpy
    // does.
    const long double sign = inverse ? 1.0L : -1.0L;
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<long double> sum = 0;
        for (std::size_t t = 0; t < n; ++t) {
            const long double angle = sign * 2.0L * std::numbers::pi_v<long double> *
                                      static_cast<long double>((k * t) % n) / static_cast<long double>(n);
            sum += std::complex<long double>(re[t], im[t]) * std::polar(1.0L, angle);
        }
        // Dividing by sqrt(n) makes the transform unitary, so forward then inverse returns the
        // input with no extra 1/n factor.
        out[k] = sum / std::sqrt(static_cast<long double>(n));
    }
    return out;
}

// Compares only the first count entries; both vectors must hold at least count values.
double MaxDifference(const std::vector<double>& a, const std::vector<double>& b, std::size_t count) {
    double worst = 0;
    for (std::size_t i = 0; i < count; ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

} // namespace

TEST(FFT87B2Test, SmallSizesMatchTheDefinition) {
    // Covers the six sizes 2, 4, 8, 16, 32 and 64.
    for (int n = 2; n <= 64; n *= 2) {
        SCOPED_TRACE(n);
        const Signal in = TestInput(n);
        for (bool inverse : {false, true}) {
            // The transforms work in place, so each direction starts from a fresh copy of the
            // input.
            Signal c = in;
            ASSERT_EQ(ComplexFFT(n, inverse, c.re, c.im), FFTError::Done);
            const auto expected = NaiveDft(in.re, in.im, inverse);
            for (int k = 0; k < n; ++k) {
                EXPECT_NEAR(c.re[k], static_cast<double>(expected[k].real()), 1e-13) << "bin " << k;
                EXPECT_NEAR(c.im[k], static_cast<double>(expected[k].imag()), 1e-13) << "bin " << k;
            }
        }
        Signal r = in;
        ASSERT_EQ(RealFFT(n, false, r.re, r.im), FFTError::Done);
        // The expected spectrum uses a zero imaginary part, while r.im still holds the input's
        // imaginary samples, so passing requires RealFFT to ignore what it finds in im.
        const auto expected = NaiveDft(in.re, std::vector<double>(n, 0.0), false);
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(r.re[k], static_cast<double>(expected[k].real()), 1e-13) << "bin " << k;
            EXPECT_NEAR(r.im[k], static_cast<double>(expected[k].imag()), 1e-13) << "bin " << k;
        }
    }
}

// Every size up to the largest against numpy's transform (norm="ortho") at selected bins.
TEST(FFT87B2Test, AllSizesMatchReferenceVectors) {
    std::map<int, std::vector<const ReferenceBin*>> bySize;
    for (const ReferenceBin& ref : ReferenceBins)
        bySize[ref.N].push_back(&ref);
    ASSERT_EQ(bySize.size(), 17u);
    for (const auto& [n, bins] : bySize) {
        SCOPED_TRACE(n);
        const Signal in = TestInput(n);
        Signal c = in;
        ASSERT_EQ(ComplexFFT(n, false, c.re, c.im), FFTError::Done);
        Signal r = in;
        r.im.assign(n, 12.0); // ignored by the real transform
        ASSERT_EQ(RealFFT(n, false, r.re, r.im), FFTError::Done);
        for (const ReferenceBin* ref : bins) {
            EXPECT_NEAR(c.re[ref->Bin], ref->ComplexRe, 1e-9) << "bin " << ref->Bin;
            EXPECT_NEAR(c.im[ref->Bin], ref->ComplexIm, 1e-9) << "bin " << ref->Bin;
            EXPECT_NEAR(r.re[ref->Bin], ref->RealRe, 1e-9) << "bin " << ref->Bin;
            EXPECT_NEAR(r.im[ref->Bin], ref->RealIm, 1e-9) << "bin " << ref->Bin;
        }
    }
}

// EXPECT_EQ rather than a tolerance: the mirrored bins must match bit for bit, and the bins at 0
// and n/2 must be exactly real. With n = 4096, bin 1 pairs with bin 4095.
TEST(FFT87B2Test, RealSpectrumIsConjugateSymmetric) {
    const int n = 4096;
    Signal r = TestInput(n);
    ASSERT_EQ(RealFFT(n, false, r.re, r.im), FFTError::Done);
    EXPECT_EQ(r.im[0], 0.0);
    EXPECT_EQ(r.im[n / 2], 0.0);
    for (int k = 1; k < n / 2; ++k) {
        EXPECT_EQ(r.re[n - k], r.re[k]);
        EXPECT_EQ(r.im[n - k], -r.im[k]);
    }
}

TEST(FFT87B2Test, ForwardThenInverseGivesBackTheInput) {
    // every size: each takes its own mix of radix-4 and radix-2 passes, and the real inverse runs its
    // butterflies without the gather of the forward transforms
    for (int n = 2; n <= FFTMaxSize; n *= 2) {
        SCOPED_TRACE(n);
        const Signal in = TestInput(n);
        Signal c = in;
        ASSERT_EQ(ComplexFFT(n, false, c.re, c.im), FFTError::Done);
        ASSERT_EQ(ComplexFFT(n, true, c.re, c.im), FFTError::Done);
        EXPECT_LT(MaxDifference(c.re, in.re, n), 1e-13);
        EXPECT_LT(MaxDifference(c.im, in.im, n), 1e-13);

        Signal r = in;
        ASSERT_EQ(RealFFT(n, false, r.re, r.im), FFTError::Done);
        ASSERT_EQ(RealFFT(n, true, r.re, r.im), FFTError::Done);
        EXPECT_LT(MaxDifference(r.re, in.re, n), 1e-13);
        // The real inverse must leave the imaginary array exactly zero, not just small.
        EXPECT_EQ(MaxDifference(r.im, std::vector<double>(n, 0.0), n), 0.0);

        // the complex inverse also undoes the real forward transform
        Signal rc = in;
        ASSERT_EQ(RealFFT(n, false, rc.re, rc.im), FFTError::Done);
        ASSERT_EQ(ComplexFFT(n, true, rc.re, rc.im), FFTError::Done);
        EXPECT_LT(MaxDifference(rc.re, in.re, n), 1e-13);
        EXPECT_LT(MaxDifference(rc.im, std::vector<double>(n, 0.0), n), 1e-13);
    }
}

TEST(FFT87B2Test, RefusedSizesLeaveTheArraysUntouched) {
    struct Case {
        int n;
        std::size_t length;
        FFTError expected;
    };
    const Case cases[] = {
        {1, 16, FFTError::SizeBelowTwo},
        {0, 16, FFTError::SizeBelowTwo},
        {-4, 16, FFTError::SizeBelowTwo},
        {3, 16, FFTError::SizeNotPowerOfTwo},
        {12, 16, FFTError::SizeNotPowerOfTwo},
        {1000, 1024, FFTError::SizeNotPowerOfTwo},
        {262144, 262144, FFTError::SizeNotPowerOfTwo},
        {16, 15, FFTError::ArraysTooShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // The vector length comes from c.length, not c.n, so zero and negative sizes still get
        // valid arrays; the {16, 15} case makes the arrays one shorter than the size.
        const Signal in = TestInput(static_cast<int>(c.length));
        for (bool inverse : {false, true}) {
            Signal s = in;
            EXPECT_EQ(ComplexFFT(c.n, inverse, s.re, s.im), c.expected);
            EXPECT_EQ(s.re, in.re);
            EXPECT_EQ(s.im, in.im);
            // RealFFT runs on the same s after ComplexFFT refused, so it sees the unchanged input.
            EXPECT_EQ(RealFFT(c.n, inverse, s.re, s.im), c.expected);
            EXPECT_EQ(s.re, in.re);
            EXPECT_EQ(s.im, in.im);
        }
    }
}

#include "device/FFT87B2.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

namespace quarvel {

namespace {

constexpr int MaxLog2 = 17;
static_assert(FFTMaxSize == 1 << MaxLog2);

// Largest butterfly half-size: the last stage of a complex transform of FFTMaxSize points.
constexpr std::size_t MaxHalf = FFTMaxSize / 2;

// Twiddle factors of every stage, kept contiguous so that each butterfly loop reads them in order: entries
// [h, 2h) hold e^(-i pi j / h) for j = 0 .. h-1, the factors of the stage whose butterflies span h.
// They are computed once from cosine and sine rather than by repeated multiplication, whose rounding
// error grows with the index and reaches about 5e-8 in the last stage of the largest transform.
struct TwiddleTable {
    std::vector<double> re;
    std::vector<double> im;
};

const TwiddleTable& Twiddles() {
    static const TwiddleTable table = [] {
        TwiddleTable t;
        t.re.assign(2 * MaxHalf, 0.0);
        t.im.assign(2 * MaxHalf, 0.0);
        for (std::size_t j = 0; j < MaxHalf; ++j) {
            const double angle = std::numbers::pi * static_cast<double>(j) / static_cast<double>(MaxHalf);
            t.re[MaxHalf + j] = std::cos(angle);
            t.im[MaxHalf + j] = -std::sin(angle);
        }
        // e^(-i pi j / h) = e^(-i pi (j MaxHalf / h) / MaxHalf): the smaller stages take every
        // (MaxHalf / h)-th factor of the largest one.
        for (std::size_t h = MaxHalf / 2; h >= 1; h /= 2) {
            const std::size_t step = MaxHalf / h;
            for (std::size_t j = 0; j < h; ++j) {
                t.re[h + j] = t.re[MaxHalf + j * step];
                t.im[h + j] = t.im[MaxHalf + j * step];
            }
        }
        return t;
    }();
    return table;
}

// Bit-reversal permutation of 2^log2n indices, built on first use of each size.
const std::uint32_t* BitReversal(int log2n) {
    static std::array<std::once_flag, MaxLog2 + 1> once;
    static std::array<std::vector<std::uint32_t>, MaxLog2 + 1> tables;
    std::call_once(once[log2n], [log2n] {
        const std::uint32_t n = 1u << log2n;
        std::vector<std::uint32_t>& rev = tables[log2n];
        rev.assign(n, 0);
        for (std::uint32_t i = 1; i < n; ++i)
            rev[i] = (rev[i >> 1] >> 1) | ((i & 1u) << (log2n - 1));
    });
    return tables[log2n].data();
}

// 0 .. MaxLog2 for the sizes 1, 2, 4 ... FFTMaxSize; -1 otherwise.
int Log2OfSize(int n) {
    for (int l = 0; l <= MaxLog2; ++l)
        if (n == (1 << l)) return l;
    return -1;
}

FFTError CheckSize(int N, std::span<double> Re, std::span<double> Im) {
    if (N < 2) return FFTError::SizeBelowTwo;
    if (Log2OfSize(N) < 0) return FFTError::SizeNotPowerOfTwo;
    if (Re.size() < static_cast<std::size_t>(N) || Im.size() < static_cast<std::size_t>(N))
        return FFTError::ArraysTooShort;
    return FFTError::Done;
}

using V4 = double __attribute__((vector_size(32)));

// One radix-2 stage over n points whose butterflies span h (h a multiple of 4).
[[gnu::always_inline]] inline void StageWide(double* __restrict re, double* __restrict im, std::size_t n,
                                             std::size_t h, const double* __restrict wr,
                                             const double* __restrict wi) {
    for (std::size_t b = 0; b < n; b += 2 * h) {
        double* r0 = re + b;
        double* i0 = im + b;
        double* r1 = r0 + h;
        double* i1 = i0 + h;
        for (std::size_t j = 0; j < h; j += 4) {
            V4 ar, ai, br, bi, cr, ci;
            std::memcpy(&ar, r0 + j, sizeof ar);
            std::memcpy(&ai, i0 + j, sizeof ai);
            std::memcpy(&br, r1 + j, sizeof br);
            std::memcpy(&bi, i1 + j, sizeof bi);
            std::memcpy(&cr, wr + j, sizeof cr);
            std::memcpy(&ci, wi + j, sizeof ci);
            const V4 tr = cr * br - ci * bi;
            const V4 ti = cr * bi + ci * br;
            const V4 lr = ar - tr;
            const V4 li = ai - ti;
            const V4 ur = ar + tr;
            const V4 ui = ai + ti;
            std::memcpy(r1 + j, &lr, sizeof lr);
            std::memcpy(i1 + j, &li, sizeof li);
            std::memcpy(r0 + j, &ur, sizeof ur);
            std::memcpy(i0 + j, &ui, sizeof ui);
        }
    }
}

// The first two stages (spans 1 and 2) over n points, n a multiple of 4. Their twiddles are 1 and -i, so
// they need no multiplications.
[[gnu::always_inline]] inline void FirstTwoStages(double* __restrict re, double* __restrict im,
                                                  std::size_t n) {
    for (std::size_t b = 0; b < n; b += 4) {
        const double b0r = re[b] + re[b + 1], b0i = im[b] + im[b + 1];
        const double b1r = re[b] - re[b + 1], b1i = im[b] - im[b + 1];
        const double b2r = re[b + 2] + re[b + 3], b2i = im[b + 2] + im[b + 3];
        const double b3r = re[b + 2] - re[b + 3], b3i = im[b + 2] - im[b + 3];
        re[b] = b0r + b2r;
        im[b] = b0i + b2i;
        re[b + 2] = b0r - b2r;
        im[b + 2] = b0i - b2i;
        re[b + 1] = b1r + b3i;
        im[b + 1] = b1i - b3r;
        re[b + 3] = b1r - b3i;
        im[b + 3] = b1i + b3r;
    }
}

// Points per block whose early stages run together while the block sits in the first-level cache.
constexpr std::size_t BlockSize = 2048;

// All butterfly stages of an unscaled forward transform of n points in bit-reversed order. The stages
// spanning less than a block run block by block, the rest over the whole array; every butterfly is the
// same as in stage-by-stage order.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void Butterflies(double* re, double* im, std::size_t n) {
    if (n < 2) return;
    if (n == 2) {
        const double r = re[1], i = im[1];
        re[1] = re[0] - r;
        im[1] = im[0] - i;
        re[0] += r;
        im[0] += i;
        return;
    }
    const TwiddleTable& tw = Twiddles();
    const std::size_t block = n < BlockSize ? n : BlockSize;
    for (std::size_t b = 0; b < n; b += block) {
        FirstTwoStages(re + b, im + b, block);
        for (std::size_t h = 4; h < block; h *= 2)
            StageWide(re + b, im + b, block, h, tw.re.data() + h, tw.im.data() + h);
    }
    for (std::size_t h = block; h < n; h *= 2)
        StageWide(re, im, n, h, tw.re.data() + h, tw.im.data() + h);
}

void Scale(double* data, std::size_t n, double factor) {
    for (std::size_t i = 0; i < n; ++i)
        data[i] *= factor;
}

} // namespace

FFTError ComplexFFT(int N, bool Inverse, std::span<double> Re, std::span<double> Im) {
    const FFTError check = CheckSize(N, Re, Im);
    if (check != FFTError::Done) return check;
    const std::size_t n = static_cast<std::size_t>(N);
    double* re = Re.data();
    double* im = Im.data();

    const std::uint32_t* rev = BitReversal(Log2OfSize(N));
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = rev[i];
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    // The inverse is the forward transform of the conjugate, conjugated again.
    if (Inverse) Scale(im, n, -1.0);
    Butterflies(re, im, n);
    const double factor = 1.0 / std::sqrt(static_cast<double>(N));
    Scale(re, n, factor);
    Scale(im, n, Inverse ? -factor : factor);
    return FFTError::Done;
}

FFTError RealFFT(int N, bool Inverse, std::span<double> Re, std::span<double> Im) {
    const FFTError check = CheckSize(N, Re, Im);
    if (check != FFTError::Done) return check;
    const std::size_t n = static_cast<std::size_t>(N);
    const std::size_t m = n / 2; // the real samples travel as m complex values
    double* re = Re.data();
    double* im = Im.data();
    const std::uint32_t* rev = BitReversal(Log2OfSize(N) - 1);
    const TwiddleTable& tw = Twiddles();
    // e^(-i 2 pi k / N) for k = 0 .. m-1
    const double* wr = tw.re.data() + m;
    const double* wi = tw.im.data() + m;
    const double rootN = std::sqrt(static_cast<double>(N));
    auto tmp = std::make_unique_for_overwrite<double[]>(n + 2);

    if (!Inverse) {
        // Pack: even samples become real parts and odd samples imaginary parts of m complex values, placed
        // straight into bit-reversed order.
        std::memcpy(tmp.get(), re, n * sizeof(double));
        for (std::size_t k = 0; k < m; ++k) {
            const std::size_t s = 2 * static_cast<std::size_t>(rev[k]);
            re[k] = tmp[s];
            im[k] = tmp[s + 1];
        }
        Butterflies(re, im, m);

        // Untangle the spectra of the even and odd samples, Z(k) and Z(m-k) together:
        // X(k) = 1/2 [(Z(k) + conj Z(m-k)) - i W^k (Z(k) - conj Z(m-k))], W = e^(-i 2 pi / N).
        const double z0r = re[0], z0i = im[0];
        re[0] = (z0r + z0i) / rootN;
        im[0] = 0.0;
        re[m] = (z0r - z0i) / rootN;
        im[m] = 0.0;
        const double sc = 0.5 / rootN;
        for (std::size_t k = 1; k <= m / 2; ++k) {
            const std::size_t q = m - k;
            const double sr = re[k] + re[q], si = im[k] - im[q];
            const double dr = re[k] - re[q], di = im[k] + im[q];
            const double c = wr[k], s = wi[k];
            const double xkr = sc * (sr + c * di + s * dr);
            const double xki = sc * (si - c * dr + s * di);
            const double xqr = sc * (sr - c * di - s * dr);
            const double xqi = sc * (-si - c * dr + s * di);
            re[k] = xkr;
            im[k] = xki;
            re[q] = xqr;
            im[q] = xqi;
            // the upper half is the conjugate mirror of the lower
            re[n - k] = xkr;
            im[n - k] = -xki;
            re[n - q] = xqr;
            im[n - q] = -xqi;
        }
        return FFTError::Done;
    }

    // Inverse: rebuild the m-point spectrum of the packed samples from bins 0 .. m, conjugated for the
    // forward butterflies and placed in bit-reversed order:
    // Z(k) = (X(k) + conj X(m-k)) + i conj(W^k) (X(k) - conj X(m-k)).
    auto tmpIm = std::make_unique_for_overwrite<double[]>(m + 1);
    double* xr = tmp.get();
    double* xi = tmpIm.get();
    std::memcpy(xr, re, (m + 1) * sizeof(double));
    std::memcpy(xi, im, (m + 1) * sizeof(double));
    {
        const double x0 = xr[0], xm = xr[m];
        re[0] = x0 + xm;
        im[0] = -(x0 - xm);
    }
    for (std::size_t k = 1; k <= m / 2; ++k) {
        const std::size_t q = m - k;
        const double sr = xr[k] + xr[q], si = xi[k] - xi[q];
        const double dr = xr[k] - xr[q], di = xi[k] + xi[q];
        const double c = wr[k], s = wi[k];
        const std::size_t pk = rev[k], pq = rev[q];
        re[pk] = sr - c * di + s * dr;
        im[pk] = -(si + c * dr + s * di);
        re[pq] = sr + c * di - s * dr;
        im[pq] = -(-si + c * dr + s * di);
    }
    Butterflies(re, im, m);
    // Unpack: real parts are the even samples, the conjugate's imaginary parts the odd ones.
    const double factor = 1.0 / rootN;
    for (std::size_t k = m; k-- > 0;) {
        const double odd = -im[k] * factor;
        const double even = re[k] * factor;
        re[2 * k] = even;
        re[2 * k + 1] = odd;
    }
    std::fill(im, im + n, 0.0);
    return FFTError::Done;
}

} // namespace quarvel

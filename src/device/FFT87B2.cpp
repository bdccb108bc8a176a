#include "device/FFT87B2.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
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
// The radix-4 passes also take the cubes: entries [h, 2h) of cubeRe, cubeIm hold e^(-3 i pi j / 2h) for
// j = 0 .. h-1, the third power of the factors of the stage with span 2h.
struct TwiddleTable {
    std::vector<double> re;
    std::vector<double> im;
    std::vector<double> cubeRe;
    std::vector<double> cubeIm;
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
        // e^(-3 i pi j / 2h) = e^(-i pi k / MaxHalf) with k = 3 j MaxHalf / 2h < 2 MaxHalf; past pi it is the
        // negated factor of k - MaxHalf, so the cubes are exactly the table's own values.
        t.cubeRe.assign(MaxHalf, 0.0);
        t.cubeIm.assign(MaxHalf, 0.0);
        for (std::size_t h = MaxHalf / 2; h >= 1; h /= 2) {
            const std::size_t step = MaxHalf / (2 * h);
            for (std::size_t j = 0; j < h; ++j) {
                const std::size_t k = 3 * j * step;
                const double sign = k < MaxHalf ? 1.0 : -1.0;
                const std::size_t at = MaxHalf + (k < MaxHalf ? k : k - MaxHalf);
                t.cubeRe[h + j] = sign * t.re[at];
                t.cubeIm[h + j] = sign * t.im[at];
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

// Working memory of the transforms, kept per thread so that a large transform does not fault in fresh pages
// at every call; nothing in it carries over from one call to the next. Slot 0 holds a transform's working
// arrays, slot 1 the strip buffer of its late stages. The memory returned starts on a cache line, so that the
// vector loads and stores never straddle two lines.
constexpr std::size_t LineDoubles = 64 / sizeof(double);

double* Scratch(int slot, std::size_t count) {
    thread_local std::array<std::vector<double>, 2> buffers;
    std::vector<double>& buffer = buffers[slot];
    if (buffer.size() < count + LineDoubles) buffer.resize(count + LineDoubles);
    const std::size_t misplaced = reinterpret_cast<std::uintptr_t>(buffer.data()) % 64 / sizeof(double);
    return buffer.data() + (LineDoubles - misplaced) % LineDoubles;
}

// Count rounded up to whole cache lines.
std::size_t WholeLines(std::size_t count) {
    return (count + LineDoubles - 1) / LineDoubles * LineDoubles;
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

[[gnu::always_inline]] inline void StoreV4(double* to, const V4& v) {
    std::memcpy(to, &v, sizeof v);
}

[[gnu::always_inline]] inline void LoadV4(V4& to, const double* from) {
    __builtin_memcpy(&to, from, sizeof to);
}

// The twiddles of butterfly j: the j-th entry, or with Splat the one entry shared by all of them.
template <bool Splat> [[gnu::always_inline]] inline void LoadTwiddle(V4& to, const double* w, std::size_t j) {
    if constexpr (Splat)
        to = V4{} + w[0];
    else
        std::memcpy(&to, w + j, sizeof to);
}

// count butterflies (a multiple of 4) between the points at r0, i0 and those at r1, i1, with the
// twiddles at wr, wi.
template <bool Splat = false>
[[gnu::always_inline]] inline void
ButterflyRun(double* __restrict r0, double* __restrict i0, double* __restrict r1, double* __restrict i1,
             const double* __restrict wr, const double* __restrict wi, std::size_t count) {
    for (std::size_t j = 0; j < count; j += 4) {
        V4 ar, ai, br, bi, cr, ci;
        std::memcpy(&ar, r0 + j, sizeof ar);
        std::memcpy(&ai, i0 + j, sizeof ai);
        std::memcpy(&br, r1 + j, sizeof br);
        std::memcpy(&bi, i1 + j, sizeof bi);
        LoadTwiddle<Splat>(cr, wr, j);
        LoadTwiddle<Splat>(ci, wi, j);
        const V4 tr = cr * br - ci * bi;
        const V4 ti = cr * bi + ci * br;
        const V4 lr = ar - tr, li = ai - ti, ur = ar + tr, ui = ai + ti;
        std::memcpy(r1 + j, &lr, sizeof lr);
        std::memcpy(i1 + j, &li, sizeof li);
        std::memcpy(r0 + j, &ur, sizeof ur);
        std::memcpy(i0 + j, &ui, sizeof ui);
    }
}

// One radix-2 stage over n points whose butterflies span h (h a multiple of 4).
[[gnu::always_inline]] inline void StageWide(double* re, double* im, std::size_t n, std::size_t h,
                                             const double* wr, const double* wi) {
    for (std::size_t b = 0; b < n; b += 2 * h)
        ButterflyRun(re + b, im + b, re + b + h, im + b + h, wr, wi, h);
}

// The twiddles of four radix-4 butterflies: w^2, w and w^3 for the factor w of their span-2h stage.
struct Radix4Twiddles {
    V4 w2r, w2i, w1r, w1i, w3r, w3i;
};

// Four radix-4 butterflies, each doing the work of two successive radix-2 stages with spans h and 2h on the
// four points at r[0..3] + j, i[0..3] + j: with w the factor of the span-2h stage, A + w^2 B + w C + w^3 D
// and its three companions. Three complex products instead of the four of two radix-2 stages, and the data
// cross the registers once.
// The results go to outR, outI, which may be r, i themselves.
[[gnu::always_inline]] inline void Radix4LanesTo(const double* const (&r)[4], const double* const (&i)[4],
                                                 double* const (&outR)[4], double* const (&outI)[4],
                                                 std::size_t j, const Radix4Twiddles& w) {
    V4 ar, ai, xr, xi;
    std::memcpy(&ar, r[0] + j, sizeof ar);
    std::memcpy(&ai, i[0] + j, sizeof ai);
    // b = w^2 B
    std::memcpy(&xr, r[1] + j, sizeof xr);
    std::memcpy(&xi, i[1] + j, sizeof xi);
    const V4 br = w.w2r * xr - w.w2i * xi, bi = w.w2r * xi + w.w2i * xr;
    // c = w C
    std::memcpy(&xr, r[2] + j, sizeof xr);
    std::memcpy(&xi, i[2] + j, sizeof xi);
    const V4 pr = w.w1r * xr - w.w1i * xi, pi = w.w1r * xi + w.w1i * xr;
    // d = w^3 D
    std::memcpy(&xr, r[3] + j, sizeof xr);
    std::memcpy(&xi, i[3] + j, sizeof xi);
    const V4 dr = w.w3r * xr - w.w3i * xi, di = w.w3r * xi + w.w3i * xr;
    const V4 s0r = ar + br, s0i = ai + bi, s1r = ar - br, s1i = ai - bi;
    const V4 s2r = pr + dr, s2i = pi + di, s3r = pr - dr, s3i = pi - di;
    // the span-2h factor of the second half is -i w
    const V4 y0r = s0r + s2r, y0i = s0i + s2i, y2r = s0r - s2r, y2i = s0i - s2i;
    const V4 y1r = s1r + s3i, y1i = s1i - s3r, y3r = s1r - s3i, y3i = s1i + s3r;
    std::memcpy(outR[0] + j, &y0r, sizeof y0r);
    std::memcpy(outI[0] + j, &y0i, sizeof y0i);
    std::memcpy(outR[1] + j, &y1r, sizeof y1r);
    std::memcpy(outI[1] + j, &y1i, sizeof y1i);
    std::memcpy(outR[2] + j, &y2r, sizeof y2r);
    std::memcpy(outI[2] + j, &y2i, sizeof y2i);
    std::memcpy(outR[3] + j, &y3r, sizeof y3r);
    std::memcpy(outI[3] + j, &y3i, sizeof y3i);
}

[[gnu::always_inline]] inline void Radix4Lanes(double* const (&r)[4], double* const (&i)[4], std::size_t j,
                                               const Radix4Twiddles& w) {
    const double* const cr[4] = {r[0], r[1], r[2], r[3]};
    const double* const ci[4] = {i[0], i[1], i[2], i[3]};
    Radix4LanesTo(cr, ci, r, i, j, w);
}

// The twiddles of a radix-4 sweep over spans h and 2h: w^2 is the span-h factor at entry `at` of the table, w
// the span-2h factor at h + at and w^3 the cube at `at`; four consecutive entries, or with Splat the one
// entry for all four butterflies.
template <bool Splat = false>
[[gnu::always_inline]] inline Radix4Twiddles SweepTwiddles(const TwiddleTable& tw, std::size_t h,
                                                           std::size_t at) {
    Radix4Twiddles w;
    LoadTwiddle<Splat>(w.w2r, tw.re.data() + at, 0);
    LoadTwiddle<Splat>(w.w2i, tw.im.data() + at, 0);
    LoadTwiddle<Splat>(w.w1r, tw.re.data() + h + at, 0);
    LoadTwiddle<Splat>(w.w1i, tw.im.data() + h + at, 0);
    LoadTwiddle<Splat>(w.w3r, tw.cubeRe.data() + at, 0);
    LoadTwiddle<Splat>(w.w3i, tw.cubeIm.data() + at, 0);
    return w;
}

// count radix-4 butterflies (a multiple of 4) on the points at r[0..3] + j, i[0..3] + j, j = 0 .. count-1,
// with the twiddles of the sweep over spans h and 2h from entry at + j (see SweepTwiddles).
[[gnu::always_inline]] inline void Radix4Run(double* const (&r)[4], double* const (&i)[4],
                                             const TwiddleTable& tw, std::size_t h, std::size_t at,
                                             std::size_t count) {
    for (std::size_t j = 0; j < count; j += 4)
        Radix4Lanes(r, i, j, SweepTwiddles(tw, h, at + j));
}

// Two successive stages, spans h and 2h (h a multiple of 4), in one radix-4 sweep over n points. The
// butterflies that share their twiddles run one after another, so each set is loaded once per sweep.
[[gnu::always_inline]] inline void StagePair(double* re, double* im, std::size_t n, std::size_t h,
                                             const TwiddleTable& tw) {
    for (std::size_t j = 0; j < h; j += 4) {
        const Radix4Twiddles w = SweepTwiddles(tw, h, h + j);
        for (std::size_t b = 0; b < n; b += 4 * h) {
            double* const r[4] = {re + b, re + b + h, re + b + 2 * h, re + b + 3 * h};
            double* const i[4] = {im + b, im + b + h, im + b + 2 * h, im + b + 3 * h};
            Radix4Lanes(r, i, j, w);
        }
    }
}

// The stages with spans from h up to (not including) end over n points, two at a time where possible.
[[gnu::always_inline]] inline void Stages(double* re, double* im, std::size_t n, std::size_t h,
                                          std::size_t end, const TwiddleTable& tw) {
    while (h < end) {
        if (2 * h < end) {
            StagePair(re, im, n, h, tw);
            h *= 4;
        } else {
            StageWide(re, im, n, h, tw.re.data() + h, tw.im.data() + h);
            h *= 2;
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
constexpr int BlockLog2 = 10;
constexpr std::size_t BlockSize = std::size_t{1} << BlockLog2;
// Columns of the strips in which the later stages run (one cache line of each part per row).
constexpr std::size_t StripWidth = 32;

// Factors that join the rows of a transform of 2^log2n points past BlockSize: seen as rows of BlockSize
// points, memory row p holds the transform of the samples p' + j rows with p' = rev(p), so
// X(k + BlockSize k2) = sum over p' of e^(-i 2 pi p' k2 / rows) [e^(-i 2 pi p' k / n) Y_p(k)].
// The inner factors are kept here in the order the strips use them (strip by strip, row by row), taken
// from the table's own values like the cubes.
struct RowTwiddleTable {
    std::vector<double> re;
    std::vector<double> im;
};

const RowTwiddleTable& RowTwiddles(int log2n) {
    static std::array<std::once_flag, MaxLog2 + 1> once;
    static std::array<RowTwiddleTable, MaxLog2 + 1> tables;
    std::call_once(once[log2n], [log2n] {
        const std::size_t n = std::size_t{1} << log2n;
        const std::size_t rows = n / BlockSize;
        const std::size_t scale = 2 * MaxHalf / n; // e^(-i 2 pi e / n) = e^(-i pi e scale / MaxHalf)
        const TwiddleTable& tw = Twiddles();
        const std::uint32_t* rev = BitReversal(log2n - BlockLog2);
        RowTwiddleTable& t = tables[log2n];
        t.re.assign(n, 0.0);
        t.im.assign(n, 0.0);
        std::size_t at = 0;
        for (std::size_t j0 = 0; j0 < BlockSize; j0 += StripWidth)
            for (std::size_t p = 0; p < rows; ++p)
                for (std::size_t c = 0; c < StripWidth; ++c, ++at) {
                    const std::size_t k = rev[p] * (j0 + c) * scale; // below 2 MaxHalf
                    const double sign = k < MaxHalf ? 1.0 : -1.0;
                    const std::size_t from = MaxHalf + (k < MaxHalf ? k : k - MaxHalf);
                    t.re[at] = sign * tw.re[from];
                    t.im[at] = sign * tw.im[from];
                }
    });
    return tables[log2n];
}

// From this many rows on, the late stages take the row factors below: their per-column twiddles would no
// longer stay in the cache, while for fewer rows the extra product per point costs more than it saves.
constexpr std::size_t RowFactorsFrom = 32;

// The stages whose spans are BlockSize or more, for up to RowFactorsFrom / 2 rows, where their twiddles stay
// in the cache. Seen as rows of BlockSize points, these stages pair points of the same column only, so they
// run on strips of StripWidth columns copied into a small buffer: every butterfly is the one the
// stage-by-stage order computes, but the data cross the caches once instead of once per stage, and the
// power-of-two distances between rows no longer evict each other.
[[gnu::always_inline]] inline void LateStagesFewRows(double* re, double* im, std::size_t n,
                                                     const TwiddleTable& tw) {
    const std::size_t rows = n / BlockSize;
    double* bre = Scratch(1, 2 * rows * StripWidth);
    double* bim = bre + rows * StripWidth;
    for (std::size_t j0 = 0; j0 < BlockSize; j0 += StripWidth) {
        for (std::size_t r = 0; r < rows; ++r) {
            std::memcpy(bre + r * StripWidth, re + r * BlockSize + j0, StripWidth * sizeof(double));
            std::memcpy(bim + r * StripWidth, im + r * BlockSize + j0, StripWidth * sizeof(double));
        }
        // row spans s and 2s as radix-4 passes, a last odd one as a radix-2 pass
        std::size_t s = 1;
        for (; 2 * s < rows; s *= 4) {
            const std::size_t h = s * BlockSize;
            for (std::size_t g = 0; g < rows; g += 4 * s) {
                for (std::size_t t = 0; t < s; ++t) {
                    const std::size_t row = (g + t) * StripWidth, step = s * StripWidth;
                    double* const r[4] = {bre + row, bre + row + step, bre + row + 2 * step,
                                          bre + row + 3 * step};
                    double* const i[4] = {bim + row, bim + row + step, bim + row + 2 * step,
                                          bim + row + 3 * step};
                    const std::size_t j = t * BlockSize + j0;
                    Radix4Run(r, i, tw, h, h + j, StripWidth);
                }
            }
        }
        if (s < rows) {
            const std::size_t h = s * BlockSize;
            for (std::size_t t = 0; t < s; ++t) {
                double* r0 = bre + t * StripWidth;
                double* i0 = bim + t * StripWidth;
                ButterflyRun(r0, i0, r0 + s * StripWidth, i0 + s * StripWidth,
                             tw.re.data() + h + t * BlockSize + j0, tw.im.data() + h + t * BlockSize + j0,
                             StripWidth);
            }
        }
        for (std::size_t r = 0; r < rows; ++r) {
            std::memcpy(re + r * BlockSize + j0, bre + r * StripWidth, StripWidth * sizeof(double));
            std::memcpy(im + r * BlockSize + j0, bim + r * StripWidth, StripWidth * sizeof(double));
        }
    }
}

// The stages whose spans are BlockSize or more, as one transform of `rows` points down every column after
// the row factors above. The columns run in strips of StripWidth copied into a small buffer (the factors
// applied on the way in), so the data cross the caches once instead of once per stage, the power-of-two
// distances between rows no longer evict each other, and the column stages take one factor per row pair
// instead of a row of them.
[[gnu::always_inline]] inline void LateStages(double* re, double* im, std::size_t n, int log2n,
                                              const TwiddleTable& tw) {
    const std::size_t rows = n / BlockSize;
    const RowTwiddleTable& rowTw = RowTwiddles(log2n);
    double* bre = Scratch(1, 2 * rows * StripWidth);
    double* bim = bre + rows * StripWidth;
    const double* fr = rowTw.re.data();
    const double* fi = rowTw.im.data();
    for (std::size_t j0 = 0; j0 < BlockSize; j0 += StripWidth) {
        // the row factors on the way in, with row spans 1 and 2, whose factors are 1 and -i
        for (std::size_t g = 0; g < rows; g += 4) {
            for (std::size_t c = 0; c < StripWidth; c += 4) {
                V4 xr[4], xi[4];
#pragma GCC unroll 4
                for (std::size_t q = 0; q < 4; ++q) {
                    V4 ar, ai, wr, wi;
                    LoadV4(ar, re + (g + q) * BlockSize + j0 + c);
                    LoadV4(ai, im + (g + q) * BlockSize + j0 + c);
                    LoadV4(wr, fr + q * StripWidth + c);
                    LoadV4(wi, fi + q * StripWidth + c);
                    xr[q] = wr * ar - wi * ai;
                    xi[q] = wr * ai + wi * ar;
                }
                const V4 s0r = xr[0] + xr[1], s0i = xi[0] + xi[1], s1r = xr[0] - xr[1], s1i = xi[0] - xi[1];
                const V4 s2r = xr[2] + xr[3], s2i = xi[2] + xi[3], s3r = xr[2] - xr[3], s3i = xi[2] - xi[3];
                double* const br = bre + g * StripWidth + c;
                double* const bi = bim + g * StripWidth + c;
                StoreV4(br, s0r + s2r);
                StoreV4(bi, s0i + s2i);
                StoreV4(br + StripWidth, s1r + s3i);
                StoreV4(bi + StripWidth, s1i - s3r);
                StoreV4(br + 2 * StripWidth, s0r - s2r);
                StoreV4(bi + 2 * StripWidth, s0i - s2i);
                StoreV4(br + 3 * StripWidth, s1r - s3i);
                StoreV4(bi + 3 * StripWidth, s1i + s3r);
            }
            fr += 4 * StripWidth;
            fi += 4 * StripWidth;
        }
        // row spans s and 2s as radix-4 passes, a last odd one as a radix-2 pass; the factor of a row pair
        // depends on its place t in the group only, so the groups run by t with the factors held. A last
        // radix-4 pass writes straight back to the rows.
        std::size_t s = 4;
        for (; 2 * s < rows; s *= 4) {
            const bool last = 4 * s == rows;
            for (std::size_t t = 0; t < s; ++t) {
                const Radix4Twiddles w = SweepTwiddles<true>(tw, s, s + t);
                for (std::size_t g = 0; g < rows; g += 4 * s) {
                    const std::size_t row = (g + t) * StripWidth, step = s * StripWidth;
                    double* const r[4] = {bre + row, bre + row + step, bre + row + 2 * step,
                                          bre + row + 3 * step};
                    double* const i[4] = {bim + row, bim + row + step, bim + row + 2 * step,
                                          bim + row + 3 * step};
                    if (last) {
                        const double* const cr[4] = {r[0], r[1], r[2], r[3]};
                        const double* const ci[4] = {i[0], i[1], i[2], i[3]};
                        const std::size_t at = (g + t) * BlockSize + j0, far = s * BlockSize;
                        double* const outR[4] = {re + at, re + at + far, re + at + 2 * far,
                                                 re + at + 3 * far};
                        double* const outI[4] = {im + at, im + at + far, im + at + 2 * far,
                                                 im + at + 3 * far};
                        for (std::size_t j = 0; j < StripWidth; j += 4)
                            Radix4LanesTo(cr, ci, outR, outI, j, w);
                    } else {
                        for (std::size_t j = 0; j < StripWidth; j += 4)
                            Radix4Lanes(r, i, j, w);
                    }
                }
            }
        }
        if (s == rows) continue; // the last pass was a radix-4 one and wrote the rows
        for (std::size_t t = 0; t < s; ++t) {
            double* r0 = bre + t * StripWidth;
            double* i0 = bim + t * StripWidth;
            ButterflyRun<true>(r0, i0, r0 + s * StripWidth, i0 + s * StripWidth, tw.re.data() + s + t,
                               tw.im.data() + s + t, StripWidth);
        }
        for (std::size_t r = 0; r < rows; ++r) {
            std::memcpy(re + r * BlockSize + j0, bre + r * StripWidth, StripWidth * sizeof(double));
            std::memcpy(im + r * BlockSize + j0, bim + r * StripWidth, StripWidth * sizeof(double));
        }
    }
}

// A clone is chosen while the library is being loaded, before ThreadSanitizer's runtime can serve the
// chooser: under ThreadSanitizer there is one plain version.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QUARVEL_FFT_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define QUARVEL_FFT_CLONES
#endif

using V4i = long long __attribute__((vector_size(32)));
#if defined(__clang__)
#define QUARVEL_SHUFFLE(a, b, i0, i1, i2, i3) __builtin_shufflevector((a), (b), i0, i1, i2, i3)
#else
#define QUARVEL_SHUFFLE(a, b, i0, i1, i2, i3) __builtin_shuffle((a), (b), V4i{i0, i1, i2, i3})
#endif
#define QUARVEL_REVERSED(v) QUARVEL_SHUFFLE((v), (v), 3, 2, 1, 0)

// The gather for four or more blocks: it fills whole blocks and runs their stages with spans 1 .. BlockSize/2
// while each sits in the cache, so the points cross the caches once on their way to the late stages.
// Destination block B takes the source points whose low r = log2n - BlockLog2 bits are rev(B), one every 2^r
// points. The four blocks whose rev(B) differ only in the lowest two bits read the same source cache lines,
// so they are filled together: point k of the four blocks comes from one line of four consecutive source
// points. Four lines give points k .. k+3 (k a multiple of 4) of each block; their spans 1 and 2 run on the
// lines as loaded, and a transposition turns them into rows of the four blocks. The groups go in the order
// of their source lines, which the processor then fetches ahead; the blocks they fill stay in the cache.
template <bool Interleaved>
[[gnu::always_inline]] inline void
GatherBlocks(double* __restrict dstRe, double* __restrict dstIm, const double* __restrict srcRe,
             const double* __restrict srcIm, int log2n, double imSign, const TwiddleTable& tw) {
    const int r = log2n - BlockLog2;
    const std::size_t rows = std::size_t{1} << r;
    const std::uint32_t* revRows = BitReversal(r);
    const std::uint32_t* revBlock = BitReversal(BlockLog2);
    // Interleaved lines hold (re, im) pairs, whose -i products swap and negate within each pair.
    const V4 conj = Interleaved ? V4{1.0, imSign, 1.0, imSign} : V4{} + imSign;
    const V4 minusI = V4{1.0, -1.0, 1.0, -1.0};
    for (std::size_t c0 = 0; c0 < rows; c0 += 4) {
        double* outRe[4];
        double* outIm[4];
        for (std::size_t a = 0; a < 4; ++a) {
            outRe[a] = dstRe + std::size_t{revRows[c0 + a]} * BlockSize;
            outIm[a] = dstIm + std::size_t{revRows[c0 + a]} * BlockSize;
        }
        for (std::size_t u = 0; u < BlockSize / 4; ++u) {
            // points k .. k+3 of a block come from rev(k) + rev(0 .. 3), with rev(k) = u below BlockSize / 4
            const std::size_t k = revBlock[u];
            const std::size_t at[4] = {(u << r) | c0, ((u + BlockSize / 2) << r) | c0,
                                       ((u + BlockSize / 4) << r) | c0, ((u + 3 * BlockSize / 4) << r) | c0};
            V4 x[4], y[4]; // interleaved: blocks 0, 1 and blocks 2, 3; else: real and imaginary parts
#pragma GCC unroll 4
            for (std::size_t j = 0; j < 4; ++j) {
                if constexpr (Interleaved) {
                    LoadV4(x[j], srcRe + 2 * at[j]);
                    LoadV4(y[j], srcRe + 2 * at[j] + 4);
                    x[j] *= conj;
                } else {
                    LoadV4(x[j], srcRe + at[j]);
                    LoadV4(y[j], srcIm + at[j]);
                }
                y[j] *= conj;
            }
            // spans 1 and 2, twiddles 1 and -i
            V4 z[2][4];
            if constexpr (Interleaved) {
#pragma GCC unroll 2
                for (int part = 0; part < 2; ++part) {
                    const V4* v = part == 0 ? x : y;
                    const V4 b0 = v[0] + v[1], b1 = v[0] - v[1], b2 = v[2] + v[3], b3 = v[2] - v[3];
                    const V4 m = QUARVEL_SHUFFLE(b3, b3, 1, 0, 3, 2) * minusI;
                    z[part][0] = b0 + b2;
                    z[part][2] = b0 - b2;
                    z[part][1] = b1 + m;
                    z[part][3] = b1 - m;
                }
                // z[part][j] = (re, im) of point k + j for blocks 2 part and 2 part + 1
#pragma GCC unroll 2
                for (int part = 0; part < 2; ++part) {
                    const V4* v = z[part];
                    const V4 t0 = QUARVEL_SHUFFLE(v[0], v[1], 0, 4, 2, 6);
                    const V4 t1 = QUARVEL_SHUFFLE(v[0], v[1], 1, 5, 3, 7);
                    const V4 t2 = QUARVEL_SHUFFLE(v[2], v[3], 0, 4, 2, 6);
                    const V4 t3 = QUARVEL_SHUFFLE(v[2], v[3], 1, 5, 3, 7);
                    StoreV4(outRe[2 * part] + k, QUARVEL_SHUFFLE(t0, t2, 0, 1, 4, 5));
                    StoreV4(outIm[2 * part] + k, QUARVEL_SHUFFLE(t1, t3, 0, 1, 4, 5));
                    StoreV4(outRe[2 * part + 1] + k, QUARVEL_SHUFFLE(t0, t2, 2, 3, 6, 7));
                    StoreV4(outIm[2 * part + 1] + k, QUARVEL_SHUFFLE(t1, t3, 2, 3, 6, 7));
                }
            } else {
                const V4 b0r = x[0] + x[1], b1r = x[0] - x[1], b2r = x[2] + x[3], b3r = x[2] - x[3];
                const V4 b0i = y[0] + y[1], b1i = y[0] - y[1], b2i = y[2] + y[3], b3i = y[2] - y[3];
                z[0][0] = b0r + b2r, z[1][0] = b0i + b2i;
                z[0][2] = b0r - b2r, z[1][2] = b0i - b2i;
                z[0][1] = b1r + b3i, z[1][1] = b1i - b3r;
                z[0][3] = b1r - b3i, z[1][3] = b1i + b3r;
                // z[part][j]: real or imaginary parts of point k + j for the four blocks
#pragma GCC unroll 2
                for (int part = 0; part < 2; ++part) {
                    const V4* v = z[part];
                    double* const* out = part == 0 ? outRe : outIm;
                    const V4 t0 = QUARVEL_SHUFFLE(v[0], v[1], 0, 4, 2, 6);
                    const V4 t1 = QUARVEL_SHUFFLE(v[0], v[1], 1, 5, 3, 7);
                    const V4 t2 = QUARVEL_SHUFFLE(v[2], v[3], 0, 4, 2, 6);
                    const V4 t3 = QUARVEL_SHUFFLE(v[2], v[3], 1, 5, 3, 7);
                    StoreV4(out[0] + k, QUARVEL_SHUFFLE(t0, t2, 0, 1, 4, 5));
                    StoreV4(out[1] + k, QUARVEL_SHUFFLE(t1, t3, 0, 1, 4, 5));
                    StoreV4(out[2] + k, QUARVEL_SHUFFLE(t0, t2, 2, 3, 6, 7));
                    StoreV4(out[3] + k, QUARVEL_SHUFFLE(t1, t3, 2, 3, 6, 7));
                }
            }
        }
        for (std::size_t a = 0; a < 4; ++a)
            Stages(outRe[a], outIm[a], BlockSize, 4, BlockSize, tw);
    }
}

// Puts the 2^log2n points into bit-reversed order, dst[k] = src[rev(k)], conjugating them when imSign is
// -1, and runs the first butterfly stages on the way. Point j is read at srcRe[j] and srcIm[j], or, when
// interleaved, at srcRe[2j] and srcRe[2j + 1]. Returns the span of the first stage still to run.
//
// From four blocks on, GatherBlocks does it all. From 64 points, the indices are split into 3 top, middle and
// 3 bottom bits. The 8 x 8 points that share the middle bits form a tile: its columns are read as whole cache
// lines of consecutive source points, and its rows, after a transposition, are written as whole cache lines
// of consecutive destination points, where a plain bit-reversed gather misses the cache on nearly every read.
// Each tile row is one group of 8 destination points, so the stages with spans 1, 2 and 4 run on the tile,
// between its columns, for four rows at once.
QUARVEL_FFT_CLONES
std::size_t GatherFirstStages(double* __restrict dstRe, double* __restrict dstIm,
                              const double* __restrict srcRe, const double* __restrict srcIm,
                              bool interleaved, int log2n, double imSign) {
    constexpr int q = 3;
    constexpr std::size_t t = std::size_t{1} << q;
    if (log2n < 2 * q) {
        const std::uint32_t* rev = BitReversal(log2n);
        for (std::size_t k = 0; k < (std::size_t{1} << log2n); ++k) {
            dstRe[k] = interleaved ? srcRe[2 * rev[k]] : srcRe[rev[k]];
            dstIm[k] = imSign * (interleaved ? srcRe[2 * rev[k] + 1] : srcIm[rev[k]]);
        }
        return 1;
    }
    const TwiddleTable& tw = Twiddles();
    if (log2n >= BlockLog2 + 2) {
        if (interleaved)
            GatherBlocks<true>(dstRe, dstIm, srcRe, srcIm, log2n, imSign, tw);
        else
            GatherBlocks<false>(dstRe, dstIm, srcRe, srcIm, log2n, imSign, tw);
        return BlockSize;
    }
    const std::uint32_t* revTile = BitReversal(q);
    const std::uint32_t* revMiddle = BitReversal(log2n - 2 * q);
    const int highShift = log2n - q;
    const std::size_t middleCount = std::size_t{1} << (log2n - 2 * q);
    for (std::size_t sb = 0; sb < middleCount; ++sb) {
        // walk the source in order; the destination rows are written whole wherever they are
        const std::size_t srcMiddle = sb << q;
        const std::size_t dstMiddle = std::size_t{revMiddle[sb]} << q;
        for (std::size_t v = 0; v < t; v += 4) {
            // column c, rows v .. v+3: source points (rev(c), middle, v .. v+3)
            V4 xr[t], xi[t];
            for (std::size_t c = 0; c < t; ++c) {
                const std::size_t src = ((std::size_t{revTile[c]} << highShift) | srcMiddle) + v;
                if (interleaved) {
                    V4 p0, p1;
                    std::memcpy(&p0, srcRe + 2 * src, sizeof p0);
                    std::memcpy(&p1, srcRe + 2 * src + 4, sizeof p1);
                    xr[c] = QUARVEL_SHUFFLE(p0, p1, 0, 2, 4, 6);
                    xi[c] = QUARVEL_SHUFFLE(p0, p1, 1, 3, 5, 7);
                } else {
                    std::memcpy(&xr[c], srcRe + src, sizeof xr[c]);
                    std::memcpy(&xi[c], srcIm + src, sizeof xi[c]);
                }
                xi[c] *= imSign;
            }
            for (std::size_t c = 0; c < t; c += 2) {
                const V4 ur = xr[c] + xr[c + 1], ui = xi[c] + xi[c + 1];
                const V4 lr = xr[c] - xr[c + 1], li = xi[c] - xi[c + 1];
                xr[c] = ur, xi[c] = ui, xr[c + 1] = lr, xi[c + 1] = li;
            }
            for (std::size_t c = 0; c < t; c += 4) {
                // twiddles 1 and -i
                V4 ur = xr[c] + xr[c + 2], ui = xi[c] + xi[c + 2];
                V4 lr = xr[c] - xr[c + 2], li = xi[c] - xi[c + 2];
                xr[c] = ur, xi[c] = ui, xr[c + 2] = lr, xi[c + 2] = li;
                ur = xr[c + 1] + xi[c + 3], ui = xi[c + 1] - xr[c + 3];
                lr = xr[c + 1] - xi[c + 3], li = xi[c + 1] + xr[c + 3];
                xr[c + 1] = ur, xi[c + 1] = ui, xr[c + 3] = lr, xi[c + 3] = li;
            }
            for (std::size_t c = 0; c < 4; ++c) {
                const double wr = tw.re[4 + c], wi = tw.im[4 + c];
                const V4 br = xr[c + 4], bi = xi[c + 4];
                const V4 tr = wr * br - wi * bi, ti = wr * bi + wi * br;
                xr[c + 4] = xr[c] - tr, xi[c + 4] = xi[c] - ti;
                xr[c] = xr[c] + tr, xi[c] = xi[c] + ti;
            }
            // transpose 4 x 4 blocks: rows v .. v+3 become destination rows rev(v) .. rev(v+3)
            std::size_t rowAt[4];
            for (std::size_t j = 0; j < 4; ++j)
                rowAt[j] = (std::size_t{revTile[v + j]} << highShift) | dstMiddle;
            for (int part = 0; part < 2; ++part) {
                const V4* cols = part == 0 ? xr : xi;
                double* dst = part == 0 ? dstRe : dstIm;
                for (std::size_t half = 0; half < t; half += 4) {
                    const V4 t0 = QUARVEL_SHUFFLE(cols[half], cols[half + 1], 0, 4, 2, 6);
                    const V4 t1 = QUARVEL_SHUFFLE(cols[half], cols[half + 1], 1, 5, 3, 7);
                    const V4 t2 = QUARVEL_SHUFFLE(cols[half + 2], cols[half + 3], 0, 4, 2, 6);
                    const V4 t3 = QUARVEL_SHUFFLE(cols[half + 2], cols[half + 3], 1, 5, 3, 7);
                    StoreV4(dst + rowAt[0] + half, QUARVEL_SHUFFLE(t0, t2, 0, 1, 4, 5));
                    StoreV4(dst + rowAt[1] + half, QUARVEL_SHUFFLE(t1, t3, 0, 1, 4, 5));
                    StoreV4(dst + rowAt[2] + half, QUARVEL_SHUFFLE(t0, t2, 2, 3, 6, 7));
                    StoreV4(dst + rowAt[3] + half, QUARVEL_SHUFFLE(t1, t3, 2, 3, 6, 7));
                }
            }
        }
    }
    return 8;
}

// The butterfly stages with spans from firstSpan on of an unscaled forward transform of n points in
// bit-reversed order.
QUARVEL_FFT_CLONES
void Butterflies(double* re, double* im, std::size_t n, std::size_t firstSpan) {
    if (n < 2 || firstSpan >= n) return;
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
        std::size_t span = firstSpan;
        if (span == 1) {
            FirstTwoStages(re + b, im + b, block);
            span = 4;
        }
        Stages(re + b, im + b, block, span, block, tw);
    }
    if (n >= RowFactorsFrom * BlockSize)
        LateStages(re, im, n, Log2OfSize(static_cast<int>(n)), tw);
    else if (n > BlockSize)
        LateStagesFewRows(re, im, n, tw);
}

// Separates the spectra of the even and odd samples of a real transform of n points, taking Z(k) and
// Z(m-k) together (m = n / 2, Z unscaled in zr, zi):
// X(k) = sc [(Z(k) + conj Z(m-k)) - i W^k (Z(k) - conj Z(m-k))], W = e^(-i 2 pi / n), sc = 0.5 / sqrt(n),
// and fills the upper half as the conjugate mirror of the lower.
QUARVEL_FFT_CLONES
void Untangle(double* __restrict re, double* __restrict im, const double* __restrict zr,
              const double* __restrict zi, std::size_t n, const double* __restrict wr,
              const double* __restrict wi) {
    const std::size_t m = n / 2;
    const double rootN = std::sqrt(static_cast<double>(n));
    re[0] = (zr[0] + zi[0]) / rootN;
    im[0] = 0.0;
    re[m] = (zr[0] - zi[0]) / rootN;
    im[m] = 0.0;
    const double sc = 0.5 / rootN;
    std::size_t k = 1;
    if (m >= 8) {
        // four bins k .. k+3 with their partners m-k-3 .. m-k (lanes reversed); the last round may pass
        // m/2, which only computes the same bins again from the other side
        for (; k <= m / 2; k += 4) {
            const std::size_t q = m - k - 3;
            V4 akr, aki, aqr, aqi, c, s;
            std::memcpy(&akr, zr + k, sizeof akr);
            std::memcpy(&aki, zi + k, sizeof aki);
            std::memcpy(&aqr, zr + q, sizeof aqr);
            std::memcpy(&aqi, zi + q, sizeof aqi);
            std::memcpy(&c, wr + k, sizeof c);
            std::memcpy(&s, wi + k, sizeof s);
            aqr = QUARVEL_REVERSED(aqr);
            aqi = QUARVEL_REVERSED(aqi);
            const V4 sr = akr + aqr, si = aki - aqi;
            const V4 dr = akr - aqr, di = aki + aqi;
            const V4 xkr = sc * (sr + c * di + s * dr);
            const V4 xki = sc * (si - c * dr + s * di);
            V4 xqr = sc * (sr - c * di - s * dr);
            V4 xqi = sc * (-si - c * dr + s * di);
            std::memcpy(re + k, &xkr, sizeof xkr);
            std::memcpy(im + k, &xki, sizeof xki);
            std::memcpy(re + m + k, &xqr, sizeof xqr); // X(n - (m - k)) = conj X(m - k)
            const V4 nxqi = -xqi;
            std::memcpy(im + m + k, &nxqi, sizeof nxqi);
            xqr = QUARVEL_REVERSED(xqr);
            xqi = QUARVEL_REVERSED(xqi);
            std::memcpy(re + q, &xqr, sizeof xqr);
            std::memcpy(im + q, &xqi, sizeof xqi);
            const V4 rkr = QUARVEL_REVERSED(xkr), nrki = -QUARVEL_REVERSED(xki);
            std::memcpy(re + n - k - 3, &rkr, sizeof rkr); // X(n - k) = conj X(k)
            std::memcpy(im + n - k - 3, &nrki, sizeof nrki);
        }
        return;
    }
    for (; k <= m / 2; ++k) {
        const std::size_t q = m - k;
        const double sr = zr[k] + zr[q], si = zi[k] - zi[q];
        const double dr = zr[k] - zr[q], di = zi[k] + zi[q];
        const double c = wr[k], s = wi[k];
        const double xkr = sc * (sr + c * di + s * dr);
        const double xki = sc * (si - c * dr + s * di);
        const double xqr = sc * (sr - c * di - s * dr);
        const double xqi = sc * (-si - c * dr + s * di);
        re[k] = xkr;
        im[k] = xki;
        re[q] = xqr;
        im[q] = xqi;
        re[n - k] = xkr;
        im[n - k] = -xki;
        re[n - q] = xqr;
        im[n - q] = -xqi;
    }
}

} // namespace

FFTError ComplexFFT(int N, bool Inverse, std::span<double> Re, std::span<double> Im) {
    const FFTError check = CheckSize(N, Re, Im);
    if (check != FFTError::Done) return check;
    const std::size_t n = static_cast<std::size_t>(N);
    double* re = Re.data();
    double* im = Im.data();
    double* wre = Scratch(0, 2 * WholeLines(n));
    double* wim = wre + WholeLines(n);

    // The inverse is the forward transform of the conjugate, conjugated again.
    const std::size_t span = GatherFirstStages(wre, wim, re, im, false, Log2OfSize(N), Inverse ? -1.0 : 1.0);
    Butterflies(wre, wim, n, span);
    const double factor = 1.0 / std::sqrt(static_cast<double>(N));
    const double imFactor = Inverse ? -factor : factor;
    for (std::size_t i = 0; i < n; ++i) {
        re[i] = wre[i] * factor;
        im[i] = wim[i] * imFactor;
    }
    return FFTError::Done;
}

FFTError RealFFT(int N, bool Inverse, std::span<double> Re, std::span<double> Im) {
    const FFTError check = CheckSize(N, Re, Im);
    if (check != FFTError::Done) return check;
    const std::size_t n = static_cast<std::size_t>(N);
    const std::size_t m = n / 2; // the real samples travel as m complex values
    double* re = Re.data();
    double* im = Im.data();
    const TwiddleTable& tw = Twiddles();
    // e^(-i 2 pi k / N) for k = 0 .. m-1
    const double* wr = tw.re.data() + m;
    const double* wi = tw.im.data() + m;
    double* zr = Scratch(0, 2 * WholeLines(m + 1));
    double* zi = zr + WholeLines(m + 1);

    if (!Inverse) {
        // Pack: even samples become real parts and odd samples imaginary parts of m complex values, placed
        // straight into bit-reversed order.
        const std::size_t span = GatherFirstStages(zr, zi, re, nullptr, true, Log2OfSize(N) - 1, 1.0);
        Butterflies(zr, zi, m, span);
        Untangle(re, im, zr, zi, n, wr, wi);
        return FFTError::Done;
    }

    // Inverse: rebuild the m-point spectrum of the packed samples from bins 0 .. m, conjugated for the
    // forward butterflies and placed in bit-reversed order:
    // Z(k) = (X(k) + conj X(m-k)) + i conj(W^k) (X(k) - conj X(m-k)).
    const std::uint32_t* rev = BitReversal(Log2OfSize(N) - 1);
    zr[0] = re[0] + re[m];
    zi[0] = -(re[0] - re[m]);
    for (std::size_t k = 1; k <= m / 2; ++k) {
        const std::size_t q = m - k;
        const double sr = re[k] + re[q], si = im[k] - im[q];
        const double dr = re[k] - re[q], di = im[k] + im[q];
        const double c = wr[k], s = wi[k];
        const std::size_t pk = rev[k], pq = rev[q];
        zr[pk] = sr - c * di + s * dr;
        zi[pk] = -(si + c * dr + s * di);
        zr[pq] = sr + c * di - s * dr;
        zi[pq] = -(-si + c * dr + s * di);
    }
    Butterflies(zr, zi, m, 1);
    // Unpack: real parts are the even samples, the conjugate's imaginary parts the odd ones.
    const double factor = 1.0 / std::sqrt(static_cast<double>(N));
    for (std::size_t k = 0; k < m; ++k) {
        re[2 * k] = zr[k] * factor;
        re[2 * k + 1] = -zi[k] * factor;
    }
    std::fill(im, im + n, 0.0);
    return FFTError::Done;
}

} // namespace quarvel

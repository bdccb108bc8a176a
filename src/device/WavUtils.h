#pragma once

#include <cstddef>
#include <vector>

namespace quarvel {

using TVector = std::vector<double>;

constexpr int WaveletMaxOrder = 10;

// Why a wavelet routine did not produce its result. The oscilloscope skips smoothing on any of them.
enum class WaveletStatus {
    Ok,
    OrderNotAllowed,         // order outside 1 .. 10
    SignalShorterThanFilter, // a level's input, made even, is shorter than the filter
    LengthMismatch,          // the rebuilt signal's length differs from the input's
};

// The fixed text of each failure (UTF-8); empty for Ok.
const char* WaveletErrorText(WaveletStatus Status);

// Daubechies scaling filter of the order (1 .. 10): 2 x Order taps in orthonormal form, summing to sqrt(2).
// An order outside 1 .. 10 gives an empty filter.
const TVector& WaveletFilter(int Order);

// A decomposition: the filter's half-length (the order), the input's length, the final approximation and
// the details of each level, level 0 first.
struct TWaveletState {
    int HalfLength = 0;
    std::size_t SignalLength = 0;
    TVector Approx;
    std::vector<TVector> Details;
};

// Decomposes over Levels levels, sets every detail to 0 and rebuilds: a smoothed copy of Signal in Result.
// On failure Result is left unchanged.
WaveletStatus WaveletSmooth(const TVector& Signal, int Order, int Levels, TVector& Result);

WaveletStatus WaveletDecompose(const TVector& Signal, int Order, int Levels, TWaveletState& State);
// Sets every detail of State to 0, then rebuilds into Result.
WaveletStatus WaveletZeroDetails(TWaveletState& State, TVector& Result);
WaveletStatus WaveletReconstruct(const TWaveletState& State, TVector& Result);

// One analysis level: Approx and Detail get (Signal.size() rounded up to even) / 2 values each. The signal
// is made even by appending the mean of its last and first samples and continued periodically.
WaveletStatus WaveletAnalysisStep(const TVector& Signal, const TVector& Filter, TVector& Approx,
                                  TVector& Detail);

// One synthesis level: 2 m values in Result (2 m - 1 with DropLast), m the longer of Approx and Detail.
// A filter of fewer than 2 taps gives an empty result.
void WaveletSynthesisStep(const TVector& Filter, const TVector& Approx, const TVector& Detail,
                          TVector& Result, bool DropLast);

// Dst gets Len + Pad values: Src[0 .. SrcLen-1] from index Pad on, zeros up to index Pad + Len - 1, and in
// front the last Pad of those values again (periodic continuation to the left).
void WaveletExtend(const TVector& Src, std::size_t Len, std::size_t SrcLen, TVector& Dst, std::size_t Pad);

int WaveletMax(int A, int B);

} // namespace quarvel

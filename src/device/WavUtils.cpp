/*
 * Implements a periodic Daubechies wavelet transform: a multi-level decomposition into one
 * approximation and per-level details, its reconstruction, and a smoothing that rebuilds from the
 * approximation alone. WaveletDecompose feeds each level's approximation from WaveletAnalysisStep
 * into the next level and keeps every detail. WaveletReconstruct walks those levels back from the
 * last to the first through WaveletSynthesisStep, which pads its inputs with WaveletExtend.
 * WaveletSmooth repeats both passes without any detail terms, using per-thread buffers and
 * fixed-length kernels chosen by WaveletSmoothPass. An odd-length level gets one appended sample
 * on analysis and loses one output on synthesis, so every length comes back as it was.
 */
#include "device/WavUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace quarvel {

namespace {

// Published Daubechies scaling coefficients of orders 1 to 10, each divided by sqrt(2) so that the taps of
// an order sum to 1; the filters in use are these multiplied by sqrt(2).
constexpr std::array<std::array<double, 2 * WaveletMaxOrder>, WaveletMaxOrder> StoredFilters{{
    {{0.5, 0.5}},
    {{0.34150635094610965, 0.5915063509461096, 0.15849364905389032, -0.09150635094610965}},
    {{0.23523360389208184, 0.5705584579157218, 0.32518250026311624, -0.09546720778416368,
      -0.060416104155198096, 0.024908749868441864}},
    {{0.16290171402564918, 0.5054728575459144, 0.4461000691233798, -0.01978751311782232, -0.13225358368451987,
      0.021808150237088625, 0.023251800535490877, -0.007493494665180735}},
    {{0.11320949129177918, 0.42697177135251413, 0.5121634721295986, 0.09788348067390468, -0.17132835769146743,
      -0.022800565941773647, 0.05485132932106682, -0.004413400054179127, -0.008895935050977095,
      0.0023587139695339355}},
    {{0.07887121600145071, 0.34975190703761777, 0.531131879940869, 0.22291566146501773, -0.1599932994460614,
      -0.09175903203014757, 0.06894404648737229, 0.019461604854164663, -0.022331874165094533,
      0.00039162557614857784, 0.0033780311814639377, -0.0007617669028012532}},
    {{0.05504971537281185, 0.28039564181276255, 0.5155742458180986, 0.3321862411055396, -0.10175691123134624,
      -0.15841750564033283, 0.05042323250469408, 0.05700172257987158, -0.026891226294845437,
      -0.011719970782103288, 0.008874896189680763, 0.0003037574977010693, -0.0012739523590936865,
      0.0002501134265612453}},
    {{0.03847781105407623, 0.2212336235761249, 0.4777430752138736, 0.41390826621119586, -0.011192867666880216,
      -0.200829316390489, 0.00033409704622011877, 0.09103817842365775, -0.012281950522848408,
      -0.03117510332513943, 0.00988607964835076, 0.006184422409815922, -0.0034438596284418086,
      -0.0002770022744793893, 0.0004776148556496261, -8.306863068661269e-05}},
    {{0.026925174794662797, 0.17241715190697793, 0.4276745321797076, 0.4647728571831473, 0.09418477475318376,
      -0.20737588090093848, -0.06847677451238308, 0.10503417113950618, 0.021726337730614543,
      -0.04782363206009702, 0.0001774464066165189, 0.015812082926255862, -0.003339810113138577,
      -0.003027480287545066, 0.0013064836402472456, 0.0001629073356760922, -0.00017816487951077765,
      2.782275701715486e-05}},
    {{0.018858578796120688,   0.1330610913969209,     0.37278753574323337,   0.4868140553668199,
      0.1988188708845087,     -0.17666810089705628,   -0.13855493936048316,  0.09006372426669665,
      0.065801493550535,      -0.05048328559838971,   -0.020829624043800805, 0.02348490704869856,
      0.0025502184839072384,  -0.007589501167928249,  0.0009866626824816024, 0.001408843295097338,
      -0.0004849739199282054, -8.235450304538897e-05, 6.617718342555338e-05, -9.379207813750203e-06}},
}};

// Built once, on the first call, as a function-local static. Each order takes only the first 2 x
// order entries of its stored row, because the row's unused tail is zero-filled. For example,
// order 1 {0.5, 0.5} becomes about {0.7071, 0.7071}.
const std::array<TVector, WaveletMaxOrder>& Filters() {
    static const std::array<TVector, WaveletMaxOrder> filters = [] {
        std::array<TVector, WaveletMaxOrder> f;
        for (int order = 1; order <= WaveletMaxOrder; ++order) {
            const auto& stored = StoredFilters[order - 1];
            f[order - 1].assign(stored.begin(), stored.begin() + 2 * order);
            for (double& tap : f[order - 1])
                tap *= std::sqrt(2.0);
        }
        return f;
    }();
    return filters;
}

// The range check every public entry point applies before it indexes Filters().
bool OrderAllowed(int Order) {
    return Order >= 1 && Order <= WaveletMaxOrder;
}

// The smoothing's two filter loops with the filter length fixed, so that the taps stay in registers and
// neighbouring outputs are computed side by side; every output's sum runs in the same order as in the
// general loops.
template <std::size_t Half>
void WaveletApproxKernel(const double* __restrict e, const double* __restrict h, double* __restrict out,
                         std::size_t count) {
    // Gives out[i] as the sum of e[2i + j] x h[j] over j = 0 .. 2 Half - 1, adding the same pairs
    // in the same order as the approximation sum in WaveletAnalysisStep. e must hold 2 count + 2
    // Half - 2 values.
    for (std::size_t i = 0; i < count; ++i) {
        double a = 0.0;
        for (std::size_t k = 0; k < Half; ++k)
            a += e[2 * i + 2 * k] * h[2 * k] + e[2 * i + 2 * k + 1] * h[2 * k + 1];
        out[i] = a;
    }
}

template <std::size_t Half>
void WaveletRebuildKernel(const double* __restrict A, const double* __restrict h, double* __restrict out,
                          std::size_t count) {
    // Each output pair reads the window A[i .. i + Half - 1] against the filter's taps taken from
    // the end backwards, so A needs count + Half - 1 values. WaveletExtend supplies them with Pad
    // = Half - 1.
    constexpr std::size_t L = 2 * Half;
    for (std::size_t i = 0; i < count; ++i) {
        double even = 0.0, odd = 0.0;
        for (std::size_t k = 0; k < Half; ++k) {
            even += A[i + k] * h[L - 2 - 2 * k];
            odd += A[i + k] * h[L - 1 - 2 * k];
        }
        out[2 * i] = even;
        out[2 * i + 1] = odd;
    }
}

// The fold calls only the kernel whose Half equals half. With index_sequence<0 .. 9> the
// candidates are 1 .. 10, and any other half leaves out untouched.
template <std::size_t... Halves>
void WaveletSmoothPass(bool rebuild, std::size_t half, const double* in, const double* h, double* out,
                       std::size_t count, std::index_sequence<Halves...>) {
    ((half == Halves + 1 ? (rebuild ? WaveletRebuildKernel<Halves + 1>(in, h, out, count)
                                    : WaveletApproxKernel<Halves + 1>(in, h, out, count))
                         : void()),
     ...);
}

} // namespace

// The last return covers a value outside the enumerators, which falls through the switch.
const char* WaveletErrorText(WaveletStatus Status) {
    switch (Status) {
    case WaveletStatus::Ok:
        return "";
    case WaveletStatus::OrderNotAllowed:
        return "Недопустимый порядок вейвлета";
    case WaveletStatus::SignalShorterThanFilter:
        return "Длина сигнала не может быть меньше длины фильтра";
    case WaveletStatus::LengthMismatch:
        return "Длина восстановленного сигнала не соответствует исходному";
    }
    return "";
}

// Returning the empty static for a bad order still gives callers a reference. WaveletAnalysisStep
// then rejects it through L < 2.
const TVector& WaveletFilter(int Order) {
    static const TVector none;
    return OrderAllowed(Order) ? Filters()[Order - 1] : none;
}

int WaveletMax(int A, int B) {
    return A > B ? A : B;
}

WaveletStatus WaveletAnalysisStep(const TVector& Signal, const TVector& Filter, TVector& Approx,
                                  TVector& Detail) {
    const std::size_t L = Filter.size();
    // The taps are consumed in even/odd pairs, so the filter length must be even and at least 2.
    if (L < 2 || L % 2 != 0) return WaveletStatus::OrderNotAllowed;
    const std::size_t n = Signal.size();
    // Rounds n up to even, e.g. n = 7 gives E = 8 and 4 outputs per band.
    const std::size_t E = n + n % 2;
    if (E < L) return WaveletStatus::SignalShorterThanFilter;

    // e holds the even-length signal followed by its first L - 2 samples again, so windows that
    // run past E wrap periodically. For example, n = 7 and L = 4 give 10 values: s0 .. s6, (s6 +
    // s0) / 2, s0, s1.
    TVector e(E + L - 2, 0.0);
    std::copy(Signal.begin(), Signal.end(), e.begin());
    if (n % 2 != 0) e[n] = (Signal[n - 1] + Signal[0]) / 2;
    std::copy(Signal.begin(), Signal.begin() + static_cast<std::ptrdiff_t>(L - 2), e.begin() + E);

    const double* h = Filter.data();
    Approx.assign(E / 2, 0.0);
    Detail.assign(E / 2, 0.0);
    for (std::size_t i = 0; i < E / 2; ++i) {
        double a = 0.0, d = 0.0;
        for (std::size_t k = 0; k < L / 2; ++k) {
            const double even = e[2 * i + 2 * k], odd = e[2 * i + 2 * k + 1];
            a += even * h[2 * k] + odd * h[2 * k + 1];
            // The detail uses the mirror filter g[2k] = h[L-1-2k], g[2k+1] = -h[L-2-2k] over the
            // same window as the approximation.
            d += even * h[L - 1 - 2 * k] - odd * h[L - 2 - 2 * k];
        }
        Approx[i] = a;
        Detail[i] = d;
    }
    return WaveletStatus::Ok;
}

// Taking the smallest of the three counts leaves zeros when Src is short and truncates it when
// long. For example, Src {a, b, c}, Len 3 and Pad 1 give {c, a, b, c}.
void WaveletExtend(const TVector& Src, std::size_t Len, std::size_t SrcLen, TVector& Dst, std::size_t Pad) {
    Dst.assign(Len + Pad, 0.0);
    const std::size_t count = std::min({SrcLen, Src.size(), Len});
    std::copy(Src.begin(), Src.begin() + static_cast<std::ptrdiff_t>(count),
              Dst.begin() + static_cast<std::ptrdiff_t>(Pad));
    for (std::size_t j = 0; j < Pad; ++j)
        Dst[j] = Dst[Len + j];
}

void WaveletSynthesisStep(const TVector& Filter, const TVector& Approx, const TVector& Detail,
                          TVector& Result, bool DropLast) {
    const std::size_t L = Filter.size();
    if (L < 2) {
        Result.clear();
        return;
    }
    // P is the number of leading wrap values each output window needs beyond its own start.
    const std::size_t P = L / 2 - 1;
    // Taking the longer length lets either band be short, since WaveletExtend zero-fills the
    // shorter one.
    const std::size_t m = std::max(Approx.size(), Detail.size());
    TVector A, D;
    WaveletExtend(Approx, m, Approx.size(), A, P);
    WaveletExtend(Detail, m, Detail.size(), D, P);

    const double* h = Filter.data();
    TVector r(2 * m, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
        double even = 0.0, odd = 0.0;
        for (std::size_t k = 0; k <= P; ++k) {
            // The leading pad in A and D stands in for the trailing copy that the analysis step
            // appended, so each window starting at i sees the periodic neighbours.
            even += A[i + k] * h[L - 2 - 2 * k] + D[i + k] * h[2 * k + 1];
            odd += A[i + k] * h[L - 1 - 2 * k] - D[i + k] * h[2 * k];
        }
        r[2 * i] = even;
        r[2 * i + 1] = odd;
    }
    // Removes the sample the analysis appended to make an odd-length input even.
    if (DropLast && !r.empty()) r.pop_back();
    Result = std::move(r);
}

// Fills a local state so that State is unchanged on failure. Levels of 0 or less give no details
// and Approx equal to Signal. Each level halves the length, rounded up: 100 samples over 3 levels
// give 50, 25 and 13.
WaveletStatus WaveletDecompose(const TVector& Signal, int Order, int Levels, TWaveletState& State) {
    if (!OrderAllowed(Order)) return WaveletStatus::OrderNotAllowed;
    const TVector& filter = WaveletFilter(Order);
    TWaveletState state;
    state.HalfLength = Order;
    state.SignalLength = Signal.size();
    state.Approx = Signal;
    state.Details.assign(static_cast<std::size_t>(std::max(Levels, 0)), TVector{});
    for (TVector& detail : state.Details) {
        TVector approx;
        const WaveletStatus status = WaveletAnalysisStep(state.Approx, filter, approx, detail);
        if (status != WaveletStatus::Ok) return status;
        state.Approx = std::move(approx);
    }
    State = std::move(state);
    return WaveletStatus::Ok;
}

WaveletStatus WaveletReconstruct(const TWaveletState& State, TVector& Result) {
    if (!OrderAllowed(State.HalfLength)) return WaveletStatus::OrderNotAllowed;
    const TVector& filter = WaveletFilter(State.HalfLength);
    TVector r = State.Approx;
    // Counts down from Details.size() - 1 to 0 with an unsigned index that never wraps.
    for (std::size_t level = State.Details.size(); level-- > 0;) {
        // DropLast when this level's input had an odd length
        const std::size_t inputLength = level == 0 ? State.SignalLength : State.Details[level - 1].size();
        TVector rebuilt;
        WaveletSynthesisStep(filter, r, State.Details[level], rebuilt, inputLength % 2 != 0);
        r = std::move(rebuilt);
    }
    // A State whose SignalLength disagrees with its levels fails here, and Result stays unchanged.
    if (r.size() != State.SignalLength) return WaveletStatus::LengthMismatch;
    Result = std::move(r);
    return WaveletStatus::Ok;
}

// The details are cleared in the caller's State itself, so they are lost even if the rebuild
// fails.
WaveletStatus WaveletZeroDetails(TWaveletState& State, TVector& Result) {
    for (TVector& detail : State.Details)
        std::fill(detail.begin(), detail.end(), 0.0);
    return WaveletReconstruct(State, Result);
}

WaveletStatus WaveletSmooth(const TVector& Signal, int Order, int Levels, TVector& Result) {
    // Decomposing and rebuilding with every detail set to 0, without computing the details: the rebuilding
    // sums start at +0, so the zero products they would add change none of them.
    if (!OrderAllowed(Order)) return WaveletStatus::OrderNotAllowed;
    const TVector& filter = WaveletFilter(Order);
    const std::size_t L = filter.size();
    const double* h = filter.data();
    const std::size_t levels = static_cast<std::size_t>(std::max(Levels, 0));
    // Working arrays, kept per thread so that smoothing every acquisition does not fault in fresh pages.
    thread_local TVector approx, e, next, A;
    // These buffers persist between calls on the same thread. The length arrays are reassigned on
    // every call, so no previous call's values are read.
    thread_local std::vector<std::size_t> inputLengths, detailLengths;
    inputLengths.assign(levels, 0);
    detailLengths.assign(levels, 0);
    // Level 0 reads Signal in place, and later levels read approx.
    const TVector* current = &Signal;
    for (std::size_t level = 0; level < levels; ++level) {
        // As WaveletAnalysisStep, the approximation only.
        const TVector& in = *current;
        const std::size_t n = in.size();
        const std::size_t E = n + n % 2;
        // Returns before Result is touched, as on every failure.
        if (E < L) return WaveletStatus::SignalShorterThanFilter;
        e.assign(E + L - 2, 0.0);
        std::copy(in.begin(), in.end(), e.begin());
        if (n % 2 != 0) e[n] = (in[n - 1] + in[0]) / 2;
        std::copy(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(L - 2),
                  e.begin() + static_cast<std::ptrdiff_t>(E));
        // resize, not assign, since the kernel overwrites every element.
        next.resize(E / 2);
        WaveletSmoothPass(false, L / 2, e.data(), h, next.data(), E / 2,
                          std::make_index_sequence<WaveletMaxOrder>());
        inputLengths[level] = n;
        detailLengths[level] = E / 2;
        // After the swap, approx holds the new level and next's storage is reused by the following
        // level. in is fully copied into e before next is written.
        std::swap(approx, next);
        current = &approx;
    }
    // As WaveletReconstruct over WaveletSynthesisStep, the approximation's terms only.
    const std::size_t P = L / 2 - 1;
    for (std::size_t level = levels; level-- > 0;) {
        const TVector& r = *current;
        // Uses the length the dropped detail would have had, matching the maximum taken in
        // WaveletSynthesisStep.
        const std::size_t m = std::max(r.size(), detailLengths[level]);
        WaveletExtend(r, m, r.size(), A, P);
        next.resize(2 * m);
        // P + 1 equals L / 2, the order, which selects the kernel.
        WaveletSmoothPass(true, P + 1, A.data(), h, next.data(), m,
                          std::make_index_sequence<WaveletMaxOrder>());
        // The same odd-input rule as WaveletReconstruct: drop the appended sample.
        if (inputLengths[level] % 2 != 0 && !next.empty()) next.pop_back();
        std::swap(approx, next);
        current = &approx;
    }
    if (current->size() != Signal.size()) return WaveletStatus::LengthMismatch;
    // With Levels at 0, current is Signal itself, which may be the same object as Result; then no
    // copy is made.
    if (current != &Result) Result.assign(current->begin(), current->end());
    return WaveletStatus::Ok;
}

} // namespace quarvel

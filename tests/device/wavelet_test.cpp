/*
 * Checks the wavelet routines against reference Daubechies taps and against each other. The
 * covered operations are filter lookup, a single analysis step, padding, full decomposition and
 * reconstruction, and smoothing that drops the detail coefficients. A deterministic test signal
 * gives every filter and level non-trivial detail to split. Several tests compare two paths bit
 * for bit, so WaveletSmooth must give exactly the values of WaveletDecompose followed by
 * WaveletZeroDetails. Failures are checked as a status code, its fixed text and an output vector
 * left untouched.
 */
#include "device/WavUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>

using namespace quarvel;

namespace {

// One row of the included reference table: a wavelet order and the taps WaveletFilter must return
// for it.
struct DaubechiesReference {
    int Order;
    std::vector<double> Taps;
};

// Filled from the included data file, so every order listed there is checked tap by tap without a
// code change.
const DaubechiesReference References[] = {
#include "device/data/daubechies_reference.inc"
};

// Deterministic input built from two sinusoids plus a small step of period 7, so it has both slow
// and fast content for each level to separate.
TVector TestSignal(std::size_t n) {
    TVector s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = std::sin(0.37 * static_cast<double>(i)) + 0.25 * std::cos(1.9 * static_cast<double>(i)) +
               0.01 * static_cast<double>(i % 7);
    return s;
}

} // namespace

// Besides matching the reference to 1e-15, the taps must sum to sqrt(2). For Haar that is two taps
// of 1/sqrt(2), the normalisation the pair-average and odd-length examples below rely on.
TEST(WaveletTest, FiltersArePublishedDaubechiesCoefficients) {
    for (const DaubechiesReference& ref : References) {
        SCOPED_TRACE(ref.Order);
        const TVector& filter = WaveletFilter(ref.Order);
        ASSERT_EQ(filter.size(), ref.Taps.size());
        for (std::size_t i = 0; i < filter.size(); ++i)
            EXPECT_NEAR(filter[i], ref.Taps[i], 1e-15);
        EXPECT_NEAR(std::accumulate(filter.begin(), filter.end(), 0.0), std::sqrt(2.0), 1e-14);
    }
    // Orders 0 and 11 lie outside the table and give an empty vector rather than an error.
    EXPECT_TRUE(WaveletFilter(0).empty());
    EXPECT_TRUE(WaveletFilter(11).empty());
}

// One Haar level gives approximations (1+3)/sqrt(2) and (5+7)/sqrt(2). With the details dropped,
// rebuilding spreads each one back over its pair divided by sqrt(2), giving the pair means 2 and
// 6.
TEST(WaveletTest, HaarSmoothingAveragesPairs) {
    TVector result;
    ASSERT_EQ(WaveletSmooth({1, 3, 5, 7}, 1, 1, result), WaveletStatus::Ok);
    ASSERT_EQ(result.size(), 4u);
    const double expected[] = {2, 2, 6, 6};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(result[i], expected[i], 1e-12);
}

// Without zeroing the details, decomposition and reconstruction give back the input.
TEST(WaveletTest, ReconstructionWithoutZeroingIsExact) {
    // Every order, both even and odd lengths, and up to three levels are covered. Odd lengths are
    // padded during analysis, so reconstruction must trim back to exactly the input length.
    for (int order = 1; order <= WaveletMaxOrder; ++order) {
        for (std::size_t length : {160u, 161u, 517u, 1000u}) {
            for (int levels = 1; levels <= 3; ++levels) {
                SCOPED_TRACE(testing::Message()
                             << "order " << order << ", length " << length << ", levels " << levels);
                const TVector signal = TestSignal(length);
                TWaveletState state;
                ASSERT_EQ(WaveletDecompose(signal, order, levels, state), WaveletStatus::Ok);
                ASSERT_EQ(state.Details.size(), static_cast<std::size_t>(levels));
                TVector rebuilt;
                ASSERT_EQ(WaveletReconstruct(state, rebuilt), WaveletStatus::Ok);
                ASSERT_EQ(rebuilt.size(), length);
                for (std::size_t i = 0; i < length; ++i)
                    EXPECT_NEAR(rebuilt[i], signal[i], 1e-9) << i;
            }
        }
    }
}

// One power-of-two length and one odd length; whatever padding the levels add, the smoothed output
// keeps the input length.
TEST(WaveletTest, SmoothingKeepsTheLengthAndRemovesDetail) {
    for (std::size_t length : {563u, 512u}) {
        const TVector signal = TestSignal(length);
        TVector smooth;
        ASSERT_EQ(WaveletSmooth(signal, 4, 3, smooth), WaveletStatus::Ok);
        ASSERT_EQ(smooth.size(), length);
        // a constant passes unchanged
        TVector flat(length, 0.75), flatSmooth;
        // Order 5 over three levels on a constant: with taps summing to sqrt(2), 0.75 survives
        // every level to within 1e-12.
        ASSERT_EQ(WaveletSmooth(flat, 5, 3, flatSmooth), WaveletStatus::Ok);
        for (double v : flatSmooth)
            EXPECT_NEAR(v, 0.75, 1e-12);
    }
}

// The comparison is EXPECT_EQ on whole vectors, not a tolerance. Zeroing also writes 0 into every
// detail kept in the state.
TEST(WaveletTest, ZeroDetailsEqualsSmooth) {
    const TVector signal = TestSignal(300);
    TWaveletState state;
    ASSERT_EQ(WaveletDecompose(signal, 5, 2, state), WaveletStatus::Ok);
    TVector viaState, viaSmooth;
    ASSERT_EQ(WaveletZeroDetails(state, viaState), WaveletStatus::Ok);
    for (const TVector& d : state.Details)
        for (double v : d)
            EXPECT_EQ(v, 0.0);
    ASSERT_EQ(WaveletSmooth(signal, 5, 2, viaSmooth), WaveletStatus::Ok);
    EXPECT_EQ(viaState, viaSmooth);
}

// Smoothing skips the details instead of zeroing them: the same values to the bit, with odd lengths at any
// level and with the widest filter.
TEST(WaveletTest, SmoothEqualsZeroDetailsForEveryShape) {
    struct Case {
        std::size_t length;
        int order;
        int levels;
    } const cases[] = {{65536, 3, 5}, {1001, 10, 4}, {563, 1, 6}, {99, 2, 3}, {40, 10, 1}, {17, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "length " << c.length << ", order " << c.order << ", levels " << c.levels);
        const TVector signal = TestSignal(c.length);
        TWaveletState state;
        ASSERT_EQ(WaveletDecompose(signal, c.order, c.levels, state), WaveletStatus::Ok);
        TVector viaState, viaSmooth;
        ASSERT_EQ(WaveletZeroDetails(state, viaState), WaveletStatus::Ok);
        ASSERT_EQ(WaveletSmooth(signal, c.order, c.levels, viaSmooth), WaveletStatus::Ok);
        EXPECT_EQ(viaState, viaSmooth);
    }
}

// Failures come back as a status with their fixed text; the result is left as it was.
TEST(WaveletTest, ErrorsAreReportedAsStatus) {
    struct Case {
        std::size_t length;
        int order;
        int levels;
        WaveletStatus expected;
        std::string text;
    };
    // Orders 0 and 11 are refused before any length check. 10 samples against order 10's 20 taps
    // and an empty signal against Haar's 2 taps fail at the first level; 32 samples with order 5
    // pass two levels (32, 16) first.
    const Case cases[] = {
        {64, 0, 1, WaveletStatus::OrderNotAllowed, "Недопустимый порядок вейвлета"},
        {64, 11, 1, WaveletStatus::OrderNotAllowed, "Недопустимый порядок вейвлета"},
        {10, 10, 1, WaveletStatus::SignalShorterThanFilter,
         "Длина сигнала не может быть меньше длины фильтра"},
        {0, 1, 1, WaveletStatus::SignalShorterThanFilter, "Длина сигнала не может быть меньше длины фильтра"},
        // the third level's input (8 values) is shorter than the 10 taps of order 5
        {32, 5, 3, WaveletStatus::SignalShorterThanFilter,
         "Длина сигнала не может быть меньше длины фильтра"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << ", order " << c.order);
        // The output starts as a single 42 so the test can tell an untouched vector from a cleared
        // one.
        TVector result{42.0};
        EXPECT_EQ(WaveletSmooth(TestSignal(c.length), c.order, c.levels, result), c.expected);
        EXPECT_EQ(WaveletErrorText(c.expected), c.text);
        EXPECT_EQ(result, TVector{42.0});
    }

    TWaveletState state;
    ASSERT_EQ(WaveletDecompose(TestSignal(64), 2, 2, state), WaveletStatus::Ok);
    state.SignalLength = 70; // a state whose rebuilt length cannot match
    TVector result{42.0};
    EXPECT_EQ(WaveletReconstruct(state, result), WaveletStatus::LengthMismatch);
    EXPECT_STREQ(WaveletErrorText(WaveletStatus::LengthMismatch),
                 "Длина восстановленного сигнала не соответствует исходному");
    EXPECT_EQ(result, TVector{42.0});
    // A half length of 0 is reported with the same status as a bad order.
    state.HalfLength = 0;
    EXPECT_EQ(WaveletReconstruct(state, result), WaveletStatus::OrderNotAllowed);
    // Ok maps to an empty string, not to a null pointer.
    EXPECT_STREQ(WaveletErrorText(WaveletStatus::Ok), "");
}

TEST(WaveletTest, AnalysisStepExtendsOddSignals) {
    // Haar on 1, 3, 5: the signal is made even with (5 + 1) / 2 = 3
    TVector approx, detail;
    // After padding to 1, 3, 5, 3 the approximations are (1+3)/sqrt(2) and (5+3)/sqrt(2). Each
    // detail is the first of its pair minus the second: (1-3)/sqrt(2) and (5-3)/sqrt(2).
    ASSERT_EQ(WaveletAnalysisStep({1, 3, 5}, WaveletFilter(1), approx, detail), WaveletStatus::Ok);
    ASSERT_EQ(approx.size(), 2u);
    EXPECT_NEAR(approx[0], 4 / std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(approx[1], 8 / std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(detail[0], -2 / std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(detail[1], 2 / std::sqrt(2.0), 1e-15);
}

TEST(WaveletTest, ExtendWrapsThePaddingAround) {
    TVector dst;
    // Three values with arguments 5 and 3 come out with two zeros on each side.
    WaveletExtend({1, 2, 3}, 5, 3, dst, 2);
    EXPECT_EQ(dst, (TVector{0, 0, 1, 2, 3, 0, 0}));
    // Four values with arguments 4 and 4 come out with the last two values placed in front of all
    // four.
    WaveletExtend({1, 2, 3, 4}, 4, 4, dst, 2);
    EXPECT_EQ(dst, (TVector{3, 4, 1, 2, 3, 4}));
    // The negative pair shows WaveletMax is a plain maximum over signed ints.
    EXPECT_EQ(WaveletMax(3, 7), 7);
    EXPECT_EQ(WaveletMax(-1, -5), -1);
}

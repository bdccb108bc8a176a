/*
 * Tests the routine that turns a record of samples, in place, into one amplitude per frequency
 * bin, or with the filter flag set filters the samples through a gain curve and returns them as
 * samples. The tests also cover the curve weighting itself and the check that decides whether a
 * curve is used. Small helpers build gain curves, sine records with a whole number of cycles, and
 * the largest difference between two records. Every refused call is checked to return a status and
 * leave the samples unchanged, so callers can rely on the status alone.
 */
#include "device/spectrum_filter.h"
#include "device/usb_math_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace quarvel;

namespace {

// Copies the points in the given order and counts them in CountPoint without sorting or checking,
// so the tests can build out-of-order, repeated or non-finite curves on purpose.
TRFilterCurve Curve(std::initializer_list<TRFilterPoint> points) {
    TRFilterCurve c;
    for (const TRFilterPoint& p : points)
        c.Points[c.CountPoint++] = p;
    return c;
}

// A whole number of cycles per record puts the tone exactly on one bin, with no leakage into its
// neighbours. The 0.3 rad phase means the bin's value comes from both sine and cosine parts, not
// from one alone.
std::vector<double> Sine(int n, double amplitude, double cyclesPerRecord) {
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = amplitude * std::sin(2 * std::numbers::pi * cyclesPerRecord * i / n + 0.3);
    return x;
}

// Walks the length of a, so b must be at least as long.
double MaxDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// A curve with no points: its check reports Inactive, so any call given it runs as if no curve had
// been passed.
const TRFilterCurve NoCurve;

} // namespace

TEST(SpectrumOrFilterTest, SineOfOneVoltShowsOneAtItsBin) {
    for (int n : {256, 1024, 65536}) {
        SCOPED_TRACE(n);
        // Keeps the tone away from bin 0 and bin n/2; for example, n = 256 gives bin 35.
        const int k = n / 8 + 3;
        std::vector<double> data = Sine(n, 1.0, k);
        ASSERT_EQ(SpectrumOrFilter(data, n, NoCurve, false, false, WindowNone, 1e5), SpectrumStatus::Done);
        EXPECT_NEAR(data[k], 1.0, 1e-12);
        // Only bins 0 to n/2 are checked, because that first half is where the amplitudes are
        // read.
        for (int i = 0; i <= n / 2; ++i) {
            if (i == k) continue;
            EXPECT_NEAR(data[i], 0.0, 1e-12) << "bin " << i;
        }
    }
}

TEST(SpectrumOrFilterTest, ConstantShowsItsValueAtBinZero) {
    std::vector<double> data(512, 0.5);
    // Bin 0 reads the constant itself, 0.5, and is not doubled like the other bins.
    ASSERT_EQ(SpectrumOrFilter(data, 512, NoCurve, false, false, WindowNone, 1e5), SpectrumStatus::Done);
    EXPECT_NEAR(data[0], 0.5, 1e-14);
    EXPECT_NEAR(data[1], 0.0, 1e-14);
}

TEST(SpectrumOrFilterTest, WindowIsAppliedBeforeTheTransform) {
    // a periodic Hann window spreads half of a sine that lies on a bin into each neighbour; its coherent
    // gain (1/2) is divided out, so the bin itself reads the sine's amplitude
    const int n = 1024, k = 100;
    std::vector<double> data = Sine(n, 1.0, k);
    ASSERT_EQ(SpectrumOrFilter(data, n, NoCurve, false, false, WindowHann, 1e5), SpectrumStatus::Done);
    EXPECT_NEAR(data[k], 1.0, 1e-12);
    EXPECT_NEAR(data[k - 1], 0.5, 1e-12);
    EXPECT_NEAR(data[k + 1], 0.5, 1e-12);
}

TEST(SpectrumOrFilterTest, CurveWeightsTheSpectrumWhenAsked) {
    const int n = 1024, k = 40;
    const double fs = 1024.0; // 1 Hz per bin
    // With 1 Hz per bin, bin 40 gets the gain 1 + (3 - 1) x 40 / 100 = 1.8, interpolated between
    // the two points.
    const TRFilterCurve curve = Curve({{0, 1.0}, {100, 3.0}});
    std::vector<double> data = Sine(n, 1.0, k);
    ASSERT_EQ(SpectrumOrFilter(data, n, curve, false, true, WindowNone, fs), SpectrumStatus::Done);
    EXPECT_NEAR(data[k], 1.0 + 2.0 * k / 100, 1e-12);
}

TEST(SpectrumOrFilterTest, FlatUnityCurveLeavesTheSamplesUnchanged) {
    const int n = 4096;
    const double fs = 1e6;
    std::vector<double> input(n);
    for (int i = 0; i < n; ++i)
        input[i] = std::sin(0.01 * i * i) + 0.2;
    std::vector<double> data = input;
    ASSERT_EQ(SpectrumOrFilter(data, n, Curve({{0, 1}, {fs / 2, 1}}), true, false, WindowNone, fs),
              SpectrumStatus::Done);
    EXPECT_LT(MaxDifference(data, input), 1e-12);
}

TEST(SpectrumOrFilterTest, LowPassCurveRemovesTheHighTone) {
    const int n = 2048;
    const double fs = n; // 1 Hz per bin
    std::vector<double> low = Sine(n, 1.0, 10), data(n);
    const std::vector<double> high = Sine(n, 0.7, 300);
    for (int i = 0; i < n; ++i)
        data[i] = low[i] + high[i];
    // Gain 1 up to 100 Hz and 0 from 101 Hz: the 10 Hz tone passes whole and the 300 Hz tone is
    // removed.
    const TRFilterCurve lowPass = Curve({{0, 1}, {100, 1}, {101, 0}, {fs / 2, 0}});
    ASSERT_EQ(SpectrumOrFilter(data, n, lowPass, true, false, WindowNone, fs), SpectrumStatus::Done);
    EXPECT_LT(MaxDifference(data, low), 1e-12);
}

TEST(SpectrumOrFilterTest, CurveOfOnePointDoesNothing) {
    // A single point makes the curve Inactive, so filtering leaves every sample bit for bit, and a
    // spectrum asked to use the curve equals one without it.
    const TRFilterCurve one = Curve({{1000, 5.0}});
    const int n = 256;
    const std::vector<double> input = Sine(n, 1.0, 7);

    std::vector<double> filtered = input;
    ASSERT_EQ(SpectrumOrFilter(filtered, n, one, true, false, WindowNone, 1e5), SpectrumStatus::Done);
    EXPECT_EQ(filtered, input);

    std::vector<double> withCurve = input, without = input;
    ASSERT_EQ(SpectrumOrFilter(withCurve, n, one, false, true, WindowNone, 1e5), SpectrumStatus::Done);
    ASSERT_EQ(SpectrumOrFilter(without, n, NoCurve, false, false, WindowNone, 1e5), SpectrumStatus::Done);
    EXPECT_EQ(withCurve, without);
}

// Only the ten sizes of the table are computed; anything else leaves the samples as they were.
TEST(SpectrumOrFilterTest, SizesOutsideTheTableAreRefused) {
    // Each table size gets n/4 cycles, which lands exactly on bin n/4.
    for (int n : SpectrumSizes) {
        // a full-scale tone at a quarter of the sample rate reads 1 V at every size
        std::vector<double> data = Sine(n, 1.0, n / 4);
        EXPECT_EQ(SpectrumOrFilter(data, n, NoCurve, false, false, WindowNone, 1e5), SpectrumStatus::Done);
        EXPECT_NEAR(data[n / 4], 1.0, 1e-12) << n;
    }
    struct Case {
        int n;
        std::size_t length;
        SpectrumStatus expected;
    };
    // Covers sizes missing from the table, zero, a negative size, and a record shorter than n; the
    // last gives DataTooShort and not SizeNotSupported.
    const Case cases[] = {
        {1000, 1000, SpectrumStatus::SizeNotSupported},     {128, 128, SpectrumStatus::SizeNotSupported},
        {262144, 262144, SpectrumStatus::SizeNotSupported}, {0, 16, SpectrumStatus::SizeNotSupported},
        {-256, 256, SpectrumStatus::SizeNotSupported},      {1024, 1023, SpectrumStatus::DataTooShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const std::vector<double> input = Sine(static_cast<int>(c.length), 1.0, 3);
        for (bool filter : {false, true}) {
            std::vector<double> data = input;
            EXPECT_EQ(SpectrumOrFilter(data, c.n, Curve({{0, 2}, {100, 2}}), filter, true, WindowHann, 1e5),
                      c.expected);
            EXPECT_EQ(data, input);
        }
    }
}

TEST(ApplyFilterCurveTest, GainsAreInterpolatedAndMirrored) {
    const int n = 16;
    const double fs = 16.0; // bin i at i Hz
    std::vector<double> data(n, 1.0);
    // Between 2 Hz (gain 1) and 4 Hz (gain 2) the slope is 0.5 per Hz, so bin 3 gets 1.5. From 4
    // Hz to 6 Hz the slope is -1, so bin 5 gets 1, and the segment goes on past 6 Hz, giving bin 7
    // the gain -1.
    ASSERT_EQ(ApplyFilterCurve(data, -1.0, Curve({{2, 1.0}, {4, 2.0}, {6, 0.0}}), fs),
              FilterCurveCheck::Usable);
    // below the first point the first segment continues: f = 0 gives 1 - 2 x 0.5 = 0
    const double expected[] = {0.0, 0.5, 1.0, 1.5, 2.0, 1.0, 0.0, -1.0};
    for (int i = 0; i < n / 2; ++i)
        EXPECT_DOUBLE_EQ(data[i], expected[i]) << "bin " << i;
    EXPECT_EQ(data[n / 2], 1.0); // untouched
    // In this call each upper bin n-i holds the gain of bin i with the opposite sign.
    for (int i = 1; i < n / 2; ++i)
        EXPECT_DOUBLE_EQ(data[n - i], -expected[i]) << "bin " << n - i;
}

// Beyond its last point the curve goes on along its last segment, into negative gains when it falls.
TEST(ApplyFilterCurveTest, LastSegmentExtendsBeyondTheLastPoint) {
    const int n = 256;
    const double fs = 8000.0; // 31.25 Hz per bin
    std::vector<double> data(n, 1.0);
    // The slope is -0.5 per 1000 Hz, so bin 64 at 2000 Hz gets 1 - 0.5 x 2 = 0.
    ASSERT_EQ(ApplyFilterCurve(data, 1.0, Curve({{0, 1.0}, {1000, 0.5}}), fs), FilterCurveCheck::Usable);
    EXPECT_DOUBLE_EQ(data[32], 0.5);                 // 1000 Hz, the last point
    EXPECT_DOUBLE_EQ(data[64], 0.0);                 // 2000 Hz
    EXPECT_DOUBLE_EQ(data[127], 1 - 3968.75 / 2000); // 3968.75 Hz: -0.984375
}

// A curve whose points are out of order, repeated, too many or not finite is refused by every reader
// instead of dividing by zero or producing NaN gains.
TEST(FilterCurveTest, UnsoundCurvesAreRefused) {
    // CountPoint is set past the two points written, so the check must reject it by the count
    // alone.
    TRFilterCurve tooMany = Curve({{0, 1}, {10, 1}});
    tooMany.CountPoint = 100;
    struct Case {
        const char* name;
        TRFilterCurve curve;
        FilterCurveCheck expected;
    };
    const Case cases[] = {
        {"empty", TRFilterCurve{}, FilterCurveCheck::Inactive},
        {"one point", Curve({{5, 2}}), FilterCurveCheck::Inactive},
        {"sound", Curve({{0, 1}, {10, 2}, {20, 0}}), FilterCurveCheck::Usable},
        {"out of order", Curve({{0, 1}, {20, 2}, {10, 0}}), FilterCurveCheck::NotIncreasing},
        {"duplicate frequency", Curve({{0, 1}, {10, 2}, {10, 0}}), FilterCurveCheck::NotIncreasing},
        {"more than 99 points", tooMany, FilterCurveCheck::TooManyPoints},
        {"NaN gain", Curve({{0, 1}, {10, std::nan("")}}), FilterCurveCheck::NotFinite},
        {"infinite frequency", Curve({{0, 1}, {std::numeric_limits<double>::infinity(), 1}}),
         FilterCurveCheck::NotFinite},
    };
    const std::vector<double> input = Sine(256, 1.0, 5);
    // Each unsound curve gives its own check result from ApplyFilterCurve with the samples
    // untouched. Except for Inactive ones, it also gives CurveRefused from SpectrumOrFilter in
    // both modes when the curve is asked for.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.curve.Check(), c.expected);
        EXPECT_EQ(c.curve.IsUsable(), c.expected == FilterCurveCheck::Usable);
        if (c.expected == FilterCurveCheck::Usable) continue;

        std::vector<double> data = input;
        EXPECT_EQ(ApplyFilterCurve(data, 1.0, c.curve, 1e5), c.expected);
        EXPECT_EQ(data, input);
        if (c.expected == FilterCurveCheck::Inactive) continue;
        for (bool filter : {false, true}) {
            data = input;
            EXPECT_EQ(SpectrumOrFilter(data, 256, c.curve, filter, true, WindowNone, 1e5),
                      SpectrumStatus::CurveRefused);
            EXPECT_EQ(data, input);
        }
        // a spectrum that does not use the curve does not care
        data = input;
        EXPECT_EQ(SpectrumOrFilter(data, 256, c.curve, false, false, WindowNone, 1e5), SpectrumStatus::Done);
    }
}

TEST(FilterCurveTest, ChannelCurvesStartEmpty) {
    // A value-initialized pair: both channel curves have no points, zero limits and both flags
    // off.
    const TRFilterCurves curves{};
    for (const TRFilterCurve* c : {&curves.FilterCurveCh1, &curves.FilterCurveCh2}) {
        EXPECT_EQ(c->CountPoint, 0);
        EXPECT_EQ(c->Check(), FilterCurveCheck::Inactive);
        EXPECT_EQ(c->Kmax, 0.0);
        EXPECT_EQ(c->Fmax, 0.0);
        EXPECT_FALSE(c->KdB);
        EXPECT_FALSE(c->Flog);
    }
}

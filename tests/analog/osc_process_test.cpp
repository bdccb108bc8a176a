/*
 * Tests OscProcessSamples, which works in place on the channels' sample vectors and writes
 * measurements into the two TRSignalParams, and OscFillSeries and OscXYCount, which turn processed
 * samples into chart series. Each test wraps local vectors with Channel, sets only the
 * OscProcessSettings fields it is about, and then checks the changed vectors, the result's flags
 * and halfOffset, and the measured values. The cases cover inversion before channel arithmetic, a
 * switched-off channel, a channel with fewer valid samples, measuring before or after smoothing,
 * and the filter curve.
 */
#include "analog/osc_process.h"

#include "platform/chart/chart.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using namespace quarvel;

namespace {

// The tests read results back from v, so the returned view refers to the caller's vector; count
// defaults to the whole vector, and trigger is the sample index the time axis starts from.
OscChannelSamples Channel(std::vector<double>& v, bool on = true, int trigger = 0) {
    return {v, static_cast<int>(v.size()), on, trigger};
}

} // namespace

TEST(OscProcess, InversionComesBeforeTheChannelArithmetic) {
    struct Case {
        bool invA, invB;
        OscMathOp op;
        std::vector<double> a, b;
    };
    const std::vector<double> A = {1, 2, 3, 4};
    const std::vector<double> B = {0.5, 0.5, 1, 1};
    // Worked case: with B inverted, B becomes {-0.5, -0.5, -1, -1}, and A + B gives {0.5, 1.5, 2,
    // 3}; with A inverted under BmA, B - A gives 0.5 - (-1) = 1.5 first.
    const Case cases[] = {
        {false, true, OscMathOp::ApB, {0.5, 1.5, 2, 3}, {-0.5, -0.5, -1, -1}}, // "B=-B" + "A=A+B" = A - B
        {false, false, OscMathOp::AmB, {0.5, 1.5, 2, 3}, B},
        {false, false, OscMathOp::BpA, A, {1.5, 2.5, 4, 5}},
        {true, false, OscMathOp::BmA, {-1, -2, -3, -4}, {1.5, 2.5, 4, 5}},
        {false, false, OscMathOp::None, A, B},
    };
    for (const Case& c : cases) {
        std::vector<double> a = A, b = B;
        OscProcessSettings s;
        s.math = c.op;
        s.ch1.invert = c.invA;
        s.ch2.invert = c.invB;
        TRSignalParams p1, p2;
        const OscProcessResult r = OscProcessSamples(Channel(a), Channel(b), s, p1, p2);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
        // With both channels on, halfOffset is half a sample whatever the operation; the series
        // test shows it moving channel B's time axis by that much.
        EXPECT_DOUBLE_EQ(r.halfOffset, 0.5);
    }
}

TEST(OscProcess, OneChannelSkipsArithmeticAndHalfOffset) {
    std::vector<double> a = {1, 2}, b = {5, 5};
    OscProcessSettings s;
    s.math = OscMathOp::ApB;
    TRSignalParams p1, p2;
    p2.Uc = 42.0;
    const OscProcessResult r = OscProcessSamples(Channel(a), Channel(b, false), s, p1, p2);
    EXPECT_EQ(a, (std::vector<double>{1, 2}));
    EXPECT_DOUBLE_EQ(r.halfOffset, 0.0);
    EXPECT_TRUE(r.measuredCh1);
    EXPECT_FALSE(r.measuredCh2);
    EXPECT_DOUBLE_EQ(p2.Uc, 42.0); // an absent channel keeps its last measurement
    // p1.Uc is the mean of A's samples, (1 + 2) / 2 = 1.5, and A is left unchanged because channel
    // B is off.
    EXPECT_DOUBLE_EQ(p1.Uc, 1.5);
}

TEST(OscProcess, ArithmeticStopsAtTheShorterChannel) {
    std::vector<double> a = {1, 1, 1, 1}, b = {1, 1, 7, 7};
    OscProcessSettings s;
    s.math = OscMathOp::ApB;
    TRSignalParams p1, p2;
    OscChannelSamples cb = Channel(b);
    cb.count = 2; // samples 2 and 3 of B are left over from an earlier acquisition
    OscProcessSamples(Channel(a), cb, s, p1, p2);
    // B's count of 2 limits the sum to the first two samples (1 + 1 = 2), so the stale 7s never
    // reach A.
    EXPECT_EQ(a, (std::vector<double>{2, 2, 1, 1}));
}

TEST(OscProcess, MeasuresBeforeOrAfterSmoothing) {
    // 1 V with a 0.5 V alternation at half the sample rate, which three levels of smoothing remove.
    std::vector<double> raw(1024);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = 1.0 + (i % 2 == 0 ? 0.5 : -0.5);
    for (bool after : {false, true}) {
        std::vector<double> a = raw;
        OscProcessSettings s;
        s.measureAfter = after;
        s.ch1.smoothingLevel = 3;
        s.ch1.smoothingOrder = 5;
        TRSignalParams p1, p2;
        // Channel B is switched off, so passing the same vector for it only fills the argument.
        OscProcessSamples(Channel(a), Channel(a, false), s, p1, p2);
        // The alternation averages to zero, so Uc is 1 V either way; raw samples give Uv 0.5 (the
        // RMS of ±0.5 around 1) and Umax 1.5, smoothed ones give 0 and 1.
        EXPECT_NEAR(p1.Uc, 1.0, 1e-9);
        EXPECT_NEAR(p1.Uv, after ? 0.0 : 0.5, 1e-6) << after;
        EXPECT_NEAR(p1.Umax, after ? 1.0 : 1.5, 1e-6) << after;
        EXPECT_NEAR(a[100], 1.0, 1e-6); // the plot shows the smoothed samples in both cases
    }
}

TEST(OscProcess, FilterAppliesTheChannelCurveWhenSwitchedOn) {
    // 100 Hz and 10 kHz sines on exact bins of an 8192-point transform at 81920 Hz; the curve passes up
    // to 1 kHz and blocks from 2 kHz on.
    const int n = 8192;
    const double fs = 81920.0;
    std::vector<double> raw(n);
    for (int i = 0; i < n; ++i)
        raw[static_cast<size_t>(i)] = std::sin(2 * std::numbers::pi * 100.0 * i / fs) +
                                      0.5 * std::sin(2 * std::numbers::pi * 10000.0 * i / fs);
    TRFilterCurve curve;
    curve.CountPoint = 4;
    curve.Points[0] = {0.0, 1.0};
    curve.Points[1] = {1000.0, 1.0};
    curve.Points[2] = {2000.0, 0.0};
    curve.Points[3] = {fs / 2, 0.0};
    struct Case {
        bool on;
        int points;
        double uv;
    };
    const double both = std::sqrt(0.5 + 0.125);
    // Uv is the RMS of the sum: sqrt(0.5) for the 1 V sine plus sqrt(0.125) for the 0.5 V sine.
    // The filter removes the 10 kHz part only when it is on and the curve has more than one point.
    for (const Case c : {Case{true, 4, std::sqrt(0.5)}, Case{false, 4, both}, Case{true, 1, both}}) {
        std::vector<double> a = raw;
        TRFilterCurve k = curve;
        k.CountPoint = static_cast<std::uint8_t>(c.points);
        OscProcessSettings s;
        s.samplePeriod = 1.0 / fs;
        // Measuring after processing makes Uv reflect the filtered samples.
        s.measureAfter = true;
        s.ch1.filterOn = c.on;
        s.ch1.curve = &k;
        TRSignalParams p1, p2;
        OscProcessSamples(Channel(a), Channel(a, false), s, p1, p2);
        EXPECT_NEAR(p1.Uv, c.uv, 1e-6) << c.on << " " << c.points;
    }
}

TEST(OscProcess, SeriesOfBothChannelsAndTheXYCurve) {
    QWidget parent;
    Chart chart(&parent);
    ChartSeries* s1 = chart.AddSeries(SeriesKind::FastLine, "srOsc_Ch1");
    ChartSeries* s2 = chart.AddSeries(SeriesKind::FastLine, "srOsc_Ch2");
    ChartSeries* ab = chart.AddSeries(SeriesKind::Line, "srAB");
    std::vector<double> a = {1, 2, 3, 4, 5}, b = {10, 20, 30};
    const OscChannelSamples ca = Channel(a, true, 2), cb = Channel(b, true, 2);

    // In kOscYT each channel's X is (index + offset - trigger) * period * 1000: A's first point is
    // (0 - 2) * 1e-3 * 1000 = -2, B's is moved by the 0.5 offset to -1.5, and the XY series stays
    // empty.
    OscFillSeries(ca, cb, 0.5, kOscYT, 1e-3, 1000.0, *s1, *s2, *ab);
    ASSERT_EQ(s1->Count(), 5);
    ASSERT_EQ(s2->Count(), 3);
    EXPECT_DOUBLE_EQ(s1->XValue(0), -2.0);
    EXPECT_DOUBLE_EQ(s2->XValue(0), -1.5); // (0.5 - trigger index) sample periods
    EXPECT_EQ(ab->Count(), 0);

    // XY: the shorter channel decides the number of points.
    EXPECT_EQ(OscXYCount(ca, cb), 3);
    // In kOscAB the channel series are cleared and each XY point takes X from B and Y from A, so
    // point 2 is (30, 3); kOscBA swaps the two.
    OscFillSeries(ca, cb, 0.5, kOscAB, 1e-3, 1000.0, *s1, *s2, *ab);
    EXPECT_EQ(s1->Count(), 0);
    ASSERT_EQ(ab->Count(), 3);
    EXPECT_DOUBLE_EQ(ab->XValue(2), 30.0);
    EXPECT_DOUBLE_EQ(ab->YValue(2), 3.0);
    OscFillSeries(ca, cb, 0.5, kOscBA, 1e-3, 1000.0, *s1, *s2, *ab);
    ASSERT_EQ(ab->Count(), 3);
    EXPECT_DOUBLE_EQ(ab->XValue(2), 3.0);
    EXPECT_DOUBLE_EQ(ab->YValue(2), 30.0);
}

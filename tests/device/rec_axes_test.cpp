/*
 * Exercises the recorder's axis helpers: the volts and time-per-division knob tables, clamping of
 * option indexes to the knob, period limits for one or both channels, zoom item parsing, and the
 * window arithmetic for following, scrolling and jumping along a recording. Times are fractions of
 * a day, so each window is built from multiples of kSecond and compared with a 1e-12 tolerance.
 * The last two tests pin the exact strings produced for times, time differences and signed levels.
 */
#include "device/rec_axes.h"

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// One second as a fraction of a day (86400 seconds); RecTimeText(3723.456 * kSecond) reading
// "01:02:03:456" confirms that times are held in days.
constexpr double kSecond = 1.0 / 86400.0;

TEST(RecAxes, KnobScalesHaveTheirPositions) {
    // The volts knob has 29 positions ending at 20, and the time-per-division knob has 60 running
    // from 10 down to 5e-6.
    EXPECT_EQ(RecVoltsScaleCode().size(), 29);
    EXPECT_EQ(kRecVoltsPositions[28], 20.0);
    ASSERT_EQ(RecTimeDivScaleCode().size(), 60);
    EXPECT_EQ(kRecTimeDivPositions[0], 10.0);
    EXPECT_EQ(kRecTimeDivPositions[9], 1.0);
    EXPECT_EQ(kRecTimeDivPositions[27], 0.01);
    EXPECT_EQ(kRecTimeDivPositions[36], 0.001); // the default
    EXPECT_EQ(kRecTimeDivPositions[59], 5e-6);
    // The scale code of position 36 carries the exponent -3, matching the 0.001 held in the table
    // at that index.
    EXPECT_TRUE(RecTimeDivScaleCode()[36].contains("#e=-3"));
}

TEST(RecAxes, OptionIndexesAreClampedToTheKnob) {
    EXPECT_EQ(RecClampOptionIndex(-5), 0);
    EXPECT_EQ(RecClampOptionIndex(32), 32);
    EXPECT_EQ(RecClampOptionIndex(1000), 32); // would read past the knob's 60 positions
    // Out-of-range indexes passed to RecPeriodLimitsFor still give all 60 positions enabled.
    const RecPeriodLimits l = RecPeriodLimitsFor(1000, 1000, false);
    EXPECT_EQ(l.indexMaxEnable, 60);
}

TEST(RecAxes, PeriodLimits) {
    // One channel, "Ts min record" 5 us: every position enabled.
    RecPeriodLimits one = RecPeriodLimitsFor(32, 18, false);
    EXPECT_EQ(one.indexMaxEnable, 60);
    EXPECT_DOUBLE_EQ(one.thresholdAvg, 200000.0);
    // showPeriod is taken from position 45; the checks below show that 1 ms is shown while
    // recording but 5 us is not.
    EXPECT_DOUBLE_EQ(one.showPeriod, kRecTimeDivPositions[45]);
    // Both channels: nothing below 10 us (twice the shortest period).
    RecPeriodLimits both = RecPeriodLimitsFor(32, 18, true);
    // indexMaxEnable is one past the last enabled position, so subtracting one reads the shortest
    // period still allowed.
    EXPECT_EQ(kRecTimeDivPositions[static_cast<size_t>(both.indexMaxEnable - 1)], 1e-5);
    EXPECT_TRUE(RecShownWhileRecording(0.001, one.showPeriod, false));
    EXPECT_FALSE(RecShownWhileRecording(5e-6, one.showPeriod, false));
}

TEST(RecAxes, ZoomFactors) {
    const QStringList items = RecZoomItems();
    ASSERT_EQ(items.size(), 31);
    EXPECT_EQ(items[0], "1:500");
    EXPECT_EQ(items[kRecZoomDefaultItem], "1:1");
    EXPECT_EQ(items[30], "500:1");
    EXPECT_DOUBLE_EQ(RecZoomFactorOf("1:2"), 0.5);
    EXPECT_DOUBLE_EQ(RecZoomFactorOf("1:500"), 1.0 / 500);
    EXPECT_DOUBLE_EQ(RecZoomFactorOf("150:1"), 150.0);
    EXPECT_DOUBLE_EQ(RecZoomFactorOf("1:1"), 1.0);
}

TEST(RecAxes, FollowWindow) {
    struct Case {
        const char* name;
        RecFollowInput in;
        double lo, hi;
    };
    // Every case shares 1 ms sample and window periods and a stall range of 2 to 3 s. Only the
    // data end, the zoom, the follow and restore flags and the scroll bar differ between cases.
    auto input = [](double end, double zoom, bool follow, bool restore, int page, int pos) {
        RecFollowInput in;
        in.dataEnd = end;
        in.samplePeriod = in.windowPeriod = 0.001;
        in.zoomFactor = zoom;
        in.follow = follow;
        in.restore = restore;
        in.scrollPage = page;
        in.scrollPosition = pos;
        in.stallMin = 2 * kSecond;
        in.stallMax = 3 * kSecond;
        return in;
    };
    // With follow set, the window ends at the data end. With restore also set, it takes the stall
    // range instead. A recording shorter than the window starts at 0.
    const Case cases[] = {
        // An empty recording at 1 ms shows [0, 1 s]; at 1:2 [0, 2 s], shifted to start at 0.
        {"empty 1:1", input(0, 1, false, false, kRecScrollScale, 0), 0, kSecond},
        {"empty 1:2", input(0, 0.5, false, false, kRecScrollScale, 0), 0, 2 * kSecond},
        {"follow", input(10 * kSecond, 1, true, false, kRecScrollScale, 0), 9 * kSecond, 10 * kSecond},
        {"follow, held", input(10 * kSecond, 1, true, true, kRecScrollScale, 0), 2 * kSecond, 3 * kSecond},
        {"shorter than the window", input(0.5 * kSecond, 1, true, false, kRecScrollScale, 0), 0,
         0.5 * kSecond},
        {"centre of the scroll page",
         input(10 * kSecond, 1, false, false, kRecScrollScale / 10, kRecScrollScale / 2), 5 * kSecond,
         6 * kSecond},
    };
    for (const Case& c : cases) {
        // Tags each failure with the case name; without it, a failure inside the loop would not
        // say which case it came from.
        SCOPED_TRACE(c.name);
        const RecWindow w = RecFollowWindow(c.in);
        EXPECT_NEAR(w.lo, c.lo, 1e-12);
        EXPECT_NEAR(w.hi, c.hi, 1e-12);
    }
}

TEST(RecAxes, ScrollKeepsTheWindowInsideTheData) {
    const double L = 10 * kSecond;
    // Everything in view: no move.
    EXPECT_FALSE(RecScrollWindow({0, L}, L, kRecScrollScale, kRecScrollScale, 0, 5).moved);
    // A tenth forward.
    RecScrollResult r =
        RecScrollWindow({0, kSecond}, L, kRecScrollScale / 10, kRecScrollScale, 0, kRecScrollScale / 10);
    ASSERT_TRUE(r.moved);
    EXPECT_NEAR(r.window.lo, kSecond, 1e-12);
    // Past the end and before the start: stopped at the edges.
    r = RecScrollWindow({9 * kSecond, L}, L, kRecScrollScale / 10, kRecScrollScale, 0, kRecScrollScale / 2);
    EXPECT_NEAR(r.window.hi, L, 1e-12);
    EXPECT_NEAR(r.window.lo, 9 * kSecond, 1e-12);
    // Moving back from the middle to position 0 pins [1 s, 2 s] to start at 0 and keeps its width.
    r = RecScrollWindow({kSecond, 2 * kSecond}, L, kRecScrollScale / 10, kRecScrollScale, kRecScrollScale / 2,
                        0);
    EXPECT_EQ(r.window.lo, 0.0);
    EXPECT_NEAR(r.window.hi, kSecond, 1e-12);
    // A one-second window starting at 1 s out of 10 s of data gets a tenth of kRecScrollScale as
    // both its page and its position.
    const RecScrollBar b = RecScrollBarFor({kSecond, 2 * kSecond}, L);
    EXPECT_EQ(b.page, kRecScrollScale / 10);
    EXPECT_EQ(b.position, kRecScrollScale / 10);
}

TEST(RecAxes, GoToWindow) {
    const double W = kSecond;
    const double L = 100 * kSecond;
    struct Case {
        double t, lo, hi;
    } const cases[] = {
        {0.3 * kSecond, 0, W},                          // near the start: [0, W]
        {99.8 * kSecond, L - W, L},                     // within the last window: [L - W, L]
        {50 * kSecond, 49.5 * kSecond, 50.5 * kSecond}, // centred
        {-5 * kSecond, 0, W},                           // never a negative window
    };
    // The window of width W is centred on t, then pushed inside [0, L], as the cases near each end
    // show.
    for (const Case& c : cases) {
        const RecWindow w = RecGoToWindow(c.t, W, L);
        EXPECT_NEAR(w.lo, c.lo, 1e-12) << c.t;
        EXPECT_NEAR(w.hi, c.hi, 1e-12) << c.t;
    }
}

TEST(RecAxes, TimeAndLevelTexts) {
    // The false form reads hours:minutes:seconds:milliseconds and clamps negative times to zero.
    // The true form reads minutes:seconds:milliseconds:microseconds, so 62.0015 s gives
    // 01:02:001:500.
    EXPECT_EQ(RecTimeText(3723.456 * kSecond, false), "01:02:03:456");
    EXPECT_EQ(RecTimeText(-1.0 * kSecond, false), "00:00:00:000");
    EXPECT_EQ(RecTimeText(62.0015 * kSecond, true), "01:02:001:500");
    // The difference is the second argument minus the first, preceded by a space or a minus sign.
    EXPECT_EQ(RecTimeDiffText(kSecond, 3 * kSecond, false), " 00:00:02:000");
    EXPECT_EQ(RecTimeDiffText(3 * kSecond, kSecond, false), "-00:00:02:000");
    // A maximum of exactly 1 V is shown in millivolts, 1.01 V in volts.
    EXPECT_EQ(RecLevelText(1.0, 1.0, " V", " mV"), "1000 mV");
    EXPECT_EQ(RecLevelText(1.01, 1.01, " V", " mV"), " 1.01 V");
    // Umid: the unit from the mean of magnitudes, the number signed.
    EXPECT_EQ(RecLevelText(-0.2, 3.0, " V", " mV"), "-0.20 V");
}

TEST(RecAxes, LevelTextsThatRoundToZeroShowNoMinusSign) {
    struct RecZeroLevelCase {
        double value, unitValue;
        const char* expected;
    };
    const RecZeroLevelCase cases[] = {
        {-0.0003, 0.0003, "  0 mV"}, {-0.0, 0.0, "  0 mV"},    {-0.0006, 0.0006, " -1 mV"},
        {-0.004, 3.0, " 0.00 V"},    {-0.006, 3.0, "-0.01 V"},
    };
    // -0.0003 V rounds to 0 mV and loses its sign, while -0.0006 V rounds to -1 mV and keeps it.
    // Likewise, -0.004 V shows 0.00 V but -0.006 V shows -0.01 V.
    for (const RecZeroLevelCase& c : cases)
        EXPECT_EQ(RecLevelText(c.value, c.unitValue, " V", " mV"), c.expected) << c.value;
}

} // namespace

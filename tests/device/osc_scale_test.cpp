#include "device/osc_scale.h"

#include <gtest/gtest.h>

using namespace quarvel;

TEST(OscAutoScale, PositionFromTheSignal) {
    struct Case {
        double mx, mn;
        int current;
        bool autoZero;
        int expected;
    };
    const Case cases[] = {
        {3.4, 3.2, 0, false, 12},                              // a = 3.4 needs 4 V
        {3.4, 3.2, 0, true, 11},                               // half of it, but never below 3 V above 2.9 V
        {0.45, -0.05, 5, false, 4},                            // a = d = 0.5
        {0.3, -0.3, 5, false, 5},                              // d = 0.6 needs 0.6 V
        {5.0, 5.0, 11, true, 11},   {25.0, 24.0, 7, false, 7}, // nothing large enough: the knob stays
        {0.0, 0.0, 20, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OscAutoRangePosition(c.mx, c.mn, kOscVoltsPositions, c.current, c.autoZero), c.expected)
            << c.mx << " " << c.mn << " " << c.autoZero;
}

TEST(OscAutoScale, ZeroFollowsTheSignalAndKeepsZeroVoltsInside) {
    struct Case {
        double mx, mn;
        double value;
        OscAxisSpan axis;
        bool shifted;
        OscAxisSpan expected;
    };
    const Case cases[] = {
        {5.0, 5.0, 3.0, {-3, 3}, true, {0, 6}},    // [2, 8] clamped: zero at the bottom edge
        {-5.0, -5.0, 3.0, {-3, 3}, true, {-6, 0}}, // zero at the top edge
        {1.5, 0.5, 3.0, {-3, 3}, true, {-2, 4}},   // centred on 1 V
        {0.1, 0.1, 3.0, {-3, 3}, false, {}},       // off by 1/60 of the span: left alone
    };
    for (const Case& c : cases) {
        const auto r = OscAutoZeroAxis(c.mx, c.mn, c.value, c.axis);
        ASSERT_EQ(r.has_value(), c.shifted) << c.mx;
        if (!r) continue;
        EXPECT_DOUBLE_EQ(r->minimum, c.expected.minimum) << c.mx;
        EXPECT_DOUBLE_EQ(r->maximum, c.expected.maximum) << c.mx;
    }
}

TEST(OscAutoScale, KnobRescaleKeepsTheZeroHeight) {
    const OscAxisSpan r = OscRescaleAxis({-1, 3}, 1.0);
    EXPECT_DOUBLE_EQ(r.minimum, -0.5);
    EXPECT_DOUBLE_EQ(r.maximum, 1.5);
    const OscAxisSpan flat = OscRescaleAxis({2, 2}, 1.0);
    EXPECT_DOUBLE_EQ(flat.minimum, -1.0);
    EXPECT_DOUBLE_EQ(flat.maximum, 1.0);
}

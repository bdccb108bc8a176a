#include "device/osc_axes.h"

#include <gtest/gtest.h>

using namespace quarvel;

TEST(OscTimeAxis, EmptyChartShowsTheComingAcquisition) {
    struct Case {
        bool triggerOn;
        bool bothChannels;
        double zoom;
        double unit, lo, hi;
    };
    // 5 us, 100 pre-trigger samples, buffered reading (1126 samples), starting in milliseconds.
    const Case cases[] = {
        {true, false, 1.0, 1e6, -495.0, 5135.0}, // N1 = -99, N2 = 1027
        {true, false, 2.0, 1e6, 912.5, 3727.5},
        {false, false, 1.0, 1e6, 0.0, 5630.0},
        {true, true, 1.0, 1e6, -245.0, 2565.0}, // each channel half the buffer: N1 = -49, N2 = 513
    };
    for (const Case& c : cases) {
        OscEmptyAxisInput in;
        in.timeUnit = 1000.0;
        in.triggerOn = c.triggerOn;
        in.passCount = 100;
        in.sampleCount = 1126;
        in.bufMode = true;
        in.bothChannels = c.bothChannels;
        in.knobPeriod = 5e-6;
        in.zoom = c.zoom;
        const OscTimeAxis r = OscEmptyTimeAxis(in);
        EXPECT_DOUBLE_EQ(r.unit, c.unit);
        EXPECT_NEAR(r.minimum, c.lo, 1e-9) << c.zoom << c.bothChannels;
        EXPECT_NEAR(r.maximum, c.hi, 1e-9) << c.zoom << c.bothChannels;
        EXPECT_NEAR(r.increment, (c.hi - c.lo) / 100.0, 1e-9);
    }
}

TEST(OscTimeAxis, UnitReadsBetweenTenAndTenThousand) {
    struct Case {
        double period, u0, unit;
    };
    for (const Case c : {Case{1e-3, 1000.0, 1000.0}, Case{10e-3, 1000.0, 1.0}, Case{10e-6, 1000.0, 1000.0},
                         Case{10e-6, 1.0, 1000.0}, Case{1e-6, 1000.0, 1e6}, Case{1.0, 1e6, 1.0}})
        EXPECT_DOUBLE_EQ(OscChooseTimeUnit(0, 8191, c.period, c.u0), c.unit) << c.period << " " << c.u0;
    EXPECT_DOUBLE_EQ(OscChooseTimeUnit(0, 0, 1e-3, 1000.0), 1000.0); // nothing to span
}

TEST(OscTimeAxis, DataSpanZoomAndUnitChange) {
    OscDataAxisInput in;
    in.timeUnit = 1000.0;
    in.maxPointCount = 8192;
    in.samplePeriod = 1e-3;
    in.minX = 0.0;
    in.maxX = 8191.0;
    in.axisMaximum = 8191.0;
    OscTimeAxis r = OscDataTimeAxis(in);
    EXPECT_DOUBLE_EQ(r.unit, 1000.0);
    EXPECT_DOUBLE_EQ(r.minimum, 0.0);
    EXPECT_DOUBLE_EQ(r.maximum, 8191.0); // 8191 ms, stays in milliseconds

    in.zoom = 2.0; // 1:1 -> 2:1 halves the window around its middle
    r = OscDataTimeAxis(in);
    EXPECT_DOUBLE_EQ(r.minimum, 2047.75);
    EXPECT_DOUBLE_EQ(r.maximum, 6143.25);

    in.prevZoom = 2.0; // same zoom: the scroll bar's window is kept
    in.scrollPosition = 2500;
    in.scrollPageSize = 5000;
    in.axisMaximum = 6143.25;
    r = OscDataTimeAxis(in);
    EXPECT_DOUBLE_EQ(r.minimum, 2047.75);
    EXPECT_DOUBLE_EQ(r.maximum, 6143.25);

    in.zoom = 1.0; // back to 1:1 shows all data
    r = OscDataTimeAxis(in);
    EXPECT_DOUBLE_EQ(r.minimum, 0.0);
    EXPECT_DOUBLE_EQ(r.maximum, 8191.0);

    // Zooming out past the start moves the window to start at the first sample.
    in.zoom = 1.0 / 1.0;
    in.prevZoom = 4.0;
    in.zoom = 2.0;
    in.scrollPosition = 0;
    in.scrollPageSize = 2500;
    r = OscDataTimeAxis(in);
    EXPECT_DOUBLE_EQ(r.minimum, 0.0);
    EXPECT_NEAR(r.maximum, 4095.5, 1e-9);

    // 10 ms periods: the data switch to seconds.
    OscDataAxisInput s;
    s.timeUnit = 1000.0;
    s.maxPointCount = 8192;
    s.samplePeriod = 10e-3;
    s.maxX = 81910.0;
    s.axisMaximum = 81910.0;
    r = OscDataTimeAxis(s);
    EXPECT_DOUBLE_EQ(r.unit, 1.0);
    EXPECT_NEAR(r.maximum, 81.91, 1e-9);
}

TEST(OscTimeAxis, ScrollBarAndScrolling) {
    OscScrollBar bar = OscScrollBarFor(2047.75, 6143.25, 0.0, 8191.0);
    EXPECT_EQ(bar.pageSize, 5000);
    EXPECT_EQ(bar.position, 2500);
    bar = OscScrollBarFor(0.0, 1.0, 0.0, 0.0); // no data
    EXPECT_EQ(bar.pageSize, 10000);
    EXPECT_EQ(bar.position, 0);

    // Everything visible: scrolling leaves the axis alone.
    EXPECT_FALSE(OscScrollAxis(0.0, 8191.0, 0.0, 8191.0, 0, 3000, 10000).moved);
    // Moving right by 1000 of 10000.
    OscAxisWindow w = OscScrollAxis(2000.0, 6000.0, 0.0, 10000.0, 2000, 3000, 4000);
    EXPECT_TRUE(w.moved);
    EXPECT_DOUBLE_EQ(w.minimum, 3000.0);
    EXPECT_DOUBLE_EQ(w.maximum, 7000.0);
    // Beyond the end: stops at the last sample with the same width.
    w = OscScrollAxis(2000.0, 6000.0, 0.0, 10000.0, 2000, 9000, 4000);
    EXPECT_DOUBLE_EQ(w.minimum, 6000.0);
    EXPECT_DOUBLE_EQ(w.maximum, 10000.0);
    w = OscScrollAxis(2000.0, 6000.0, 0.0, 10000.0, 2000, -5000, 4000);
    EXPECT_DOUBLE_EQ(w.minimum, 0.0);
    EXPECT_DOUBLE_EQ(w.maximum, 4000.0);
}

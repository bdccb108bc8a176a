/*
 * Tests the pure helpers behind the oscilloscope controls: choosing between buffered and piped
 * reading from the sample period, a period threshold and the reading options, turning zoom items
 * into factors, and the trigger difference edit's text conversion and per-key filter. None of them
 * needs a window or device; each call is checked on its inputs alone.
 */
#include "analog/osc_controls.h"

#include "device/usb_math.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace quarvel;

// Each case gives the period, the selected buffer index, whether both channels run, and whether
// buffered reading is expected.
TEST(OscControls, ReadingModeFollowsThePeriodThreshold) {
    struct Case {
        double period;
        int countIndexBuf;
        bool both;
        bool buffered;
    };
    // Threshold position 22 (0.1 ms) with count_osc_index_buf = 23.
    const Case cases[] = {
        {10e-3, 0, false, true}, // "All": always buffered
        {5e-6, 0, true, true},     {0.1e-3, 23, false, false}, {10e-3, 23, false, false},
        {90e-6, 23, false, true},  {0.15e-3, 23, true, true}, // both channels double the threshold to 0.2 ms
        {0.2e-3, 23, true, false},
    };
    // Buffered and piped reading have different pass counts, 10 and 20, so the result shows which
    // set of options was used.
    OscReadingOptions o;
    o.countSamplePipe = 4096;
    o.countPassSampleBuf = 10;
    o.countPassSamplePipe = 20;
    for (const Case& c : cases) {
        o.countIndexBuf = c.countIndexBuf;
        // With threshold 0.1 ms one channel reads buffered only below it: 90 us is buffered, 0.1
        // ms itself is not; two channels double it, so 0.15 ms is buffered and 0.2 ms is not.
        const OscReadingChoice r = OscChooseReading(c.period, 0.1e-3, c.both, o);
        EXPECT_EQ(r.bufMode, c.buffered) << c.period << " " << c.countIndexBuf << " " << c.both;
        // A buffered run is expected to take 1126 samples whatever countSamplePipe says; a piped
        // run takes countSamplePipe.
        EXPECT_EQ(r.sampleCount, c.buffered ? 1126 : 4096);
        EXPECT_EQ(r.passCount, c.buffered ? 10 : 20);
        EXPECT_DOUBLE_EQ(r.knobPeriod, SnapPeriod(c.period));
    }
}

TEST(OscControls, ZoomItems) {
    EXPECT_DOUBLE_EQ(OscZoomOfItem("1:1"), 1.0);
    EXPECT_DOUBLE_EQ(OscZoomOfItem("500:1"), 500.0);
    // An item that does not parse as a ratio gives a zoom of 1.
    EXPECT_DOUBLE_EQ(OscZoomOfItem("x"), 1.0);
}

TEST(OscControls, DifferenceThresholdEdit) {
    // The default locale is set to Russian so that comma is the separator, and restored afterwards
    // so later tests keep their locale.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian));
    // Entered text may come back changed: "25" shows as "20" and "0,1" as "0,2", while "1,5" is
    // kept and text that does not convert keeps the previous value.
    EXPECT_EQ(OscTriggerDifEntered("25", 0.5).text, "20");
    EXPECT_EQ(OscTriggerDifEntered("0,1", 0.5).text, "0,2");
    EXPECT_DOUBLE_EQ(OscTriggerDifEntered("1,5", 0.5).value, 1.5);
    EXPECT_DOUBLE_EQ(OscTriggerDifEntered("", 0.7).value, 0.7); // does not convert: previous value
    QLocale::setDefault(saved);

    const QChar sep = ',';
    // Digits are always accepted; other letters and the other separator are refused, the separator
    // is refused as first character and when one is already there, and backspace (character 8) is
    // always accepted.
    EXPECT_TRUE(OscTriggerDifKeyAccepted('7', "", sep));
    EXPECT_FALSE(OscTriggerDifKeyAccepted('a', "1", sep));
    EXPECT_FALSE(OscTriggerDifKeyAccepted('.', "1", sep));
    EXPECT_FALSE(OscTriggerDifKeyAccepted(sep, "", sep)); // not first
    EXPECT_TRUE(OscTriggerDifKeyAccepted(sep, "1", sep));
    EXPECT_FALSE(OscTriggerDifKeyAccepted(sep, "1,5", sep)); // only one
    EXPECT_TRUE(OscTriggerDifKeyAccepted(QChar(8), "1,5", sep));
}

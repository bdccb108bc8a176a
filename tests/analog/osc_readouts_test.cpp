/*
 * Tests the text formatting of the oscilloscope readouts and the interpolation of series values
 * under markers. A level readout chooses volts or millivolts depending on the text already shown.
 * Frequency and marker-time texts choose units and decimal places by magnitude, and values that
 * round to zero lose their minus sign. OscMarkerValues combines SeriesValueAt with these formats
 * for two markers on up to two series. The fixture forces '.' as the decimal separator, so the
 * expected strings do not depend on the locale.
 */
#include "analog/osc_readouts.h"

#include "platform/chart/chart.h"
#include "platform/text/format.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quarvel;

namespace {

class OscReadouts : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous separator is kept here and restored in TearDown, so other tests see the
        // setting unchanged.
        saved = text::DecimalSeparatorChar();
        text::SetDecimalSeparatorChar('.');
    }
    void TearDown() override { text::SetDecimalSeparatorChar(saved); }
    QChar saved;
    const QString V = " V", mV = " mV", Hz = " Hz", kHz = " kHz", none = "Not specified";
};

} // namespace

TEST_F(OscReadouts, LevelReadoutSwitchesUnitsWithHysteresis) {
    struct Case {
        double value;
        const char* shown;
        const char* expected;
    };
    // Worked hysteresis: after " 1.00 V", 0.95 stays in volts but 0.85 switches to millivolts;
    // after a millivolt text, 1.05 stays as 1050.00 mV and 1.15 switches back to volts.
    const Case cases[] = {
        {0.95, " 1.00 V", " 0.95 V"},                                        // volts stay down to 0.9 V
        {0.85, " 0.95 V", "850.00 mV"},                                      // below: millivolts
        {-0.85, " 0.95 V", "-850.00 mV"}, {1.05, "850.00 mV", "1050.00 mV"}, // millivolts stay up to 1.1 V
        {1.15, "1050.00 mV", " 1.15 V"},  {0.0, "", " 0.00 mV"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLevelReadout(c.value, c.shown, V, mV), c.expected) << c.value << " " << c.shown;
}

TEST_F(OscReadouts, FrequencyReadout) {
    // Zero gives the "none" text; kHz starts only above 5000 Hz, and whole hertz only above 1000
    // Hz, as 5000.0 against 5000.1 and 1000.0 against 1000.4 show.
    EXPECT_EQ(FormatFrequencyReadout(0.0, Hz, kHz, none), none);
    EXPECT_EQ(FormatFrequencyReadout(5000.0, Hz, kHz, none), " 5000 Hz");
    EXPECT_EQ(FormatFrequencyReadout(5000.1, Hz, kHz, none), " 5.00 kHz");
    EXPECT_EQ(FormatFrequencyReadout(1000.0, Hz, kHz, none), "1000.0 Hz");
    EXPECT_EQ(FormatFrequencyReadout(1000.4, Hz, kHz, none), " 1000 Hz");
    EXPECT_EQ(FormatFrequencyReadout(50.0, Hz, kHz, none), " 50.0 Hz");
}

TEST_F(OscReadouts, MarkerTimesByMagnitude) {
    // Decimal places fall as the magnitude grows: two up to 100, one above (-150.26 gives -150.3),
    // none in the thousands; kNoSeriesValue gives an empty text.
    EXPECT_EQ(FormatMarkerTime(1500.0, " ms"), " 1500 ms");
    EXPECT_EQ(FormatMarkerTime(-150.26, " ms"), "-150.3 ms");
    EXPECT_EQ(FormatMarkerTime(100.0, " ms"), "100.00 ms");
    EXPECT_EQ(FormatMarkerTime(12.5, " us"), "12.50 us");
    EXPECT_EQ(FormatMarkerVolts(kNoSeriesValue, V), "");
}

TEST_F(OscReadouts, ValuesThatRoundToZeroShowNoMinusSign) {
    struct ZeroReadoutCase {
        const char* what;
        QString shown;
        const char* expected;
    };
    // -0.000001 V is -0.001 mV and rounds to zero without a sign, while -0.00001 V is -0.01 mV and
    // keeps its sign.
    const ZeroReadoutCase cases[] = {
        {"level in mV", FormatLevelReadout(-0.000001, "", V, mV), " 0.00 mV"},
        {"level in mV after volts", FormatLevelReadout(-0.000004, " 1.00 V", V, mV), " 0.00 mV"},
        {"level just below", FormatLevelReadout(-0.00001, "", V, mV), "-0.01 mV"},
        {"marker time", FormatMarkerTime(-0.004, " ms"), " 0.00 ms"},
        {"marker volts", FormatMarkerVolts(-0.001, V), " 0.00 V"},
        {"negative zero", FormatMarkerVolts(-0.0, V), " 0.00 V"},
        {"large marker time", FormatMarkerTime(-1000.4, " ms"), "-1000 ms"},
    };
    for (const ZeroReadoutCase& c : cases)
        EXPECT_EQ(c.shown, c.expected) << c.what;

    // A marker difference of a few microvolts is no difference.
    Chart chart;
    ChartSeries* s = chart.AddSeries(SeriesKind::FastLine, "s");
    s->AddXY(0.0, 1.0);
    s->AddXY(1.0, 0.999999);
    // The difference of -1e-6 V rounds to 0.00, so diffA shows no minus sign.
    const OscMarkerTexts r = OscMarkerValues(0.0, 1.0, s, nullptr, 1.0, " ms", V);
    EXPECT_EQ(r.diffA, " 0.00 V");
}

TEST(SeriesValueAt, InterpolatesInsideAndGivesNoValueOutside) {
    Chart chart;
    ChartSeries* s = chart.AddSeries(SeriesKind::FastLine, "s");
    for (double y : {0.0, 10.0, 20.0, 0.0})
        s->AddXY(s->Count() * 2.0 + 1.0, y); // X = 1, 3, 5, 7
    // 2 lies halfway between the points at X 1 and 3, so the value is (0 + 10) / 2 = 5; 6 lies
    // halfway from 20 down to 0, giving 10.
    EXPECT_DOUBLE_EQ(SeriesValueAt(*s, 2.0, 2.0), 5.0);
    EXPECT_DOUBLE_EQ(SeriesValueAt(*s, 1.0, 2.0), 0.0);
    EXPECT_DOUBLE_EQ(SeriesValueAt(*s, 7.0, 2.0), 0.0); // exactly the last X
    EXPECT_DOUBLE_EQ(SeriesValueAt(*s, 6.0, 2.0), 10.0);
    // Before the first X, beyond the last X, with a step of zero, or with a single point, the
    // result is kNoSeriesValue.
    EXPECT_DOUBLE_EQ(SeriesValueAt(*s, 9.0, 2.0), kNoSeriesValue); // one step outside
    EXPECT_DOUBLE_EQ(SeriesValueAt(*s, 0.9, 2.0), kNoSeriesValue);
    EXPECT_DOUBLE_EQ(SeriesValueAt(*s, 2.0, 0.0), kNoSeriesValue);
    ChartSeries* one = chart.AddSeries(SeriesKind::FastLine, "one");
    one->AddXY(1.0, 3.0);
    EXPECT_DOUBLE_EQ(SeriesValueAt(*one, 1.0, 2.0), kNoSeriesValue); // no division by a missing step
    // A marker on an axis without a usable span stands nowhere; a step far below the points' spacing ends in
    // the last interval.
    EXPECT_DOUBLE_EQ(SeriesValueAt(*s, std::nan(""), 2.0), kNoSeriesValue);
    EXPECT_DOUBLE_EQ(SeriesValueAt(*s, 1.0, std::nan("")), kNoSeriesValue);
    EXPECT_TRUE(std::isfinite(SeriesValueAt(*s, 6.0, 1e-300)));
}

TEST_F(OscReadouts, MarkerBeforeChannelBsFirstSampleShowsNoBValue) {
    Chart chart;
    ChartSeries* a = chart.AddSeries(SeriesKind::FastLine, "a");
    ChartSeries* b = chart.AddSeries(SeriesKind::FastLine, "b");
    for (int i = 0; i < 4; ++i) {
        a->AddXY(i, i);
        b->AddXY(i + 0.5, 2.0 - i);
    }
    // Marker 1 at 0 lies before B's first X of 0.5, so voltB1 and diffB stay empty; at 2, B is
    // interpolated between 1 at X 1.5 and 0 at X 2.5, giving 0.50.
    const OscMarkerTexts t = OscMarkerValues(0.0, 2.0, a, b, 1.0, " ms", V);
    EXPECT_EQ(t.time1, " 0.00 ms");
    EXPECT_EQ(t.timeDiff, " 2.00 ms");
    EXPECT_TRUE(t.timeDiffPositive);
    EXPECT_EQ(t.voltA1, " 0.00 V");
    EXPECT_EQ(t.voltA2, " 2.00 V");
    EXPECT_EQ(t.diffA, " 2.00 V");
    EXPECT_TRUE(t.diffAPositive);
    EXPECT_EQ(t.voltB1, "");
    EXPECT_EQ(t.voltB2, " 0.50 V");
    EXPECT_EQ(t.diffB, "");
    // Reversed markers give a negative time and A difference (1 - 2 = -1.00 V) with both positive
    // flags false; a null B series gives empty B texts.
    const OscMarkerTexts back = OscMarkerValues(2.0, 1.0, a, nullptr, 1.0, " ms", V);
    EXPECT_FALSE(back.timeDiffPositive);
    EXPECT_EQ(back.diffA, "-1.00 V");
    EXPECT_FALSE(back.diffAPositive);
    EXPECT_EQ(back.voltB1, "");
}

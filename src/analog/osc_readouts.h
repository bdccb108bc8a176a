#pragma once
// Read-out texts of the analog pages: the measured mean, AC level and frequency, and the values at the
// oscilloscope's measurement markers.

#include <QString>

namespace quarvel {

class ChartSeries;

// No value at that place (shown as an empty read-out).
inline constexpr double kNoSeriesValue = -999.0;

// A level in volts or millivolts. The unit follows the label's current text with hysteresis: millivolts
// stay until |value| > 1.1 V, volts stay until |value| < 0.9 V.
QString FormatLevelReadout(double value, const QString& shownText, const QString& unitV,
                           const QString& unitMV);

// A frequency: notSpecified for 0, kilohertz above 5000 Hz, whole hertz above 1000 Hz, else tenths.
QString FormatFrequencyReadout(double f, const QString& unitHz, const QString& unitKHz,
                               const QString& notSpecified);

// A marker time or time difference: fewer decimals the larger it is.
QString FormatMarkerTime(double t, const QString& unit);
// A marker voltage; empty for kNoSeriesValue.
QString FormatMarkerVolts(double u, const QString& unitV);

// Value of an evenly sampled series at x by linear interpolation between its samples, taken as step apart
// from its first X. kNoSeriesValue when step is 0, the series has fewer than two points, or x lies outside
// its first and last X.
double SeriesValueAt(const ChartSeries& series, double x, double step);

// Multiplies every X value of the series (a change of the axis unit).
void ScaleSeriesValues(ChartSeries& series, double factor);

// The marker read-outs of the Y/T mode.
struct OscMarkerTexts {
    QString time1, time2, timeDiff;
    bool timeDiffPositive = false; // green when positive, purple otherwise
    QString voltA1, voltA2, voltB1, voltB2;
    QString diffA, diffB;
    bool diffAPositive = false;
    bool diffBPositive = false;
};

// The read-outs of two markers at x1 and x2 over the channels' series. Each channel has its own sample step
// (the distance of its points) and value unit; without showDifferences both value differences stay empty.
struct MarkerChannel {
    const ChartSeries* series = nullptr; // null: the channel has no value (off)
    double step = 0.0;
    QString unit;
};
OscMarkerTexts AnalogMarkerValues(double x1, double x2, const MarkerChannel& ch1, const MarkerChannel& ch2,
                                  const QString& xUnitText, bool showDifferences);

// ch1/ch2 are the channel series or null for a channel that has no value (off).
OscMarkerTexts OscMarkerValues(double t1, double t2, const ChartSeries* ch1, const ChartSeries* ch2,
                               double step, const QString& timeUnitText, const QString& unitV);

} // namespace quarvel

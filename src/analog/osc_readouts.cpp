/*
 * Formats the analog pages' read-outs as a fixed-width number followed by a unit, and reads series
 * values at marker positions. AnalogMarkerValues formats both marker times, then looks up each
 * channel's value at each marker through SeriesValueAt. A missing value comes back as
 * kNoSeriesValue and is shown as an empty text.
 */
#include "analog/osc_readouts.h"

#include "device/usb_math.h"
#include "platform/chart/chart.h"
#include "platform/text/format.h"

#include <cmath>

namespace quarvel {

namespace {

QString Fixed(const char* format, double v, const QString& unit) {
    return text::FormatReadout(QString::fromLatin1(format), v) + unit;
}

} // namespace

QString FormatLevelReadout(double value, const QString& shownText, const QString& unitV,
                           const QString& unitMV) {
    const double a = std::fabs(value);
    // Example: 1.0 V reads "1000.00" in millivolts while the label shows millivolts, and "1.00" in
    // volts while it shows volts.
    const bool millivolts = shownText.contains(unitMV) ? !(a > 1.1) : a < 0.9;
    if (millivolts) return Fixed("%5.2f", value * 1000.0, unitMV);
    return Fixed("%5.2f", value, unitV);
}

QString FormatFrequencyReadout(double f, const QString& unitHz, const QString& unitKHz,
                               const QString& notSpecified) {
    if (f == 0.0) return notSpecified;
    // Exactly 5000 Hz falls to the whole-hertz branch and reads "5000"; 5001 Hz reads "5.00"
    // kilohertz.
    if (f > 5000.0) return Fixed("%5.2f", f / 1000.0, unitKHz);
    if (f > 1000.0) return Fixed("%5.0f", f, unitHz);
    return Fixed("%5.1f", f, unitHz);
}

QString FormatMarkerTime(double t, const QString& unit) {
    // The magnitude decides, so a negative difference such as -150 gets one decimal: "-150.0".
    const double a = std::fabs(t);
    if (a > 1000.0) return Fixed("%5.0f", t, unit);
    if (a > 100.0) return Fixed("%5.1f", t, unit);
    return Fixed("%5.2f", t, unit);
}

QString FormatMarkerVolts(double u, const QString& unitV) {
    if (u == kNoSeriesValue) return {};
    return Fixed("%5.2f", u, unitV);
}

double SeriesValueAt(const ChartSeries& series, double x, double step) {
    const int count = series.Count();
    if (!(step != 0.0 && std::isfinite(step)) || count < 2) return kNoSeriesValue;
    const double first = series.XValue(0);
    if (!(x >= first && x <= series.XValue(count - 1))) return kNoSeriesValue;
    const double u = x - first;
    // Y is interpolated at the nominal positions first + i*step, not at the series' own X values.
    // Example: first X 0, step 0.5 and x 1.2 give u/step 2.4; with i = 2 the result is Y(2) plus
    // 0.2 times the slope from Y(2) to Y(3).
    const auto i = static_cast<int>(TruncClamped(u / step, 0, count - 2));
    const double k = (series.YValue(i + 1) - series.YValue(i)) / step;
    return series.YValue(i) + k * (u - i * step);
}

void ScaleSeriesValues(ChartSeries& series, double factor) {
    // Only the X values change; the Y values stay as they are.
    series.XValues().Scale(factor);
    series.Changed();
}

OscMarkerTexts AnalogMarkerValues(double x1, double x2, const MarkerChannel& ch1, const MarkerChannel& ch2,
                                  const QString& xUnitText, bool showDifferences) {
    OscMarkerTexts r;
    r.time1 = FormatMarkerTime(x1, xUnitText);
    r.time2 = FormatMarkerTime(x2, xUnitText);
    r.timeDiff = FormatMarkerTime(x2 - x1, xUnitText);
    r.timeDiffPositive = x2 > x1;
    // A difference and its sign are written only when both values exist; otherwise they keep the
    // empty text and the false of a fresh OscMarkerTexts.
    auto values = [&](const MarkerChannel& c, QString& v1, QString& v2, QString& diff, bool& positive) {
        double u1 = kNoSeriesValue;
        double u2 = kNoSeriesValue;
        if (c.series != nullptr && c.series->Count() > 1) {
            u1 = SeriesValueAt(*c.series, x1, c.step);
            u2 = SeriesValueAt(*c.series, x2, c.step);
        }
        v1 = FormatMarkerVolts(u1, c.unit);
        v2 = FormatMarkerVolts(u2, c.unit);
        if (showDifferences && u1 != kNoSeriesValue && u2 != kNoSeriesValue) {
            diff = Fixed("%5.2f", u2 - u1, c.unit);
            positive = u2 > u1;
        }
    };
    values(ch1, r.voltA1, r.voltA2, r.diffA, r.diffAPositive);
    values(ch2, r.voltB1, r.voltB2, r.diffB, r.diffBPositive);
    return r;
}

OscMarkerTexts OscMarkerValues(double t1, double t2, const ChartSeries* ch1, const ChartSeries* ch2,
                               double step, const QString& timeUnitText, const QString& unitV) {
    // Both channels share one sample step and one unit, and differences are always shown.
    return AnalogMarkerValues(t1, t2, {ch1, step, unitV}, {ch2, step, unitV}, timeUnitText, true);
}

} // namespace quarvel

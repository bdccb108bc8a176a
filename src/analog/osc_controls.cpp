/*
 * Holds the oscilloscope page's control rules as free functions: choosing buffered or streamed
 * reading from the period knob, reading a zoom factor from an item's text and filtering and
 * parsing the trigger-difference edit.
 */
#include "analog/osc_controls.h"

#include "device/capture_sizes.h"
#include "device/usb_math.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace quarvel {

OscReadingChoice OscChooseReading(double knobValue, double thresholdKnobValue, bool bothChannels,
                                  const OscReadingOptions& options) {
    // With countIndexBuf 0 the threshold stays at 999 s, so every real period is buffered.
    double threshold = 999.0;
    if (options.countIndexBuf > 0) {
        threshold = SnapPeriod(thresholdKnobValue);
        if (bothChannels) threshold *= 2.0;
    }
    OscReadingChoice r;
    r.knobPeriod = SnapPeriod(knobValue);
    // Written as a negation so that a NaN period, which compares false, also falls into buffered
    // mode.
    r.bufMode = !(r.knobPeriod >= threshold);
    r.sampleCount = r.bufMode ? OscCaptureSamples : options.countSamplePipe;
    r.passCount = r.bufMode ? options.countPassSampleBuf : options.countPassSamplePipe;
    return r;
}

double OscZoomOfItem(const QString& item) {
    bool ok = false;
    // Only the text before the first ':' counts: "10:1" reads 10.
    const double v = QLocale().toDouble(item.section(QLatin1Char(':'), 0, 0).trimmed(), &ok);
    return ok && v > 0.0 ? v : 1.0;
}

bool OscTriggerDifKeyAccepted(QChar key, const QString& text, QChar decimalSeparator) {
    if (key.unicode() < 32) return true; // control keys (Backspace, Enter) are not filtered
    if (key >= QLatin1Char('0') && key <= QLatin1Char('9')) return true;
    // A separator is refused first in the text or a second time, so "0.5" can be typed but ".5"
    // and "1.2.3" cannot.
    if (key == decimalSeparator) return !text.isEmpty() && !text.contains(decimalSeparator);
    return false;
}

OscTriggerDifEntry OscTriggerDifEntered(const QString& text, double previous) {
    const QLocale locale;
    bool ok = false;
    double v = locale.toDouble(text.trimmed(), &ok);
    // A text that does not convert, or is not finite, falls back to `previous` before the clamp.
    if (!ok || !std::isfinite(v)) v = previous;
    OscTriggerDifEntry r;
    r.value = std::clamp(v, 0.2, 20.0);
    // The text is rebuilt from the clamped value, so typing 50 shows "20".
    r.text = locale.toString(r.value, 'g', 15);
    return r;
}

} // namespace quarvel

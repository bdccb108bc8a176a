/*
 * Builds the recorder's knob scales and works out which time window of the recording the chart
 * shows. Times are in days, with periods converted at 86400000 ms a day, and the scroll bar maps
 * 0..dataEnd onto 0..kRecScrollScale. RecFollowWindow sets the window from the follow state or the
 * bar, RecScrollWindow moves it when the bar moves, and RecScrollBarFor sets the bar back from the
 * window.
 */
#include "device/rec_axes.h"

#include "device/osc_scale.h"
#include "device/usb_math.h"
#include "platform/text/format.h"

#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {

QString ScaleLine(double value, int exponent, const char* unit, bool label) {
    // The value goes into both #v and #h; only positions without a label get the trailing " #s
    // #p".
    const QString v = QString::number(value, 'g', 15);
    QString line = QStringLiteral("#v=%1 #e=%2 #d=%3 #h=%1 %3").arg(v).arg(exponent).arg(QLatin1String(unit));
    if (!label) line += QStringLiteral(" #s #p");
    return line;
}

std::array<double, 60> TimeDivPositions() {
    std::array<double, 60> p{};
    std::size_t i = 0;
    p[i++] = 10.0;
    // Each decade down in the steps 9 ... 1, ending at 5 us; k / 10^e is the nearest double to the period.
    for (int e = 0; i < p.size(); ++e)
        for (int k = 9; k >= 1 && i < p.size(); --k)
            p[i++] = k / std::pow(10.0, e);
    return p;
}

} // namespace

const std::array<double, 29> kRecVoltsPositions = kOscVoltsPositions;
const std::array<double, 60> kRecTimeDivPositions = TimeDivPositions();

QStringList RecVoltsScaleCode() {
    QStringList lines;
    for (double v : kRecVoltsPositions) {
        const bool label = v == 0.1 || v == 0.5 || v == 1 || v == 5 || v == 10 || v == 20;
        lines << ScaleLine(v, 0, "V", label);
    }
    return lines;
}

QStringList RecTimeDivScaleCode() {
    QStringList lines;
    for (double v : kRecTimeDivPositions) {
        // The log10 tolerance marks 1, 0.1, 0.01 and so on as decades even though k / 10^e is not
        // an exact power.
        const bool decade = std::fabs(std::log10(v) - std::round(std::log10(v))) < 1e-9;
        if (v >= 1.0)
            lines << ScaleLine(v, 0, "s", decade);
        else if (v >= 1e-3 - 1e-12)
            lines << ScaleLine(std::round(v * 1e3 * 1e6) / 1e6, -3, "ms", decade);
        else
            lines << ScaleLine(std::round(v * 1e6 * 1e6) / 1e6, -6, "us", decade || v == 5e-6);
    }
    return lines;
}

int RecClampOptionIndex(int index) {
    return std::clamp(index, 0, kRecOptionItems - 1);
}

RecPeriodLimits RecPeriodLimitsFor(int countIndexDisable, int countIndexHide, bool bothOn) {
    const int n = static_cast<int>(kRecTimeDivPositions.size());
    // Option indices count from the end of the position list, so the last option is the last
    // position, 5 us.
    const int d = n - kRecOptionItems + RecClampOptionIndex(countIndexDisable);
    const int h = n - kRecOptionItems + RecClampOptionIndex(countIndexHide);
    RecPeriodLimits r;
    const double minPeriod = SnapPeriod(kRecTimeDivPositions[static_cast<std::size_t>(d)]);
    r.thresholdAvg = 1.0 / minPeriod;
    r.showPeriod = kRecTimeDivPositions[static_cast<std::size_t>(h)];
    r.thresholdFast = 1.0 / r.showPeriod;
    if (!bothOn) {
        // indexMaxEnable counts the enabled positions from the slowest, here 0..d.
        r.indexMaxEnable = d + 1;
    } else {
        // Every enabled period is at least twice the shortest one.
        int p = d;
        while (p > 0 && kRecTimeDivPositions[static_cast<std::size_t>(p - 1)] < 2.0 * minPeriod)
            --p;
        r.indexMaxEnable = p;
    }
    return r;
}

bool RecShownWhileRecording(double samplePeriod, double showPeriod, bool bothOn) {
    // With both channels the sample period must be at least twice showPeriod: a showPeriod of 1 ms
    // is shown from 2 ms on.
    return (bothOn ? 2.0 : 1.0) * showPeriod <= samplePeriod;
}

QStringList RecZoomItems() {
    QStringList items;
    for (int n : {500, 400, 300, 200, 150, 100, 50, 40, 30, 20, 10, 5, 4, 3, 2})
        items << QStringLiteral("1:%1").arg(n);
    items << QStringLiteral("1:1");
    for (int n : {2, 3, 4, 5, 10, 20, 30, 40, 50, 100, 150, 200, 300, 400, 500})
        items << QStringLiteral("%1:1").arg(n);
    return items;
}

double RecZoomFactorOf(const QString& text) {
    const QLocale locale;
    bool ok = false;
    // "1:1" takes this branch and gives 1. Text that does not parse to a positive number in the
    // default locale gives 1, and text without a colon is read whole.
    if (text.startsWith(QStringLiteral("1:"))) {
        const double n = locale.toDouble(text.mid(2), &ok);
        return ok && n > 0.0 ? 1.0 / n : 1.0;
    }
    const double n = locale.toDouble(text.section(u':', 0, 0), &ok);
    return ok && n > 0.0 ? n : 1.0;
}

RecWindow RecFollowWindow(const RecFollowInput& in) {
    const double zoom = in.zoomFactor > 0.0 ? in.zoomFactor : 1.0;
    const double L = in.dataEnd;
    RecWindow w;
    if (L <= 0.0) {
        // With no data the window is 1000 sample periods in days, centred on its own middle. A
        // zoom of 0.5 gives -w0/2..3w0/2, which is shifted to 0..2w0.
        const double w0 = in.samplePeriod * 1000.0 * 1000.0 / 86400000.0;
        const double c = w0 / 2.0, h = w0 / 2.0;
        w.lo = c - h / zoom;
        w.hi = c + h / zoom;
        if (w.lo < 0.0) {
            w.hi -= w.lo;
            w.lo = 0.0;
        }
        return w;
    }
    const double P = static_cast<double>(in.scrollPage) * L / kRecScrollScale;
    const double Q = static_cast<double>(in.scrollPosition) * L / kRecScrollScale;
    // W is 1000 × windowPeriod seconds in days, divided by zoom and capped at the data length. For
    // example, 0.01 gives 10 s, about 1.157e-4 days.
    double W = in.windowPeriod * 1000.0 * 1000.0 / 86400000.0 / zoom;
    W = std::min(W, L);
    if (in.follow && in.restore) {
        w.lo = in.stallMin;
        // The stored stall window is restored; a stallMax of 0 makes it end at W.
        w.hi = in.stallMax == 0.0 ? W : in.stallMax;
    } else if (in.follow) {
        w.lo = L - W;
        w.hi = L;
    } else {
        const double c = P / 2.0 + Q;
        w.lo = c - W / 2.0;
        w.hi = c + W / 2.0;
    }
    // The window is shifted, keeping its width, to start at 0 or to end at the data's end.
    if (w.lo < 0.0) {
        w.hi -= w.lo;
        w.lo = 0.0;
    } else if (w.hi > L) {
        w.lo -= w.hi - L;
        w.hi = L;
    }
    return w;
}

RecScrollResult RecScrollWindow(RecWindow current, double dataEnd, int page, int maximum, int oldPosition,
                                int newPosition) {
    RecScrollResult r;
    if (page >= maximum) return r; // everything is in view
    const double d = static_cast<double>(newPosition - oldPosition) * dataEnd / kRecScrollScale;
    if (d == 0.0) return r;
    RecWindow w{current.lo + d, current.hi + d};
    // The right edge is pulled in only while the left one is in range, and the left check comes
    // last, so a window wider than the data ends up starting at 0.
    if (w.lo >= 0.0 && w.hi > dataEnd) {
        w.lo -= w.hi - dataEnd;
        w.hi = dataEnd;
    }
    if (w.lo < 0.0) {
        w.hi -= w.lo;
        w.lo = 0.0;
    }
    r.moved = true;
    r.window = w;
    return r;
}

RecScrollBar RecScrollBarFor(RecWindow window, double dataEnd) {
    RecScrollBar b;
    if (dataEnd <= 0.0) return b;
    const double page = (window.hi - window.lo) / dataEnd * kRecScrollScale;
    const double pos = window.lo / dataEnd * kRecScrollScale;
    // The page never drops below 1. A window of 0.2..0.3 on a 1.0-day recording gives a page of a
    // tenth and a position of a fifth of kRecScrollScale.
    b.page = static_cast<int>(std::nearbyint(std::clamp(page, 1.0, double(kRecScrollScale))));
    b.position = static_cast<int>(std::nearbyint(std::clamp(pos, 0.0, double(kRecScrollScale))));
    return b;
}

RecWindow RecGoToWindow(double t, double width, double dataEnd) {
    const double W = std::max(0.0, width);
    t = std::max(0.0, t);
    // For W = 4 and dataEnd = 10: t = 1 gives 0..4, t = 7 reaches the last W and gives 6..10, and
    // t = 5 gives 3..7.
    if (t <= W / 2.0) return {0.0, W};
    if (dataEnd > 0.0 && t >= dataEnd - W) return {std::max(0.0, dataEnd - W), std::max(W, dataEnd)};
    return {t - W / 2.0, t + W / 2.0};
}

QString RecTimeText(double days, bool inMicroseconds) {
    days = std::isfinite(days) ? std::max(0.0, days) : 0.0;
    if (inMicroseconds) return FormatTimeUs(days);
    // Days are capped at 1e6 so the rounding stays in range, then wrapped modulo a day, so 1.5
    // days reads 12:00:00:000.
    const auto ms = static_cast<long long>(std::llround(std::min(days, 1e6) * 86400000.0)) % 86400000LL;
    return QTime(0, 0).addMSecs(static_cast<int>(ms)).toString(QStringLiteral("hh:mm:ss:zzz"));
}

QString RecTimeDiffText(double t1, double t2, bool inMicroseconds) {
    // Equal times in clock format come out with the "-" sign; microsecond text is never signed.
    if (t2 > t1) return QStringLiteral(" ") + RecTimeText(t2 - t1, inMicroseconds);
    if (inMicroseconds) return QStringLiteral(" ") + RecTimeText(t1 - t2, true);
    return QStringLiteral("-") + RecTimeText(t1 - t2, false);
}

QString RecLevelText(double value, double unitValue, const QString& unitV, const QString& unitMV) {
    // Units of at most 1 V show millivolts: a value of 0.25 becomes 250 followed by unitMV.
    if (std::fabs(unitValue) <= 1.0)
        return text::FormatReadout(QStringLiteral("%3.0f"), value * 1000.0) + unitMV;
    return text::FormatReadout(QStringLiteral("%5.2f"), value) + unitV;
}

} // namespace quarvel

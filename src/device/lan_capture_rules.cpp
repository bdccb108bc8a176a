/*
 * Computes the logic-analyser page's rules from plain numbers and strings, with no device access.
 * The knob rate table is built once and feeds both the scale labels and LANModeFor. LANModeFor
 * picks stream or buffer reading, the capture size and, through LANPreTrigger, the pre-trigger
 * count. The zoom strings are parsed by LANZoomOfItem, which LANZoomItemOfWindow uses to match a
 * window span. The remaining functions format rates, times and bytes, and map chart times to
 * sample indexes.
 */
#include "device/lan_capture_rules.h"

#include "device/usb_math.h"
#include "device/usb_params.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace quarvel {

const std::array<double, kLANKnobPositions>& LANKnobRates() {
    static const std::array<double, kLANKnobPositions> rates = [] {
        std::array<double, kLANKnobPositions> r{};
        const double khz[] = {1,  2,  2.5, 3,  4,   5,   6,   7,   8,   9,   10,  20,  25,  30,  40, 50,
                              60, 70, 80,  90, 100, 150, 200, 250, 300, 400, 500, 600, 700, 800, 900};
        // Positions 0..30 come from the kHz list; positions 31..36 are set in Hz below.
        for (int i = 0; i < 31; ++i)
            r[static_cast<size_t>(i)] = khz[i] * 1000.0;
        r[31] = 1e6;
        r[32] = 2e6;
        r[33] = 8e6 / 3.0;
        r[34] = 4e6;
        r[35] = 6e6;
        r[36] = 8e6;
        return r;
    }();
    return rates;
}

QStringList LANFrecDivScaleCode() {
    QStringList lines;
    for (int i = 0; i < kLANKnobPositions; ++i) {
        const double hz = LANKnobRates()[static_cast<size_t>(i)];
        const bool mega = hz >= 1e6;
        // Position 33 is labelled 2.6 MHz as on the device's panel; its rate is 8/3 MHz.
        const double v = i == 33 ? 2.6 : (mega ? hz / 1e6 : hz / 1e3);
        const QString unit = mega ? QStringLiteral("MHz") : QStringLiteral("kHz");
        const QString text = QString::number(v, 'g', 15);
        const bool label = i == 0 || i == 10 || i == 20 || i == 31 || i == 36;
        // For position 0 this gives "#v=1 #e=3 #d=kHz #h=1 kHz": the first arg fills both %1.
        QString line = QStringLiteral("#v=%1 #e=%2 #d=%3 #h=%1 %3").arg(text).arg(mega ? 6 : 3).arg(unit);
        if (!label) line += QStringLiteral(" #s #p");
        lines << line;
    }
    return lines;
}

int LANZoomFileIndex(int item) {
    // Items 0..11 all map to file index 0; item 12 ("1:500") maps to 0 and item 27 ("1:1") to 15.
    return std::max(0, item - kLANZoomWider);
}

int LANZoomItemOfFile(int index) {
    // Inverts LANZoomFileIndex only for items 12 and up.
    return index + kLANZoomWider;
}

int LANZoomItemOfWindow(double span, double period) {
    const QStringList items = LANZoomItems();
    int best = kLANZoomWider;
    // A zero, negative or NaN span or period falls back to "1:500".
    if (!(span > 0.0) || !(period > 0.0)) return best;
    // For example, 128 samples of 1 us in a 1.28 s span want a zoom of 1e-4, so "1:10000" (item 8)
    // is chosen.
    const double want = kLANWindowSamples * period / span;
    double nearest = std::numeric_limits<double>::infinity();
    for (int i = 0; i <= kLANZoomWider && i < items.size(); ++i) {
        // The distance is on a log scale, so "1:5000" and "1:20000" lie equally far from
        // "1:10000". On a tie the strict < keeps the earlier item.
        const double d = std::abs(std::log(LANZoomOfItem(items[i]) / want));
        if (d < nearest) {
            nearest = d;
            best = i;
        }
    }
    return best;
}

std::int64_t LANPipeSizeTable(int index) {
    // Index 0 gives 4096 samples, and index 16 gives 4096 × 65536 = 268,435,456.
    return std::int64_t{4096} << std::clamp(index, 0, 16);
}

// Without a trigger the count is 0, and a stream takes its count from the pipe percentage. The
// fast buffer never has a pre-trigger, and the high-rate buffer keeps its ring unless passActive
// is set. Any other buffer drops the pre-trigger for passActive or either bus mode.
std::int64_t LANPreTrigger(bool bufMode, std::int64_t bufSize, const LanModeInputs& in) {
    if (!in.triggerOn) return 0;
    if (!bufMode) return LanPipePreTrigger(bufSize, in.lan_pre_trg_pipe_pr);
    if (bufSize == LanFastRateSamples) return 0;
    if (bufSize == LanHighRateSamples) return in.passActive ? 0 : LanHighRateRingSamples;
    return (in.passActive || in.modeBusG || in.modeBusA) ? 0 : in.lan_pre_trg_buf;
}

LanMode LANModeFor(const LanModeInputs& in) {
    LanMode m;
    const int p = std::clamp(in.position, 0, kLANKnobPositions - 1);
    // Positions 32..36 always read a buffer at the unsnapped table rate. The bus flags are cleared
    // before the pre-trigger is computed.
    if (LANHighRateSet.contains(p)) {
        m.fs = LANKnobRates()[static_cast<size_t>(p)];
        m.bufMode = true;
        m.bufSize = LANFastRateSet.contains(p) ? LanFastRateSamples : LanHighRateSamples;
        LanModeInputs forced = in;
        forced.modeBusG = forced.modeBusA = false;
        m.preTrg = LANPreTrigger(true, m.bufSize, forced);
        return m;
    }
    m.fs = SnapFrequency(LANKnobRates()[static_cast<size_t>(p)]);
    // A buffer is chosen above the snapped rate of position lan_index_buf - 1. With the default 24
    // that is position 23 (250 kHz). With 0 or less the threshold is 0, so every rate reads a
    // buffer.
    const double threshold =
        in.lan_index_buf <= 0
            ? 0.0
            : SnapFrequency(LANKnobRates()[static_cast<size_t>(std::clamp(in.lan_index_buf - 1, 0, 36))]);
    m.bufMode = m.fs > threshold || in.modeBusG || in.modeBusA;
    // A stream's size comes from the memory index; the default 4 gives 65536 samples.
    m.bufSize = m.bufMode ? LanBufferSamples : LANPipeSizeTable(in.lan_mem_size_index);
    m.preTrg = LANPreTrigger(m.bufMode, m.bufSize, in);
    return m;
}

TypedRate ParseTypedRate(const QString& text, QChar decimalSeparator) {
    QString t = text.trimmed();
    t.replace(decimalSeparator, QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return {};
    // Out-of-range values are clamped rather than rejected: "0.5" gives 1 kHz.
    return {true, std::clamp(v, 1.0, 1000.0)};
}

QString LANRateText(double kHz, const QString& decimalSeparator) {
    QString t = QString::number(kHz, 'f', 4);
    // Trailing zeros are dropped, and a text longer than six characters is cut while a dot
    // remains. For example, 123.4567 becomes "123.45", and 1000 becomes "1000." and then "1000" at
    // the next step.
    while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.size() > 6))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    return t.replace(QLatin1Char('.'), decimalSeparator);
}

double LANChooseUnit(double unit, double count, double period, double zoom) {
    double u = unit;
    double s = count * period * u / zoom;
    // The unit is stepped by factors of 1000 until the span is within 10..10,000 or the unit hits
    // 1 or 1,000,000. For example, 1000 samples of 1 us at zoom 1 from unit 1 go 0.001 → 1 → 1000,
    // giving 1e6.
    if (s > 10000.0) {
        while (s > 10000.0 && u > 1.0) {
            s /= 1000.0;
            u /= 1000.0;
        }
    } else if (s < 10.0) {
        while (s < 10.0 && u < 1000000.0) {
            s *= 1000.0;
            u *= 1000.0;
        }
    }
    return u;
}

QStringList LANZoomItems() {
    return {"1:5000000", "1:2000000", "1:1000000", "1:500000", "1:200000", "1:100000", "1:50000", "1:20000",
            "1:10000",   "1:5000",    "1:2000",    "1:1000",   "1:500",    "1:400",    "1:300",   "1:200",
            "1:150",     "1:100",     "1:50",      "1:40",     "1:30",     "1:20",     "1:10",    "1:5",
            "1:4",       "1:3",       "1:2",       "1:1",      "2:1",      "3:1",      "4:1",     "5:1",
            "10:1",      "20:1",      "30:1",      "40:1",     "50:1",     "100:1",    "150:1",   "200:1",
            "300:1",     "400:1",     "500:1"};
}

double LANZoomOfItem(const QString& item) {
    const int colon = item.indexOf(QLatin1Char(':'));
    // Without a colon, or with a zero, negative or unparsable number, the zoom is 1.
    if (colon < 0) return 1.0;
    if (item.startsWith(QLatin1String("1:"))) {
        const double k = item.mid(colon + 1).toDouble();
        return k > 0.0 ? 1.0 / k : 1.0;
    }
    const double k = item.left(colon).toDouble();
    return k > 0.0 ? k : 1.0;
}

QString LANTimeText(double t, double step) {
    // For example, t = 250 gives 1 decimal. A step of 0.001 raises this to 3, where the 1e-9 stops
    // an exact power of ten from asking for a fourth; the count is capped at 9.
    int decimals = std::abs(t) > 1000.0 ? 0 : std::abs(t) > 100.0 ? 1 : 2;
    // Enough decimals to tell one sample from the next, whatever the unit shown.
    if (std::isfinite(step) && step > 0.0 && step < 1.0)
        decimals = std::max(decimals, std::min(9, static_cast<int>(std::ceil(-std::log10(step) - 1e-9))));
    // The C library's rounding (ties to even on the binary value), as printf-style formats have it.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%5.*f", decimals, t);
    // A small negative time that rounds to zero reads as zero, not "-0.00".
    if (std::isfinite(t) && std::strpbrk(buffer, "123456789") == nullptr)
        std::snprintf(buffer, sizeof buffer, "%5.*f", decimals, 0.0);
    return QString::fromLatin1(buffer).replace(QLatin1Char('.'), QLocale().decimalPoint());
}

QString LANBinText(std::uint8_t v) {
    return ByteToBinStr(v, true);
}

QString LANHexText(std::uint8_t v) {
    // Only the arg result is uppercased, so the "0x" prefix stays lowercase.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

double LANSampleXAt(double x, double first, double step, std::int64_t count) {
    if (!(step > 0.0) || count <= 0 || !std::isfinite(x)) return x;
    // Clamping snaps an x before the first sample or past the last onto the edge sample;
    // LANSampleAt returns -1 in those cases instead.
    const double q = std::clamp(std::floor((x - first) / step + 1e-6), 0.0, static_cast<double>(count - 1));
    return first + q * step;
}

std::int64_t LANSampleAt(double t, double first, double step, std::int64_t count) {
    if (!(step > 0.0) || count <= 0) return -1;
    // A time on a sample's X gives that sample even when the division lands a millionth of a sample below.
    const double q = std::floor((t - first) / step + 1e-6);
    // The negated test also rejects the NaN that a non-finite t produces.
    if (!(q >= 0.0) || q >= static_cast<double>(count)) return -1;
    return static_cast<std::int64_t>(q);
}

} // namespace quarvel

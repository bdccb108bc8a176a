#include "device/usb_math.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {

// Truncation toward zero that keeps a value already a whole number: T x 24e6 and 24e6 / F are computed in
// doubles, so a whole count of cycles can come out a few ulps below itself and would lose one cycle.
double TruncWhole(double x) {
    const double nearest = std::nearbyint(x);
    if (std::fabs(x - nearest) <= 1e-9 * std::max(1.0, std::fabs(nearest))) return nearest;
    return std::trunc(x);
}

} // namespace

double SnapPeriod(double T) {
    return TruncWhole(T * BaseClockHz) / BaseClockHz;
}

double SnapFrequency(double F) {
    double divider = TruncWhole(BaseClockHz / F);
    // A rate above the clock (or not a rate at all) would divide by zero; the fastest rate is the clock.
    if (!(divider >= 1.0) || !std::isfinite(divider)) divider = 1.0;
    return BaseClockHz / divider;
}

std::int64_t TruncClamped(double v, std::int64_t lo, std::int64_t hi) {
    if (!(v > static_cast<double>(lo))) return lo;
    if (!(v < static_cast<double>(hi))) return hi;
    return std::clamp(static_cast<std::int64_t>(std::trunc(v)), lo, hi);
}

std::uint8_t BoolToByte(bool B) {
    return B ? 1 : 0;
}

bool ByteToBool(std::uint8_t B) {
    return B != 0;
}

QString ByteToBinStr(std::uint8_t B, bool Dot) {
    QString s;
    for (int bit = 7; bit >= 0; --bit) {
        s += (B >> bit) & 1 ? QLatin1Char('1') : QLatin1Char('0');
        if (Dot && bit == 4) s += QLatin1Char('.');
    }
    return s;
}

// Both text parsers accumulate in unsigned arithmetic: long texts wrap around as a 32-bit register would
// instead of overflowing a signed integer.
std::int32_t BinStrToInt(const QString& S) {
    std::uint32_t v = 0;
    for (QChar c : S.trimmed())
        v = 2u * v + (c == QLatin1Char('1') ? 1u : 0u);
    return static_cast<std::int32_t>(v);
}

std::int32_t HexStrToInt(const QString& S) {
    std::uint32_t v = 0;
    for (QChar c : S.toUpper().trimmed()) {
        const std::uint32_t code = c.unicode();
        v = 16u * v + (c > QLatin1Char('9') ? code - 55u : code - 48u);
    }
    return static_cast<std::int32_t>(v);
}

QString FormatTimeUs(double T) {
    // Only the time of day is shown; work on one whole count of microseconds so that rounding can never
    // leave a negative or a four-digit microsecond part.
    constexpr double usPerDay = 86400.0 * 1e6;
    double dayFraction = std::fabs(T - std::trunc(T));
    if (!std::isfinite(dayFraction)) dayFraction = 0.0;
    const auto total = static_cast<long long>(std::llround(dayFraction * usPerDay));
    const long long us = total % 1000;
    const long long ms = (total / 1000) % 1000;
    const long long sec = (total / 1000000) % 60;
    const long long min = (total / 60000000) % 60;
    return QString::asprintf("%02lld:%02lld:%03lld:%03lld", min, sec, ms, us);
}

void MeasureSignal(const double* Data, int Count, TRSignalParams& Params, double Fs) {
    Params = TRSignalParams{};
    if (Data == nullptr || Count <= 0) return;

    double umax = Data[0];
    double umin = Data[0];
    double sum = 0.0;
    for (int i = 0; i < Count; ++i) {
        umax = std::max(umax, Data[i]);
        umin = std::min(umin, Data[i]);
        sum += Data[i];
    }
    const double uc = sum / Count;
    double var = 0.0;
    for (int i = 0; i < Count; ++i)
        var += (Data[i] - uc) * (Data[i] - uc);
    var /= Count;
    Params.Uc = uc;
    Params.Uv = var > 0.0 ? std::sqrt(var) : 0.0;
    Params.Umax = umax;
    Params.Umin = umin;

    // Mean crossings; crossings closer than 12.5 us to the last counted one are taken as noise and skipped.
    // A counted crossing that follows a skipped one within that window closes a suspect interval: the
    // signal may cross faster than the window resolves. One such interval is a noise spike beside a
    // crossing; when most intervals are suspect the counted distance is an artefact of the window (a
    // 100 kHz sine at 1 MHz would read 33.3 kHz), so the frequency is not determined.
    const double window = Fs / 80000.0;
    double d0 = Data[0] - uc;
    double last = 0.0;
    double lastSkipped = -1.0;
    double intervals = 0.0;
    int n = 0;
    int suspect = 0;
    for (int i = 1; i <= Count - 2; ++i) {
        const double d = Data[i] - uc;
        if (!(d0 * d > 0.0 || d0 == 0.0)) {
            const double t = i + d / (d0 - d);
            if (t - last <= window) {
                lastSkipped = t;
            } else {
                if (last != 0.0) {
                    intervals += t - last;
                    ++n;
                    if (lastSkipped >= 0.0 && t - lastSkipped <= window) ++suspect;
                }
                lastSkipped = -1.0;
                last = t;
            }
        }
        d0 = d;
    }
    if (2 * suspect < n && n > 3 && n < Count / 2.0 && intervals > 0.0) Params.F = Fs / (2.0 * intervals / n);
}

} // namespace quarvel

/*
 * Edits and stores a filter response curve: points (F, K), gain limits Kmax and Kmin, a top
 * frequency Fmax, and dB and log flags. The Apply functions check and clamp typed limits, and
 * SetFiltrDecibels converts the limits between plain gain and dB. The point functions insert,
 * delete or drag inner points, keep neighbouring frequencies kMinStep apart and leave the first
 * and last points alone. Save and Load move a curve to and from INI section main. Load works on a
 * copy, so a refused file returns no curve and the caller's curve is untouched.
 */
#include "analog/filtation.h"

#include "language/file_refusal.h"
#include "platform/ini/ini_file.h"
#include "platform/text/text_file.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {

constexpr double kMinStep = 1.0; // least distance between two points' frequencies, Hz

double Round3(double v) {
    return std::nearbyint(v * 1000.0) / 1000.0;
}

const QString kFiltrSection = QStringLiteral("main");

} // namespace

double GainToDb(double k) {
    // A gain of 0 or less, or NaN, has no logarithm and maps to the -100 dB floor. Other values
    // are clamped to ±100 dB; 2 gives about 6.0206 dB.
    if (!(k > 0.0)) return -100.0;
    return std::clamp(20.0 * std::log10(k), -100.0, 100.0);
}

double DbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}

void SetDefaultFilterCurve(TRFilterCurve& curve) {
    // Reset first, so the unused points and other fields take the type's defaults.
    curve = TRFilterCurve{};
    curve.Kmax = 2.0;
    curve.Kmin = 0.0;
    curve.Fmax = 10000.0;
    curve.CountPoint = 3;
    curve.Points[0] = {1.0, 1.0};
    curve.Points[1] = {curve.Fmax / 2.0, 1.0};
    curve.Points[2] = {curve.Fmax, 1.0};
}

FiltrLimits LimitsOf(const TRFilterCurve& curve) {
    return {curve.Kmax, curve.Kmin, curve.Fmax, curve.KdB, curve.Flog};
}

LimitResult ApplyFiltrKmax(TRFilterCurve& curve, std::optional<double> typed) {
    if (!typed || !std::isfinite(*typed)) return LimitResult::NotANumber;
    // The range depends on the unit: -100..40 in dB, 0..100 as plain gain. The clamped value must
    // still exceed Kmin, or nothing changes.
    const double v = curve.KdB ? std::clamp(*typed, -100.0, 40.0) : std::clamp(*typed, 0.0, 100.0);
    if (!(v > curve.Kmin)) return LimitResult::KmaxNotAboveKmin;
    curve.Kmax = v;
    return LimitResult::Applied;
}

LimitResult ApplyFiltrKmin(TRFilterCurve& curve, std::optional<double> typed) {
    if (!typed || !std::isfinite(*typed)) return LimitResult::NotANumber;
    const double v = curve.KdB ? std::clamp(*typed, -100.0, 40.0) : std::clamp(*typed, 0.0, 100.0);
    if (!(v < curve.Kmax)) return LimitResult::KminNotBelowKmax;
    curve.Kmin = v;
    return LimitResult::Applied;
}

LimitResult ApplyFiltrFmax(TRFilterCurve& curve, std::optional<double> typed) {
    if (!typed || !std::isfinite(*typed)) return LimitResult::NotANumber;
    double fmax = std::clamp(*typed, 100.0, 200000.0);
    const int n = curve.CountPoint;
    // With fewer than two points, or a last point at 0 Hz, only Fmax changes.
    if (n >= 2 && curve.Points[n - 1].F > 0.0) {
        const double last = curve.Points[n - 1].F;
        // Point i >= 1 lands on F_i * fmax / last. Point 1 must stay kMinStep above the unscaled first point,
        // each later one kMinStep above the one before: each gives a least fmax.
        double least = 0.0;
        // Example: points at 1, 5000 and 10000 Hz with 5000 typed. Point 1 needs (1+1) x
        // 10000/5000 = 4. The gap needs 1 x 10000/5000 = 2. So fmax stays 5000 and the points
        // become 1, 2500 and 5000.
        if (curve.Points[1].F > 0.0) least = (curve.Points[0].F + kMinStep) * last / curve.Points[1].F;
        for (int i = 2; i < n; ++i) {
            const double gap = curve.Points[i].F - curve.Points[i - 1].F;
            if (gap > 0.0) least = std::max(least, kMinStep * last / gap);
        }
        // Rounding the least fmax up at the third decimal keeps the scaled spacing at or above
        // kMinStep.
        if (fmax < least) fmax = std::min(200000.0, std::ceil(least * 1000.0) / 1000.0);
        const double factor = fmax / last;
        for (int i = 1; i < n; ++i)
            curve.Points[i].F *= factor;
        // Set exactly, so rounding in the product cannot leave the last point off Fmax.
        curve.Points[n - 1].F = fmax;
    }
    curve.Fmax = fmax;
    return LimitResult::Applied;
}

void SetFiltrDecibels(TRFilterCurve& curve, bool on) {
    // Converting only on a change stops a repeated call from converting twice. Example: Kmax 2
    // becomes 6.021 dB and back 2.0, and Kmin 0 becomes -100 dB and back 0.0.
    if (on == curve.KdB) return;
    if (on) {
        curve.Kmax = Round3(GainToDb(curve.Kmax));
        curve.Kmin = Round3(GainToDb(curve.Kmin));
    } else {
        curve.Kmax = Round3(DbToGain(curve.Kmax));
        curve.Kmin = Round3(DbToGain(curve.Kmin));
    }
    curve.KdB = on;
}

std::optional<int> InsertFiltrPoint(TRFilterCurve& curve, int index, double f, double k) {
    const int n = curve.CountPoint;
    // The new point goes before index, between two existing points, so it never becomes the first
    // or last. The array must have room for one more.
    if (n >= FilterCurveMaxPoints || index < 1 || index >= n || !std::isfinite(f) || !std::isfinite(k))
        return std::nullopt;
    const double lo = curve.Points[index - 1].F, hi = curve.Points[index].F;
    // Neighbours less than 2 Hz apart leave no spot kMinStep from both. Example: with neighbours
    // at 100 and 103, a requested 101.5 stays and a requested 200 becomes 102.
    if (hi - lo < 2.0 * kMinStep) return std::nullopt;
    f = std::clamp(f, lo + kMinStep, hi - kMinStep);
    for (int i = n; i > index; --i)
        curve.Points[i] = curve.Points[i - 1];
    // A gain below 0 becomes 0; the loader refuses negative gains.
    curve.Points[index] = {f, std::max(0.0, k)};
    curve.CountPoint = static_cast<std::uint8_t>(n + 1);
    return index;
}

bool DeleteFiltrPoint(TRFilterCurve& curve, int index) {
    const int n = curve.CountPoint;
    // The first and last points cannot be deleted, so a curve keeps at least two points. The freed
    // last slot is zeroed.
    if (index <= 0 || index >= n - 1) return false;
    for (int i = index; i < n - 1; ++i)
        curve.Points[i] = curve.Points[i + 1];
    curve.Points[n - 1] = {};
    curve.CountPoint = static_cast<std::uint8_t>(n - 1);
    return true;
}

double DraggedFrequency(const TRFilterCurve& curve, int index, double f) {
    const int n = curve.CountPoint;
    // End points keep their frequency. An inner point stays kMinStep inside its neighbours, or
    // keeps its frequency when they are too close for that.
    if (index <= 0 || index >= n - 1) return curve.Points[index].F;
    const double lo = curve.Points[index - 1].F + kMinStep, hi = curve.Points[index + 1].F - kMinStep;
    if (hi < lo) return curve.Points[index].F;
    return std::clamp(f, lo, hi);
}

std::optional<QString> SaveFilterCurveFile(const QString& path, const TRFilterCurve& curve) {
    // A fresh file: nothing of an old file survives, and a failed write leaves the old file as it was.
    IniFile ini;
    ini.open(path, IniFile::OpenMode::Replace);
    ini.beginBatch();
    ini.writeInteger(kFiltrSection, u"CountPoint", curve.CountPoint);
    ini.writeReal(kFiltrSection, u"Kmax", curve.Kmax);
    ini.writeReal(kFiltrSection, u"Kmin", curve.Kmin);
    ini.writeReal(kFiltrSection, u"Fmax", curve.Fmax);
    ini.writeBool(kFiltrSection, u"KdB", curve.KdB);
    ini.writeBool(kFiltrSection, u"Flog", curve.Flog);
    // Keys F1..Fn and K1..Kn are 1-based, the form LoadFilterCurveFile reads back.
    for (int i = 0; i < curve.CountPoint; ++i) {
        ini.writeReal(kFiltrSection, QStringLiteral("F%1").arg(i + 1), curve.Points[i].F);
        ini.writeReal(kFiltrSection, QStringLiteral("K%1").arg(i + 1), curve.Points[i].K);
    }
    // Only endBatch's result is checked; on failure the text is the IniFile's last error.
    if (!ini.endBatch()) return ini.lastError();
    return std::nullopt;
}

CurveFileResult LoadFilterCurveFile(const QString& path, const TRFilterCurve& current) {
    CurveFileResult result;
    const text::FileBytes read = text::ReadTextFile(path, kFilterCurveFileLimit);
    if (read.fault != text::FileFault::None) {
        // Any fault ReadTextFile reports, with the size limit it was given, is refused with
        // FileFaultText's reason before parsing.
        result.error = FileFaultText(read, kFilterCurveFileLimit);
        return result;
    }
    IniFile ini;
    ini.loadFromBytes(read.bytes);
    // Keys the file lacks keep the current curve's values.
    TRFilterCurve c = current;
    const int count = ini.readInteger(kFiltrSection, u"CountPoint", current.CountPoint);
    if (count < 0 || count > FilterCurveMaxPoints) {
        result.error = QStringLiteral("CountPoint=%1").arg(count);
        return result;
    }
    c.Kmax = ini.readReal(kFiltrSection, u"Kmax", current.Kmax);
    c.Kmin = ini.readReal(kFiltrSection, u"Kmin", current.Kmin);
    c.Fmax = ini.readReal(kFiltrSection, u"Fmax", current.Fmax);
    c.KdB = ini.readBool(kFiltrSection, u"KdB", current.KdB);
    c.Flog = ini.readBool(kFiltrSection, u"Flog", current.Flog);
    // A count of 0 or 1 cannot form a curve. The limits just read are discarded and the default
    // curve is returned without an error.
    if (count < 2) {
        SetDefaultFilterCurve(c);
        result.curve = c;
        return result;
    }
    c.CountPoint = static_cast<std::uint8_t>(count);
    for (int i = 0; i < count; ++i) {
        const QString fKey = QStringLiteral("F%1").arg(i + 1), kKey = QStringLiteral("K%1").arg(i + 1);
        if (!ini.keyExists(kFiltrSection, fKey) || !ini.keyExists(kFiltrSection, kKey)) {
            result.error = QStringLiteral("%1/%2").arg(fKey, kKey);
            return result;
        }
        // The NaN defaults fail the finiteness test below. Frequencies must rise strictly, and K
        // must be 0 or more.
        const double f = ini.readReal(kFiltrSection, fKey, std::nan("")),
                     k = ini.readReal(kFiltrSection, kKey, std::nan(""));
        if (!std::isfinite(f) || !std::isfinite(k) || k < 0.0 || (i > 0 && !(f > c.Points[i - 1].F))) {
            result.error = QStringLiteral("%1=%2, %3=%4").arg(fKey).arg(f).arg(kKey).arg(k);
            return result;
        }
        c.Points[i] = {f, k};
    }
    // Slots past count are zeroed, so no point of the current curve lingers.
    for (int i = count; i < FilterCurveMaxPoints; ++i)
        c.Points[i] = {};
    // The limits are checked last, after the points, and must be finite with Kmax above Kmin.
    if (!std::isfinite(c.Kmax) || !std::isfinite(c.Kmin) || !(c.Kmax > c.Kmin) || !std::isfinite(c.Fmax)) {
        result.error = QStringLiteral("Kmax/Kmin/Fmax");
        return result;
    }
    result.curve = c;
    return result;
}

} // namespace quarvel

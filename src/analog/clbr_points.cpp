/*
 * Reads and writes calibration point files through IniFile, and converts numbers between user text
 * and doubles. Reading bounds the row count and every text's length. Writing batches all keys and
 * reports whether every write and the batch's end succeeded. Parsing tries the user's locale
 * first, then the C locale.
 */
#include "analog/clbr_points.h"

#include "platform/ini/ini_file.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {
const QString kClbrSection = QStringLiteral("main");
}

CalibPointFile ReadCalibPointFile(const IniFile& file, const CalibPointFile& defaults) {
    CalibPointFile points;
    // The count is clamped to 0..18, so a larger count reads only the first 18 rows. A missing uiz
    // or ue key reads as empty text.
    const int count = std::clamp(file.readInteger(kClbrSection, u"count", 0), 0, kClbrRows);
    const auto text = [&file](const QString& key, const QString& defaultText) {
        return file.readString(kClbrSection, key, defaultText).left(kClbrTextLongest);
    };
    for (int i = 1; i <= count; ++i)
        points.rows.emplace_back(text(QStringLiteral("uiz%1").arg(i), QString()),
                                 text(QStringLiteral("ue%1").arg(i), QString()));
    points.u0 = text(QStringLiteral("u0"), defaults.u0);
    points.u0_ = text(QStringLiteral("u0_"), defaults.u0_);
    points.k = text(QStringLiteral("k"), defaults.k);
    points.k_ = text(QStringLiteral("k_"), defaults.k_);
    return points;
}

bool WriteCalibPointFile(IniFile& file, const CalibPointFile& points) {
    // The && chains skip every write after the first one that fails. endBatch still runs, so the
    // batch is always closed.
    file.beginBatch();
    bool ok = true;
    for (size_t i = 0; i < points.rows.size(); ++i) {
        ok = ok && file.writeString(kClbrSection, QStringLiteral("uiz%1").arg(i + 1), points.rows[i].first);
        ok = ok && file.writeString(kClbrSection, QStringLiteral("ue%1").arg(i + 1), points.rows[i].second);
    }
    ok = ok && file.writeString(kClbrSection, u"u0", points.u0);
    ok = ok && file.writeString(kClbrSection, u"u0_", points.u0_);
    ok = ok && file.writeString(kClbrSection, u"k", points.k);
    ok = ok && file.writeString(kClbrSection, u"k_", points.k_);
    // The count is written last, after the rows it counts.
    ok = ok && file.writeInteger(kClbrSection, u"count", static_cast<int>(points.rows.size()));
    return file.endBatch() && ok;
}

std::optional<double> ParseClbrNumber(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    double v = QLocale().toDouble(t, &ok);
    if (!ok) v = QLocale::c().toDouble(t, &ok);
    // A text that neither locale reads, or one giving infinity or NaN, yields no number.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString ClbrNumberText(double value) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // No group separator is written, so the text is the locale's plain notation, which
    // ParseClbrNumber takes.
    return locale.toString(value, 'g', 15);
}

QString ClbrRoundedText(double value, int decimals) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const double scale = std::pow(10.0, decimals);
    // Rounds with nearbyint before formatting. Example: 2.3456 with 3 decimals becomes 2346 /
    // 1000, shown as 2.346 in the locale's notation.
    return locale.toString(std::nearbyint(value * scale) / scale, 'f', decimals);
}

} // namespace quarvel

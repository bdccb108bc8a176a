/*
 * Converts sample rates between hertz and the text sigrok's files hold. RateText passes whole
 * rates to WholeRateText, which picks the largest unit that divides the rounded rate exactly.
 * ParseRateText takes a number of digits and dots, an optional k, M or G, and an optional Hz.
 */
#include "formats/rate_text.h"

#include <cmath>
#include <cstdint>

namespace formats {

QByteArray WholeRateText(double hertz) {
    const auto whole = static_cast<std::uint64_t>(std::llround(hertz));
    struct Unit {
        std::uint64_t factor;
        const char* name;
    };
    // Tried from the largest unit down, so 24000000 gives "24 MHz", while 1500000 leaves a
    // remainder under MHz and gives "1500 kHz".
    for (const Unit u : {Unit{1000000000, " GHz"}, Unit{1000000, " MHz"}, Unit{1000, " kHz"}}) {
        if (whole >= u.factor && whole % u.factor == 0) return QByteArray::number(whole / u.factor) + u.name;
    }
    return QByteArray::number(whole) + " Hz";
}

QByteArray RateText(double hertz) {
    // A rate within a billionth of itself of a whole number counts as whole; a zero rate gives "0
    // Hz", a negative one always the 'g' form.
    if (std::fabs(hertz - std::round(hertz)) <= 1e-9 * hertz) return WholeRateText(hertz);
    return QByteArray::number(hertz, 'g', 15) + " Hz";
}

std::optional<double> ParseRateText(QByteArrayView text) {
    QByteArray t = text.toByteArray().trimmed();
    double factor = 1.0;
    if (t.endsWith("Hz")) t.chop(2);
    t = t.trimmed();
    if (t.endsWith('k')) {
        factor = 1e3;
    } else if (t.endsWith('M')) {
        factor = 1e6;
    } else if (t.endsWith('G')) {
        factor = 1e9;
    }
    if (factor != 1.0) t.chop(1);
    t = t.trimmed();
    if (t.isEmpty()) return std::nullopt;
    for (const char c : t)
        if (!((c >= '0' && c <= '9') || c == '.')) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v * factor;
}

} // namespace formats

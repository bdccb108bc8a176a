/*
 * Parses and prints the command line's values. These are quantities with SI prefixes, counts with
 * decimal or binary suffixes, and logic lines A.0 to B.7 held as bits 0 to 15 of a 16-bit mask. It
 * also handles trigger specs and channel lists. Every parser returns nullopt for text it does not
 * accept, and LinesText prints masks in the form ParseLines reads.
 */
#include "cli/cli_units.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace quarvel::cli {

namespace {

// No prefix means a factor of 1, and only a single character is accepted. Letter case matters for
// m (milli) against M (mega), while k and K both mean kilo.
std::optional<double> PrefixFactor(const QString& prefix) {
    if (prefix.isEmpty()) return 1.0;
    if (prefix.size() != 1) return std::nullopt;
    switch (prefix.at(0).unicode()) {
    case 'n':
        return 1e-9;
    case 'u':
    case 0x00B5: // micro sign
    case 0x03BC: // Greek mu
        return 1e-6;
    case 'm':
        return 1e-3;
    case 'k':
    case 'K':
        return 1e3;
    case 'M':
        return 1e6;
    case 'G':
        return 1e9;
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<double> ParseQuantity(const QString& text, const QString& unit) {
    // Group 1 is the number, with an optional sign, decimals and exponent. Group 2 is the rest,
    // with surrounding spaces dropped.
    static const QRegularExpression number(
        QStringLiteral("^\\s*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?)\\s*(.*?)\\s*$"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const double value = m.captured(1).toDouble(&ok);
    if (!ok) return std::nullopt;
    QString rest = m.captured(2);
    // The unit is stripped case-insensitively, and only from the end. For example, "10 kHz" with
    // unit Hz leaves "k" and gives 10000, and "5 mV" with unit V gives 0.005.
    if (!unit.isEmpty() && rest.endsWith(unit, Qt::CaseInsensitive)) rest.chop(unit.size());
    // "1m" alone: a milli, whatever the unit.
    const std::optional<double> factor = PrefixFactor(rest);
    if (!factor) return std::nullopt;
    const double result = value * *factor;
    // A product that overflows, such as 1e308 with a G prefix, is refused.
    if (!std::isfinite(result)) return std::nullopt;
    return result;
}

std::optional<std::int64_t> ParseCount(const QString& text) {
    // Accepts digits with an optional k, K, M or G, followed by an optional i for powers of 1024.
    // For example, "4Ki" gives 4096 and "2M" gives 2000000.
    static const QRegularExpression count(QStringLiteral("^\\s*(\\d+)\\s*([kKMG]i?)?\\s*$"));
    const QRegularExpressionMatch m = count.match(text);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 value = m.captured(1).toLongLong(&ok);
    // Fails when the digits exceed the qint64 range.
    if (!ok) return std::nullopt;
    const QString suffix = m.captured(2);
    std::int64_t factor = 1;
    if (!suffix.isEmpty()) {
        const bool binary = suffix.endsWith(QLatin1Char('i'));
        const std::int64_t step = binary ? 1024 : 1000;
        const QChar p = suffix.at(0).toUpper();
        // The regex leaves only K, M or G after upper-casing, so the power is 1, 2 or 3.
        const int power = p == QLatin1Char('K') ? 1 : p == QLatin1Char('M') ? 2 : 3;
        for (int i = 0; i < power; ++i)
            factor *= step;
    }
    // No capture comes near 2^62 samples: beyond it the product would not fit.
    if (value > (std::int64_t{1} << 62) / factor) return std::nullopt;
    return value * factor;
}

std::optional<int> ParseLine(const QString& text) {
    static const QRegularExpression line(QStringLiteral("^\\s*([AaBb])\\.([0-7])\\s*$"));
    const QRegularExpressionMatch m = line.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const int bus = m.captured(1).toUpper() == QLatin1String("A") ? 0 : 1;
    return bus * 8 + m.captured(2).toInt();
}

std::optional<std::uint16_t> ParseLines(const QString& text) {
    static const QRegularExpression range(
        QStringLiteral("^\\s*([AaBb])\\.([0-7])\\s*-\\s*(?:([AaBb])\\.)?([0-7])\\s*$"));
    std::uint16_t mask = 0;
    // Each comma-separated item is either one line or a range within one bus. A range's second bus
    // letter is optional but must match the first, and a reversed range is swapped: "A.5-2" sets
    // bits 2 to 5, giving 0x003C.
    const QStringList items = text.split(QLatin1Char(','));
    for (const QString& item : items) {
        if (const std::optional<int> one = ParseLine(item)) {
            mask |= static_cast<std::uint16_t>(1u << *one);
            continue;
        }
        const QRegularExpressionMatch m = range.match(item);
        if (!m.hasMatch()) return std::nullopt;
        const QString bus = m.captured(1).toUpper();
        if (!m.captured(3).isEmpty() && m.captured(3).toUpper() != bus) return std::nullopt;
        int first = m.captured(2).toInt();
        int last = m.captured(4).toInt();
        if (first > last) std::swap(first, last);
        const int base = bus == QLatin1String("A") ? 0 : 8;
        for (int i = first; i <= last; ++i)
            mask |= static_cast<std::uint16_t>(1u << (base + i));
    }
    if (mask == 0) return std::nullopt;
    return mask;
}

namespace {

// Accepts rising, r or up for rising and falling, f or down for falling, in any letter case.
std::optional<bool> ParseEdge(const QString& text) {
    const QString e = text.trimmed().toLower();
    if (e == QLatin1String("rising") || e == QLatin1String("r") || e == QLatin1String("up")) return true;
    if (e == QLatin1String("falling") || e == QLatin1String("f") || e == QLatin1String("down")) return false;
    return std::nullopt;
}

} // namespace

// The form is source:edge with an optional :level. The source is a, b or ext, and ext takes no
// level. The level is in volts. For example, "a:rising:1.5" gives channel A, rising, 1.5 V, while
// "ext:f:1" is refused. Without a level, AnalogTrigger's own default stays.
std::optional<AnalogTrigger> ParseAnalogTrigger(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    AnalogTrigger t;
    const QString source = parts[0].trimmed().toLower();
    if (source == QLatin1String("ext")) {
        if (parts.size() != 2) return std::nullopt;
        t.external = true;
    } else if (source == QLatin1String("a") || source == QLatin1String("b")) {
        t.channelA = source == QLatin1String("a");
    } else {
        return std::nullopt;
    }
    const std::optional<bool> rising = ParseEdge(parts[1]);
    if (!rising) return std::nullopt;
    t.rising = *rising;
    if (parts.size() == 3) {
        const std::optional<double> level = ParseQuantity(parts[2], QStringLiteral("V"));
        if (!level) return std::nullopt;
        t.level = *level;
    }
    return t;
}

// The form is line:edge, for example "A.3:r".
std::optional<LogicTrigger> ParseLogicTrigger(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2) return std::nullopt;
    const std::optional<int> line = ParseLine(parts[0]);
    const std::optional<bool> rising = ParseEdge(parts[1]);
    if (!line || !rising) return std::nullopt;
    return LogicTrigger{*line, *rising};
}

// Every item must be A or B, and repeats are allowed. An empty item, as in "A,,B" or an empty
// text, is refused.
std::optional<AnalogChannels> ParseChannels(const QString& text) {
    AnalogChannels c;
    for (const QString& item : text.split(QLatin1Char(','))) {
        const QString name = item.trimmed().toUpper();
        if (name == QLatin1String("A"))
            c.a = true;
        else if (name == QLatin1String("B"))
            c.b = true;
        else
            return std::nullopt;
    }
    return c;
}

QString LineName(int line) {
    return QStringLiteral("%1.%2").arg(line < 8 ? QLatin1Char('A') : QLatin1Char('B')).arg(line % 8);
}

QString LinesText(std::uint16_t mask) {
    QStringList items;
    int i = 0;
    while (i < 16) {
        if ((mask & (1u << i)) == 0) {
            ++i;
            continue;
        }
        // A run of lines of one bus.
        int last = i;
        // A run stops at the bus boundary. For example, 0x0180 (bits 7 and 8) prints "A.7,B.0" and
        // not a range.
        while (last + 1 < 16 && (last + 1) % 8 != 0 && (mask & (1u << (last + 1))) != 0)
            ++last;
        items << (last == i ? LineName(i) : LineName(i) + QLatin1Char('-') + LineName(last));
        i = last + 1;
    }
    return items.isEmpty() ? QStringLiteral("none") : items.join(QLatin1Char(','));
}

QString QuantityText(double value, const QString& unit) {
    // Zero and non-finite values print with no prefix, for example "0 s".
    if (value == 0.0 || !std::isfinite(value)) return QString::number(value) + QLatin1Char(' ') + unit;
    static const struct {
        double factor;
        const char* prefix;
    } prefixes[] = {{1e9, "G"}, {1e6, "M"}, {1e3, "k"}, {1.0, ""}, {1e-3, "m"}, {1e-6, "u"}, {1e-9, "n"}};
    const double magnitude = std::fabs(value);
    for (const auto& p : prefixes) {
        // Takes the first prefix the magnitude reaches, with a tiny tolerance for rounding.
        // Anything below that falls to nano. For example, 0.00025 s is below 1e-3 but at least
        // 1e-6, so it prints "250 us".
        if (magnitude >= p.factor * 0.9999999 || p.factor == 1e-9)
            return QString::number(value / p.factor, 'g', 6) + QLatin1Char(' ') + QLatin1String(p.prefix) +
                   unit;
    }
    return QString::number(value, 'g', 6) + QLatin1Char(' ') + unit;
}

} // namespace quarvel::cli

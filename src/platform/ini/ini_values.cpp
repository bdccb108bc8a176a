/*
 * Converts INI value texts to integers, bools and reals, and formats reals back. Each parser gives
 * an empty optional for any text it cannot take whole, so callers fall back to their defaults.
 * ParseIniBool builds on ParseIniInteger.
 */
#include "platform/ini/ini_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace quarvel {

std::optional<int> ParseIniInteger(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    // "0x" or "$" after the sign selects hexadecimal. No blanks are allowed anywhere.
    if (text.mid(i).startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        i += 2;
    } else if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    }
    if (i >= text.size()) return std::nullopt;
    // Decimal stops at 2147483647, or at 2147483648 after a minus, so "-2147483648" still parses.
    // The check runs after each digit, so value stays far below the 64-bit range.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        if (value > limit) return std::nullopt;
    }
    // Hexadecimal covers the full 32 bits and wraps, as "$FFFFFFFF" for -1.
    const auto bits = static_cast<std::uint32_t>(value);
    // "$FFFFFFFF" wraps to -1, and a minus then gives 1. Decimal keeps its magnitude, and negating
    // 2147483648 in 64 bits gives exactly the lowest int.
    const auto magnitude = static_cast<std::int64_t>(base == 16 ? static_cast<std::int32_t>(bits) : value);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

std::optional<bool> ParseIniBool(QStringView text) {
    const auto v = ParseIniInteger(text);
    if (!v) return std::nullopt;
    // Any nonzero number is true; words such as "true" give no value.
    return *v != 0;
}

std::optional<double> ParseIniReal(QStringView text) {
    std::string s;
    s.reserve(text.size());
    int separators = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Comma and point both serve as the decimal mark, at most one of them: "3,5" reads as 3.5,
        // and "1.234,5" is refused.
        if (u == u',' || u == u'.') {
            ++separators;
            s.push_back('.');
        } else if (u < 0x80) {
            s.push_back(static_cast<char>(u));
        } else {
            return std::nullopt;
        }
    }
    if (separators > 1) return std::nullopt;
    std::size_t start = 0;
    // from_chars takes no leading plus, so it is stripped here; "+-1" is refused.
    if (!s.empty() && s[0] == '+') {
        start = 1;
        if (s.size() > 1 && s[1] == '-') return std::nullopt;
    }
    if (start >= s.size()) return std::nullopt;
    double value = 0;
    const char* first = s.data() + start;
    const char* last = s.data() + s.size();
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // The whole text must be used, so trailing blanks fail. "inf" and "nan" parse but are refused
    // as not finite.
    if (ec != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString FormatIniReal(double value) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Negative zero compares equal to zero and is written "0" too.
    if (value == 0) return QStringLiteral("0");
    // The largest doubles round up to 15 digits beyond the double range: write the largest that reads back.
    constexpr double kLargest = 1.79769313486231e308;
    value = std::clamp(value, -kLargest, kLargest);

    // 15 significant digits: d.dddddddddddddde[+-]x
    char buf[64];
    // Precision 14 gives one digit before the point and 14 after it. For 1234.5 the digits are
    // "123450000000000", trimmed to "12345" with exponent 3.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    const std::string sci(buf, res.ptr);
    const bool negative = sci[0] == '-';
    const std::size_t m = negative ? 1 : 0;
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (std::size_t k = m; k < ePos; ++k)
        if (sci[k] != '.') digits.push_back(sci[k]);
    const int exponent = std::stoi(sci.substr(ePos + 1));
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int n = static_cast<int>(digits.size());

    std::string out = negative ? "-" : "";
    // Exponents from -5 to 14 are written plainly: 1234.5 takes four integer digits and gives
    // "1234.5", 100 pads "1" to "100", and 0.00012 gives "0.00012". Outside that range, 1e20 gives
    // "1E+20".
    if (exponent >= -5 && exponent < 15) {
        if (exponent >= 0) {
            const int intDigits = exponent + 1;
            if (n <= intDigits) {
                out += digits + std::string(intDigits - n, '0');
            } else {
                out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
            }
        } else {
            out += "0." + std::string(-exponent - 1, '0') + digits;
        }
    } else {
        out += digits.substr(0, 1);
        if (n > 1) out += "." + digits.substr(1);
        out += exponent < 0 ? "E-" : "E+";
        out += std::to_string(std::abs(exponent));
    }
    return QString::fromLatin1(out);
}

} // namespace quarvel

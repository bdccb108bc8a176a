/*
 * Implements a printf-like formatter over QString that never fails. Format copies literal
 * characters, turns "%%" into one percent sign, and hands each other "%" to ParsePlaceholder,
 * which reads flags, width and precision into a Directive. Each parsed Directive takes the next
 * argument, and FormatOne picks FormatInteger, FormatReal or plain padding by conversion letter
 * and argument kind. Numbers go through PadNumber, so zero fill lands between sign and digits.
 * Reals are written by std::to_chars, and their '.' is then replaced by the caller's separator or
 * by DecimalSeparatorChar, which reads the installed TextConventions before the system locale.
 * PlaceholderSignature uses the same parser to reduce a format to its conversion kinds.
 */
#include "platform/text/format.h"

#include "platform/text/conventions.h"

#include <QLocale>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace quarvel::text {

namespace {

// Caps width and precision while their digits are read, so a format like "%99999999999d" can
// neither overflow int nor ask for huge padding: each digit step takes min(512, value * 10 +
// digit).
constexpr int kMaxWidth = 512;

// One parsed placeholder, filled by ParsePlaceholder; Format resumes scanning at end.
struct Directive {
    bool left = false, plus = false, space = false, zero = false, alt = false;
    int width = 0;
    int precision = -1; // -1: none given
    char conversion = 0;
    qsizetype end = 0; // index after the placeholder
};

// Only these eight letters end a placeholder. Anything else, a length modifier such as 'l'
// included, leaves the text literal: "%ld" is copied as "%l" and then "d", so it stays as written.
bool IsConversion(QChar c) {
    switch (c.unicode()) {
    case 'd':
    case 'u':
    case 'x':
    case 'X':
    case 'f':
    case 'e':
    case 'g':
    case 's':
        return true;
    default:
        return false;
    }
}

// Parses the placeholder whose "%" is at `start`. Returns nothing when no valid conversion follows; `stop`
// then tells where the literal text ends (the offending character is not consumed).
std::optional<Directive> ParsePlaceholder(const QString& f, qsizetype start, qsizetype& stop) {
    // Scanning starts just past the '%'.
    Directive dir;
    qsizetype i = start + 1;
    const qsizetype n = f.size();
    // Flags may repeat and come in any order; the loop stops at the first non-flag. A '0' that
    // follows a nonzero width digit is part of the width, because flags are read first: "%-08.3f"
    // has flags '-' and '0', width 8 and precision 3.
    for (; i < n; ++i) {
        const char16_t c = f.at(i).unicode();
        if (c == '-')
            dir.left = true;
        else if (c == '+')
            dir.plus = true;
        else if (c == ' ')
            dir.space = true;
        else if (c == '0')
            dir.zero = true;
        else if (c == '#')
            dir.alt = true;
        else
            break;
    }
    // Only ASCII digits count: isDigit accepts the digits of other scripts, and the < 128 test
    // keeps them out. The value saturates at kMaxWidth. value is reset even when no digit follows,
    // so "%.f" gets precision 0, as in printf.
    auto readNumber = [&](int& value) {
        value = 0;
        while (i < n && f.at(i).isDigit() && f.at(i).unicode() < 128) {
            value = std::min(kMaxWidth, value * 10 + (f.at(i).unicode() - '0'));
            ++i;
        }
    };
    readNumber(dir.width);
    if (i < n && f.at(i) == u'.') {
        ++i;
        readNumber(dir.precision);
    }
    // The character that is no conversion is not consumed, so Format looks at it again. In "%5%d",
    // "%5" is copied literally, and the second '%' then starts the %d placeholder.
    if (i >= n || !IsConversion(f.at(i))) {
        stop = i;
        return std::nullopt;
    }
    // The character passed IsConversion, so it is one of the ASCII letters listed there and
    // narrowing keeps it unchanged.
    dir.conversion = static_cast<char>(f.at(i).unicode());
    dir.end = i + 1;
    return dir;
}

// Pads with spaces only, ignoring the '0' flag. It serves %s and texts or plain numbers under
// other conversions. A width of 0 or one already reached returns the body as is.
QString Pad(const QString& body, const Directive& dir) {
    if (body.size() >= dir.width) return body;
    const QString fill(dir.width - body.size(), u' ');
    return dir.left ? body + fill : fill + body;
}

// Sign or prefix, then digits; zero padding goes between them.
QString PadNumber(const QString& prefix, const QString& digits, const Directive& dir, bool zeroAllowed) {
    // zeroAllowed is false for integers with a precision and for non-finite or plain reals. With
    // prefix "-", digits "42" and width 6, the result is "-00042" with the '0' flag, "-42   " with
    // '-' and "   -42" otherwise.
    const qsizetype len = prefix.size() + digits.size();
    if (len >= dir.width) return prefix + digits;
    if (dir.left) return prefix + digits + QString(dir.width - len, u' ');
    if (dir.zero && zeroAllowed) return prefix + QString(dir.width - len, u'0') + digits;
    return QString(dir.width - len, u' ') + prefix + digits;
}

// With precision 0 and value 0 no digit is written, as printf does: "%.0d" of 0 gives "". toUpper
// makes hex digits upper-case for %x too. A precision adds leading zeros to the digits: "%.5d" of
// 42 gives "00042".
QString FormatInteger(const Directive& dir, bool negative, uint64_t magnitude, bool isSigned) {
    QString digits;
    const bool hex = dir.conversion == 'x' || dir.conversion == 'X';
    if (!(dir.precision == 0 && magnitude == 0))
        digits = QString::number(magnitude, hex ? 16 : 10).toUpper();
    if (dir.precision > digits.size()) digits.prepend(QString(dir.precision - digits.size(), u'0'));
    QString prefix;
    if (negative)
        prefix = QStringLiteral("-");
    else if (isSigned && dir.plus)
        prefix = QStringLiteral("+");
    else if (isSigned && dir.space)
        prefix = QStringLiteral(" ");
    // The "0x" prefix goes after any sign and only for a nonzero value, so "%#x" of 0 gives "0".
    if (hex && dir.alt && magnitude != 0)
        prefix += dir.conversion == 'x' ? QStringLiteral("0x") : QStringLiteral("0X");
    // A given precision turns off the '0' flag for integers, as in printf.
    return PadNumber(prefix, digits, dir, dir.precision < 0);
}

// Reals are written without the C locale machinery, so the separator is exactly the one asked for.
QString RealDigits(double magnitude, char conversion, int precision, bool alt, QChar separator) {
    // Fixed notation of the largest double has 309 integer digits; with a point and a precision
    // capped at 512 it fits in 2048 chars. If to_chars still runs out of room, it reports an error
    // and the result is "?".
    std::array<char, 2048> buffer;
    std::to_chars_result r;
    switch (conversion) {
    case 'e':
        r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                          std::chars_format::scientific, precision);
        break;
    case 'g':
        r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, std::chars_format::general,
                          precision == 0 ? 1 : precision);
        break;
    case 'f':
        r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, std::chars_format::fixed,
                          precision);
        break;
    default: // plain form: the shortest text that reads back as the same value
        r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude);
        break;
    }
    if (r.ec != std::errc()) return QStringLiteral("?");
    // to_chars writes ASCII only, such as "1.5e+02", "inf" or "nan", so the Latin-1 conversion is
    // exact.
    QString text = QString::fromLatin1(buffer.data(), r.ptr - buffer.data());
    // The '#' flag keeps the point when precision 0 would drop it: "%#.0f" of 3 gives "3.", and
    // "%#.0e" of 300 gives "3.e+02", with the point inserted before the 'e'. Non-finite values are
    // left alone, since "inf" has no place for a point.
    if (alt && precision == 0 && conversion != 'g' && std::isfinite(magnitude)) {
        const qsizetype e = text.indexOf(u'e');
        text.insert(e < 0 ? text.size() : e, u'.');
    }
    // Runs after the '#' insertion, so that inserted point also becomes the separator.
    text.replace(u'.', separator);
    return text;
}

// Only the magnitude is formatted; the sign is added as a prefix so that zero padding comes after
// it. signbit lets -0.0 print as "-0.000000", while NaN never gets a minus. plain passes
// conversion 0 to RealDigits, which selects the shortest form, and turns zero padding off.
QString FormatReal(const Directive& dir, double value, QChar separator, bool plain = false) {
    const bool negative = std::signbit(value) && !std::isnan(value);
    const double magnitude = std::fabs(value);
    // Six digits when no precision is given, as in printf.
    const int precision = dir.precision < 0 ? 6 : dir.precision;
    QString digits = RealDigits(magnitude, plain ? 0 : dir.conversion, precision, dir.alt, separator);
    QString prefix;
    if (negative)
        prefix = QStringLiteral("-");
    else if (dir.plus)
        prefix = QStringLiteral("+");
    else if (dir.space)
        prefix = QStringLiteral(" ");
    // Infinity and NaN are padded with spaces only: "%08f" of infinity gives "     inf".
    return PadNumber(prefix, digits, dir, std::isfinite(value) && !plain);
}

// Truncates toward zero, so -3.9 gives -3. Values at or past the int64_t range saturate to its
// limits (1e30 gives the maximum) before the cast, whose result is only defined inside that range.
int64_t TruncateToInteger(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// For %s, a text can be cut by the precision ("%.3s" of "abcdef" gives "abc") and then padded.
// Integers use their decimal form, and reals their shortest form with the separator.
QString FormatOne(const Directive& dir, const FormatArg& arg, QChar separator) {
    using Kind = FormatArg::Kind;
    switch (dir.conversion) {
    case 's': {
        QString body;
        switch (arg.kind()) {
        case Kind::Text:
            body = arg.text();
            break;
        case Kind::Integer:
            body = QString::number(arg.integer());
            break;
        case Kind::Unsigned:
            body = QString::number(arg.unsignedValue());
            break;
        case Kind::Real:
            // Returns before the precision cut, so "%.2s" of 3.25 still gives "3.25" (with the
            // separator).
            return Pad(FormatReal(Directive{}, arg.real(), separator, true), dir);
        }
        if (dir.precision >= 0 && body.size() > dir.precision) body.truncate(dir.precision);
        return Pad(body, dir);
    }
    case 'f':
    case 'e':
    case 'g':
        switch (arg.kind()) {
        case Kind::Real:
            return FormatReal(dir, arg.real(), separator);
        case Kind::Integer:
            return FormatReal(dir, static_cast<double>(arg.integer()), separator);
        case Kind::Unsigned:
            return FormatReal(dir, static_cast<double>(arg.unsignedValue()), separator);
        case Kind::Text:
            // A text under a real conversion is padded with spaces; its precision has no effect.
            return Pad(arg.text(), dir);
        }
        break;
    default: { // d u x X
        if (arg.kind() == Kind::Text) return Pad(arg.text(), dir);
        const bool isSigned = dir.conversion == 'd';
        // An unsigned value under %d stays non-negative but takes the '+' and ' ' flags.
        if (arg.kind() == Kind::Unsigned) return FormatInteger(dir, false, arg.unsignedValue(), isSigned);
        const int64_t v = arg.kind() == Kind::Real ? TruncateToInteger(arg.real()) : arg.integer();
        if (isSigned) {
            // Negates in unsigned arithmetic, so the int64_t minimum yields 9223372036854775808
            // without signed overflow.
            const uint64_t magnitude =
                v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            return FormatInteger(dir, v < 0, magnitude, true);
        }
        // Negative values for %u and %x: two's complement, in 32 bits when the value fits them.
        uint64_t bits = static_cast<uint64_t>(v);
        // -1 under %x gives FFFFFFFF. A value below the int32_t range keeps its full 64-bit
        // pattern.
        if (v < 0 && v >= std::numeric_limits<int32_t>::min()) bits &= 0xFFFFFFFFu;
        return FormatInteger(dir, false, bits, false);
    }
    }
    return QString();
}

} // namespace

// A nonzero separator in the installed conventions wins. Otherwise the first character of the
// system locale's decimal point is used, or '.' when the locale gives none. It is read on each
// Format call that has no separator, so a change applies to later calls.
QChar DecimalSeparatorChar() {
    const TextConventions* conventions = InstalledTextConventions();
    const char16_t set = conventions ? conventions->decimalSeparator.load() : 0;
    if (set != 0) return QChar(set);
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.at(0);
}

// Needs installed conventions: Q_ASSERT stops debug builds without them, and release builds then
// do nothing. Storing a null character returns to the system locale.
void SetDecimalSeparatorChar(QChar separator) {
    TextConventions* conventions = InstalledTextConventions();
    Q_ASSERT(conventions);
    if (conventions) conventions->decimalSeparator.store(separator.unicode());
}

QString Format(const QString& format, FormatArgs args, QChar decimalSeparator) {
    QString out;
    out.reserve(format.size() + 16);
    // Arguments are taken in order, one per parsed placeholder; "%%" and placeholders that fail to
    // parse take none.
    const FormatArg* nextArg = args.begin();
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = format.at(i);
        if (c != u'%') {
            out.append(c);
            ++i;
            continue;
        }
        if (i + 1 < n && format.at(i + 1) == u'%') {
            out.append(u'%');
            i += 2;
            continue;
        }
        // stop is set before parsing so that a failed parse always has an end for the literal
        // copy.
        qsizetype stop = n;
        const std::optional<Directive> dir = ParsePlaceholder(format, i, stop);
        if (!dir) {
            // Copies the rejected text up to the offending character. A trailing lone "%" reaches
            // here with stop == n and is copied as "%".
            out.append(QStringView(format).mid(i, stop - i));
            i = stop;
            continue;
        }
        // Once the arguments run out, the placeholder is copied verbatim: Format("%d of %d", {3})
        // gives "3 of %d".
        if (nextArg == args.end())
            out.append(QStringView(format).mid(i, dir->end - i));
        else
            out.append(FormatOne(*dir, *nextArg++, decimalSeparator));
        i = dir->end;
    }
    return out;
}

QString Format(const QString& format, FormatArgs args) {
    return Format(format, args, DecimalSeparatorChar());
}

// "%.2f" of -0.001 gives "-0.00": all its digits are 0, so the value is formatted again as 0.0,
// giving "0.00". -0.01 gives "-0.01", whose '1' keeps the result. A NaN with its sign bit set has
// no digits and comes back as formatted.
QString FormatReadout(const QString& format, double value) {
    const QString text = Format(format, {value});
    // A value without the sign bit needs no check.
    if (!std::signbit(value)) return text;
    // Only digits 0 after the sign: the value rounded to zero (NaN and infinities have no digits).
    bool anyDigit = false;
    for (const QChar c : text) {
        if (!c.isDigit()) continue;
        if (c != u'0') return text;
        anyDigit = true;
    }
    return anyDigit ? Format(format, {0.0}) : text;
}

// Walks the text as Format does but takes no arguments. "%%" and unparsed placeholders add
// nothing, and flags, width and precision are ignored: "%5.2f of %-3d %s%%" gives "fds".
QString PlaceholderSignature(const QString& format) {
    QString signature;
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        if (format.at(i) != u'%') {
            ++i;
            continue;
        }
        if (i + 1 < n && format.at(i + 1) == u'%') {
            i += 2;
            continue;
        }
        qsizetype stop = n;
        const std::optional<Directive> dir = ParsePlaceholder(format, i, stop);
        if (!dir) {
            i = stop;
            continue;
        }
        switch (dir->conversion) {
        case 'd':
        case 'u':
            signature.append(u'd');
            break;
        case 'x':
        case 'X':
            signature.append(u'x');
            break;
        case 's':
            signature.append(u's');
            break;
        // Only f, e and g reach here, as IsConversion admits no other letter.
        default:
            signature.append(u'f');
            break;
        }
        i = dir->end;
    }
    return signature;
}

} // namespace quarvel::text

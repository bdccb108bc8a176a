/*
 * Checks the printf-style Format against a table of format strings, arguments and separators, then
 * the bounds on huge widths and precisions, the global default separator, FormatReadout on values
 * that round to zero, and PlaceholderSignature. Each table row goes through FormatCase and is
 * compared with its expected UTF-16 text. The tests that set the global separator put the earlier
 * value back at their end, so later tests see it unchanged.
 */
#include "platform/text/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using quarvel::text::Format;
using quarvel::text::FormatArg;
using quarvel::text::PlaceholderSignature;

namespace {

// One table row: the format in UTF-8, its arguments (FormatCase uses at most three), the separator
// passed explicitly, and the expected text in UTF-16 so that non-Latin results can be written.
struct Case {
    const char* format;
    std::vector<FormatArg> args;
    QChar separator;
    const char16_t* expected;
};

QString FormatCase(const Case& c) {
    // initializer_list cannot be built from a vector; format through the same path with up to three args.
    switch (c.args.size()) {
    case 0:
        return Format(QString::fromUtf8(c.format), {}, c.separator);
    case 1:
        return Format(QString::fromUtf8(c.format), {c.args[0]}, c.separator);
    case 2:
        return Format(QString::fromUtf8(c.format), {c.args[0], c.args[1]}, c.separator);
    // Three or more arguments: only the first three are passed. The row "%d" with {1, 2, 3} still
    // works because the extra arguments are ignored anyway.
    default:
        return Format(QString::fromUtf8(c.format), {c.args[0], c.args[1], c.args[2]}, c.separator);
    }
}

TEST(TextFormat, TableOfCases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An unknown or unfinished placeholder is copied literally and takes no argument. So in "%5%d"
    // the "%5" stays as written and "%d" gets 4, giving "%54".
    const std::vector<Case> cases = {
        // hexadecimal: upper-case digits for %x too, widths right-aligned
        {"%4x", {0x1F}, u'.', u"  1F"},
        {"%8x", {0x1F}, u'.', u"      1F"},
        {"Code: %4x", {0x1F}, u'.', u"Code:   1F"},
        {"%X", {255}, u'.', u"FF"},
        {"%8x", {0xC0000005u}, u'.', u"C0000005"},
        {"%x", {-1}, u'.', u"FFFFFFFF"},
        {"%04x", {0xA}, u'.', u"000A"},
        {"%#x", {0xA}, u'.', u"0xA"},
        // decimal integers, flags, precision
        {"%d", {-42}, u'.', u"-42"},
        {"%5d|", {42}, u'.', u"   42|"},
        {"%-5d|", {42}, u'.', u"42   |"},
        {"%05d", {-42}, u'.', u"-0042"},
        {"%+d % d", {5, 5}, u'.', u"+5  5"},
        {"%.3d", {7}, u'.', u"007"},
        {"%u", {-1}, u'.', u"4294967295"},
        {"%u", {std::numeric_limits<uint64_t>::max()}, u'.', u"18446744073709551615"},
        {"%d", {std::numeric_limits<int64_t>::min()}, u'.', u"-9223372036854775808"},
        {"Select by: %d..%d", {1, 1544}, u'.', u"Select by: 1..1544"},
        // reals with the given separator
        {"%5.2f", {3.14159}, u',', u" 3,14"},
        {"%5.2f", {3.14159}, u'.', u" 3.14"},
        {"Level = %6.2f V", {-1.5}, u',', u"Level =  -1,50 V"},
        {"%-4.0f|", {12.7}, u'.', u"13  |"},
        {"%f", {0.5}, u'.', u"0.500000"},
        {"%08.3f", {-2.5}, u',', u"-002,500"},
        {"%e", {12345.678}, u',', u"1,234568e+04"},
        {"%.2e", {0.0}, u'.', u"0.00e+00"},
        {"%g", {0.0001}, u'.', u"0.0001"},
        {"%g", {1e-5}, u',', u"1e-05"},
        {"%g", {2.5}, u',', u"2,5"},
        {"%5.1f", {nan}, u'.', u"  nan"},
        // text
        {"%s!", {"abc"}, u'.', u"abc!"},
        {"%-5s|%5s", {"ab", "cd"}, u'.', u"ab   |   cd"},
        {"%.2s", {"abcdef"}, u'.', u"ab"},
        {"%s", {u"Файл"}, u'.', u"Файл"},
        // percent signs
        {"%%", {}, u'.', u"%"},
        {"%d%%", {50}, u'.', u"50%"},
        {"%", {}, u'.', u"%"},
        {"100%", {1}, u'.', u"100%"},
        {"a % b", {1}, u'.', u"a % b"},
        // type mismatches
        {"%s", {42}, u'.', u"42"},
        {"%s", {2.5}, u',', u"2,5"},
        {"%4s", {7u}, u'.', u"   7"},
        {"%d", {2.9}, u'.', u"2"},
        {"%d", {-2.9}, u'.', u"-2"},
        {"%x", {255.9}, u'.', u"FF"},
        {"%d", {nan}, u'.', u"0"},
        {"%5d", {"abc"}, u'.', u"  abc"},
        {"%f", {3}, u',', u"3,000000"},
        {"%.1f", {"x"}, u'.', u"x"},
        // missing and extra arguments
        {"%d", {}, u'.', u"%d"},
        {"%d and %5.2f", {1}, u'.', u"1 and %5.2f"},
        {"%d", {1, 2, 3}, u'.', u"1"},
        {"no placeholders", {1}, u'.', u"no placeholders"},
        // unknown and unfinished placeholders stay as written; they take no argument
        {"%q %d", {4}, u'.', u"%q 4"},
        {"%ld", {4}, u'.', u"%ld"},
        {"%5", {4}, u'.', u"%5"},
        {"%-", {}, u'.', u"%-"},
        {"%5%d", {4}, u'.', u"%54"},
        {"%.", {}, u'.', u"%."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatCase(c), QString::fromUtf16(c.expected)) << "format: " << c.format;
}

TEST(TextFormat, HugeWidthsAndPrecisionsAreBounded) {
    // A width of 999999999999 is clamped, so a single digit comes out as exactly 512 characters.
    EXPECT_EQ(Format("%999999999999d", {1}, u'.').size(), 512);
    const QString real = Format("%.99999f", {1e300}, u'.');
    // 1e300 prints 301 integer digits, one separator and a precision clamped to 512 digits: 814
    // characters.
    EXPECT_EQ(real.size(), 301 + 1 + 512);
    // For text, precision only truncates, so a clamp leaves the two-letter string whole.
    EXPECT_EQ(Format("%.99999s", {"ab"}, u'.'), "ab");
}

TEST(TextFormat, DefaultSeparatorIsASetting) {
    // The separator is process-wide, so it is saved here and restored at the end.
    const QChar previous = quarvel::text::DecimalSeparatorChar();
    quarvel::text::SetDecimalSeparatorChar(u',');
    // The separator argument is omitted, so the setting decides: 1.25 gives "1,2" with a comma,
    // and 1.75 gives "1.8" with a dot.
    EXPECT_EQ(Format("%.1f", {1.25}), "1,2");
    quarvel::text::SetDecimalSeparatorChar(u'.');
    EXPECT_EQ(Format("%.1f", {1.75}), "1.8");
    quarvel::text::SetDecimalSeparatorChar(previous);
}

// FormatReadout prints "0.00" rather than "-0.00" when a negative value rounds to zero. It keeps
// the sign when the rounded value is not zero, as with -0.005001 giving "-0.01", -1e-300 under %e,
// and -inf.
TEST(TextFormat, ReadoutsShowNoMinusSignOnValuesThatRoundToZero) {
    struct ReadoutCase {
        const char* format;
        double value;
        const char* expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const ReadoutCase cases[] = {
        {"%5.2f", -0.004, " 0.00"}, {"%5.2f", -0.005001, "-0.01"},   {"%3.0f", -0.4, "  0"},
        {"%3.0f", -0.0, "  0"},     {"%+.1f", -0.01, "+0.0"},        {"%-5.1f", -0.04, "0.0  "},
        {"%05.1f", -0.04, "000.0"}, {"%.2e", -1e-300, "-1.00e-300"}, {"%5.2f", -12.0, "-12.00"},
        {"%5.2f", 0.004, " 0.00"},  {"%5.2f", -inf, " -inf"},
    };
    const QChar saved = quarvel::text::DecimalSeparatorChar();
    // The expected strings use a dot, so the separator is fixed for the loop.
    quarvel::text::SetDecimalSeparatorChar(u'.');
    for (const ReadoutCase& c : cases)
        EXPECT_EQ(quarvel::text::FormatReadout(QString::fromLatin1(c.format), c.value), c.expected)
            << c.format << " " << c.value;
    quarvel::text::SetDecimalSeparatorChar(saved);
}

// PlaceholderSignature gives one letter per placeholder that takes an argument: d for %d and %u, x
// for %x and %X, f for %f, %e and %g, and s for %s. %%, a lone % and unknown or unfinished
// placeholders add nothing.
TEST(TextFormat, PlaceholderSignature) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"Initialization error. Code: %4x", "x"},
        {"Exchange error.\rCode: %8x\rDescription: %s", "xs"},
        {"Select by: %d..%d", "dd"},
        {"K=%5.3f, F=%5.1f Hz", "ff"},
        {"%u %X %e %g %-08.3s", "dxffs"},
        {"100%% sure %", ""},
        {"%q %5 %ld", ""},
        {"", ""},
    };
    for (const auto& [format, signature] : cases)
        EXPECT_EQ(PlaceholderSignature(format), signature) << format.toStdString();
}

} // namespace

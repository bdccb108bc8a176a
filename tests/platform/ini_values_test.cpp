/*
 * Checks the INI value helpers: integers read in decimal or after a 0x, 0X or $ hex prefix into a
 * 32-bit int, booleans read as any integer and written as 1 or 0, and reals read with either a
 * point or a comma and written in a general format of 15 significant digits. The table-driven
 * tests pass each text to the parser through QString::fromLatin1 and print the text when a case
 * fails. Formatting and parsing are also checked together, on random values and at both ends of
 * the double range, so that a written real reads back.
 */
#include "platform/ini/ini_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace quarvel;

TEST(IniValues, Integers) {
    struct Case {
        const char* text;
        std::optional<int> expected;
    };
    // Hex is read as a 32-bit pattern, so $FFFFFFFF gives -1, while decimal 2147483648 and the
    // 33-bit 0x100000000 overflow and are refused. A sign may stand before the $, as in -$10 =
    // -16. A bare prefix or sign, trailing text and a fraction all fail.
    const Case cases[] = {
        {"300", 300},
        {"0x12C", 300},
        {"0X12c", 300},
        {"$12C", 300},
        {"-5", -5},
        {"+7", 7},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"$FFFFFFFF", -1},
        {"", std::nullopt},
        {"yes", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"-", std::nullopt},
        {"12abc", std::nullopt},
        {"1.5", std::nullopt},
        {"2147483648", std::nullopt},
        {"0x100000000", std::nullopt},
        {"$G1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseIniInteger(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(IniValues, Booleans) {
    EXPECT_EQ(ParseIniBool(u"1"), true);
    EXPECT_EQ(ParseIniBool(u"0"), false);
    // Any nonzero integer counts as true, including 2, and a hex zero is false; words such as yes
    // and true are not read as booleans.
    EXPECT_EQ(ParseIniBool(u"2"), true);
    EXPECT_EQ(ParseIniBool(u"0x0"), false);
    EXPECT_EQ(ParseIniBool(u"yes"), std::nullopt);
    EXPECT_EQ(ParseIniBool(u"true"), std::nullopt);
    EXPECT_EQ(ParseIniBool(u""), std::nullopt);
    EXPECT_EQ(FormatIniBool(true), "1");
    EXPECT_EQ(FormatIniBool(false), "0");
}

TEST(IniValues, RealsReadWithPointOrComma) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // A comma stands for the decimal point, but a text holding both, two points, a doubled sign, a
    // unit suffix, nan or INF is refused. 1E999 overflows and is refused rather than read as
    // infinity.
    const Case cases[] = {
        {"2.5", 2.5},
        {"2,5", 2.5},
        {"-2", -2.0},
        {"+3", 3.0},
        {"1.5E+20", 1.5e20},
        {"1E-7", 1e-7},
        {"-0,001", -0.001},
        {"1e5", 1e5},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1,234.5", std::nullopt},
        {"nan", std::nullopt},
        {"INF", std::nullopt},
        {"1E999", std::nullopt},
        {"2.5V", std::nullopt},
        {"+-1", std::nullopt},
        {"+", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseIniReal(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(IniValues, RealsWrittenInGeneralFormatWith15Digits) {
    struct Case {
        double value;
        const char* text;
    };
    // The cases show where exponent form begins: 1e-5 is still written plainly while 1e-6 becomes
    // 1E-6, and 15 integer digits stay plain while a 16th gives E+15. The exponent has no leading
    // zeros and carries a plus sign when positive; 2/3 shows the last digit rounded.
    const Case cases[] = {
        {0.0, "0"},
        {2.0, "2"},
        {-2.0, "-2"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {100.25, "100.25"},
        {1e-5, "0.00001"},
        {0.000123, "0.000123"},
        {1e-6, "1E-6"},
        {1.1574074074074074e-06, "1.15740740740741E-6"},
        {1.5e20, "1.5E+20"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E+15"},
        {-9999.0, "-9999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatIniReal(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(IniValues, RealsRoundTripTo15Digits) {
    // The fixed seed gives the same 2000 values on every run; mantissas in (-10, 10) scaled by
    // 10^-30 to 10^30 cover a wide range of magnitudes.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 2000; ++i) {
        const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
        const auto back = ParseIniReal(FormatIniReal(v));
        ASSERT_TRUE(back.has_value()) << FormatIniReal(v).toStdString();
        // Fifteen digits leave a relative error of at most half a unit in the 15th digit, about
        // 5e-15, so the bound of 1e-14 times the value's size holds.
        EXPECT_NEAR(*back, v, std::abs(v) * 1e-14) << FormatIniReal(v).toStdString();
    }
}

TEST(IniValues, LargestValuesReadBack) {
    struct Case {
        double value;
        const char* text;
    };
    // Rounded to 15 digits, the largest double gives 1.79769313486231E+308, which lies below the
    // maximum and so reads back.
    const Case cases[] = {
        {std::numeric_limits<double>::max(), "1.79769313486231E+308"},
        {-std::numeric_limits<double>::max(), "-1.79769313486231E+308"},
        {1.7976931348623e308, "1.7976931348623E+308"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatIniReal(c.value), QString::fromLatin1(c.text)) << c.text;
        EXPECT_TRUE(ParseIniReal(FormatIniReal(c.value)).has_value()) << c.text;
    }
    // A value that overflows on reading is refused, not taken as infinite.
    EXPECT_EQ(ParseIniReal(u"1.79769313486232E+308"), std::nullopt);
    EXPECT_EQ(ParseIniReal(u"-1E+309"), std::nullopt);
}

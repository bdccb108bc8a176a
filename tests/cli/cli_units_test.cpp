/*
 * Tests the CLI's text parsers in-process: quantities with an SI prefix and a unit, whole counts
 * with decimal or binary multiples, logic line sets turned into a 16-bit mask and back into text,
 * and analog and logic trigger specifications. Each test walks a table of inputs with the results
 * expected, and a refused input is an empty optional.
 */
#include "cli/cli_units.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarvel::cli {
namespace {

struct QuantityCase {
    const char* text;
    const char* unit;
    // Empty when the text must be refused.
    std::optional<double> value;
};

TEST(CliUnits, QuantitiesReadTheirPrefixAndUnit) {
    const QuantityCase cases[] = {
        {"10us", "s", 1e-5},
        {"10u", "s", 1e-5},
        {"10 µs", "s", 1e-5},
        {"2.5ms", "s", 2.5e-3},
        {"1MHz", "Hz", 1e6},
        {"1mhz", "Hz", 1e-3}, // m is milli whatever the unit's case
        {"1.5kHz", "Hz", 1500.0},
        {"1.5KHZ", "Hz", 1500.0},
        {"2V", "V", 2.0},
        {"-0.5V", "V", -0.5},
        {"500mV", "V", 0.5},
        {"3", "s", 3.0},
        {"1e3Hz", "Hz", 1000.0},
        {"", "s", std::nullopt},
        {"fast", "Hz", std::nullopt},
        {"10 parsecs", "s", std::nullopt},
        {"1e999", "s", std::nullopt},
        {"10xs", "s", std::nullopt},
    };
    for (const QuantityCase& c : cases) {
        const std::optional<double> v = ParseQuantity(QString::fromUtf8(c.text), QString::fromLatin1(c.unit));
        ASSERT_EQ(v.has_value(), c.value.has_value()) << c.text;
        if (c.value) {
            // The tolerance is relative: for 2.5e-3 it is 2.5e-15, so rounding passes, while a
            // wrong prefix, off by a factor of at least 1000, fails.
            EXPECT_NEAR(*v, *c.value, std::fabs(*c.value) * 1e-12) << c.text;
        }
    }
}

TEST(CliUnits, CountsAreWholeWithDecimalOrBinaryMultiples) {
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {{"1544", 1544},       {"64k", 64000},        {"1M", 1000000},
                 {"1Mi", 1048576},     {"2Gi", 2147483648LL}, {"1.5M", std::nullopt},
                 {"-5", std::nullopt}, {"M", std::nullopt},   {"99999999999G", std::nullopt}};
    // k and M are decimal (64k is 64000), Mi and Gi binary (1Mi is 2^20 = 1048576); a fraction, a
    // sign, a bare prefix and a value past the 64-bit range are refused.
    for (const auto& c : cases)
        EXPECT_EQ(ParseCount(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(CliUnits, LinesAndRangesOfBothBuses) {
    const struct {
        const char* text;
        std::optional<std::uint16_t> mask;
        // A.n is bit n and B.n bit 8 + n, so B.0,B.7,A.1 is 0x0100 | 0x8000 | 0x0002 = 0x8102;
        // LinesText lists A before B, lowest first, and joins neighbouring lines into a range.
        const char* back; // LinesText of the mask
    } cases[] = {{"A.0", 0x0001, "A.0"},         {"A.0-A.7", 0x00FF, "A.0-A.7"},
                 {"a.2-5", 0x003C, "A.2-A.5"},   {"B.0,B.7,A.1", 0x8102, "A.1,B.0,B.7"},
                 {"A.7-A.0", 0x00FF, "A.0-A.7"}, {"A.0-B.3", std::nullopt, ""},
                 {"A.8", std::nullopt, ""},      {"C.1", std::nullopt, ""},
                 {"", std::nullopt, ""}};
    for (const auto& c : cases) {
        const std::optional<std::uint16_t> mask = ParseLines(QString::fromLatin1(c.text));
        EXPECT_EQ(mask, c.mask) << c.text;
        if (mask) {
            EXPECT_EQ(LinesText(*mask), QString::fromLatin1(c.back)) << c.text;
        }
    }
}

TEST(CliUnits, TriggersNameSourceEdgeAndLevel) {
    const std::optional<AnalogTrigger> a = ParseAnalogTrigger(QStringLiteral("A:rising:0.5V"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->channelA);
    EXPECT_TRUE(a->rising);
    EXPECT_FALSE(a->external);
    EXPECT_DOUBLE_EQ(a->level, 0.5);
    const std::optional<AnalogTrigger> b = ParseAnalogTrigger(QStringLiteral("b:falling:-200mV"));
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->channelA);
    EXPECT_FALSE(b->rising);
    EXPECT_DOUBLE_EQ(b->level, -0.2);
    // Only ext may be given without a level; ext with a level is refused below.
    EXPECT_TRUE(ParseAnalogTrigger(QStringLiteral("ext:rising")).value().external);
    for (const char* bad : {"A", "A:sideways:1V", "C:rising:1V", "A:rising:hot", "ext:rising:1V"})
        EXPECT_FALSE(ParseAnalogTrigger(QString::fromLatin1(bad))) << bad;

    const std::optional<LogicTrigger> l = ParseLogicTrigger(QStringLiteral("B.3:falling"));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->line, 11);
    EXPECT_FALSE(l->rising);
    for (const char* bad : {"B.3", "B.9:rising", "A.1:rising:1V"})
        EXPECT_FALSE(ParseLogicTrigger(QString::fromLatin1(bad))) << bad;
}

} // namespace
} // namespace quarvel::cli

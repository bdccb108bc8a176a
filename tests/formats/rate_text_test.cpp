/*
 * Checks the rate text used in sigrok sessions. RateText writes hertz in the largest unit that
 * keeps the number whole, or as plain hertz with decimals. ParseRateText reads that text back, and
 * WholeRateText writes whole hertz. Parsing also accepts other writers' spellings and refuses
 * empty text, a unit alone, words, a sign or an exponent.
 */
#include "formats/rate_text.h"

#include <gtest/gtest.h>

using namespace formats;

TEST(RateText, WritesAndReadsSigrokRates) {
    struct Case {
        double hertz;
        const char* text;
    };
    const Case cases[] = {
        {200e3, "200 kHz"},
        {24e6, "24 MHz"},
        {1e9, "1 GHz"},
        {1500e3, "1500 kHz"},
        {3428571.0, "3428571 Hz"},
        {24e6 / 7, "3428571.42857143 Hz"},
        {366.2109375, "366.2109375 Hz"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RateText(c.hertz), c.text);
        const std::optional<double> back = ParseRateText(c.text);
        ASSERT_TRUE(back) << c.text;
        // The tolerance is a millionth of the rate, since the written decimals of 24e6 / 7 stop
        // after eight places.
        EXPECT_NEAR(*back, c.hertz, 1e-6 * c.hertz) << c.text;
    }
    EXPECT_EQ(WholeRateText(24e6 / 7), "3428571 Hz");
    EXPECT_EQ(WholeRateText(366.2109375), "366 Hz");
}

TEST(RateText, ReadsTheFormsOtherWritersUse) {
    struct Case {
        const char* text;
        std::optional<double> hertz;
    };
    const Case cases[] = {
        {"200kHz", 200e3},      {"1.5 MHz", 1.5e6},       {"3428571", 3428571.0},
        {" 10 Hz ", 10.0},      {"", std::nullopt},       {"MHz", std::nullopt},
        {"fast", std::nullopt}, {"-5 kHz", std::nullopt}, {"1e3", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseRateText(c.text), c.hertz) << c.text;
}

/*
 * Checks how BuildPcaConfigBlock fills a 30-byte block and its per-channel info labels from
 * channel settings, and how the real-value texts and ParseGeneratorNumber read the user's numbers.
 * The block is a five-byte header followed by six five-byte channel records: two status bytes, a
 * mode byte ('F' frequency, 'B' PWM) and the value twice. The fixture sets the decimal separator
 * to '.' and English texts for each test, then restores the separator, because one test switches
 * it to ','.
 */
#include "logic/pca_config.h"

#include "language/message_texts.h"
#include "language/string_section.h"
#include "platform/text/format.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quarvel;

namespace {

class PcaBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved so TearDown can restore it; inputs like "3.9" and expected texts like "7.04"
        // depend on '.'.
        previousSeparator_ = text::DecimalSeparatorChar();
        text::SetDecimalSeparatorChar(u'.');
        // The info labels are compared with English phrases such as "Frequency generator".
        ApplyBuiltInEnglishTexts(Messages());
    }
    void TearDown() override { text::SetDecimalSeparatorChar(previousSeparator_); }

    // Skips the five header bytes; channel 2, for example, spans bytes 15 to 19.
    static std::vector<uint8_t> Record(const PcaBlock& block, int k) {
        return {block.begin() + 5 + 5 * k, block.begin() + 10 + 5 * k};
    }

private:
    QChar previousSeparator_;
};

PcaSettings OneChannel(int k, PcaChannelSettings channel) {
    PcaSettings settings;
    settings[static_cast<size_t>(k)] = std::move(channel);
    return settings;
}

} // namespace

TEST_F(PcaBlockTest, FrequencyChannels) {
    struct Case {
        const char* kHz;
        uint8_t value;
        const char* real;
    };
    // Frequencies above 1000 kHz are limited to it, so 2000 gives the same byte as 1000. The value
    // byte and the rounded real frequency can differ from the request: 7 kHz gives 142 and 7.04
    // kHz.
    const Case cases[] = {
        {"1000", 1, " / 1000.00 kHz"}, {"2000", 1, " / 1000.00 kHz"}, // limited to 1 MHz
        {"3.9", 0, " /    3.91 kHz"},  {"7", 142, " /    7.04 kHz"},  {"100", 10, " /  100.00 kHz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kHz);
        PcaBlock block{};
        const PcaInfoTexts info =
            BuildPcaConfigBlock(block, OneChannel(2, {true, true, c.kHz, "50"}), true, "kHz", "%");
        EXPECT_EQ(Record(block, 2), (std::vector<uint8_t>{'O', 'K', 'F', c.value, c.value}));
        EXPECT_EQ(PcaRealFrequencyText(c.kHz, "kHz"), c.real);
        ASSERT_TRUE(info[2].has_value());
        // mid(3) drops the leading " / " and trimmed() drops the padding, so " /    7.04 kHz"
        // yields "Frequency generator 7.04 kHz".
        EXPECT_EQ(*info[2], "Frequency generator " + QString(c.real).mid(3).trimmed());
        EXPECT_FALSE(info[0].has_value());
    }
}

TEST_F(PcaBlockTest, PwmChannels) {
    struct Case {
        const char* percent;
        uint8_t value;
        const char* real;
    };
    // The duty byte falls as the ratio rises: 50% is 128, 25% is 192 and 100% is 0. 0% gives 255,
    // whose real duty shows as 0.39%, not zero.
    const Case cases[] = {
        {"50", 128, " /  50.00 %"},
        {"100", 0, " / 100.00 %"},
        {"0", 255, " /   0.39 %"},
        {"25", 192, " /  25.00 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        PcaBlock block{};
        const PcaInfoTexts info =
            BuildPcaConfigBlock(block, OneChannel(4, {true, false, "1000", c.percent}), true, "kHz", "%");
        EXPECT_EQ(Record(block, 4), (std::vector<uint8_t>{'O', 'K', 'B', c.value, c.value}));
        EXPECT_EQ(PcaRealDutyText(c.percent, "%"), c.real);
        ASSERT_TRUE(info[4].has_value());
        // The channel's frequency text "1000" does not appear; the label quotes 7.8125 kHz.
        EXPECT_EQ(*info[4], "PWM duty ratio " + QString(c.real).mid(3).trimmed() + ", frequency 7.8125 kHz");
    }
}

TEST_F(PcaBlockTest, HeadersAndTheBlockAsAWhole) {
    PcaBlock block{};
    PcaSettings settings;
    settings[0] = {true, true, "100", "50"};
    settings[1] = {true, false, "1000", "25"};
    BuildPcaConfigBlock(block, settings, true, "kHz", "%");
    // Header "PCA" plus "OK", channel 0 at 100 kHz (byte 10) and channel 1 at 25% (byte 192). The
    // four unset channels are "--" with zero mode and values.
    const PcaBlock expected = {'P', 'C', 'A', 'O', 'K', 'O', 'K', 'F', 10, 10, 'O', 'K', 'B', 192, 192,
                               '-', '-', 0,   0,   0,   '-', '-', 0,   0,  0,  '-', '-', 0,   0,   0};
    EXPECT_EQ(block, expected);
    // Start-up and shutdown: the same records under "-----", and no info label stays shown.
    const PcaInfoTexts info = BuildPcaConfigBlock(block, settings, false, "kHz", "%");
    PcaBlock released = expected;
    std::copy_n("-----", 5, released.begin());
    EXPECT_EQ(block, released);
    for (const auto& text : info)
        EXPECT_FALSE(text.has_value());
}

TEST_F(PcaBlockTest, ChannelSwitchedOffKeepsItsModeAndValue) {
    PcaBlock block{};
    // The same block is reused, so the next call finds this record already written.
    BuildPcaConfigBlock(block, OneChannel(1, {true, true, "7", "50"}), true, "kHz", "%");
    const PcaInfoTexts info =
        BuildPcaConfigBlock(block, OneChannel(1, {false, false, "1", "1"}), true, "kHz", "%");
    // The off channel's "1" texts are ignored; only its status bytes turn to "--".
    EXPECT_EQ(Record(block, 1), (std::vector<uint8_t>{'-', '-', 'F', 142, 142}));
    EXPECT_FALSE(info[1].has_value());
}

TEST_F(PcaBlockTest, TextsThatAreNoNumberSendTheChannelOff) {
    // Covers words, NaN and infinities, empty text, a value that overflows a double, and a comma
    // while the separator is '.'.
    for (const char* bad : {"abc", "nan", "inf", "-inf", "", "1e999", "1,5"}) {
        SCOPED_TRACE(bad);
        PcaBlock block{};
        BuildPcaConfigBlock(block, OneChannel(0, {true, true, "7", "50"}), true, "kHz", "%");
        const PcaInfoTexts info =
            BuildPcaConfigBlock(block, OneChannel(0, {true, true, bad, "50"}), true, "kHz", "%");
        // A text that fails to parse switches the channel off as the enable flag does, keeping the
        // earlier 'F' and 142.
        EXPECT_EQ(Record(block, 0), (std::vector<uint8_t>{'-', '-', 'F', 142, 142}));
        EXPECT_FALSE(info[0].has_value());
        EXPECT_EQ(PcaRealFrequencyText(bad, "kHz"), " / ?");
        EXPECT_EQ(PcaRealDutyText(bad, "%"), " / ?");
    }
}

TEST_F(PcaBlockTest, NumbersTakeTheProgramsDecimalSeparator) {
    // Only ',' is accepted now and output texts use it too; TearDown puts the saved separator
    // back.
    text::SetDecimalSeparatorChar(u',');
    EXPECT_EQ(ParseGeneratorNumber("3,9"), 3.9);
    EXPECT_EQ(ParseGeneratorNumber(" 12 "), 12.0);
    EXPECT_FALSE(ParseGeneratorNumber("3.9").has_value());
    EXPECT_EQ(PcaRealFrequencyText("7", "kHz"), " /    7,04 kHz");
}

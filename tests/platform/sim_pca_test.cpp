/*
 * Tests decoding a 30-byte PCA block into optional drives, each a frequency and duty, one per
 * line. It also samples driven lines and checks that the drives feed back into bus A and override
 * bus B. Block builds the bytes, and Samples reads a line at 1 MHz.
 */
#include "platform/usbkit/sim_pca.h"

#include "platform/usbkit/sim_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quarvel::usbkit;

namespace {

// Pads with zeros, or cuts, to the 30 bytes a block is judged on.
std::vector<std::uint8_t> Block(const std::string& text) {
    std::vector<std::uint8_t> block(text.begin(), text.end());
    block.resize(30, 0);
    return block;
}

// Samples of a line at 1 MHz, from an arbitrary start.
std::vector<int> Samples(const SimDigitalLine& line, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        out.push_back(SimLineValue(line, 12.345678 + i * 1e-6, 0));
    return out;
}

} // namespace

TEST(SimPca, BlockDrivesTheLines) {
    // After the PCA header, each line takes five bytes: a two-character state, a mode letter and
    // two value bytes. With F, 0x0A gives 1 MHz / 10 = 100 kHz, and a zero value counts as 256.
    auto block = Block("PCAOKOKF\x0a\x0aOKB\xc0\xc0--F\x01\x01OKF\x00\x00OKX\x01\x01");
    const auto drive = SimPcaDrive(block);
    ASSERT_TRUE(drive.has_value());
    ASSERT_TRUE((*drive)[0].has_value());
    EXPECT_DOUBLE_EQ((*drive)[0]->frequency, 100000.0);
    EXPECT_DOUBLE_EQ((*drive)[0]->duty, 0.5);
    ASSERT_TRUE((*drive)[1].has_value());
    EXPECT_DOUBLE_EQ((*drive)[1]->frequency, 7812.5);
    EXPECT_DOUBLE_EQ((*drive)[1]->duty, 0.25);
    EXPECT_FALSE((*drive)[2].has_value()); // "--"
    ASSERT_TRUE((*drive)[3].has_value());
    EXPECT_DOUBLE_EQ((*drive)[3]->frequency, 1000000.0 / 256); // 0 means 256
    EXPECT_FALSE((*drive)[4].has_value());                     // unknown mode

    // A block of dashes is still accepted but drives no line, while wrong text or a short block is
    // refused as a whole.
    const auto released = SimPcaDrive(Block("-----OKF\x0a\x0a"));
    ASSERT_TRUE(released.has_value());
    for (const auto& line : *released)
        EXPECT_FALSE(line.has_value());
    EXPECT_FALSE(SimPcaDrive(Block("HELLO")).has_value());
    EXPECT_FALSE(SimPcaDrive(std::vector<std::uint8_t>(10, 'O')).has_value());
}

// At 100 kHz a period is 10 samples at 1 MHz, so the pattern repeats every 10 and holds 5 highs.
// The 7812.5 Hz line has a 128-sample period, and a duty of 0.25 gives 32 highs.
TEST(SimPca, PulsesKeepWholeSamplePeriods) {
    const std::vector<int> square = Samples(*(*SimPcaDrive(Block("PCAOKOKF\x0a\x0a")))[0], 100);
    for (int i = 10; i < 100; ++i)
        ASSERT_EQ(square[i], square[i - 10]) << i;
    int high = 0;
    for (int i = 0; i < 10; ++i)
        high += square[i];
    EXPECT_EQ(high, 5);

    const std::vector<int> pwm = Samples(*(*SimPcaDrive(Block("PCAOKOKB\xc0\xc0")))[0], 256);
    int pwmHigh = 0;
    for (int i = 0; i < 128; ++i)
        pwmHigh += pwm[i];
    EXPECT_EQ(pwmHigh, 32);
}

TEST(SimPca, OutputsLoopBackToBusAAndDriveBusB) {
    SimSignals s = SimSignals::Defaults();
    // At time 0 B.0's own clock is high and B.4's counter bit low: driven lines override both.
    s.pcaOutputs[0] = SimDigitalLine{SimLinePattern::Low, 0.0, 0};
    s.pcaOutputs[1] = SimDigitalLine{SimLinePattern::High, 0.0, 0};
    s.pcaOutputs[4] = SimDigitalLine{SimLinePattern::High, 0.0, 0};
    // Only outputs 1 and 4 are high, so the mask is 0x12.
    EXPECT_EQ(SimPcaOutputs(s, 0.0), 0x12);
    EXPECT_EQ(SimBusValue(s, 1, 0.0, 0) & 0x13, 0x12);
    // Output B.0 is low and B.1 is high, so A.6 reads 0 and A.7 reads 1, giving 0x80 under mask
    // 0xC0.
    EXPECT_EQ(SimBusValue(s, 0, 0.0, SimPcaOutputs(s, 0.0)) & 0xC0, 0x80); // B.0 on A.6, B.1 on A.7
}

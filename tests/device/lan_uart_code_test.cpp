/*
 * Tests UART decoding, speed estimation, rate text, speed parsing, encoder checks and encoding on
 * synthetic single-line waveforms. Frames builds a line from idle bits, a start bit, LSB-first
 * data, an optional parity bit and stop bits, resampled at a chosen capture rate, and records
 * where each start bit's first sample lands. Decoder tests cover framings, speeds, marker
 * positions, broken frames and limits. Encoder tests write into a generator table and decode it
 * back, so the two must agree. Reference tests compare against stored captures and, when it is
 * installed, sigrok-cli.
 */
#include "device/lan_uart_code.h"

#include "platform/usbkit/sim_signals.h"
#include "support/protocol_reference.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <array>
#include <cmath>
#include <span>
#include <vector>

namespace quarvel {
namespace {

using protocol_reference::GoldenRow;

// A line idling high with frames of bytes: frame k starts after `gapBits` idle bits; sample i lies in bit
// floor((i - start) * baud / rate) of the stream.
struct Wave {
    std::vector<std::uint8_t> data;
    // frameStarts[k] = ceil(stream position of start bit k × rate / baud). At 1 MHz and 9600 baud
    // the first start bit, after three idle bits, begins at ceil(312.5) = 313.
    std::vector<std::int64_t> frameStarts; // first sample of each start bit
    double rate = 0.0;
    int bit = 0;
    LanChannelView View() const {
        LanChannelView v;
        v.data = data;
        v.bit = bit;
        // count is the last index, so empty data gives -1.
        v.count = static_cast<std::int64_t>(data.size()) - 1;
        v.period = 1.0 / rate;
        return v;
    }
};

Wave Frames(double rate, double baud, const std::vector<int>& bytes, const UartFraming& f, int bit = 0,
            double startBits = 3.0, int gapBits = 0, double tailBits = 3.0) {
    // The lead is ceil(startBits) idle high bits.
    std::vector<int> bits(static_cast<size_t>(std::ceil(startBits)), 1);
    Wave w;
    w.rate = rate;
    w.bit = bit;
    std::vector<double> frameBit;
    for (int value : bytes) {
        // frameBit remembers each start bit's stream position for computing frameStarts.
        frameBit.push_back(static_cast<double>(bits.size()));
        bits.push_back(0);
        int ones = 0;
        for (int d = 0; d < f.dataBits; ++d) {
            // Data bits go out least significant first, and only the low dataBits bits of value
            // are sent.
            bits.push_back((value >> d) & 1);
            ones += (value >> d) & 1;
        }
        // parity 1 appends the number of ones mod 2, making the total count of ones even; parity 2
        // appends its inverse, making the total odd.
        if (f.parity == 1) bits.push_back(ones & 1);
        if (f.parity == 2) bits.push_back((ones & 1) ^ 1);
        // gapBits extra idle bits follow the stop bits, so gapBits 0 gives back-to-back frames.
        for (int s = 0; s < f.stopBits + gapBits; ++s)
            bits.push_back(1);
    }
    for (int s = 0; s < static_cast<int>(std::ceil(tailBits)); ++s)
        bits.push_back(1);
    // The sample count is bits × rate / baud truncated, and sample i takes bit floor(i × baud /
    // rate).
    const auto n = static_cast<std::int64_t>(static_cast<double>(bits.size()) * rate / baud);
    w.data.assign(static_cast<size_t>(n), 0);
    for (std::int64_t i = 0; i < n; ++i) {
        const auto k = static_cast<size_t>(static_cast<double>(i) * baud / rate);
        // A high bit writes only 1 << bit, and every other sample stays 0.
        if (k < bits.size() && bits[k]) w.data[static_cast<size_t>(i)] = static_cast<std::uint8_t>(1u << bit);
    }
    for (double b : frameBit)
        w.frameStarts.push_back(static_cast<std::int64_t>(std::ceil(b * rate / baud)));
    return w;
}

std::vector<int> Values(const UartLineDecode& d) {
    std::vector<int> v;
    for (const LanDecodedByte& b : d.bytes)
        v.push_back(b.value);
    return v;
}

// ---- Decoding

struct DecodeCase {
    const char* name;
    double rate, baud;
    UartFraming framing;
    std::vector<int> bytes;
};

TEST(UartDecodeLine, ReadsEveryFramingAndSpeed) {
    const std::vector<int> text = {'Q', 'u', 'a', 'r', 0x00, 0xFF, 0x55, 0xAA, 0x80, 0x01};
    // The cases run from 104 samples per bit down to three and a non-whole 4.3. They cover even
    // (1) and odd (2) parity, two stop bits and 5 to 8 data bits, and the 5-, 6- and 7-bit cases
    // use values that fit their width.
    const std::vector<DecodeCase> cases = {
        {"8N1 104 samples per bit", 1e6, 9600, {8, 0, 1}, text},
        {"8N1 three samples per bit", 3e6, 1e6, {8, 0, 1}, text},
        {"8N1 4.3 samples per bit", 4.3e6, 1e6, {8, 0, 1}, text},
        {"7E1", 1e6, 19200, {7, 1, 1}, {0x00, 0x7F, 0x41, 0x2A}},
        {"8O1", 250000, 9600, {8, 2, 1}, text},
        {"8N2", 1e6, 115200, {8, 0, 2}, text},
        {"5N1 values 0..31", 100000, 1200, {5, 0, 1}, {0, 1, 17, 30, 31}},
        {"6E1", 1e6, 4800, {6, 1, 1}, {0, 63, 21}},
    };
    for (const DecodeCase& c : cases) {
        const Wave w = Frames(c.rate, c.baud, c.bytes, c.framing);
        const UartLineDecode d = UartDecodeLine(w.View(), 0, 1.0 / c.baud, c.framing);
        EXPECT_FALSE(d.tooFewSamples) << c.name;
        EXPECT_EQ(Values(d), c.bytes) << c.name;
        ASSERT_EQ(d.bytes.size(), w.frameStarts.size()) << c.name;
        for (size_t k = 0; k < d.bytes.size(); ++k) {
            // Each byte begins on the last idle sample before its start bit or on the start bit's first.
            EXPECT_LE(std::abs(d.bytes[k].index - w.frameStarts[k]), 1) << c.name << " byte " << k;
            // time is the index divided by the rate, since the line's first sample is time 0.
            EXPECT_DOUBLE_EQ(d.bytes[k].time, static_cast<double>(d.bytes[k].index) / c.rate);
        }
    }
}

TEST(UartDecodeLine, TwoSamplesPerBitAreRefusedWithTheRateNeeded) {
    // 2 MHz against 1 Mbaud is two samples per bit.
    const Wave w = Frames(2e6, 1e6, {0x55}, {});
    const UartLineDecode d = UartDecodeLine(w.View(), 0, 1e-6, {});
    EXPECT_TRUE(d.tooFewSamples);
    // neededRate equals the refused rate, so it is a rate the capture must exceed.
    EXPECT_EQ(d.neededRate, 2000000);
    EXPECT_TRUE(d.bytes.empty());
}

TEST(UartDecodeLine, AMarkerInsideAStartBitBeginsOnTheLastIdleSampleBeforeIt) {
    const Wave w = Frames(1e6, 9600, {0x41, 0x42}, {});
    const std::int64_t s = w.frameStarts[0];
    // s + 30 lies 30 samples into the first start bit, and the byte then begins on s - 1, the last
    // idle sample.
    const UartLineDecode inside = UartDecodeLine(w.View(), s + 30, 1.0 / 9600, {});
    ASSERT_EQ(Values(inside), (std::vector<int>{0x41, 0x42}));
    EXPECT_EQ(inside.bytes[0].index, s - 1);
    // Starting from idle sample 10, the byte begins on s itself.
    const UartLineDecode idle = UartDecodeLine(w.View(), 10, 1.0 / 9600, {});
    ASSERT_EQ(Values(idle), (std::vector<int>{0x41, 0x42}));
    EXPECT_EQ(idle.bytes[0].index, s);
    // From inside the first frame's data the decoder reads on from the next low level it meets.
    const UartLineDecode late = UartDecodeLine(w.View(), w.frameStarts[1] + 1, 1.0 / 9600, {});
    // A marker one sample into the second start bit gives only 0x42.
    EXPECT_EQ(Values(late), (std::vector<int>{0x42}));
}

// Frames back to back: a marker anywhere lists the frames whose start bit ends after it, read right, as a
// second decoder of the same line from another marker reads them.
TEST(UartDecodeLine, AMarkerInsideAFrameListsTheFollowingFramesReadRight) {
    const std::vector<int> text = {'O', 'K', '!', '\r', '\n', 'Q', 'u', 'a', 'r'};
    for (const int gap : {0, 12}) {
        // Gap 0 runs the frames back to back after a 3-bit lead; gap 12 separates them by 12 idle
        // bits after a 20-bit lead. The data is on line bit 2.
        const Wave w = Frames(1e6, 9600, text, {}, 2, gap == 0 ? 3.0 : 20.0, gap);
        const double bit = 1e6 / 9600;
        std::vector<std::int64_t> wrong;
        // Markers are placed every 7 samples over the first five frames.
        for (std::int64_t m = 0; m < w.frameStarts[5]; m += 7) {
            // first is the first frame whose start bit ends after m; at 1 MHz and 9600 baud a
            // start bit lasts about 104 samples.
            size_t first = 0;
            while (first < text.size() && static_cast<double>(w.frameStarts[first]) + bit <= m)
                ++first;
            if (std::abs(static_cast<double>(w.frameStarts[first]) + bit - static_cast<double>(m)) < 3)
                continue; // on the end of a start bit either frame may come first
            const std::vector<int> want(text.begin() + static_cast<std::ptrdiff_t>(first), text.end());
            // Every marker with a wrong listing is collected, so one failure shows them all.
            if (Values(UartDecodeLine(w.View(), m, 1.0 / 9600, {})) != want) wrong.push_back(m);
        }
        EXPECT_EQ(wrong, std::vector<std::int64_t>{}) << "markers with wrong bytes, gap " << gap;
    }
}

TEST(UartDecodeLine, AFrameWithALowStopBitIsDroppedAndDecodingResynchronises) {
    // 0xFF with a stop bit of 0, then idle, then 0x42: the bad frame is dropped.
    Wave w = Frames(1e6, 9600, {0xFF, 0x42}, {}, 0, 3.0, 4);
    const double bit = 1e6 / 9600;
    // The stop bit begins 9 bits after the start bit's first sample, after one start bit and eight
    // data bits.
    const auto stop = static_cast<std::int64_t>(static_cast<double>(w.frameStarts[0]) + 9 * bit);
    // Samples from 2 past the stop bit's start to 2 before its end are forced low, so the stop bit
    // reads low.
    for (std::int64_t i = stop + 2; i < stop + static_cast<std::int64_t>(bit) - 2; ++i)
        w.data[static_cast<size_t>(i)] = 0;
    // Gap 4 keeps the line high for four bits between the broken frame and 0x42.
    const UartLineDecode d = UartDecodeLine(w.View(), 0, 1.0 / 9600, {});
    ASSERT_FALSE(d.bytes.empty());
    EXPECT_EQ(d.bytes.back().value, 0x42);
    // No 0xFF may be listed within one sample of the first frame's start.
    for (const LanDecodedByte& b : d.bytes)
        EXPECT_FALSE(b.value == 0xFF && std::abs(b.index - w.frameStarts[0]) <= 1);
}

TEST(UartDecodeLine, AWrongParityStillGivesTheByte) {
    // Written with odd parity, read as even: the parity bit is skipped, not checked.
    const Wave w = Frames(1e6, 9600, {0x31, 0x32}, {8, 2, 1});
    const UartLineDecode d = UartDecodeLine(w.View(), 0, 1.0 / 9600, {8, 1, 1});
    EXPECT_EQ(Values(d), (std::vector<int>{0x31, 0x32}));
}

TEST(UartDecodeLine, AGlitchInTheMiddleOfABitIsOutvoted) {
    Wave w = Frames(1e6, 9600, {0x41}, {});
    const double bit = 1e6 / 9600;
    // 4.5 bits past the start is the middle of data bit 3, after one start bit and data bits 0 to
    // 2, and 0x41 has that bit low.
    const auto mid =
        static_cast<std::int64_t>(static_cast<double>(w.frameStarts[0]) + 4.5 * bit); // data bit 3
    for (std::int64_t i = mid - 8; i < mid + 8; ++i)
        w.data[static_cast<size_t>(i)] = 1;
    // 16 of about 104 samples in bit 3 are forced high, yet the byte must still read 0x41.
    EXPECT_EQ(Values(UartDecodeLine(w.View(), 0, 1.0 / 9600, {})), (std::vector<int>{0x41}));
}

TEST(UartDecodeLine, AFrameCutByTheEndOfTheLineIsDropped) {
    // With no gap and no tail, the second frame ends at the end of the data.
    const Wave full = Frames(1e6, 9600, {0x41, 0x42}, {}, 0, 3.0, 0, 0.0);
    // keep counts how many bits of the second frame remain: 9.5 ends mid stop bit, 5 ends mid
    // data, 1.2 ends just past the start bit and 0.2 ends inside it.
    for (double keep : {9.5, 5.0, 1.2, 0.2}) {
        // The capture ends inside the second frame; nothing past its last sample is read.
        const auto n = static_cast<size_t>(static_cast<double>(full.frameStarts[1]) + keep * 1e6 / 9600);
        std::vector<std::uint8_t> cut(full.data.begin(), full.data.begin() + static_cast<std::ptrdiff_t>(n));
        LanChannelView v = full.View();
        v.data = cut;
        v.count = static_cast<std::int64_t>(cut.size()) - 1;
        EXPECT_EQ(Values(UartDecodeLine(v, 0, 1.0 / 9600, {})), (std::vector<int>{0x41})) << keep;
    }
}

TEST(UartDecodeLine, AnEmptyLineOrAStartPastItsEndGivesNothing) {
    const Wave w = Frames(1e6, 9600, {0x41}, {});
    LanChannelView empty;
    // period is set, so the line is empty only for lack of samples.
    empty.period = 1e-6;
    EXPECT_TRUE(UartDecodeLine(empty, 0, 1.0 / 9600, {}).bytes.empty());
    // A start one past the last index, or at kLanIndexBeyond, gives nothing.
    EXPECT_TRUE(UartDecodeLine(w.View(), w.View().count + 1, 1.0 / 9600, {}).bytes.empty());
    EXPECT_TRUE(UartDecodeLine(w.View(), kLanIndexBeyond, 1.0 / 9600, {}).bytes.empty());
}

// A bit far longer than the line (a capture rate beyond any device, a speed typed absurdly) decodes
// nothing, and at once.
TEST(UartDecodeLine, ABitLongerThanTheLineGivesNothing) {
    const Wave w = Frames(1e6, 9600, {0x41, 0x42}, {});
    // Samples of 1e-300 s make a 1/9600 s bit span far more samples than exist. Bits of 1e300 s or
    // 1 s dwarf the line's roughly 2700 samples, and a NaN bit time must also give nothing.
    const struct {
        double period, bitTime;
    } cases[] = {{1e-300, 1.0 / 9600}, {1e-6, 1e300}, {1e-6, 1.0}, {1e-6, std::nan("")}};
    for (const auto& c : cases) {
        LanChannelView v = w.View();
        v.period = c.period;
        const UartLineDecode d = UartDecodeLine(v, 0, c.bitTime, {});
        EXPECT_TRUE(d.bytes.empty()) << c.period << " " << c.bitTime;
    }
}

TEST(UartDecodeLine, StopsAfterTheLastRowATableHolds) {
    std::vector<int> many(20050);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<int>(i & 0xFF);
    // 40 kHz sampling of 10 kbaud gives four samples per bit over 20050 ten-bit frames.
    const Wave w = Frames(40000, 10000, many, {});
    const UartLineDecode d = UartDecodeLine(w.View(), 0, 1e-4, {});
    ASSERT_EQ(d.bytes.size(), static_cast<size_t>(kLanDecodeMaxRows));
    // Values cycle from 0 to 255, so the last value ties the last kept byte to number 20000,
    // counted from zero, up to a multiple of 256.
    EXPECT_EQ(d.bytes.back().value, 20000 & 0xFF);
}

// ---- Speed estimate

struct EstimateCase {
    const char* name;
    double rate, baud;
    std::vector<int> bytes;
    UartEstimateError error;
    double result;
};

TEST(UartEstimateSpeed, MeasuresSnapsAndRefuses) {
    // Each 0x55 frame alternates start and data bits, so it gives pulses one bit wide both low and
    // high.
    const std::vector<int> text = {'H', 'e', 'l', 'l', 'o', 0x55, 0x55, 0x33};
    // 9400 baud is reported as 9600, while 9000 at 1.8 MHz (200 samples per bit) is reported as
    // measured. Four 0xFF frames have only their start bits low. In 0xFE frames the start bit and
    // data bit 0 form a two-bit low pulse and the rest is an eight-bit high run.
    const std::vector<EstimateCase> cases = {
        {"9600 exactly", 1e6, 9600, text, UartEstimateError::None, 9600},
        {"9400 snaps to 9600", 1e6, 9400, text, UartEstimateError::None, 9600},
        {"9000 is shown as measured", 1.8e6, 9000, text, UartEstimateError::None, 9000},
        {"115200 at 1 MHz", 1e6, 115200, text, UartEstimateError::None, 115200},
        {"2,000,000 baud whole", 8e6, 2e6, text, UartEstimateError::None, 2000000},
        {"four low pulses", 1e6, 9600, {0xFF, 0xFF, 0xFF, 0xFF}, UartEstimateError::TooFewPulses, 0},
        {"0xFE traffic has no high pulse of a bit",
         1e6,
         9600,
         {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE},
         UartEstimateError::TooFewPulses,
         0},
        {"one sample per bit", 1e6, 1e6, text, UartEstimateError::TooFewSamples, 0},
    };
    for (const EstimateCase& c : cases) {
        // All cases use line bit 3 and the default framing.
        const Wave w = Frames(c.rate, c.baud, c.bytes, {}, 3);
        const UartEstimate e = UartEstimateSpeed(w.View());
        EXPECT_EQ(e.error, c.error) << c.name;
        if (c.error == UartEstimateError::None) {
            EXPECT_EQ(e.rate, c.result) << c.name;
        }
    }
    LanChannelView empty;
    EXPECT_EQ(UartEstimateSpeed(empty).error, UartEstimateError::NoData);
}

TEST(UartRateText, ShowsWholeSpeedsAndNothingForAbsurdOnes) {
    const Wave w = Frames(1e6, 9600, {'H', 'e', 'l', 'l', 'o', 0x55, 0x55, 0x33}, {});
    LanChannelView v = w.View();
    EXPECT_EQ(UartRateText(UartEstimateSpeed(v).rate), QStringLiteral("9600"));
    v.period = 1e-300;
    // With 1e-300 s samples the measured speed scales far past any real one and shows as empty
    // text. NaN and negative speeds are also empty, and 115200.4 shows as 115200.
    EXPECT_EQ(UartRateText(UartEstimateSpeed(v).rate), QString());
    EXPECT_EQ(UartRateText(115200.4), QStringLiteral("115200"));
    EXPECT_EQ(UartRateText(std::nan("")), QString());
    EXPECT_EQ(UartRateText(-1.0), QString());
}

// ---- Speed text and encoder checks

TEST(ParseUartSpeed, AcceptsIntegersFrom300To115200) {
    // Speeds are whole numbers of baud from 300 to 115200, and a suffix such as k is not accepted.
    EXPECT_EQ(ParseUartSpeed("9600").baud, 9600);
    EXPECT_EQ(ParseUartSpeed("300").error, UartSpeedError::None);
    EXPECT_EQ(ParseUartSpeed("115200").error, UartSpeedError::None);
    EXPECT_EQ(ParseUartSpeed("299").error, UartSpeedError::OutOfRange);
    EXPECT_EQ(ParseUartSpeed("115201").error, UartSpeedError::OutOfRange);
    EXPECT_EQ(ParseUartSpeed("").error, UartSpeedError::NotInteger);
    EXPECT_EQ(ParseUartSpeed("96k").error, UartSpeedError::NotInteger);
}

TEST(UartCheckEncode, ReportsTheFirstUnmetCondition) {
    const UartSpeed ok = ParseUartSpeed("9600");
    EXPECT_EQ(UartCheckEncode(false, 8, ok, 1e-6, 1).error, UartEncodeError::NoGenerator);
    EXPECT_EQ(UartCheckEncode(true, 7, ok, 1e-6, 1).error, UartEncodeError::TxdNotOnBusB);
    EXPECT_EQ(UartCheckEncode(true, 8, ParseUartSpeed("x"), 1e-6, 1).error, UartEncodeError::Speed);
    // 115200 baud at 230400 steps/s is two steps per bit and is refused; neededRate is that same
    // rate, which the steps must exceed.
    const UartEncodeCheck slow = UartCheckEncode(true, 15, ParseUartSpeed("115200"), 1.0 / 230400, 1);
    EXPECT_EQ(slow.error, UartEncodeError::TooFewSteps);
    EXPECT_EQ(slow.neededRate, 230400);
    EXPECT_EQ(UartCheckEncode(true, 15, ok, 1e-6, 0).error, UartEncodeError::NoBytes);
    // With every condition met and three bytes, no error is reported.
    EXPECT_EQ(UartCheckEncode(true, 15, ok, 1e-6, 3).error, UartEncodeError::None);
}

// ---- Encoding

TEST(UartEncode, EveryFramingDecodesBackToTheTypedBytes) {
    const std::vector<std::uint8_t> bytes = {0x51, 0x00, 0xFF, 0xA5, 0x3C};
    // Nine framings cover 5 to 8 data bits, all three parities and one or two stop bits, and each
    // is written on bits 0, 5 and 7.
    const std::vector<UartFraming> framings = {{8, 0, 1}, {8, 1, 1}, {8, 2, 1}, {8, 0, 2}, {7, 0, 1},
                                               {7, 1, 1}, {6, 2, 1}, {5, 0, 2}, {5, 1, 1}};
    for (const UartFraming& f : framings) {
        for (int line : {0, 5, 7}) {
            std::array<std::uint8_t, 1544> table{};
            table.fill(0x00);
            // 250 kHz steps against 19200 baud give about 13 steps per bit.
            const double step = 1.0 / 250000;
            // Frames start at step 100, so decoding from step 90 starts on the idle line before
            // the first start bit.
            const std::vector<std::int64_t> frames =
                UartEncode(table, line, bytes, 100, 1.0 / 19200, step, f);
            ASSERT_EQ(frames.size(), bytes.size());
            EXPECT_EQ(frames[0], 100);
            LanChannelView v;
            v.data = table;
            v.bit = line;
            v.count = 1543;
            v.period = step;
            const UartLineDecode d = UartDecodeLine(v, 90, 1.0 / 19200, f);
            std::vector<int> want;
            // Bits above dataBits are not sent, so the expected values are masked to the data
            // width: 0xFF in 5 bits reads 0x1F.
            for (std::uint8_t b : bytes)
                want.push_back(b & ((1 << f.dataBits) - 1));
            EXPECT_EQ(Values(d), want)
                << f.dataBits << " " << f.parity << " " << f.stopBits << " line " << line;
            // Each decoded byte starts within one step of the step UartEncode returned for it.
            for (size_t k = 0; k < d.bytes.size(); ++k)
                EXPECT_LE(std::abs(d.bytes[k].index - frames[k]), 1);
            // The other lines keep their levels.
            for (std::uint8_t s : table)
                EXPECT_EQ(s & ~(1u << line), 0u);
        }
    }
}

TEST(UartEncode, TheParityBitMakesTheOnesEvenOrOdd) {
    // Four steps per bit; the parity bit follows the data bits. Bits above the data bits do not count.
    struct Case {
        int dataBits, parity, value, bit;
    };
    // With 7 data bits and even parity, bit 7 of 0x80 is not sent, no ones remain and the parity
    // bit is 0. The low 5 bits of 0xE7 are 00111, three ones, so even parity sets the bit to 1.
    const Case cases[] = {
        {8, 1, 0x01, 1}, {8, 2, 0x01, 0}, {8, 1, 0x03, 0}, {8, 2, 0x03, 1}, {8, 1, 0x00, 0},
        {8, 2, 0x00, 1}, {8, 1, 0xFE, 1}, {7, 1, 0x80, 0}, {7, 2, 0x81, 0}, {5, 1, 0xE7, 1},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 1544> table{};
        const std::uint8_t byte = static_cast<std::uint8_t>(c.value);
        const UartFraming f{c.dataBits, c.parity, 1};
        ASSERT_EQ(UartEncode(table, 3, std::span(&byte, 1), 0, 1.0 / 9600, 1.0 / 38400, f).size(), 1u);
        // 9600 baud over 38400 steps/s is four steps per bit. Counting the start bit as bit 0, the
        // parity bit is bit dataBits + 1, so its steps run from 4 × (dataBits + 1) to 3 past that,
        // and +2 lies inside.
        const std::size_t middle = 4 * static_cast<std::size_t>(c.dataBits + 1) + 2;
        EXPECT_EQ((table[middle] >> 3) & 1, c.bit) << c.dataBits << " " << c.parity << " " << c.value;
        EXPECT_EQ((table[middle + 4] >> 3) & 1, 1) << "stop bit";
    }
}

TEST(UartEncode, AStartPastTheTableWritesNoFrameButIdlesTheLineHigh) {
    const std::vector<std::uint8_t> bytes = {0x00};
    // 1544 is one past the last step, so it is past the table too.
    for (std::int64_t start : {std::int64_t{1600}, std::int64_t{1544}, kLanIndexBeyond}) {
        std::array<std::uint8_t, 1544> table{};
        // Bits 0 and 7 are set on every step but step 3, to show they are kept while bit 2
        // changes.
        table.fill(0x81);
        table[3] = 0x00;
        const auto frames = UartEncode(table, 2, bytes, start, 1e-4, 1e-6, {});
        EXPECT_TRUE(frames.empty());
        // Bit 2 is raised on every step, including step 3, and bits 0 and 7 are untouched.
        for (std::size_t i = 0; i < table.size(); ++i)
            EXPECT_EQ(table[i], i == 3 ? 0x04 : 0x85) << i;
    }
}

TEST(UartEncode, AFrameThatDoesNotFitIsCutAtTheEndOfTheTable) {
    std::array<std::uint8_t, 1544> table{};
    const std::vector<std::uint8_t> bytes = {0x00, 0x00};
    // 100 steps per bit: the first frame fills steps 1000..1999 and is cut at 1543.
    const auto frames = UartEncode(table, 0, bytes, 1000, 1e-4, 1e-6, {});
    EXPECT_EQ(frames, (std::vector<std::int64_t>{1000}));
    // The step before the frame idles high, although the table started at 0.
    EXPECT_EQ(table[999], 1);
    EXPECT_EQ(table[1000], 0);
    // Step 1543 is 543 steps into the frame, which is data bit 4 and low for 0x00; no index is
    // returned for the second byte.
    EXPECT_EQ(table[1543], 0);
}

TEST(UartEncode, TakesNoMoreBytesThanItsListHolds) {
    // A very fast generator holds a whole list; bytes past the list are not written.
    std::vector<std::uint8_t> bytes(3000, 0x00);
    std::vector<std::uint8_t> table(120000, 0);
    // 1e-4 s bits over 3e-5 s steps are about 3.3 steps per bit, so 3000 ten-bit frames need about
    // 100000 steps, within 120000. The limit reached is therefore the list's, kLanEncodeMaxBytes.
    const auto frames = UartEncode(table, 1, bytes, 0, 1e-4, 3e-5, {});
    EXPECT_EQ(frames.size(), static_cast<size_t>(kLanEncodeMaxBytes));
}

// ---- The simulated device's protocol lines

TEST(UartDecodeLine, TheSimulatedDevicesProtocolLinesCarryTheTextAndItsReply) {
    const usbkit::SimSignals sim = usbkit::SimSignals::Named("protocols");
    const double rate = 250000.0;
    // 0.06 s at 250 kHz is 15000 samples.
    std::vector<std::uint8_t> busA(static_cast<size_t>(0.06 * rate));
    for (size_t i = 0; i < busA.size(); ++i)
        busA[i] = usbkit::SimBusValue(sim, 0, static_cast<double>(i) / rate, 0);
    for (int line : {0, 1}) {
        LanChannelView v;
        v.data = busA;
        v.bit = line;
        v.count = static_cast<std::int64_t>(busA.size()) - 1;
        v.period = 1.0 / rate;
        const UartEstimate e = UartEstimateSpeed(v);
        EXPECT_EQ(e.error, UartEstimateError::None);
        // The estimate lands exactly on 9600, not merely near it.
        EXPECT_EQ(e.rate, 9600.0);
        std::string text;
        for (const LanDecodedByte& b : UartDecodeLine(v, 0, 1.0 / 9600, {}).bytes)
            text.push_back(static_cast<char>(b.value));
        // 60 ms hold the text (or reply) of the first 50 ms cycle and the start of the next one.
        EXPECT_EQ(text.substr(0, usbkit::SimUartText(line).size()), usbkit::SimUartText(line)) << line;
    }
    EXPECT_EQ(usbkit::SimSignals::Named("").lines[0].pattern,
              usbkit::SimSignals::Defaults().lines[0].pattern);
}

// ---- Reference captures and sigrok-cli

struct ReferenceCase {
    const char* name;
    int line;
    UartFraming framing;
};

const std::vector<ReferenceCase>& UartReferences() {
    // Each reference names its capture, the line to decode and the framing the decoder is given.
    static const std::vector<ReferenceCase> cases = {
        {"uart_9600_8n1", 0, {8, 0, 1}},
        {"uart_19200_7e1_b1", 9, {7, 1, 1}},
        {"uart_115200_8n2", 5, {8, 0, 2}},
        {"uart_1200_5o1_b6", 14, {5, 2, 1}},
    };
    return cases;
}

TEST(UartReference, DecodesWhatSigrokDecodesSaveTheMarkedDifferences) {
    for (const ReferenceCase& c : UartReferences()) {
        const auto capture = protocol_reference::LoadReferenceCapture(c.name);
        ASSERT_TRUE(capture) << c.name;
        const auto golden = protocol_reference::LoadGolden(c.name);
        if (!golden) {
            ADD_FAILURE() << c.name
                          << ": golden file missing; run scripts/protocol_reference.py with sigrok-cli";
            continue;
        }
        const double baud = capture->Option("baudrate").toDouble();
        // bit is the number of samples per bit.
        const double bit = capture->rate / baud;
        const UartLineDecode d = UartDecodeLine(capture->Line(c.line), 0, 1.0 / baud, c.framing);
        // sigrok's data row starts after the start bit.
        auto ours = [&](std::int64_t sigrokStart) -> const LanDecodedByte* {
            // A byte matches when its index plus one bit lies within one bit of sigrok's row
            // start.
            for (const LanDecodedByte& b : d.bytes)
                if (std::abs(static_cast<double>(b.index) + bit - static_cast<double>(sigrokStart)) <= bit)
                    return &b;
            return nullptr;
        };
        std::vector<const LanDecodedByte*> matched;
        for (size_t k = 0; k < golden->size(); ++k) {
            const GoldenRow& g = (*golden)[k];
            const LanDecodedByte* b = ours(g.start);
            // At a frame error, either no byte is listed there or it differs from sigrok's value.
            if (g.mark == "frame-error") {
                EXPECT_TRUE(b == nullptr || b->value != g.value) << c.name << " at " << g.start;
                continue;
            }
            ASSERT_NE(b, nullptr) << c.name << ": no byte near sample " << g.start;
            // A golden row may carry its own expected value in ours, when that is 0 or more;
            // otherwise sigrok's value is expected.
            EXPECT_EQ(b->value, g.ours >= 0 ? g.ours : g.value) << c.name << " at " << g.start;
            matched.push_back(b);
        }
        // Bytes sigrok does not list come only from resynchronising after a frame error.
        for (const LanDecodedByte& b : d.bytes) {
            if (std::find(matched.begin(), matched.end(), &b) != matched.end()) continue;
            bool afterError = false;
            // An unmatched byte passes only if its index plus one bit falls between a frame-error
            // row's start and the next row's start.
            for (size_t k = 0; k + 1 < golden->size(); ++k)
                if ((*golden)[k].mark == "frame-error" && b.index + bit >= (*golden)[k].start &&
                    b.index + bit < (*golden)[k + 1].start)
                    afterError = true;
            EXPECT_TRUE(afterError) << c.name << ": extra byte " << b.value << " at " << b.index;
        }
    }
}

TEST(UartReference, ScriptReproducesTheCheckedInFiles) {
    if (!protocol_reference::HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    QProcess p;
    // The script runs with --check. The wait allows 300 seconds, and on a nonzero exit both output
    // streams are printed.
    p.start("python3", {QStringLiteral(QUARVEL_SOURCE_DIR "/scripts/protocol_reference.py"), "--check"});
    ASSERT_TRUE(p.waitForFinished(300000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString()
                               << p.readAllStandardError().toStdString();
}

TEST(UartReference, SigrokReadsOurEncodedTables) {
    if (!protocol_reference::HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    const std::vector<std::uint8_t> bytes = {'Q', 'v', 0x00, 0xFF, 0x81};
    struct Run {
        UartFraming f;
        const char* options;
    };
    // rx=10 addresses bit 2 of the table, which is given as the second argument. The options' even
    // and odd match framing parity 1 and 2.
    const std::vector<Run> runs = {
        {{8, 0, 1}, "uart:rx=10:baudrate=9600"},
        {{8, 1, 1}, "uart:rx=10:baudrate=9600:parity=even"},
        {{7, 2, 1}, "uart:rx=10:baudrate=9600:data_bits=7:parity=odd"},
        {{8, 0, 2}, "uart:rx=10:baudrate=9600:stop_bits=2"},
    };
    for (const Run& r : runs) {
        // 250 kHz steps: 26 per bit; the table holds five frames of up to 11 bits.
        std::array<std::uint8_t, 1544> table{};
        const auto frames = UartEncode(table, 2, bytes, 10, 1.0 / 9600, 1.0 / 250000, r.f);
        ASSERT_EQ(frames.size(), bytes.size());
        const std::vector<std::uint8_t> none;
        // 250000 is the sample rate that matches the 1/250000 s steps.
        const auto rows = protocol_reference::SigrokDecode(
            protocol_reference::SixteenLineSamples(none, table), 250000, r.options, "uart=rx-data");
        ASSERT_EQ(rows.size(), bytes.size()) << r.options;
        // 7-bit framing sends 0xFF as 0x7F and 0x81 as 0x01, hence the mask.
        for (size_t k = 0; k < rows.size(); ++k)
            EXPECT_EQ(rows[k].second, bytes[k] & ((1 << r.f.dataBits) - 1)) << r.options;
    }
}

} // namespace
} // namespace quarvel

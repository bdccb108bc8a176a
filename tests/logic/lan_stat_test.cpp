/*
 * Tests the per-line statistics of a capture and their text. For each line it checks rising and
 * falling edge counts, the minimum, maximum and mean lengths of high and low pulses, and
 * frequency, formatted for one line or for a whole bus. Square waves and hand-built buses check
 * exact figures and texts. Random captures must match ReferenceStats, a plain-loop version of the
 * measurement, exactly. Reference protocol captures are checked against run-length counts stored
 * beside them. text::SetDecimalSeparatorChar sets shared state, so each test that formats first
 * sets the separator, and a test that changes it puts '.' back.
 */
#include "logic/lan_stat.h"

#include "platform/text/format.h"
#include "support/protocol_reference.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace quarvel {
namespace {

// Unit suffixes passed to the formatter for microseconds, milliseconds, hertz and kilohertz, each
// with its leading space.
const LANStatUnits kUnits{" us", " ms", " Hz", " kHz"};

// A square wave on bit `line`: `high` samples 1, `low` samples 0, `periods` times, after `lead` zeros.
std::vector<std::uint8_t> Square(int line, int high, int low, int periods, int lead = 0) {
    std::vector<std::uint8_t> d(static_cast<size_t>(lead), 0);
    // Rises fall at lead, lead + high + low, and so on; the low run after the last period is never
    // closed by a rise.
    for (int k = 0; k < periods; ++k) {
        d.insert(d.end(), static_cast<size_t>(high), static_cast<std::uint8_t>(1 << line));
        d.insert(d.end(), static_cast<size_t>(low), 0);
    }
    return d;
}

TEST(LANStatCompute, SquareWavesAndTheirTexts) {
    text::SetDecimalSeparatorChar(u'.');
    struct Case {
        const char* name;
        int high, low;
        LANStatTexts want;
    };
    // Each figure fills five characters before its unit, e.g. "500.0", "10.00", " 3.00", " 1850";
    // 10000 us is shown as 10.00 ms, while 1850 us stays in us.
    const std::vector<Case> cases = {
        {"1 kHz",
         500,
         500,
         {"5", "5", "500.0 us", "500.0 us", "500.0 us", "500.0 us", "500.0 us", "500.0 us", " 1.00 kHz"}},
        {"50 Hz",
         10000,
         10000,
         {"5", "5", "10.00 ms", "10.00 ms", "10.00 ms", "10.00 ms", "10.00 ms", "10.00 ms", "50.00 Hz"}},
        {"short pulses",
         3,
         47,
         {"5", "5", " 3.00 us", " 3.00 us", " 3.00 us", "47.00 us", "47.00 us", "47.00 us", "20.00 kHz"}},
        {"long low",
         150,
         1850,
         {"5", "5", "150.0 us", "150.0 us", "150.0 us", " 1850 us", " 1850 us", " 1850 us", "500.0 Hz"}},
    };
    for (const Case& c : cases) {
        // Ten lead zeros put the first rise at sample 10, so 5 periods give 5 rises and 5 falls.
        // At 1 us per sample the 500/500 wave has highs of 500 us and four closed lows of 500 us,
        // and 1/(1000 us) gives 1 kHz.
        const auto d = Square(2, c.high, c.low, 5, 10);
        const LANLineStats s = LANStatCompute(d, static_cast<std::int64_t>(d.size()), 1e-6);
        const LANStatTexts t = LANStatFormat(s[2], kUnits);
        EXPECT_EQ(t.rising, c.want.rising) << c.name;
        EXPECT_EQ(t.falling, c.want.falling) << c.name;
        EXPECT_EQ(t.highMin, c.want.highMin) << c.name;
        EXPECT_EQ(t.highMax, c.want.highMax) << c.name;
        EXPECT_EQ(t.highMean, c.want.highMean) << c.name;
        EXPECT_EQ(t.lowMin, c.want.lowMin) << c.name;
        EXPECT_EQ(t.lowMax, c.want.lowMax) << c.name;
        EXPECT_EQ(t.lowMean, c.want.lowMean) << c.name;
        EXPECT_EQ(t.frequency, c.want.frequency) << c.name;
    }
}

TEST(LANStatCompute, FiguresTakeTheUsersDecimalSeparator) {
    const auto d = Square(0, 500, 500, 3);
    const LANStatTexts t =
        LANStatFormat(LANStatCompute(d, static_cast<std::int64_t>(d.size()), 1e-6)[0], kUnits);
    // t is formatted with '.', then the comma is set for the second format, and '.' is restored
    // before any check, so a failure here cannot leave later tests formatting with a comma.
    text::SetDecimalSeparatorChar(u',');
    const LANStatTexts comma =
        LANStatFormat(LANStatCompute(d, static_cast<std::int64_t>(d.size()), 1e-6)[0], kUnits);
    text::SetDecimalSeparatorChar(u'.');
    EXPECT_EQ(t.highMean, "500.0 us");
    EXPECT_EQ(comma.highMean, "500,0 us");
    EXPECT_EQ(comma.frequency, " 1,00 kHz");
}

TEST(LANStatCompute, QuietLinesAndSingleEdges) {
    text::SetDecimalSeparatorChar(u'.');
    std::vector<std::uint8_t> d(1000, 0x01);
    for (size_t i = 400; i < d.size(); ++i)
        d[i] |= 0x02; // line 1: one rising edge
    const LANLineStats s = LANStatCompute(d, 1000, 1e-6);
    EXPECT_EQ(s[0].rising + s[0].falling, 0);
    EXPECT_EQ(s[1].rising, 1);
    EXPECT_EQ(s[1].falling, 0);
    // One edge, or none, closes no pulse, so the times and the frequency show as zero.
    for (int n : {0, 1, 7}) {
        const LANStatTexts t = LANStatFormat(s[static_cast<size_t>(n)], kUnits);
        EXPECT_EQ(t.highMin, " 0.00 us");
        EXPECT_EQ(t.lowMean, " 0.00 us");
        EXPECT_EQ(t.frequency, " 0.00 Hz");
    }
}

TEST(LANStatFormatBus, EachColumnTakesOneNumberOfDecimals) {
    text::SetDecimalSeparatorChar(u'.');
    // Line 0: high pulses of 48 and 252 us (mean 150); line 1: 48 us only (mean 48); line 3 quiet.
    std::vector<std::uint8_t> d(20, 0);
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 300; ++i) {
            const int high0 = k % 2 == 0 ? 48 : 252;
            d.push_back(static_cast<std::uint8_t>((i < high0 ? 1 : 0) | (i < 48 ? 2 : 0)));
        }
    }
    const LANLineStats s = LANStatCompute(d, static_cast<std::int64_t>(d.size()), 1e-6);
    // On its own each line keeps its own decimals.
    EXPECT_EQ(LANStatFormat(s[0], kUnits).highMin, " 48.0 us");
    EXPECT_EQ(LANStatFormat(s[1], kUnits).highMin, "48.00 us");
    const std::array<LANStatTexts, 8> t = LANStatFormatBus(s, kUnits);
    EXPECT_EQ(t[0].highMin, " 48.0 us");
    EXPECT_EQ(t[1].highMin, " 48.0 us");
    EXPECT_EQ(t[3].highMin, "  0.0 us");
    EXPECT_EQ(t[0].highMean, "150.0 us");
    EXPECT_EQ(t[1].highMean, " 48.0 us");
    EXPECT_EQ(t[1].lowMean, "252.0 us");
    // A column whose lines all take two decimals keeps them.
    EXPECT_EQ(t[0].frequency, " 2.99 kHz");
    EXPECT_EQ(t[1].frequency, " 3.33 kHz");
    EXPECT_EQ(t[3].frequency, " 0.00 Hz");
}

TEST(LANStatCompute, PulsesOfAMillionSamplesKeepTheirMinimum) {
    text::SetDecimalSeparatorChar(u'.');
    struct Case {
        int high, low;
        const char* highMin;
        const char* lowMin;
    };
    // 250 kHz: 1,000,000 samples are 4 s.
    const Case cases[] = {{1200000, 1200000, " 4800 ms", " 4800 ms"},
                          {1000000, 1000000, " 4000 ms", " 4000 ms"},
                          {1000000, 1500000, " 4000 ms", " 6000 ms"}};
    for (const Case& c : cases) {
        // Two periods give two highs but only one closed low.
        const auto d = Square(5, c.high, c.low, 2, 100);
        // At 4 us per sample a million samples are 4 s; the values are kept in microseconds,
        // exactly high * 4.
        const LANLineStats s = LANStatCompute(d, static_cast<std::int64_t>(d.size()), 4e-6);
        EXPECT_DOUBLE_EQ(s[5].highMin, c.high * 4.0);
        EXPECT_DOUBLE_EQ(s[5].lowMin, c.low * 4.0);
        EXPECT_EQ(LANStatFormat(s[5], kUnits).highMin, c.highMin);
        EXPECT_EQ(LANStatFormat(s[5], kUnits).lowMin, c.lowMin);
    }
}

TEST(LANStatCompute, OnlyTheCountedSamples) {
    // A generator table: 1544 steps, line 0 high in the last of them, then padding zeros.
    std::vector<std::uint8_t> d(2048, 0);
    for (size_t i = 1000; i < 1544; ++i)
        d[i] = 1;
    EXPECT_EQ(LANStatCompute(d, 1544, 1e-6)[0].falling, 0);
    EXPECT_EQ(LANStatCompute(d, 2048, 1e-6)[0].falling, 1);
}

// The measurement as plainly as it can be written: every sample, every line.
LANLineStats ReferenceStats(const std::vector<std::uint8_t>& d, std::int64_t count, double period) {
    struct Kind {
        // A min of -1 marks a kind that has no closed pulse yet.
        std::int64_t min = -1, max = 0, sum = 0, count = 0;
    };
    LANLineStats out{};
    // Microseconds per sample.
    const double us = period * 1e6;
    for (int n = 0; n < 8; ++n) {
        LANLineStat& s = out[static_cast<size_t>(n)];
        Kind high, low;
        std::int64_t last = -1;
        for (std::int64_t i = 1; i < count; ++i) {
            const int was = (d[static_cast<size_t>(i - 1)] >> n) & 1,
                      now = (d[static_cast<size_t>(i)] >> n) & 1;
            if (was == now) continue;
            // Every change counts as an edge, including the first one, which only opens an
            // interval.
            ++(now ? s.rising : s.falling);
            if (last >= 0) {
                // A rise closes a low run and a fall closes a high run; the run before the first
                // edge and the run after the last edge are never measured.
                Kind& k = now ? low : high;
                const std::int64_t len = i - last;
                k.min = k.min < 0 ? len : std::min(k.min, len);
                k.max = std::max(k.max, len);
                k.sum += len;
                ++k.count;
            }
            last = i;
        }
        auto fill = [us](const Kind& k, double& mn, double& mx, double& mean) {
            // A kind with no pulses leaves its fields at the zero set by out{}.
            if (k.count == 0) return;
            mn = static_cast<double>(k.min) * us;
            mx = static_cast<double>(k.max) * us;
            mean = static_cast<double>(k.sum) / static_cast<double>(k.count) * us;
        };
        fill(high, s.highMin, s.highMax, s.highMean);
        fill(low, s.lowMin, s.lowMax, s.lowMean);
        // Frequency comes out in kHz as 1000 / (highMean + lowMean in us), e.g. 1000 / 1000 us = 1
        // kHz; it stays 0 unless both a high and a low were closed.
        if (high.count > 0 && low.count > 0 && s.highMean + s.lowMean > 0.0)
            s.frequency = 1000.0 / (s.highMean + s.lowMean);
    }
    return out;
}

TEST(LANStatCompute, AgreesWithThePlainLoopOnRandomCaptures) {
    // Each line toggles with its own chance per sample, from every sample to almost never, with quiet
    // stretches between bursts; lengths around the 64-sample stretches the walk takes at a time.
    std::mt19937_64 random(20261214);
    for (int round = 0; round < 60; ++round) {
        // The first 12 rounds use short sizes, 0 to 121 in steps of 11; later rounds use sizes up
        // to 40000.
        const std::int64_t size = round < 12 ? round * 11 : static_cast<std::int64_t>(random() % 40000);
        std::array<double, 8> chance{};
        // The chance per sample ranges from 1 down to 10^-4.5, about 3e-5.
        for (double& c : chance)
            c = std::pow(10.0, -std::uniform_real_distribution<double>(0.0, 4.5)(random));
        if (round % 5 == 0) chance[random() % 8] = 1.0; // a line that changes on every sample
        std::vector<std::uint8_t> d(static_cast<size_t>(size));
        std::uint8_t v = static_cast<std::uint8_t>(random());
        std::int64_t quietUntil = 0;
        for (std::int64_t i = 0; i < size; ++i) {
            if (i >= quietUntil && random() % 500 == 0)
                quietUntil = i + static_cast<std::int64_t>(random() % 3000);
            if (i >= quietUntil)
                for (int n = 0; n < 8; ++n)
                    if (std::uniform_real_distribution<double>(0.0, 1.0)(random) <
                        chance[static_cast<size_t>(n)])
                        v ^= static_cast<std::uint8_t>(1u << n);
            d[static_cast<size_t>(i)] = v;
        }
        // count is the whole size, or that less a third or two thirds, so samples past count must
        // be ignored.
        const std::int64_t count = size - static_cast<std::int64_t>(random() % 3) * (size / 3);
        const LANLineStats got = LANStatCompute(d, count, 1e-6 * static_cast<double>(1 + round % 4));
        const LANLineStats want = ReferenceStats(d, count, 1e-6 * static_cast<double>(1 + round % 4));
        for (size_t n = 0; n < 8; ++n) {
            const std::string where = "round " + std::to_string(round) + " line " + std::to_string(n);
            // The doubles are compared exactly, so every figure must come out just as the plain
            // loop computes it, to the last bit.
            EXPECT_EQ(got[n].rising, want[n].rising) << where;
            EXPECT_EQ(got[n].falling, want[n].falling) << where;
            EXPECT_EQ(got[n].highMin, want[n].highMin) << where;
            EXPECT_EQ(got[n].highMax, want[n].highMax) << where;
            EXPECT_EQ(got[n].highMean, want[n].highMean) << where;
            EXPECT_EQ(got[n].lowMin, want[n].lowMin) << where;
            EXPECT_EQ(got[n].lowMax, want[n].lowMax) << where;
            EXPECT_EQ(got[n].lowMean, want[n].lowMean) << where;
            EXPECT_EQ(got[n].frequency, want[n].frequency) << where;
        }
    }
}

TEST(LANStatCompute, AgreesWithARunLengthCount) {
    for (const char* name : {"i2c_100k", "onewire_1m", "uart_9600_8n1", "spi_mode1_msb"}) {
        const auto capture = protocol_reference::LoadReferenceCapture(name);
        ASSERT_TRUE(capture) << name;
        QFile f(protocol_reference::ReferencePath(QString(name) + ".stats"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        // Microseconds per sample at the capture's rate.
        const double us = 1e6 / capture->rate;
        const LANLineStats a = LANStatCompute(capture->busA, static_cast<std::int64_t>(capture->busA.size()),
                                              1.0 / capture->rate);
        const LANLineStats b = LANStatCompute(capture->busB, static_cast<std::int64_t>(capture->busB.size()),
                                              1.0 / capture->rate);
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
            if (line.isEmpty() || line.startsWith('#')) continue;
            const QStringList w = line.split(' ');
            // Each line of the .stats file holds the channel, the rises and the falls, then the
            // high min, max, sum and count, then the same four for low, with all lengths in
            // samples.
            ASSERT_EQ(w.size(), 11);
            const int ch = w[0].toInt();
            // Channels 0..7 are bus A; channels from 8 up are bus B, taken mod 8.
            const LANLineStat& s = (ch < 8 ? a : b)[static_cast<size_t>(ch % 8)];
            const std::string where = std::string(name) + " line " + std::to_string(ch);
            EXPECT_EQ(s.rising, w[1].toLongLong()) << where;
            EXPECT_EQ(s.falling, w[2].toLongLong()) << where;
            auto check = [&](int at, double mn, double mx, double mean) {
                const double count = w[at + 3].toDouble();
                EXPECT_NEAR(mn, w[at].toDouble() * us, 1e-9) << where;
                EXPECT_NEAR(mx, w[at + 1].toDouble() * us, 1e-9) << where;
                // The expected mean is sum / count in samples times us, and 0 when no pulse
                // closed.
                EXPECT_NEAR(mean, count > 0 ? w[at + 2].toDouble() / count * us : 0.0, 1e-9) << where;
            };
            check(3, s.highMin, s.highMax, s.highMean);
            check(7, s.lowMin, s.lowMax, s.lowMean);
        }
    }
}

} // namespace
} // namespace quarvel

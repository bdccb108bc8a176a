#include "logic/lan_stat.h"

#include "support/protocol_reference.h"

#include <QFile>
#include <gtest/gtest.h>

#include <vector>

namespace quarvel {
namespace {

const LANStatUnits kUnits{" us", " ms", " Hz", " kHz"};

// A square wave on bit `line`: `high` samples 1, `low` samples 0, `periods` times, after `lead` zeros.
std::vector<std::uint8_t> Square(int line, int high, int low, int periods, int lead = 0) {
    std::vector<std::uint8_t> d(static_cast<size_t>(lead), 0);
    for (int k = 0; k < periods; ++k) {
        d.insert(d.end(), static_cast<size_t>(high), static_cast<std::uint8_t>(1 << line));
        d.insert(d.end(), static_cast<size_t>(low), 0);
    }
    return d;
}

TEST(LANStatCompute, SquareWavesAndTheirTexts) {
    struct Case {
        const char* name;
        int high, low;
        LANStatTexts want;
    };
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

TEST(LANStatCompute, QuietLinesAndSingleEdges) {
    std::vector<std::uint8_t> d(1000, 0x01);
    for (size_t i = 400; i < d.size(); ++i)
        d[i] |= 0x02; // line 1: one rising edge
    const LANLineStats s = LANStatCompute(d, 1000, 1e-6);
    EXPECT_EQ(s[0].rising + s[0].falling, 0);
    EXPECT_EQ(s[1].rising, 1);
    EXPECT_EQ(s[1].falling, 0);
    for (int n : {0, 1, 7}) {
        const LANStatTexts t = LANStatFormat(s[static_cast<size_t>(n)], kUnits);
        EXPECT_EQ(t.highMin, " 0.00 us");
        EXPECT_EQ(t.lowMean, " 0.00 us");
        EXPECT_EQ(t.frequency, " 0.00 Hz");
    }
}

TEST(LANStatCompute, PulsesOfAMillionSamplesKeepTheirMinimum) {
    // 250 kHz: pulses of 1,200,000 samples are 4.8 s long.
    const auto d = Square(5, 1200000, 1200000, 2, 100);
    const LANLineStats s = LANStatCompute(d, static_cast<std::int64_t>(d.size()), 4e-6);
    EXPECT_DOUBLE_EQ(s[5].highMin, 4.8e6);
    EXPECT_DOUBLE_EQ(s[5].lowMin, 4.8e6);
    EXPECT_EQ(LANStatFormat(s[5], kUnits).highMin, " 4800 ms");
}

TEST(LANStatCompute, OnlyTheCountedSamples) {
    // A generator table: 1544 steps, line 0 high in the last of them, then padding zeros.
    std::vector<std::uint8_t> d(2048, 0);
    for (size_t i = 1000; i < 1544; ++i)
        d[i] = 1;
    EXPECT_EQ(LANStatCompute(d, 1544, 1e-6)[0].falling, 0);
    EXPECT_EQ(LANStatCompute(d, 2048, 1e-6)[0].falling, 1);
}

TEST(LANStatCompute, AgreesWithARunLengthCount) {
    for (const char* name : {"i2c_100k", "onewire_1m", "uart_9600_8n1", "spi_mode1_msb"}) {
        const auto capture = testing::LoadReferenceCapture(name);
        ASSERT_TRUE(capture) << name;
        QFile f(testing::ReferencePath(QString(name) + ".stats"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const double us = 1e6 / capture->rate;
        const LANLineStats a = LANStatCompute(capture->busA, static_cast<std::int64_t>(capture->busA.size()),
                                              1.0 / capture->rate);
        const LANLineStats b = LANStatCompute(capture->busB, static_cast<std::int64_t>(capture->busB.size()),
                                              1.0 / capture->rate);
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
            if (line.isEmpty() || line.startsWith('#')) continue;
            const QStringList w = line.split(' ');
            ASSERT_EQ(w.size(), 11);
            const int ch = w[0].toInt();
            const LANLineStat& s = (ch < 8 ? a : b)[static_cast<size_t>(ch % 8)];
            const std::string where = std::string(name) + " line " + std::to_string(ch);
            EXPECT_EQ(s.rising, w[1].toLongLong()) << where;
            EXPECT_EQ(s.falling, w[2].toLongLong()) << where;
            auto check = [&](int at, double mn, double mx, double mean) {
                const double count = w[at + 3].toDouble();
                EXPECT_NEAR(mn, w[at].toDouble() * us, 1e-9) << where;
                EXPECT_NEAR(mx, w[at + 1].toDouble() * us, 1e-9) << where;
                EXPECT_NEAR(mean, count > 0 ? w[at + 2].toDouble() / count * us : 0.0, 1e-9) << where;
            };
            check(3, s.highMin, s.highMax, s.highMean);
            check(7, s.lowMin, s.lowMax, s.lowMean);
        }
    }
}

} // namespace
} // namespace quarvel

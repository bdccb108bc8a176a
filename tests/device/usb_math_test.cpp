#include "device/usb_math.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using namespace quarvel;

TEST(ClockSnapping, PeriodsAndRatesAreWholeClockCycles) {
    EXPECT_DOUBLE_EQ(SnapPeriod(1e-6) * BaseClockHz, 24.0);
    EXPECT_DOUBLE_EQ(SnapPeriod(1.01e-6) * BaseClockHz, 24.0); // truncated
    EXPECT_DOUBLE_EQ(SnapFrequency(150000.0), 150000.0);
    EXPECT_DOUBLE_EQ(SnapFrequency(140000.0), BaseClockHz / 171.0);
    EXPECT_GE(SnapFrequency(140000.0), 140000.0);
    EXPECT_DOUBLE_EQ(SnapFrequency(400.0), 400.0);
    EXPECT_DOUBLE_EQ(SnapFrequency(BaseClockHz), BaseClockHz);
    // Out of range: no division by zero.
    EXPECT_DOUBLE_EQ(SnapFrequency(5e7), BaseClockHz);
}

TEST(ClockSnapping, AWholeNumberOfCyclesSnapsToItself) {
    // 10 us is 240 cycles, though 1e-5 * 24e6 comes out just below 240 in doubles.
    for (int cycles : {240, 120, 1800, 24, 1, 2400000}) {
        const double period = cycles / BaseClockHz;
        EXPECT_EQ(SnapPeriod(period), period) << cycles;
        EXPECT_EQ(SnapPeriod(cycles * 1e-6 / 24.0), period) << cycles;
    }
    EXPECT_EQ(SnapPeriod(10e-6), 240.0 / BaseClockHz);
    EXPECT_EQ(SnapPeriod(5e-6), 120.0 / BaseClockHz);
    EXPECT_EQ(SnapPeriod(75e-6), 1800.0 / BaseClockHz);
    // Truncation still applies to what is really between two counts.
    EXPECT_EQ(SnapPeriod(240.5 / BaseClockHz), 240.0 / BaseClockHz);
    EXPECT_EQ(SnapPeriod((240.0 - 1e-6) / BaseClockHz), 239.0 / BaseClockHz);
    for (int k = 1; k <= 20000; ++k) {
        const double rate = BaseClockHz / k;
        ASSERT_EQ(SnapFrequency(rate), rate) << k;
    }
    // A rate a little above a divider's still takes the next divider up, never below the request.
    EXPECT_EQ(SnapFrequency(BaseClockHz / 160.0 * (1.0 + 1e-6)), BaseClockHz / 159.0);
}

TEST(TextHelpers, BytesAndBinaryAndHexText) {
    EXPECT_EQ(ByteToBinStr(0xA5, true), "1010.0101");
    EXPECT_EQ(ByteToBinStr(0x01, false), "00000001");
    EXPECT_EQ(HexStrToInt(" 1f "), 31);
    EXPECT_EQ(HexStrToInt("FFFF"), 65535);
    EXPECT_EQ(HexStrToInt(""), 0);
    EXPECT_EQ(BinStrToInt("102"), 4);
    EXPECT_EQ(BinStrToInt("  1011 "), 11);
    EXPECT_EQ(BinStrToInt(""), 0);
    EXPECT_EQ(BoolToByte(true), 1);
    EXPECT_EQ(BoolToByte(false), 0);
    EXPECT_TRUE(ByteToBool(0x80));
    EXPECT_FALSE(ByteToBool(0));
}

TEST(TextHelpers, FormatTimeUsWorksOnWholeMicroseconds) {
    const double day = 86400.0;
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {3600 + 2 * 60 + 3.004005, "02:03:004:005"},
        {0.0009996, "00:00:001:000"}, // 999.6 us rounds up into the milliseconds
        {59.9999996, "01:00:000:000"},
        {0.0, "00:00:000:000"},
        {0.000999, "00:00:000:999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatTimeUs(c.seconds / day), c.text) << c.seconds;
}

namespace {

std::vector<double> Sine(int count, double fs, double f, double amplitude, double offset) {
    std::vector<double> v(count);
    for (int i = 0; i < count; ++i)
        v[i] = offset + amplitude * std::sin(2 * std::numbers::pi * f * i / fs + 0.3);
    return v;
}

} // namespace

TEST(MeasureSignal, Table) {
    struct Case {
        const char* name;
        std::vector<double> data;
        double fs;
        double uc, uv, umax, umin, f; // f < 0: check only that F is 0 or not
    };
    const double amp = 1.5;
    std::vector<Case> cases = {
        {"constant", std::vector<double>(1000, 2.5), 1e6, 2.5, 0.0, 2.5, 2.5, 0.0},
        // 1 kHz sine over exactly 10 periods: Uv = A / sqrt(2)
        {"sine", Sine(10000, 1e6, 1000.0, amp, 0.5), 1e6, 0.5, amp / std::sqrt(2.0), 0.5 + amp, 0.5 - amp,
         1000.0},
        // 10 kHz sine sampled at 100 kHz: crossings 5 samples apart are above 1.25 samples and count
        {"crossings every 5 samples at 100 kHz", Sine(1000, 1e5, 1e4, 1.0, 0.0), 1e5, 0.0, 1 / std::sqrt(2.0),
         -1, -1, 1e4},
        // 100 kHz sine at 1 MHz: crossings 5 samples apart are inside the 12.5-sample window; the frequency
        // cannot be told (never 33.3 kHz)
        {"100 kHz at 1 MHz", Sine(1000, 1e6, 1e5, 1.0, 0.0), 1e6, 0.0, 1 / std::sqrt(2.0), -1, -1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRSignalParams p;
        MeasureSignal(c.data.data(), static_cast<int>(c.data.size()), p, c.fs);
        EXPECT_NEAR(p.Uc, c.uc, 1e-9);
        EXPECT_NEAR(p.Uv, c.uv, 1e-6);
        if (c.umax >= 0) {
            EXPECT_NEAR(p.Umax, c.umax, 1e-4);
            EXPECT_NEAR(p.Umin, c.umin, 1e-4);
        }
        if (c.f == 0.0) {
            EXPECT_EQ(p.F, 0.0);
        } else {
            EXPECT_NEAR(p.F, c.f, c.f * 1e-3);
        }
    }
}

TEST(MeasureSignal, OneSpikeBesideACrossingStillReads) {
    // Clean sines and the same with one sample negated just after a rising crossing, over the frequency
    // range at the two sample rates. Each reads within 1 %, or 0 where the crossings are closer than the
    // skip window (never a wrong frequency).
    for (double fs : {1e6, 8e6}) {
        for (double f : {1e3, 2e3, 5e3, 10e3, 20e3, 25e3, 30e3, 35.7e3, 45e3, 50e3, 70e3, 100e3}) {
            const int count = fs > 1e6 ? 65536 : 8192;
            for (bool spike : {false, true}) {
                SCOPED_TRACE(testing::Message() << f << " Hz at " << fs << " Hz, spike " << spike);
                std::vector<double> v(count);
                for (int i = 0; i < count; ++i)
                    v[i] = std::sin(2 * std::numbers::pi * f * i / fs + 0.3);
                if (spike) {
                    // The first rising crossing after a tenth of the record.
                    int i = count / 10;
                    while (!(v[i - 1] < 0.0 && v[i] >= 0.0))
                        ++i;
                    v[i + 1] = -v[i + 1];
                }
                TRSignalParams p;
                MeasureSignal(v.data(), count, p, fs);
                const bool readable = fs / (2.0 * f) > fs / 80000.0;
                if (readable)
                    EXPECT_NEAR(p.F, f, f * 0.01);
                else
                    EXPECT_EQ(p.F, 0.0);
            }
        }
    }
}

TEST(MeasureSignal, CrossingIntervalsMustBeMoreThanThree) {
    // Fs = 1 kHz, 50 Hz sine: a crossing every 10 samples. Counted crossings start after the first one; 5
    // crossings give 4 intervals, 4 crossings give 3.
    const double fs = 1000.0;
    auto crossings = [&](int n) {
        // samples up to just past crossing n (the phase is chosen so that the first crossing is at 5.5)
        std::vector<double> v;
        for (int i = 0; i < 10 * n + 3; ++i)
            v.push_back(std::sin(2 * std::numbers::pi * 50.0 * (i - 5.5) / fs));
        return v;
    };
    TRSignalParams p;
    auto four = crossings(4);
    MeasureSignal(four.data(), static_cast<int>(four.size()), p, fs);
    EXPECT_EQ(p.F, 0.0);
    auto five = crossings(5);
    MeasureSignal(five.data(), static_cast<int>(five.size()), p, fs);
    EXPECT_NEAR(p.F, 50.0, 0.5);
}

TEST(MeasureSignal, NoiseNearTheCrossingsIsSkipped) {
    // A 1 kHz sine at 1 MHz with sample-to-sample jitter: several crossings close together at each true one.
    auto v = Sine(20000, 1e6, 1000.0, 1.0, 0.0);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] += (i % 2 ? 0.005 : -0.005);
    TRSignalParams p;
    MeasureSignal(v.data(), static_cast<int>(v.size()), p, 1e6);
    EXPECT_NEAR(p.F, 1000.0, 5.0);
}

TEST(MeasureSignal, NoSamplesGivesZeros) {
    TRSignalParams p{1, 2, 3, 4, 5};
    MeasureSignal(nullptr, 0, p, 1e6);
    EXPECT_EQ(p.Uc, 0.0);
    EXPECT_EQ(p.Uv, 0.0);
    EXPECT_EQ(p.Umax, 0.0);
    EXPECT_EQ(p.Umin, 0.0);
    EXPECT_EQ(p.F, 0.0);
    const double one = 3.0;
    MeasureSignal(&one, 1, p, 1e6);
    EXPECT_EQ(p.Uc, 3.0);
    EXPECT_EQ(p.F, 0.0);
}

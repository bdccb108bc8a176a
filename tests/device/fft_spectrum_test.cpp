/*
 * Tests the spectrum calculation and its helper functions against synthetic signals whose answers
 * are known in advance. Channel holds the sample and spectrum arrays, fills them with sines on
 * exact bins, and hands FFTCalcSpectrum a state that refers to them. Rig pairs two channels with
 * common settings and carries each channel's spectrum count from one run to the next, which
 * redraw-only runs depend on. Later tests compare results with stored reference tables and check
 * the clamps, text formats and reading-mode choice on their own. The fixture sets the C locale so
 * number texts use a dot.
 */
#include "device/fft_spectrum.h"

#include "device/filter_curve.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using namespace quarvel;

namespace {

// One channel's arrays and state, as the page holds them.
struct Channel {
    // 65536 is the largest size FFTClampPipeSize returns, so every block size fits these arrays.
    std::vector<double> samples = std::vector<double>(65536, 0.0);
    std::vector<double> spectrum = std::vector<double>(65536, 0.0);
    TRSignalParams params;
    TRFilterCurve curve;

    // tones: {bin, amplitude}; exact bins of an n-point block.
    void Tones(int n, std::initializer_list<std::pair<double, double>> tones, double offset = 0.0) {
        for (int i = 0; i < n; ++i) {
            double v = offset;
            for (const auto& [bin, amplitude] : tones)
                v += amplitude * std::sin(2 * std::numbers::pi * bin * i / n);
            samples[static_cast<size_t>(i)] = v;
        }
    }
    // The calculation fills the channel's own spectrum vector, which tests read back afterwards.
    // The state therefore refers to this channel's arrays, curve and params, and the channel must
    // outlive the run.
    FFTChannelState State(int n, bool on) {
        FFTChannelState s;
        s.samples = samples;
        s.sampleCount = n;
        s.acqOn = on;
        s.spectrum = spectrum;
        s.curve = &curve;
        s.params = &params;
        return s;
    }
};

struct Rig {
    Channel a, b;
    bool dB = false, dBUmax = false; // channel A's scale
    std::array<FFTChannelState, 2> states;
    FFTCalcSettings settings;

    Rig() { settings.fs = 200000.0; }
    FFTCalcResult Run(int nA, bool onA, int nB = 0, bool onB = false) {
        // Fresh states would reset spectrumCount. Keeping it lets a redraw-only run reuse the
        // spectrum the last run left, while the calculation itself sets the count to 0 for a
        // channel that is off.
        const int keepA = states[0].spectrumCount, keepB = states[1].spectrumCount;
        states = {a.State(nA, onA), b.State(nB, onB)};
        states[0].spectrumCount = keepA;
        states[1].spectrumCount = keepB;
        states[0].dB = dB;
        states[0].dBUmax = dBUmax;
        return FFTCalcSpectrum(states, settings);
    }
};

class FFTSpectrumTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(FFTSpectrumTest, PureSineGivesItsBinAmplitudeAndFrequency) {
    Rig r;
    r.a.Tones(8192, {{41, 1.0}});
    const FFTCalcResult res = r.Run(8192, true);
    const FFTChannelOutcome& o = res.channels[0];
    ASSERT_TRUE(o.computed);
    EXPECT_NEAR(o.a1, 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(o.f1, 41 * 200000.0 / 8192); // 1000.98 Hz
    // The frequency text is rounded to whole hertz.
    EXPECT_EQ(o.f1Text, "1001");
    EXPECT_NEAR(o.max, 1.0, 1e-9);
    EXPECT_EQ(o.hdText.trimmed(), "0.00");
    // 4096 bins and the Nyquist end point, in kHz.
    ASSERT_EQ(o.x.size(), 4097u);
    // Points are spaced fs / n apart in kHz (200 / 8192), and the last one sits at fs / 2 = 100.
    EXPECT_DOUBLE_EQ(o.x[1], 200.0 / 8192);
    EXPECT_DOUBLE_EQ(o.x.back(), 100.0);
    // The end point repeats the last bin's value.
    EXPECT_EQ(o.y.back(), o.y[4095]);
    // 1 / sqrt(2) is the RMS of a sine with amplitude 1.
    EXPECT_NEAR(r.a.params.Uv, 1.0 / std::sqrt(2.0), 1e-6); // measured on the raw samples
    EXPECT_FALSE(res.channels[1].computed);
}

// Distortion cases on exact bins; fs chosen so that the harmonics fall on bins.
struct DistortionCase {
    const char* name;
    double fs;
    int n;
    std::vector<std::pair<double, double>> tones; // {frequency in Hz, amplitude}
    // harmonics is the count asked for. hd is the root-sum-square of the harmonic ratios to the
    // fundamental and k3 the third harmonic's ratio, both compared after trimming.
    int harmonics;
    const char* hd; // empty: no distortion shown
    const char* k3;
};

class FFTDistortionTest : public FFTSpectrumTest, public ::testing::WithParamInterface<DistortionCase> {};

TEST_P(FFTDistortionTest, Figures) {
    const DistortionCase& c = GetParam();
    Rig r;
    r.settings.fs = c.fs;
    r.settings.harmonics = c.harmonics;
    for (int i = 0; i < c.n; ++i) {
        double v = 0.0;
        for (const auto& [f, amplitude] : c.tones)
            v += amplitude * std::sin(2 * std::numbers::pi * f / c.fs * i);
        r.a.samples[static_cast<size_t>(i)] = v;
    }
    const FFTChannelOutcome o = r.Run(c.n, true).channels[0];
    ASSERT_TRUE(o.computed);
    EXPECT_EQ(o.hdText.trimmed(), QString::fromLatin1(c.hd));
    EXPECT_EQ(o.k3Text.trimmed(), QString::fromLatin1(c.k3));
}

// Each case picks fs and n so that every tone falls on a bin: 204800 / 8192 = 25 Hz, so 30 kHz is
// bin 1200. In ten, sqrt(3 * 0.01) = 0.17. In large, the ratios 0.8 and 0.9 give sqrt(1.45) =
// 1.20, shown as 1.2. The case name becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, FFTDistortionTest,
    ::testing::Values(
        // 0.1 and 0.05 of the fundamental: sqrt(0.01 + 0.0025) = 0.11.
        DistortionCase{
            "harmonics",
            200000.0,
            8192,
            {{41 * 200000.0 / 8192, 1.0}, {82 * 200000.0 / 8192, 0.1}, {123 * 200000.0 / 8192, 0.05}},
            2,
            "0.11",
            "0.05"},
        // 30 kHz: 60 and 90 kHz lie below Fs / 2.
        DistortionCase{
            "f30k", 204800.0, 8192, {{30000, 1.0}, {60000, 0.1}, {90000, 0.05}}, 2, "0.11", "0.05"},
        // 40 kHz: the third harmonic lies above Fs / 2, nothing is shown.
        DistortionCase{"f40k", 204800.0, 8192, {{40000, 1.0}, {80000, 0.1}}, 2, "", ""},
        // Ten harmonics asked at just above Fs / 10: 2, 3 and 4 count, the fifth (above Fs / 2) does not.
        DistortionCase{"ten",
                       204800.0,
                       8192,
                       {{20500, 1.0}, {41000, 0.1}, {61500, 0.1}, {82000, 0.1}, {100000, 0.5}},
                       10,
                       "0.17",
                       "0.10"},
        // A ratio above 1 gets one decimal.
        DistortionCase{
            "large", 204800.0, 8192, {{20000, 0.5}, {40000, 0.4}, {60000, 0.45}}, 2, "1.2", "0.90"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FFTSpectrumTest, FundamentalTexts) {
    // 12600 Hz is rounded to 13 with a K suffix, 9999 stays whole hertz, and 800 gains a trailing
    // space.
    EXPECT_EQ(FFTFundamentalText(12600.0), "13  K");
    EXPECT_EQ(FFTFundamentalText(9999.0), "9999");
    EXPECT_EQ(FFTFundamentalText(800.0), "800 ");
}

TEST_F(FFTSpectrumTest, TypedFundamentalTakesTheBinNearItEvenWithThePeakElsewhere) {
    Rig r;
    r.settings.fs = 204800.0;                // 25 Hz bins
    // At 25 Hz bins these tones are bins 40 and 32. The typed 800 makes bin 32 the fundamental, so
    // its 0.3 is read rather than the larger peak.
    r.a.Tones(8192, {{40, 1.0}, {32, 0.3}}); // 1000 Hz peak, 800 Hz smaller
    r.settings.autoFundamental = false;
    r.settings.fundamentalText = QStringLiteral("800");
    const FFTCalcResult res = r.Run(8192, true);
    EXPECT_NEAR(res.channels[0].a1, 0.3, 1e-9);
    EXPECT_DOUBLE_EQ(res.channels[0].f1, 800.0);
    EXPECT_EQ(res.channels[0].f1Text, "800 ");
    EXPECT_TRUE(res.fundamentalRead);
    EXPECT_EQ(res.fundamental.text, "800");
}

TEST_F(FFTSpectrumTest, DecibelsFloorAtMinus60AndUmaxPutsTheLargestBinAtZero) {
    Rig r;
    r.a.Tones(1024, {{10, 1.0}, {20, 1e-6}});
    r.Run(1024, true);
    r.dB = true;
    // The first run computes the spectrum; this redraw only rescales what it left to decibels.
    r.settings.redrawOnly = true;
    FFTChannelOutcome o = r.Run(1024, true).channels[0];
    // dBu refer to 0.775 V RMS: a sine of 1 V amplitude is 0.707 V RMS, -0.80 dBu.
    EXPECT_NEAR(o.y[10], 20 * std::log10(std::sqrt(0.5) / 0.775), 1e-6);
    EXPECT_NEAR(o.y[10], -0.7963, 1e-4);
    EXPECT_EQ(o.y[20], -60.0); // 1e-6 V is below -60 dBu
    EXPECT_EQ(o.y[30], -60.0); // an empty bin
    EXPECT_FALSE(o.figures);   // a redraw leaves the figures alone
    r.a.Tones(1024, {{10, 1.0}, {20, 0.1}});
    r.settings.redrawOnly = false;
    r.Run(1024, true);
    r.settings.redrawOnly = true;
    // Relative to the largest bin, 1.0 becomes 0 dB and 0.1 becomes 20 log10(0.1) = -20 dB.
    r.dBUmax = true;
    r.a.Tones(1024, {}); // a redraw reads the kept spectrum only
    o = r.Run(1024, true).channels[0];
    EXPECT_NEAR(o.y[10], 0.0, 1e-9);
    EXPECT_NEAR(o.y[20], -20.0, 1e-6);
}

TEST_F(FFTSpectrumTest, UmaxOfAWeakSpectrumIsFlatAtTheFloor) {
    Rig r;
    // 0.0005 V is 0.000354 V RMS, which is 20 log10(0.000354 / 0.775) = -66.8 dBu, already under
    // the -60 floor. With Umax on, every point, the peak included, stays at -60.
    r.a.Tones(1024, {{10, 0.0005}});
    r.Run(1024, true);
    // The states are edited in place so they keep the count the previous run left; Run would
    // rebuild them.
    r.states[0].dB = r.states[0].dBUmax = true;
    r.settings.redrawOnly = true;
    const FFTChannelOutcome o = FFTCalcSpectrum(r.states, r.settings).channels[0];
    for (double y : o.y)
        ASSERT_EQ(y, -60.0);
}

TEST_F(FFTSpectrumTest, ChannelBAloneAfterATwoChannelRunUsesItsOwnCount) {
    Rig r;
    r.a.Tones(8192, {{41, 1.0}});
    r.b.Tones(8192, {{82, 0.5}});
    r.Run(8192, true, 8192, true);
    // Channel A off; B with a 1024-sample block at bin 5.
    r.b.Tones(1024, {{5, 0.5}});
    // The previous run left both counts set. This run turns A off and shrinks B to 1024 samples.
    const FFTCalcResult res = r.Run(8192, false, 1024, true);
    EXPECT_FALSE(res.channels[0].computed);
    EXPECT_EQ(r.states[0].spectrumCount, 0);
    const FFTChannelOutcome& b = res.channels[1];
    ASSERT_TRUE(b.computed);
    // B's spacing follows its own 1024 points: 200 / 1024 kHz, 512 bins plus the end point, with
    // bin 5 at 976.5625 Hz.
    EXPECT_DOUBLE_EQ(b.df, 200.0 / 1024);
    EXPECT_EQ(b.x.size(), 513u);
    EXPECT_DOUBLE_EQ(b.f1, 5 * 200000.0 / 1024);
    EXPECT_NEAR(b.a1, 0.5, 1e-9);
}

TEST_F(FFTSpectrumTest, TypedTextsWithoutEnterAreClamped) {
    struct Case {
        const char* text;
        double value;
        const char* shown;
    };
    // value is what the typed text turns into and shown is its text. The huge entry stops at
    // knobRate / 3, and entries under 1 Hz become 1.
    const Case cases[] = {
        {"0", 1.0, "1"},                                            // DC bin: no fundamental amplitude
        {"99999999999999999999", 200000.0 / 3, "66666.6666666667"}, // beyond Fs / 3
        {"0.5", 1.0, "1"},
        {"abc", 800.0, "800"}, // keeps the value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Rig r;
        r.a.Tones(8192, {{41, 1.0}});
        r.settings.autoFundamental = false;
        r.settings.fundamentalText = QString::fromLatin1(c.text);
        r.settings.knobRate = 200000.0;
        const FFTCalcResult res = r.Run(8192, true);
        EXPECT_DOUBLE_EQ(res.fundamental.value, c.value);
        EXPECT_EQ(res.fundamental.text, c.shown);
        const FFTChannelOutcome& o = res.channels[0];
        EXPECT_TRUE(o.computed);
        // At 200000 / 8192 = 24.4 Hz per bin, 1 Hz falls in bin 0, so neither an amplitude nor
        // distortion is reported.
        if (c.value < 100.0) {
            EXPECT_EQ(o.a1, 0.0);
            EXPECT_TRUE(o.hdText.isEmpty());
        }
    }
}

TEST_F(FFTSpectrumTest, ConstantInputAfterASineHasNoFundamental) {
    Rig r;
    r.a.Tones(1024, {{10, 1.0}});
    // The sine leaves a fundamental behind that the constant input must clear. The loop runs twice
    // to show nothing carries over either way.
    ASSERT_FALSE(r.Run(1024, true).channels[0].f1Text.isEmpty());
    r.settings.freqUnit = 1000.0;
    for (int run = 0; run < 2; ++run) {
        r.a.Tones(1024, {}, 0.5);
        const FFTChannelOutcome o = r.Run(1024, true).channels[0];
        ASSERT_TRUE(o.computed);
        EXPECT_FALSE(o.fundamental);
        EXPECT_EQ(o.f1, 0.0);
        EXPECT_TRUE(o.f1Text.isEmpty());
        EXPECT_TRUE(o.hdText.isEmpty());
        EXPECT_TRUE(o.k3Text.isEmpty());
        // The largest value is the 0.5 offset, in bin 0.
        EXPECT_NEAR(o.max, 0.5, 1e-12);
    }
}

TEST_F(FFTSpectrumTest, RefusedCurveShowsNothingAndLeavesTheSamples) {
    Rig r;
    r.a.Tones(1024, {{10, 1.0}});
    r.a.curve.CountPoint = 2;
    r.a.curve.Points[0] = {1000.0, 1.0};
    r.a.curve.Points[1] = {10.0, 1.0}; // frequencies out of order
    // Without curveOn this run computes normally and leaves a nonzero count, so the refusal below
    // is shown to clear it.
    r.Run(1024, true);
    // The samples are regenerated so the comparison starts from unprocessed tones.
    r.a.Tones(1024, {{10, 1.0}});
    const std::vector<double> before(r.a.samples.begin(), r.a.samples.begin() + 1024);
    r.states = {r.a.State(1024, true), r.b.State(0, false)};
    r.states[0].curveOn = true;
    const FFTCalcResult res = FFTCalcSpectrum(r.states, r.settings);
    EXPECT_EQ(res.channels[0].status, SpectrumStatus::CurveRefused);
    EXPECT_FALSE(res.channels[0].computed);
    EXPECT_TRUE(res.channels[0].x.empty());
    EXPECT_EQ(r.states[0].spectrumCount, 0);
    // The refused curve is never applied to the samples.
    EXPECT_EQ(std::vector<double>(r.a.samples.begin(), r.a.samples.begin() + 1024), before);
}

TEST_F(FFTSpectrumTest, UnsupportedSizeOrNoSampleRateComputesNothing) {
    Rig r;
    r.a.Tones(1000, {{10, 1.0}});
    // 1000 samples is reported as an unsupported size, whereas 512, 1024 and 8192 are computed
    // elsewhere in these tests.
    EXPECT_EQ(r.Run(1000, true).channels[0].status, SpectrumStatus::SizeNotSupported);
    EXPECT_FALSE(r.Run(1000, true).channels[0].computed);
    // A sample rate of zero or below is refused as well.
    r.settings.fs = 0.0;
    EXPECT_FALSE(r.Run(1024, true).channels[0].computed);
    r.settings.fs = -5.0;
    EXPECT_FALSE(r.Run(1024, true).channels[0].computed);
}

TEST_F(FFTSpectrumTest, HarmonicPeakSearchesTenPercentAroundTheCentre) {
    std::vector<double> s(100, 0.0);
    s[18] = 3.0;
    s[22] = 4.0;
    s[23] = 9.0;
    // With centre 20 the search spans 10% either side, so the 9.0 at bin 23 is outside it. The
    // third argument caps the top, so 21 leaves out bin 22, and a cap below the start leaves
    // nothing, giving 0.
    EXPECT_EQ(FFTHarmonicPeak(s, 20, 50), 4.0); // bins 18 .. 22
    EXPECT_EQ(FFTHarmonicPeak(s, 20, 21), 3.0); // limited
    EXPECT_EQ(FFTHarmonicPeak(s, 20, 10), 0.0); // empty range
}

TEST_F(FFTSpectrumTest, OptionRanges) {
    // Pipe sizes end up between 2048 and 65536, with 3000 going down to 2048. The buffer index
    // stays within 0..39 and harmonics within 2..10.
    EXPECT_EQ(FFTClampPipeSize(100000), 65536);
    EXPECT_EQ(FFTClampPipeSize(3000), 2048);
    EXPECT_EQ(FFTClampPipeSize(-1), 2048);
    EXPECT_EQ(FFTClampPipeSize(16384), 16384);
    EXPECT_EQ(FFTClampIndexBuf(50), 39);
    EXPECT_EQ(FFTClampIndexBuf(-3), 0);
    EXPECT_EQ(FFTClampHarmonics(0), 2);
    EXPECT_EQ(FFTClampHarmonics(25), 10);
}

TEST_F(FFTSpectrumTest, ReadingModeByRateAndThreshold) {
    // count_fft_index_buf = 10: 1 kHz and below stream; with both channels the threshold is 500 Hz.
    const double threshold = kFFTRatePositions[9];
    struct Case {
        double rate;
        bool both, buffered;
    };
    // A rate equal to the threshold still streams with the requested 8192 samples, while a rate
    // above it is buffered with 1024.
    for (const Case c : {Case{1000, false, false}, Case{2000, false, true}, Case{500, true, false},
                         Case{700, true, true}, Case{100, false, false}}) {
        const FFTReadingChoice r = FFTChooseReading(c.rate, threshold, c.both, 8192);
        EXPECT_EQ(r.bufMode, c.buffered) << c.rate;
        EXPECT_EQ(r.sampleCount, c.buffered ? 1024 : 8192);
    }
    EXPECT_TRUE(FFTChooseReading(100, 0.0, false, 8192).bufMode); // 0: always buffered
}

TEST_F(FFTSpectrumTest, EmptyAxisSpansHalfTheRate) {
    // 200 kHz is shown in kHz (unit 1000), while 8000 stays in Hz. With 4 as the second argument
    // the span is a quarter of 0..100, centred at 50: 37.5 to 62.5.
    FFTAxisSpan a = FFTEmptyAxis(200000.0, 1.0);
    EXPECT_EQ(a.unit, 1000.0);
    EXPECT_DOUBLE_EQ(a.minimum, 0.0);
    EXPECT_DOUBLE_EQ(a.maximum, 100.0);
    a = FFTEmptyAxis(8000.0, 1.0);
    EXPECT_EQ(a.unit, 1.0);
    EXPECT_DOUBLE_EQ(a.maximum, 4000.0);
    a = FFTEmptyAxis(200000.0, 4.0);
    EXPECT_DOUBLE_EQ(a.minimum, 37.5);
    EXPECT_DOUBLE_EQ(a.maximum, 62.5);
}

TEST_F(FFTSpectrumTest, FundamentalEntry) {
    // 90000 exceeds 200000 / 3 and is clamped, 0.5 rises to 1, and empty text keeps the current
    // 1234.
    EXPECT_EQ(FFTFundamentalEntered("90000", 800, 200000).text, "66666.6666666667");
    EXPECT_EQ(FFTFundamentalEntered("0.5", 800, 200000).value, 1.0);
    EXPECT_EQ(FFTFundamentalEntered("", 1234, 200000).value, 1234.0);
}

TEST_F(FFTSpectrumTest, BlackmanHarrisSpectrumMatchesNumpy) {
    const double reference[] = {
#include "device/data/spectrum_reference.inc"
    };
    Rig r;
    const int n = 1024;
    for (int i = 0; i < n; ++i)
        r.a.samples[static_cast<size_t>(i)] = 0.1 + 0.8 * std::sin(2 * std::numbers::pi * 50.3 * i / n) +
                                              0.2 * std::sin(2 * std::numbers::pi * 151.7 * i / n + 0.5);
    // 10240 / 1024 = 10 Hz bins, so the 50.3-cycle tone sits between bins 50 and 51. f1 must still
    // be read as 503 Hz rather than a bin centre.
    r.settings.fs = 10240.0;
    r.settings.window = 4;
    const FFTChannelOutcome o = r.Run(n, true).channels[0];
    ASSERT_TRUE(o.computed);
    // Every bin from 0 to n / 2 must match the table within 1e-12.
    for (int k = 0; k <= n / 2; ++k)
        ASSERT_NEAR(r.a.spectrum[static_cast<size_t>(k)], reference[k], 1e-12) << k;
    EXPECT_NEAR(o.f1, 50.3 * 10.0, 0.01); // read between the bins
}

TEST_F(FFTSpectrumTest, PeaksBetweenBinsReadTheSameWithEveryWindow) {
    // A square wave's first odd harmonics at 1, 3 and 5 kHz fall between the bins of 512 points at 20 kHz
    // (bin width 39.0625 Hz): the fundamental, its amplitude and the third-harmonic ratio read alike with
    // each window and match a zero-padded transform's peaks.
    struct Reference {
        // Each row gives a window number with the expected frequency and amplitude of the
        // fundamental and of the third harmonic.
        int window;
        double f1, a1, f3, a3;
    };
    const Reference references[] = {
#include "device/data/spectrum_peaks_reference.inc"
    };
    const int n = 512;
    const double fs = 20000.0;
    for (const Reference& ref : references) {
        Rig r;
        for (int i = 0; i < n; ++i) {
            const double t = i / fs;
            // These are the first three terms of a square wave's series, at 1/3 and 1/5 of the
            // fundamental's amplitude.
            r.a.samples[static_cast<size_t>(i)] = std::sin(2 * std::numbers::pi * 1000.0 * t) +
                                                  std::sin(2 * std::numbers::pi * 3000.0 * t) / 3.0 +
                                                  std::sin(2 * std::numbers::pi * 5000.0 * t) / 5.0;
        }
        r.settings.fs = fs;
        r.settings.freqUnit = 1.0;
        r.settings.window = static_cast<std::uint8_t>(ref.window);
        const FFTChannelOutcome o = r.Run(n, true).channels[0];
        SCOPED_TRACE(ref.window);
        ASSERT_TRUE(o.computed);
        EXPECT_NEAR(o.f1, ref.f1, 0.5);
        EXPECT_NEAR(o.a1, ref.a1, 0.005);
        EXPECT_EQ(o.f1Text.trimmed(), "1000");
        // Without a window the other tones' leakage lifts the ratio a little, in the reference as well.
        EXPECT_EQ(o.k3Text, FFTRatioText(std::nearbyint(ref.a3 / ref.a1 / 0.01) * 0.01));
        EXPECT_NEAR(ref.a3 / ref.a1, 1.0 / 3.0, 0.005);
    }
}

TEST_F(FFTSpectrumTest, SineOnABinReadsItsAmplitudeWhateverTheWindow) {
    // The window's coherent gain is divided out of the shown spectrum.
    for (int window = 0; window <= 4; ++window) {
        Rig r;
        r.a.Tones(1024, {{100, 1.0}});
        r.settings.window = static_cast<std::uint8_t>(window);
        const FFTChannelOutcome o = r.Run(1024, true).channels[0];
        ASSERT_TRUE(o.computed);
        // Bin 100 and the maximum both read 1.0 within 1e-12 for windows 0 through 4.
        EXPECT_NEAR(r.a.spectrum[100], 1.0, 1e-12) << window;
        EXPECT_NEAR(o.max, 1.0, 1e-12) << window;
    }
}

} // namespace

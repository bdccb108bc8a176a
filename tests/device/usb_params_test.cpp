/*
 * Checks the builders that turn page settings into the device's parameter blocks and control
 * requests: the oscilloscope's 13-byte block sent with request 5, the spectrum and recorder
 * blocks, and the logic analyser's 9-byte block sent with request 7. Each table test starts from
 * one baseline, changes a few fields per case, and compares every block byte plus the request's
 * value and index, which are optional and may be left unwritten. Other tests check what the
 * builders hand to the decoders and run state, the pre-trigger percentage arithmetic, and how the
 * generator table is split into memory writes, replayed through the simulated device.
 */
#include "device/osc_capture.h"
#include "device/usb_params.h"
#include "platform/usbkit/sim_device.h"
#include "platform/usbkit/sim_signals.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quarvel;

namespace {

// Widens the bytes to ints so that EXPECT_EQ can compare against brace lists of ints, and a
// failure prints numbers rather than characters.
std::vector<int> ToVector(std::span<const std::uint8_t> b) {
    return {b.begin(), b.end()};
}

// The baseline for every oscilloscope case: both channels on at 1 V/div, 10 us/div, trigger off,
// rising level trigger on channel A, buffered reading and 100 pre-trigger samples. With these
// settings the block is {0x00, 0x34, 100, 9, 8, ...} and the value is 20000.
OscPageSettings OscBase() {
    OscPageSettings s;
    s.timeDiv = 1e-5;
    s.voltsDivCh1 = 1.0;
    s.voltsDivCh2 = 1.0;
    s.chOnCh1 = true;
    s.chOnCh2 = true;
    s.triggerOn = false;
    s.sourceCh1 = true;
    s.edgeRising = true;
    s.edgeFalling = false;
    s.levelTrigger = true;
    s.triggerDifText = "1";
    s.bufMode = true;
    s.passCount = 100;
    return s;
}

} // namespace

TEST(OscParamBlock, Table) {
    struct Case {
        std::string name;
        OscPageSettings s;
        RangeCodes codes;
        std::vector<int> bytes;
        int value;
        int index;
    };
    std::vector<Case> cases;
    // Each case copies the baseline and applies its own change, so a case states only what it
    // alters. Empty RangeCodes stand for the newer device's codes; the old-device case passes {9,
    // 8}.
    auto add = [&](std::string name, auto change, std::vector<int> bytes, int value, int index,
                   RangeCodes codes = {}) {
        OscPageSettings s = OscBase();
        change(s);
        cases.push_back({std::move(name), s, codes, std::move(bytes), value, index});
    };
    add(
        "both channels, no trigger, 200 kHz", [](OscPageSettings&) {},
        {0x00, 0x34, 100, 9, 8, 9, 8, 9, 8, 9, 8, 9, 0x00}, 20000, 0);
    // The range bytes show the codes per channel: from byte 4 on they alternate A, B. Here A stays
    // at 8 (Kx10 at exactly 2.0 V/div) and B becomes 10 (K at 2.5 V/div). Byte 3 holds the code of
    // the channel that is not the trigger source, which is B here.
    add(
        "exactly 2.0 V/div is the Kx10 range; above is K",
        [](OscPageSettings& s) {
            s.voltsDivCh1 = 2.0;
            s.voltsDivCh2 = 2.5;
        },
        {0x00, 0x34, 100, 10, 8, 10, 8, 10, 8, 10, 8, 10, 0x00}, 20000, 0);
    // With B as the source, byte 3 carries A's K code 11. The pairs from byte 4 on read 11, 9: A
    // in the K range, B still in Kx10.
    add(
        "channel A above 2.0 V/div, source B names channel A's code",
        [](OscPageSettings& s) {
            s.voltsDivCh1 = 5.0;
            s.sourceCh1 = false;
        },
        {0x00, 0x34, 100, 11, 11, 9, 11, 9, 11, 9, 11, 9, 0x00}, 20000, 0);
    add(
        "old device swaps the Kx10 codes", [](OscPageSettings&) {},
        {0x00, 0x34, 100, 8, 9, 8, 9, 8, 9, 8, 9, 8, 0x00}, 20000, 0, RangeCodes{9, 8});
    // With one channel, byte 1 changes from 0x34 to 0x74, every range byte carries the one
    // channel's code, and the value halves from 20000 to 10000 at the same time per division. Both
    // coupling buttons down set byte 12 to 0x60.
    add(
        "one channel B, coupling buttons",
        [](OscPageSettings& s) {
            s.chOnCh1 = false;
            s.couplingDownCh1 = true;
            s.couplingDownCh2 = true;
        },
        {0x00, 0x74, 100, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0x60}, 10000, 0);
    // Falling edge plus level trigger gives byte 0 = 0x60, against 0x40 for rising. The
    // pre-trigger byte is 100 + 4 for one channel. The index carries the trigger level as a 16-bit
    // code: 0.5 V becomes 25703 with the start calibration.
    add(
        "level trigger on A, falling edge, one channel: 4 more pre-trigger samples",
        [](OscPageSettings& s) {
            s.chOnCh2 = false;
            s.triggerOn = true;
            s.edgeRising = false;
            s.edgeFalling = true;
            s.triggerLevelCh1 = 0.5;
        },
        {0x60, 0x74, 104, 8, 8, 8, 8, 8, 8, 8, 8, 8, 0x00}, 10000, 25703);
    // Level codes run opposite to voltage: a level far below the range clamps to the top code
    // 0xFFFF, and one far above it clamps to 0.
    add(
        "level below the range clamps to 65535",
        [](OscPageSettings& s) {
            s.chOnCh2 = false;
            s.triggerOn = true;
            s.triggerLevelCh1 = -50.0;
        },
        {0x40, 0x74, 104, 8, 8, 8, 8, 8, 8, 8, 8, 8, 0x00}, 10000, 0xFFFF);
    add(
        "level above the range clamps to 0",
        [](OscPageSettings& s) {
            s.chOnCh2 = false;
            s.triggerOn = true;
            s.triggerLevelCh1 = 10.0;
        },
        {0x40, 0x74, 104, 8, 8, 8, 8, 8, 8, 8, 8, 8, 0x00}, 10000, 0);
    // Two channels with the level trigger add 8 samples: 300 + 8 does not fit in one byte, so byte
    // 2 saturates at 255.
    add(
        "level trigger, both channels: pre-trigger byte saturates",
        [](OscPageSettings& s) {
            s.triggerOn = true;
            s.passCount = 300;
        },
        {0x40, 0x34, 255, 9, 8, 9, 8, 9, 8, 9, 8, 9, 0x00}, 20000, 33350);
    // The difference trigger sets bit 0x08 in byte 0. The 0.5 V threshold in B's K range is sent
    // as a negative step count in 16-bit two's complement, 0x10000 - 767. A rising edge makes it
    // negative.
    add(
        "difference trigger, rising, source B, K range: negative step count",
        [](OscPageSettings& s) {
            s.triggerOn = true;
            s.levelTrigger = false;
            s.sourceCh1 = false;
            s.voltsDivCh2 = 5.0;
            s.triggerDifText = "0.5";
        },
        {0x48, 0x34, 100, 8, 8, 10, 8, 10, 8, 10, 8, 10, 0x00}, 20000, 0x10000 - 767);
    // The threshold text 50 is clamped to 20 V. Falling, its step count would exceed the positive
    // 16-bit range, so it saturates at 32767.
    add(
        "difference threshold 50 becomes 20; its step count saturates",
        [](OscPageSettings& s) {
            s.triggerOn = true;
            s.levelTrigger = false;
            s.sourceCh1 = false;
            s.edgeRising = false;
            s.edgeFalling = true;
            s.triggerDifText = "50";
        },
        {0x68, 0x34, 100, 8, 8, 9, 8, 9, 8, 9, 8, 9, 0x00}, 20000, 32767);
    add(
        "external trigger, rising",
        [](OscPageSettings& s) {
            s.triggerOn = true;
            s.sourceExt = true;
        },
        {0x70, 0x34, 100, 9, 8, 9, 8, 9, 8, 9, 8, 9, 0x00}, 20000, 0);
    // At exactly 400 Hz the rate goes out in Hz, with bit 0x02 set in byte 0. Any other rate is
    // sent in units of 10 Hz, which is how 20000 stands for 200 kHz.
    add(
        "exactly 400 Hz: slow bit, rate in Hz",
        [](OscPageSettings& s) {
            s.chOnCh2 = false;
            s.timeDiv = 1.0 / 400.0;
        },
        {0x02, 0x74, 100, 8, 8, 8, 8, 8, 8, 8, 8, 8, 0x00}, 400, 0);
    // 400.1 Hz does not take the slow path. Snapped again in units of 10 Hz it becomes 40, and
    // byte 0 stays 0x00.
    add(
        "400.1 Hz: units of 10 Hz after a second snapping",
        [](OscPageSettings& s) {
            s.chOnCh2 = false;
            s.timeDiv = 1.0 / 400.1;
        },
        {0x00, 0x74, 100, 8, 8, 8, 8, 8, 8, 8, 8, 8, 0x00}, 40, 0);
    // In streamed mode a division slower than limitTimeDiv averages points. Byte 0 gets 0x80, and
    // the value 900 is the device rate of about 9002 Hz in 10 Hz units; TimingAndSharedValues
    // checks the same settings.
    add(
        "streaming averages up to the limit",
        [](OscPageSettings& s) {
            s.chOnCh2 = false;
            s.bufMode = false;
            s.timeDiv = 1e-3;
            s.countIndexBuf = 5;
            s.limitTimeDiv = 1e-4;
        },
        {0x80, 0x74, 100, 8, 8, 8, 8, 8, 8, 8, 8, 8, 0x00}, 900, 0);
    // The same timing read in buffered mode keeps averaging off: the value is 100, a plain 1000
    // Hz.
    add(
        "buffered reading never averages",
        [](OscPageSettings& s) {
            s.chOnCh2 = false;
            s.timeDiv = 1e-3;
            s.countIndexBuf = 5;
            s.limitTimeDiv = 1e-4;
        },
        {0x00, 0x74, 100, 8, 8, 8, 8, 8, 8, 8, 8, 8, 0x00}, 100, 0);
    // Every oscilloscope block goes with request 5 and sets both value and index. The index is 0
    // when the trigger is off.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OscParamsResult r = BuildOscParams(c.s, kStartCalibCoefs, c.codes);
        EXPECT_EQ(ToVector(r.block), c.bytes);
        EXPECT_EQ(r.request.request, 5);
        ASSERT_TRUE(r.request.value.has_value());
        EXPECT_EQ(*r.request.value, c.value);
        ASSERT_TRUE(r.request.index.has_value());
        EXPECT_EQ(*r.request.index, c.index);
    }
}

// The results the stream decoder and run state take along with the block. Averaging 9 samples at
// 24 MHz / 2666 makes each shown point 9 device samples long.
TEST(OscParamBlock, TimingAndSharedValues) {
    OscPageSettings s = OscBase();
    s.chOnCh2 = false;
    s.bufMode = false;
    s.timeDiv = 1e-3;
    s.countIndexBuf = 5;
    s.limitTimeDiv = 1e-4;
    s.sampleCount = 8192;
    s.passCount = 77;
    TRCalibCoefs cal = kStartCalibCoefs;
    const OscParamsResult r = BuildOscParams(s, cal);
    EXPECT_EQ(r.avgCount, 9);
    EXPECT_DOUBLE_EQ(r.sampleRate, 24e6 / 2666);
    EXPECT_DOUBLE_EQ(r.samplePeriod, 9 / (24e6 / 2666));
    EXPECT_EQ(r.targetCount, 8192);
    EXPECT_EQ(r.passCount, 77);
    EXPECT_TRUE(r.acqCh1On);
    EXPECT_FALSE(r.acqCh2On);
    // Channel A at 1 V/div reads in the Kx10 range, so its active calibration is taken from the
    // Kx10 coefficients.
    EXPECT_EQ(r.calibration.Ch1U0, cal.Ch1Kx10_U0);
    EXPECT_EQ(r.calibration.Ch1K, cal.Ch1Kx10_K);
}

// The pass count handed to the decoder is the pre-trigger count after the extra samples are taken
// into account. A byte of 255 minus 8 gives 247. A negative request clamps to 0, yet the byte
// still carries the 8 extra samples.
TEST(OscParamBlock, PassCountSharedWithTheDecoderMatchesTheByte) {
    OscPageSettings s = OscBase();
    s.triggerOn = true;
    s.passCount = 300; // level trigger, both channels: 8 extra samples
    EXPECT_EQ(BuildOscParams(s, kStartCalibCoefs).passCount, 247);
    s.passCount = -5;
    EXPECT_EQ(BuildOscParams(s, kStartCalibCoefs).passCount, 0);
    EXPECT_EQ(BuildOscParams(s, kStartCalibCoefs).block[2], 8);
}

// The threshold edit is parsed in the current QLocale and written back in the same format. Text
// out of range is clamped to 0.2 to 20, and text that does not parse falls back to
// previousTriggerDif.
TEST(OscParamBlock, TriggerDifferenceEdit) {
    OscPageSettings s = OscBase();
    s.previousTriggerDif = 3.0;
    s.triggerDifText = "50";
    OscParamsResult r = BuildOscParams(s, kStartCalibCoefs);
    EXPECT_DOUBLE_EQ(r.triggerDif, 20.0);
    EXPECT_EQ(r.triggerDifText, QLocale().toString(20.0));
    s.triggerDifText = "abc";
    r = BuildOscParams(s, kStartCalibCoefs);
    EXPECT_DOUBLE_EQ(r.triggerDif, 3.0);
    EXPECT_EQ(r.triggerDifText, QLocale().toString(3.0));
    s.triggerDifText = "0.01";
    // The decimal point is swapped for the locale's, so that the text parses under whatever locale
    // runs the test.
    s.triggerDifText.replace('.', QLocale().decimalPoint());
    EXPECT_DOUBLE_EQ(BuildOscParams(s, kStartCalibCoefs).triggerDif, 0.2);
}

// OscSetParams reads the range codes from the calibration record that SetOldRangeCodes marks as an
// old device. Its block and request must equal BuildOscParams given the old codes {9, 8}.
TEST(OscParamBlock, SetParamsGivesTheRunsParameters) {
    OscPageSettings s = OscBase();
    s.triggerOn = true;
    s.triggerLevelCh1 = 0.25;
    s.mode8Bit = true;
    TRCalibration oldDevice;
    SetOldRangeCodes(oldDevice, true);
    const OscRunParams p = OscSetParams(s, oldDevice);
    const OscParamsResult r = BuildOscParams(s, kStartCalibCoefs, {9, 8});
    EXPECT_EQ(p.OscParamBlock, r.block);
    EXPECT_EQ(p.OscParamBlock[3], 8); // channel B's code on an old device
    EXPECT_EQ(p.RangeCodeCh2, 8);
    ASSERT_TRUE(r.request.index.has_value());
    EXPECT_EQ(p.OscParamRequest.index, r.request.index);
    EXPECT_EQ(p.AcqPassCount, 100);
    EXPECT_EQ(p.OscTriggerLevelCh1, 0.25);
    EXPECT_EQ(p.OscSamplePeriod, r.samplePeriod);
    EXPECT_TRUE(p.AcqCh1On && p.AcqCh2On);
    EXPECT_TRUE(p.Mode8Bit);
    // The spectrum's block names no index: its request keeps the one the oscilloscope's block set.
    FFTPageSettings f;
    // The spectrum request leaves the index unset, so the run state keeps the index that the
    // oscilloscope block set before it.
    const OscRunParams fp = FFTSetParams(f, oldDevice);
    EXPECT_EQ(fp.OscParamRequest.index, r.request.index);
    EXPECT_DOUBLE_EQ(fp.FFTSampleRate, 10000.0);
    EXPECT_FALSE(fp.Mode8Bit);
}

// The spectrum block keeps bytes 2 and 3 at zero and sends 2000 as its value for a 10 kHz rate. It
// never averages.
TEST(AnalogParamBlock, SpectrumAndRecorder) {
    FFTPageSettings f;
    f.rate = 10000.0;
    const FFTParamsResult fr = BuildFFTParams(f, kStartCalibCoefs);
    EXPECT_EQ(ToVector(fr.block), (std::vector<int>{0x00, 0x74, 0, 0, 8, 9, 8, 9, 8, 9, 8, 9, 0}));
    EXPECT_EQ(fr.request.value, 2000);
    EXPECT_FALSE(fr.request.index.has_value()); // the spectrum leaves the index field as it was
    EXPECT_DOUBLE_EQ(fr.fftSampleRate, 10000.0);
    EXPECT_EQ(fr.avgCount, 1);

    struct Case {
        const char* name;
        double timeDiv;
        bool both;
        bool disableAverage;
        double thresholdAvg, thresholdFast;
        std::vector<int> head; // bytes 0 and 1
        int value;
        int avg;
        bool fast;
    } cases[] = {
        {"averaged below the threshold", 0.01, true, false, 1000, 200000, {0x80, 0x74}, 80, 4, false},
        {"averaging disabled: up to 100 points per second",
         1.0,
         true,
         true,
         200000,
         200000,
         {0x82, 0x74},
         98,
         49,
         false},
        {"rate equal to the fast threshold is not fast",
         0.001,
         false,
         false,
         200000,
         1000,
         {0x80, 0x74},
         100,
         1,
         false},
        {"above the fast threshold", 0.0005, false, false, 200000, 1000, {0x80, 0x74}, 200, 1, true},
    };
    // For each recorder case, realPeriod must equal avgCount times the number of channels over the
    // device rate. The knob's samplePeriod of 1.01 us takes no part in it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecPageSettings s;
        s.timeDiv = c.timeDiv;
        s.chOnCh2 = c.both;
        s.disableAverage = c.disableAverage;
        s.thresholdAvg = c.thresholdAvg;
        s.thresholdFast = c.thresholdFast;
        s.samplePeriod = 1.01e-6;
        const RecParamsResult r = BuildRecParams(s, kStartCalibCoefs);
        EXPECT_EQ(r.block[0], c.head[0]);
        EXPECT_EQ(r.block[1], c.head[1]);
        EXPECT_EQ(r.block[2], 0);
        EXPECT_EQ(r.block[3], 0);
        EXPECT_EQ(r.request.value, c.value);
        EXPECT_EQ(r.avgCount, c.avg);
        EXPECT_EQ(r.fastMode, c.fast);
        EXPECT_DOUBLE_EQ(r.realPeriod, r.avgCount * (c.both ? 2.0 : 1.0) / r.sampleRate);
    }
}

// The recorder's times follow what a point really takes, not the knob's period.
TEST(AnalogParamBlock, RecorderRealPeriodIsAveragedSamplesAtTheDeviceRate) {
    struct Case {
        double timeDiv;
        bool both;
        double realPeriod;
    } const cases[] = {
        {1.0, false, 0.999},              // 999 samples at 1000 Hz
        {0.01, false, 0.009995},          // 1999 samples at 200 kHz
        {1e-5, false, 1e-5},              // 100 kHz, no averaging
        {0.001, true, 99 * 2 / 200000.0}, // 99 pairs at 200 kHz: 0.99 ms
    };
    // samplePeriod is set to the knob value, so realPeriod is shown to come from the device rate
    // and the averaging rather than from the knob.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeDiv);
        RecPageSettings s;
        s.timeDiv = c.timeDiv;
        s.samplePeriod = c.timeDiv;
        s.chOnCh2 = c.both;
        const RecParamsResult r = BuildRecParams(s, kStartCalibCoefs);
        EXPECT_NEAR(r.realPeriod, r.avgCount * (c.both ? 2.0 : 1.0) / r.sampleRate, 1e-15);
        EXPECT_NEAR(r.realPeriod, c.realPeriod, c.realPeriod * 1e-9);
    }
}

// At 2 points a second against a 200000 Hz threshold, the averaging count would pass 16 bits, so
// it is capped at 65535.
TEST(AnalogParamBlock, AveragingFactorFitsSixteenBits) {
    RecPageSettings s;
    s.timeDiv = 1.0; // 2 points per second against the 200000 threshold
    const RecParamsResult r = BuildRecParams(s, kStartCalibCoefs);
    EXPECT_EQ(r.avgCount, 65535);
}

// Value and index are -1 where the request must leave that field unwritten. The table checks
// presence first and then the number.
TEST(LanParamBlock, Table) {
    struct Case {
        std::string name;
        LanPageSettings s;
        std::vector<int> bytes;
        int value; // -1: not written
        int index; // -1: not written
        bool upload;
    };
    std::vector<Case> cases;
    auto add = [&](std::string name, auto change, std::vector<int> bytes, int value, int index,
                   bool upload = false) {
        // Each case starts from default settings with the edge trigger set to falling, so every
        // rising case states its change.
        LanPageSettings s;
        s.triggerEdgeRising = false;
        change(s);
        cases.push_back({std::move(name), s, std::move(bytes), value, index, upload});
    };
    // At 1 MHz the rate byte is 5 and the value is 0x10000 - 24, a negative count of 24 MHz clock
    // cycles per sample, which matches the 1 kHz case below at 0x10000 - 24000. The edge mask in
    // byte 5 selects A.0.
    add(
        "1 MHz buffered, trigger off, edge on A.0", [](LanPageSettings&) {},
        {5, 0x00, 0x10, 0, 0, 0x01, 0, 0, 0}, 0xFFE8, -1);
    add(
        "pattern 1x0 on bus A",
        [](LanPageSettings& s) {
            s.triggerOn = true;
            s.triggerMask = true;
            s.triggerMaskText = "1x0";
        },
        {5, 0x00, 0xD0, 0, 0, 0x04, 0x05, 0, 0}, 0xFFE8, -1);
    // Bus A wired in reverse bit-reverses the bus A masks: 0x04 becomes 0x20 and 0x05 becomes
    // 0xA0. Bus B masks keep their form, as the next case shows.
    add(
        "pattern 1x0 on bus A wired in reverse",
        [](LanPageSettings& s) {
            s.triggerOn = true;
            s.triggerMask = true;
            s.triggerMaskText = "1x0";
            s.busAInverse = true;
        },
        {5, 0x00, 0xD0, 0, 0, 0x20, 0xA0, 0, 0}, 0xFFE8, -1);
    add(
        "pattern on bus B keeps the first form",
        [](LanPageSettings& s) {
            s.triggerOn = true;
            s.triggerMask = true;
            s.triggerMaskOnBusA = false;
            s.triggerMaskText = "1x0";
            s.busAInverse = true;
        },
        {5, 0x00, 0xC0, 0, 0, 0x04, 0x05, 0, 0}, 0xFFE8, -1);
    // Edge channels count from A.0, so 11 is B.3. It appears as 0xB0 in byte 4 and as bit 0x08 in
    // byte 5.
    add(
        "edge on B.3 buffered, rising",
        [](LanPageSettings& s) {
            s.triggerOn = true;
            s.triggerEdgeRising = true;
            s.triggerEdgeCh = 11;
            s.preTrg = 32;
        },
        {5, 0x00, 0xA0, 0, 0xB0, 0x08, 0, 32, 0}, 0xFFE8, -1);
    add(
        "edge on A.2 wired in reverse",
        [](LanPageSettings& s) {
            s.triggerOn = true;
            s.triggerEdgeCh = 2;
            s.busAInverse = true;
        },
        {5, 0x00, 0x90, 0, 0, 0x20, 0, 0, 0}, 0xFFE8, -1);
    // 8 MHz / 3 is 9 clock cycles a sample, giving 0x10000 - 9 = 0xFFF7. 8 MHz below is 3 cycles,
    // giving 0xFFFD.
    add(
        "2.667 MHz, rising edge on line 2",
        [](LanPageSettings& s) {
            s.rateKnobPosition = 33;
            s.fs = 8e6 / 3;
            s.triggerOn = true;
            s.triggerEdgeRising = true;
            s.triggerEdgeCh = 2;
            s.preTrg = 8;
        },
        {3, 0x00, 0xA0, 0, 10, 0, 0, 8, 0}, 0xFFF7, -1);
    add(
        "8 MHz",
        [](LanPageSettings& s) {
            s.rateKnobPosition = 36;
            s.fs = 8e6;
        },
        {0, 0x00, 0x00, 0, 0, 0, 0, 0, 0}, 0xFFFD, -1);
    // The pulse count goes out in the index only when the trigger is on. The case after next shows
    // that skipping without the trigger leaves the index unwritten and the bytes at their
    // defaults.
    add(
        "pulse count 256 on A.3, rising",
        [](LanPageSettings& s) {
            s.triggerOn = true;
            s.passRising = true;
            s.passCount = 256;
            s.passCh = 3;
        },
        {5, 0x00, 0x90, 0xE0, 0, 0x01, 0, 0, 0x08}, 0xFFE8, 0x0100);
    add(
        "pulse count 257 on B.2, falling",
        [](LanPageSettings& s) {
            s.triggerOn = true;
            s.passFalling = true;
            s.passCount = 257;
            s.passCh = 10;
        },
        {5, 0x00, 0x90, 0x80, 0, 0x01, 0, 0, 0x04}, 0xFFE8, 0x0201);
    add(
        "pulse skipping needs the trigger",
        [](LanPageSettings& s) {
            s.passFalling = true;
            s.passCount = 257;
        },
        {5, 0x00, 0x10, 0, 0, 0x01, 0, 0, 0}, 0xFFE8, -1);
    // With an external clock, the value field is left unwritten, since the device does not run its
    // own rate.
    add(
        "external clock on line 3, rising: rate field untouched",
        [](LanPageSettings& s) {
            s.extSampling = true;
            s.extSmplCh = 3;
        },
        {5, 0x20, 0x10, 0, 11, 0x01, 0, 0, 0}, -1, -1);
    // Only bus B as generator sets uploadGenerator, which makes LANSetParams send the table.
    add(
        "generator with loop and kept outputs",
        [](LanPageSettings& s) {
            s.modeBusG = true;
            s.loopGeneration = true;
            s.keepOutputs = true;
        },
        {5, 0x58, 0x10, 0, 0, 0x01, 0, 0, 0}, 0xFFE8, -1, true);
    // In 16-line streamed mode, a pre-trigger count of 6554 does not fit byte 7, so the byte
    // saturates at 0xFF.
    add(
        "16-line, streamed pre-trigger count saturates the byte",
        [](LanPageSettings& s) {
            s.modeBusA = true;
            s.bufMode = false;
            s.preTrg = 6554;
        },
        {6, 0x80, 0x10, 0, 0, 0x01, 0, 0xFF, 0}, 0xFFE8, -1);
    add(
        "1 kHz", [](LanPageSettings& s) { s.fs = 1000.0; }, {5, 0x00, 0x10, 0, 0, 0x01, 0, 0, 0},
        0x10000 - 24000, -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LanParamsResult r = BuildLanParams(c.s);
        EXPECT_EQ(ToVector(r.block), c.bytes);
        EXPECT_EQ(r.request.request, 7);
        EXPECT_EQ(r.request.value.has_value(), c.value >= 0);
        if (c.value >= 0 && r.request.value) {
            EXPECT_EQ(*r.request.value, c.value);
        }
        EXPECT_EQ(r.request.index.has_value(), c.index >= 0);
        if (c.index >= 0 && r.request.index) {
            EXPECT_EQ(*r.request.index, c.index);
        }
        EXPECT_EQ(r.uploadGenerator, c.upload);
        EXPECT_DOUBLE_EQ(r.LANCaptureFs, c.s.fs);
        EXPECT_DOUBLE_EQ(r.LANStepPeriod, 1.0 / c.s.fs);
        EXPECT_DOUBLE_EQ(r.LANSamplePeriod, 1.0 / c.s.fs);
    }
}

// The arguments are a size and a percentage, and the result is size * percent / 100 rounded half
// to even. 268435456 * 99 overflows 32 bits, so the product must be taken in 64 bits. 4096 at 1 %
// is 40.96 and rounds to 41, while the exact halves 0.5 and 1.5 round to 0 and 2.
TEST(LanParamBlock, PipePreTriggerIn64Bits) {
    EXPECT_EQ(LanPipePreTrigger(65536, 10), 6554);
    EXPECT_EQ(LanPipePreTrigger(268435456, 99), 265751101);
    EXPECT_EQ(LanPipePreTrigger(268435456, 50), 134217728);
    EXPECT_EQ(LanPipePreTrigger(4096, 1), 41); // 40.96
    EXPECT_EQ(LanPipePreTrigger(50, 1), 0);    // 0.5 -> even
    EXPECT_EQ(LanPipePreTrigger(150, 1), 2);   // 1.5 -> even
}

// The device's map of the generator table, write by write: which memory, where in it, and which table bytes.
TEST(GeneratorUpload, TwentySixWritesInTheDevicesOrder) {
    std::array<std::uint8_t, GeneratorTableSize> table{};
    for (int i = 0; i < GeneratorTableSize; ++i)
        table[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    const auto writes = GeneratorUploadWrites(table);
    struct Expect {
        int memory, offset, first, length;
    };
    // Memory 0 receives the first 136 bytes in three writes, and memory 1 the rest. The last two
    // writes reverse the offset order, and the final one writes table bytes 1416 to 1431 a second
    // time at 0x400.
    const Expect expect[] = {
        {0, 0x070, 0, 64},    {0, 0x0B0, 64, 64},   {0, 0x030, 128, 8},   {1, 0x000, 136, 64},
        {1, 0x040, 200, 64},  {1, 0x080, 264, 64},  {1, 0x0C0, 328, 64},  {1, 0x100, 392, 64},
        {1, 0x140, 456, 64},  {1, 0x180, 520, 64},  {1, 0x1C0, 584, 64},  {1, 0x200, 648, 64},
        {1, 0x240, 712, 64},  {1, 0x280, 776, 64},  {1, 0x2C0, 840, 64},  {1, 0x300, 904, 64},
        {1, 0x340, 968, 64},  {1, 0x380, 1032, 64}, {1, 0x3C0, 1096, 64}, {1, 0x640, 1160, 64},
        {1, 0x680, 1224, 64}, {1, 0x6C0, 1288, 64}, {1, 0x700, 1352, 64}, {1, 0x780, 1480, 64},
        {1, 0x740, 1416, 64}, {1, 0x400, 1416, 16},
    };
    ASSERT_EQ(writes.size(), std::size(expect));
    for (size_t i = 0; i < writes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(writes[i].memory, expect[i].memory);
        EXPECT_EQ(writes[i].offset, expect[i].offset);
        ASSERT_EQ(writes[i].data.size(), static_cast<size_t>(expect[i].length));
        EXPECT_TRUE(
            std::equal(writes[i].data.begin(), writes[i].data.end(), table.begin() + expect[i].first));
    }

    // The simulated device, given the writes in its two memories, plays back the very table.
    std::array<std::vector<std::uint8_t>, 2> memory{std::vector<std::uint8_t>(usbkit::kSimMemorySize, 0),
                                                    std::vector<std::uint8_t>(usbkit::kSimMemorySize, 0)};
    for (const MemoryWrite& w : writes) {
        // Each write must fit inside the simulated memory before it is copied in, so a bad offset
        // fails here rather than writing past the vector.
        ASSERT_LE(w.offset + w.data.size(), memory[w.memory].size());
        std::copy(w.data.begin(), w.data.end(), memory[w.memory].begin() + w.offset);
    }
    const auto played = usbkit::SimGeneratorTable(memory[0], memory[1]);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), table.begin(), table.end()));
}

// With default settings nothing is sent. Bus B as generator sends all 26 writes through the
// callback, and the result's block is still the one BuildLanParams builds.
TEST(GeneratorUpload, OnlyWithBusBAsGeneratorAndBeforeTheBlock) {
    std::array<std::uint8_t, GeneratorTableSize> table{};
    int sent = 0;
    LanPageSettings s;
    LANSetParams(s, table, [&](const MemoryWrite&) { ++sent; });
    EXPECT_EQ(sent, 0);
    s.modeBusG = true;
    s.fs = 2000.0;
    const LanParamsResult r = LANSetParams(s, table, [&](const MemoryWrite&) { ++sent; });
    EXPECT_EQ(sent, 26);
    EXPECT_EQ(r.block, BuildLanParams(s).block);
    EXPECT_DOUBLE_EQ(r.LANCaptureFs, 2000.0);
    EXPECT_DOUBLE_EQ(r.LANSamplePeriod, 1.0 / 2000.0);
}

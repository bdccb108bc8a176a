// The simulated device's captures, read back through the program's parameter blocks and decoders.
#include "device/lan_capture.h"
#include "device/usb_decode.h"
#include "device/usb_math.h"
#include "device/usb_params.h"
#include "platform/usbkit/sim_capture.h"
#include "support/sim_fixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

using namespace quarvel;
using namespace quarvel::usbkit;

// The cases read the signal as waveform, amplitude, offset and frequency. At 2.5 ms, a quarter of
// a 100 Hz period, the sine peaks at 2.0 + 0.5 = 2.5, and the extra true argument gives 2.0,
// leaving the offset out.
TEST(SimSignals, Waveforms) {
    const SimAnalogSignal sine{SimWaveform::Sine, 2.0, 0.5, 100.0};
    EXPECT_NEAR(SimAnalogValue(sine, 0.0025), 2.5, 1e-12);
    EXPECT_NEAR(SimAnalogValue(sine, 0.0025, true), 2.0, 1e-12);
    const SimAnalogSignal square{SimWaveform::Square, 1.0, 0.0, 100.0};
    // The square is +1 in the first half of its 10 ms period and -1 at 6 ms, in the second half.
    EXPECT_EQ(SimAnalogValue(square, 0.001), 1.0);
    EXPECT_EQ(SimAnalogValue(square, 0.006), -1.0);
    const SimAnalogSignal triangle{SimWaveform::Triangle, 1.0, 0.0, 100.0};
    // The triangle is at 0 a quarter period in and reaches its peak of 1 at half the period.
    EXPECT_NEAR(SimAnalogValue(triangle, 0.0025), 0.0, 1e-12);
    EXPECT_NEAR(SimAnalogValue(triangle, 0.005), 1.0, 1e-12);
    const SimAnalogSignal dc{SimWaveform::DC, 0.3, 1.0, 0.0};
    EXPECT_DOUBLE_EQ(SimAnalogValue(dc, 12.0), 1.3);
    const SimAnalogSignal noise{SimWaveform::Noise, 0.1, 0.0, 0.0};
    // Noise depends only on time: the same instant gives the same value, and the value stays
    // within the 0.1 amplitude.
    EXPECT_EQ(SimAnalogValue(noise, 1e-3), SimAnalogValue(noise, 1e-3));
    EXPECT_LE(std::abs(SimAnalogValue(noise, 2e-3)), 0.1);

    const SimSignals d = SimSignals::Defaults();
    // The counter steps at 100 kHz, so at 50 µs it reads 5; the extra 0.1 µs keeps the instant off
    // the step edge.
    EXPECT_EQ(SimBusValue(d, 0, 5.0 / 100000.0 + 1e-7, 0), 5); // the counter on bus A
    // The last argument is the generator output, and its two low bits come back in bus A's top two
    // bits.
    EXPECT_EQ(SimBusValue(d, 0, 0.0, 0x03) & 0xC0, 0xC0);      // generator B.0, B.1 looped back
    // At 20 µs the low four lines of bus B are all high.
    EXPECT_EQ(SimBusValue(d, 1, 0.00002, 0) & 0x0F, 0x0F);     // clocks high in their first half
}

// Each MemoryWrite names one of two memories and an offset. Copying every write into two 2048-byte
// images and rebuilding the table from them must give the original bytes in order.
TEST(SimSignals, GeneratorTableFromTheUploadWrites) {
    std::array<std::uint8_t, GeneratorTableSize> table{};
    for (int i = 0; i < GeneratorTableSize; ++i)
        table[i] = static_cast<std::uint8_t>(i * 11 + i / 200);
    std::vector<std::uint8_t> memory[2] = {std::vector<std::uint8_t>(2048), std::vector<std::uint8_t>(2048)};
    for (const MemoryWrite& w : GeneratorUploadWrites(table))
        std::copy(w.data.begin(), w.data.end(), memory[w.memory].begin() + w.offset);
    const auto rebuilt = SimGeneratorTable(memory[0], memory[1]);
    EXPECT_TRUE(std::equal(rebuilt.begin(), rebuilt.end(), table.begin()));
}

namespace {

// Holds what one analog capture yields: the parameters built for it, the decoded volts of each
// channel, and the decoder's counts and trigger indices.
struct AnalogRun {
    OscParamsResult params;
    std::vector<double> ch1, ch2;
    OscDecodeCounts counts;
};

// Builds the block as the oscilloscope would, lets the simulated device capture, decodes the capture.
std::optional<AnalogRun> Capture(const OscPageSettings& s, const SimSignals& signalSet, double& now) {
    // now is passed by reference and the capture moves it on, so repeated calls capture later
    // parts of the signals.
    AnalogRun run;
    run.params = BuildOscParams(s, kStartCalibCoefs);
    // The device side parses the same block and request fields the program built, so both sides
    // agree on the setup. The request's value and index are dereferenced here and must be present
    // in oscilloscope blocks.
    const SimAnalogSetup setup =
        SimParseAnalogBlock(run.params.block, *run.params.request.value, *run.params.request.index);
    const auto raw = SimCaptureAnalog(signalSet, SimTrueCalibration::Defaults(), setup, now);
    // No data means the device is still waiting for a trigger.
    if (!raw) return std::nullopt;
    // The device hands the capture out in chunks; put them together as the worker does.
    std::array<std::uint8_t, OscCaptureBytes> joined{};
    // Chunks of 512, 512 and 388 bytes fill the first 1412 bytes of the joined buffer in order.
    int at = 0;
    for (int n = 0; n < 3; ++n) {
        const auto chunk = SimAnalogChunk(*raw, n);
        EXPECT_EQ(chunk.size(), n < 2 ? 512u : 388u);
        std::copy(chunk.begin(), chunk.end(), joined.begin() + at);
        at += static_cast<int>(chunk.size());
    }
    // The decoder takes the channel enables, pass count and calibration from the same parameters
    // that built the block.
    OscDecodeSetup d;
    d.ch1On = run.params.acqCh1On;
    d.ch2On = run.params.acqCh2On;
    d.passCount = run.params.passCount;
    d.calibration = run.params.calibration;
    run.ch1.assign(OscCaptureSamples, 0.0);
    run.ch2.assign(OscCaptureSamples, 0.0);
    run.counts = DecodeOscCapture(joined, run.params.block, d, run.ch1, run.ch2);
    return run;
}

// Settings shared by the analog tests: 0.5 V per division on both channels, 100 passes and
// buffered capture; only the time base and channel enables vary.
OscPageSettings Scope(double timeDiv, bool a, bool b) {
    OscPageSettings s;
    s.timeDiv = timeDiv;
    s.chOnCh1 = a;
    s.chOnCh2 = b;
    s.voltsDivCh1 = 0.5;
    s.voltsDivCh2 = 0.5;
    s.passCount = 100;
    s.bufMode = true;
    return s;
}

} // namespace

TEST(SimCapture, FreeRunningCaptureDecodesToTheSignals) {
    double now = 0.0;
    const auto run = Capture(Scope(1e-5, true, true), SimSignals::Defaults(), now);
    ASSERT_TRUE(run);
    // A buffered capture at 10 µs with both channels on yields 563 samples per channel.
    ASSERT_EQ(run->counts.countCh1, 563);
    TRSignalParams a, b;
    const double fs = 1.0 / run->params.samplePeriod;
    MeasureSignal(run->ch1.data(), 500, a, fs); // 500 points of 10 us: five periods
    MeasureSignal(run->ch2.data(), 500, b, fs);
    // Channel A carries the 1 V, 1 kHz sine, so Uv is expected at 1/√2; channel B carries a ±0.5 V
    // square at the same frequency.
    EXPECT_NEAR(a.Uv, 1.0 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(a.Umax, 1.0, 0.01);
    EXPECT_NEAR(a.F, 1000.0, 10.0);
    EXPECT_NEAR(b.Umax, 0.5, 0.01);
    EXPECT_NEAR(b.Umin, -0.5, 0.01);
    EXPECT_NEAR(b.F, 1000.0, 10.0);
    EXPECT_GT(now, 0.0); // device time moved on
}

TEST(SimCapture, TriggeredCapturePutsTheCrossingAtTheTriggerIndex) {
    // Each case gives the channels on, whether A is the source, the edge direction, level trigger
    // versus difference trigger, and the level in volts.
    struct Case {
        const char* name;
        bool a, b, sourceA, rising, level;
        double levelVolts;
    } cases[] = {
        {"A alone, level 0.3 V rising", true, false, true, true, true, 0.3},
        {"A alone, level -0.2 V falling", true, false, true, false, true, -0.2},
        {"both, source A", true, true, true, true, true, 0.3},
        {"both, source B (square), falling", true, true, false, false, true, 0.0},
        {"both, difference trigger on B's edges", true, true, false, true, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OscPageSettings s = Scope(1e-5, c.a, c.b);
        s.triggerOn = true;
        s.sourceCh1 = c.sourceA;
        s.edgeRising = c.rising;
        s.edgeFalling = !c.rising;
        s.levelTrigger = c.level;
        // This difference threshold matters only in the case with the level trigger off, where the
        // check below needs a rise of at least 0.5 V between neighbouring samples.
        s.triggerDifText = "0.5";
        (c.sourceA ? s.triggerLevelCh1 : s.triggerLevelCh2) = c.levelVolts;
        // Three captures, starting off zero with now moving on between them, place the trigger at
        // different phases of the signals.
        double now = 0.1234;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto run = Capture(s, SimSignals::Defaults(), now);
            ASSERT_TRUE(run);
            const auto& v = c.sourceA ? run->ch1 : run->ch2;
            const int ti = c.sourceA ? run->counts.triggerIndexCh1 : run->counts.triggerIndexCh2;
            // A positive index lets the sample before the trigger be read.
            ASSERT_GT(ti, 0);
            const double before = v[ti - 1];
            const double at = v[ti];
            if (c.level) {
                // The samples on either side of the index may miss the level by up to 0.005 V, but
                // they must move in the edge's direction.
                const double lsb = 0.005;
                if (c.rising) {
                    EXPECT_LT(before, c.levelVolts + lsb);
                    EXPECT_GE(at, c.levelVolts - lsb);
                    EXPECT_GT(at, before);
                } else {
                    EXPECT_GT(before, c.levelVolts - lsb);
                    EXPECT_LE(at, c.levelVolts + lsb);
                    EXPECT_LT(at, before);
                }
            } else {
                EXPECT_GE(at - before, 0.5); // a rising step of at least the threshold
            }
        }
    }
}

TEST(SimCapture, ExternalTriggerAndNoTrigger) {
    OscPageSettings s = Scope(1e-5, true, true);
    s.triggerOn = true;
    s.sourceExt = true;
    double now = 0.5;
    const auto run = Capture(s, SimSignals::Defaults(), now);
    ASSERT_TRUE(run);
    // The external input rises at the start of channel A's period: the sine starts up through zero.
    const int ti = run->counts.triggerIndexCh1;
    // At the trigger the sine is within 0.1 V of zero and is still rising three samples on.
    EXPECT_NEAR(run->ch1[ti], 0.0, 0.1);
    EXPECT_GT(run->ch1[ti + 3], run->ch1[ti]);

    // A level the signal never reaches: the device keeps waiting.
    OscPageSettings high = Scope(1e-5, true, false);
    high.triggerOn = true;
    high.triggerLevelCh1 = 1.5;
    SimSignals slow = SimSignals::Defaults();
    // The 1.5 V level is above the 1 V sine, so no capture comes back.
    EXPECT_FALSE(Capture(high, slow, now));
}

TEST(SimCapture, RateFieldSetsTheSampleClock) {
    double now = 0.0;
    // At both time bases the frequency comes out at 1 kHz only if the device's sample clock
    // matches the program's sample period.
    for (double timeDiv : {2e-5, 1e-4}) {
        const auto run = Capture(Scope(timeDiv, true, false), SimSignals::Defaults(), now);
        ASSERT_TRUE(run);
        TRSignalParams a;
        // MeasureSignal reads 1126 samples of channel A, twice the 563 seen with both channels on.
        MeasureSignal(run->ch1.data(), 1126, a, 1.0 / run->params.samplePeriod);
        EXPECT_NEAR(a.F, 1000.0, 10.0) << timeDiv;
    }
}

namespace {

// The older device's wiring: bus A bytes in line order.
SimSignals StraightWired() {
    // The defaults wire bus A reversed, as the newer-device test checks; this turns that off.
    SimSignals d = SimSignals::Defaults();
    d.busAReversed = false;
    return d;
}

LanStaged CaptureLan(const LanPageSettings& page, const SimSignals& d, double& now,
                     const std::array<std::uint8_t, SimGeneratorSteps>& table = {}) {
    const LanParamsResult p = BuildLanParams(page);
    // Request fields that are absent are taken as 0.
    const SimLanSetup setup =
        SimParseLanBlock(p.block, p.request.value.value_or(0), p.request.index.value_or(0));
    const auto raw = SimCaptureLan(d, setup, table, now);
    EXPECT_TRUE(raw);
    // A failed capture is recorded by the expectation and gives an empty staged result.
    if (!raw) return {};
    // Reassemble the way the buffered worker stores the chunks.
    std::array<std::uint8_t, LanCaptureBytes> buffer{};
    // Depending on the block's first byte, the capture comes either as one 128-byte chunk at the
    // start of the buffer or as four chunks.
    if (p.block[0] <= 2) {
        const auto c = SimLanChunk(*raw, p.block[0], 0);
        EXPECT_EQ(c.size(), 128u);
        std::copy(c.begin(), c.end(), buffer.begin());
    } else {
        // The four chunks go to offsets 512, 1024 and 1536, then the 137-byte last one to 0. The
        // 388-byte third chunk is cut to 384 bytes, so it ends at 1920.
        const int offsets[4] = {512, 1024, 1536, 0};
        const size_t sizes[4] = {512, 512, 388, 137};
        for (int n = 0; n < 4; ++n) {
            auto c = SimLanChunk(*raw, p.block[0], n);
            EXPECT_EQ(c.size(), sizes[n]);
            if (n == 2) c.resize(384);
            std::copy(c.begin(), c.end(), buffer.begin() + offsets[n]);
        }
    }
    // The decoder undoes bus A's reversal when busAInverse is set.
    return DecodeLanBuffer(buffer, p.block, page.busAInverse);
}

} // namespace

TEST(SimCapture, LogicAnalyserCounterAndTrigger) {
    const SimSignals d = StraightWired();
    double now = 0.0;
    LanPageSettings page;
    // At 1 MHz the buffer holds 1544 bus A samples.
    page.fs = 1e6;
    page.rateKnobPosition = 31;
    LanStaged s = CaptureLan(page, d, now);
    ASSERT_EQ(s.busACount, 1544);
    // The counter on A.0-A.5 steps every 10 samples at 1 MHz.
    int steps = 0;
    // Every change on the six counter lines must be a step of one modulo 64. With a step every 10
    // samples, 1544 samples give about 154 steps.
    for (int i = 1; i < s.busACount; ++i) {
        const int prev = s.busA[i - 1] & 0x3F, cur = s.busA[i] & 0x3F;
        if (cur != prev) {
            EXPECT_EQ(cur, (prev + 1) & 0x3F) << i;
            ++steps;
        }
    }
    EXPECT_NEAR(steps, 154, 2);

    // Rising edge on A.3 with 32 samples before it.
    page.triggerOn = true;
    page.triggerEdgeCh = 3;
    page.triggerEdgeRising = true;
    // 32 samples asked for before the trigger come back as 31, with the edge on A.3 falling
    // between samples 30 and 31.
    page.preTrg = 32;
    // Four attempts with advancing time check that the edge lands at the same index whatever phase
    // the capture starts at.
    for (int attempt = 0; attempt < 4; ++attempt) {
        s = CaptureLan(page, d, now);
        ASSERT_EQ(s.preTrgCount, 31);
        EXPECT_FALSE(s.busA[30] & 0x08);
        EXPECT_TRUE(s.busA[31] & 0x08);
    }

    // Pattern trigger on bus A: counter value 0b101010 in the low six lines.
    page.triggerMask = true;
    // An x marks an ignored line; the six low lines must read 101010, 0x2A, at trigger sample 31.
    page.triggerMaskText = "xx101010";
    s = CaptureLan(page, d, now);
    EXPECT_EQ(s.busA[31] & 0x3F, 0x2A);
}

TEST(SimCapture, LogicAnalyserLayouts) {
    const SimSignals d = StraightWired();
    double now = 0.0;
    LanPageSettings page;
    // 16 lines at 100 kHz: bus B's 10 kHz clock on B.3 toggles every 5 samples.
    page.modeBusA = true;
    // With 16 lines each bus gets 772 samples, half of 1544. A 10 kHz clock sampled at 100 kHz has
    // halves of 5 samples, so there are about 154 toggles.
    page.fs = 100000.0;
    page.rateKnobPosition = 20;
    LanStaged s = CaptureLan(page, d, now);
    ASSERT_EQ(s.busBCount, 772);
    int toggles = 0;
    for (int i = 1; i < 772; ++i)
        toggles += ((s.busB[i] ^ s.busB[i - 1]) >> 3) & 1;
    EXPECT_NEAR(toggles, 772 / 5, 2);

    // 2 MHz with a trigger on B.0's rising edge: eight samples before it.
    page = LanPageSettings{};
    page.rateKnobPosition = 32;
    page.fs = 2e6;
    page.triggerOn = true;
    page.triggerEdgeCh = 0;
    page.triggerEdgeRising = true;
    page.preTrg = 8;
    for (int attempt = 0; attempt < 4; ++attempt) {
        s = CaptureLan(page, d, now);
        // At 2 MHz, 1160 samples come back, and the 8 samples asked for before the trigger arrive
        // as 8.
        EXPECT_EQ(s.busACount, 1160);
        EXPECT_EQ(s.preTrgCount, 8);
        // Bus A's counter runs on across the ring boundary.
        for (int i = 1; i < 40; ++i)
            EXPECT_LE((s.busA[i] - s.busA[i - 1]) & 0x3F, 1) << i;
    }

    // 8 MHz: 128 samples.
    page.rateKnobPosition = 36;
    page.fs = 8e6;
    page.triggerOn = false;
    s = CaptureLan(page, d, now);
    // At 8 MHz only 128 samples come back.
    EXPECT_EQ(s.busACount, 128);
}

TEST(SimCapture, GeneratorDrivesBusBLoopedBackToBusA) {
    const SimSignals d = StraightWired();
    std::array<std::uint8_t, SimGeneratorSteps> table{};
    // Each table value from 0 to 3 is held for three steps.
    for (int i = 0; i < SimGeneratorSteps; ++i)
        table[i] = static_cast<std::uint8_t>((i / 3) & 3);
    LanPageSettings page;
    page.modeBusG = true;
    page.fs = 10000.0;
    page.rateKnobPosition = 10;
    double now = 0.0;
    const LanStaged s = CaptureLan(page, d, now, table);
    ASSERT_EQ(s.busACount, 1544);
    for (int i = 0; i < 1544; ++i)
        ASSERT_EQ((s.busA[i] >> 6) & 3, table[i]) << i;
}

// The device's clock follows the rate code as the program computes rates: 24 MHz over the whole cycles of
// the period, never rounded up to a faster clock.
TEST(SimCapture, SampleClockTruncatesTheDividerAsTheProgramDoes) {
    RecPageSettings page;
    page.chOnCh2 = false;
    for (double timeDiv : {1.0, 1e-3, 1e-4, 2e-5, 1e-5, 5e-6, 7e-6}) {
        SCOPED_TRACE(timeDiv);
        // The time base and the sample period are set to the same value in each case.
        page.timeDiv = page.samplePeriod = timeDiv;
        const RecParamsResult p = BuildRecParams(page, kStartCalibCoefs);
        const SimAnalogSetup setup = SimParseAnalogBlock(p.block, *p.request.value, 0);
        // The simulated device's rate must equal the rate the program computed for the same block.
        EXPECT_DOUBLE_EQ(setup.rate, p.sampleRate);
    }
    // 197370 Hz is 121.6 clock cycles: the divider is 121, not 122.
    OscParamBytes block{};
    block[0] = 0x80;
    block[4] = block[5] = 8;
    // 24 MHz over 121 gives about 198347 Hz, faster than the 197370 asked for.
    EXPECT_DOUBLE_EQ(SimParseAnalogBlock(block, 19737, 0).rate, 24e6 / 121);
}

TEST(SimCapture, StreamsCarryContinuousGroupsAcrossPackets) {
    FFTPageSettings page;
    page.rate = 10000.0;
    // Unbuffered settings make the device stream rather than fill its buffer.
    page.bufMode = false;
    page.voltsDivCh1 = page.voltsDivCh2 = 0.5;
    const FFTParamsResult p = BuildFFTParams(page, kStartCalibCoefs);
    const SimAnalogSetup setup = SimParseAnalogBlock(p.block, *p.request.value, 0);
    ASSERT_TRUE(setup.streamed);
    // The stream starts at a device time of 0.25 s.
    SimAnalogStream stream(SimSignals::Defaults(), SimTrueCalibration::Defaults(), setup, 0.25);
    std::vector<std::uint8_t> bytes;
    for (int n = 0; n < 8; ++n) {
        const auto packet = stream.Next(512);
        ASSERT_EQ(packet.size(), 512u);
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    }
    // Each 5-byte group holds 4 samples, 0.8 per byte. Two channels at 10 kHz make 20000 samples a
    // second, so 512 bytes last 409.6 / 20000 = 20.48 ms.
    EXPECT_DOUBLE_EQ(stream.Duration(512), 512 * 0.8 / 20000.0);
    std::vector<double> a, b;
    // 4096 bytes make 819 whole groups; the loop bound drops the one byte left over. Within a
    // group the samples alternate between channel A and channel B.
    for (size_t g = 0; g + 5 <= bytes.size(); g += 5) {
        const auto s = DecodeSampleGroup(&bytes[g]);
        for (int k = 0; k < 4; ++k) {
            const double u0 = k % 2 ? p.calibration.Ch2U0 : p.calibration.Ch1U0;
            const double kk = k % 2 ? p.calibration.Ch2K : p.calibration.Ch1K;
            (k % 2 ? b : a).push_back(u0 - s[k] * kk * 64);
        }
    }
    TRSignalParams ma, mb;
    MeasureSignal(a.data(), static_cast<int>(a.size()), ma, 10000.0);
    MeasureSignal(b.data(), static_cast<int>(b.size()), mb, 10000.0);
    EXPECT_NEAR(ma.F, 1000.0, 10.0);
    EXPECT_NEAR(ma.Umax, 1.0, 0.06); // ten samples per period may miss the peak
    EXPECT_NEAR(mb.Umax, 0.5, 0.01);
    EXPECT_NEAR(mb.Umin, -0.5, 0.01);

    LanPageSettings lan;
    lan.bufMode = false;
    const LanParamsResult lp = BuildLanParams(lan);
    // The default logic analyser rate is 1 MHz, so the 100 kHz counter steps every 10 samples from
    // time 0.
    SimLanStream lanStream(StraightWired(), SimParseLanBlock(lp.block, *lp.request.value, 0), 0.0);
    const auto first = lanStream.Next(512);
    const auto second = lanStream.Next(512);
    // Byte 15 falls in the second run of ten and reads 1. The second packet starts at sample 512,
    // in run 51, so the counter carries on across packets.
    EXPECT_EQ(first[15] & 0x3F, 1); // the 100 kHz counter at 1 MHz
    EXPECT_EQ(second[0] & 0x3F, 51);
}

// ---- Through the device link
// ---------------------------------------------------------------------------------

namespace {

// The endpoint address used for every IN transfer in the device tests.
constexpr uint32_t kIn = 0x83;

// What the buffered workers do: send the block, wait for the first chunk, fetch the others with request 6.
bool ReadChunks(const std::vector<std::pair<int, int>>& chunks, std::span<uint8_t> raw) {
    uint32_t got = 0;
    // chunks lists the offset and length of each chunk in the raw buffer, in the order the device
    // sends them.
    for (size_t n = 0; n < chunks.size(); ++n) {
        // Each chunk after the first is requested with cmdReadBuffer, with its index as the value.
        if (n > 0) {
            TRSetupPacket own;
            own.request = cmdReadBuffer;
            own.value = static_cast<uint16_t>(n);
            uint32_t sent = 0;
            if (UsbTransfer(0, false, 0, nullptr, 0, &sent, &own, 500) != usbkit::kStatusSuccess)
                return false;
        }
        std::array<uint8_t, 512> chunk{};
        const auto [offset, length] = chunks[n];
        // The first read asks for a full 512 bytes and waits up to 10 s for the capture to finish;
        // later reads ask for their own length and wait 500 ms.
        const uint32_t ask = n == 0 ? 512u : static_cast<uint32_t>(length);
        if (UsbTransfer(kIn, true, 0x90, chunk.data(), ask, &got, nullptr, n == 0 ? 10000 : 500) !=
            usbkit::kStatusSuccess)
            return false;
        // At most the bytes received are copied, and a chunk stored at offset 1536 is cut to 384
        // bytes.
        std::copy_n(chunk.begin(),
                    std::min<uint32_t>(got, static_cast<uint32_t>(offset == 1536 ? 384 : length)),
                    raw.begin() + offset);
    }
    // Any failed transfer returns false at once, leaving the later chunks unread.
    return true;
}

// The analog block with the request fields its builder left.
int32_t SendOscBlock(const OscRunParams& p) {
    // Sends the block with the request value and index stored beside it and returns SendRequest's
    // result, which the test compares with the block size.
    return SendRequest(cmdSetAnalogParams, p.OscParamBlock.data(), OscParamBlockSize, p.OscParamRequest.value,
                       p.OscParamRequest.index);
}

} // namespace

TEST_F(SimDeviceTest, OscilloscopeCaptureThroughTheDeviceDecodesToTheSignal) {
    ASSERT_EQ(ReadCalibration(), 512); // the program takes the device's own coefficients
    OscPageSettings s = Scope(1e-5, true, true);
    s.triggerOn = true;
    s.triggerLevelCh1 = 0.0;
    OscCapture c;
    c.params = OscSetParams(s, CalibCoefs);
    ASSERT_EQ(SendOscBlock(c.params), OscParamBlockSize);
    Pause(20);
    ASSERT_TRUE(ReadChunks({{0, 512}, {512, 512}, {1024, 388}}, c.RawAcqBuffer));
    OscDecodeBuffer(c, false);
    ASSERT_EQ(c.SampleCountCh1, 563);
    // With the device's own coefficients, the trigger at 0 V lands at index 49 of 563.
    ASSERT_EQ(c.TriggerIndexCh1, 49);
    TRSignalParams a;
    MeasureSignal(c.SamplesCh1.data(), c.SampleCountCh1, a, 1.0 / c.params.OscSamplePeriod);
    EXPECT_NEAR(a.Umax, 1.0, 0.01);
    EXPECT_NEAR(a.Umin, -1.0, 0.01);
    EXPECT_NEAR(a.F, 1000.0, 10.0);
    // The sine rises through 0 V at the trigger point.
    EXPECT_LT(c.SamplesCh1[c.TriggerIndexCh1 - 1], 0.005);
    EXPECT_GE(c.SamplesCh1[c.TriggerIndexCh1], -0.005);

    // Changed signals show up in the next capture.
    {
        // The simulation's lock is held only while its inputs change and is released at the end of
        // the block, before the next capture.
        auto lock = sim().Lock();
        // A 0.7 V DC input replaces the sine on channel A.
        sim().Device().State().inputs.analog[0] = {usbkit::SimWaveform::DC, 0.0, 0.7, 0.0};
    }
    // With the trigger off, the capture does not wait for a level, and sample 100 is expected at
    // 0.7 V.
    s.triggerOn = false;
    OscCapture next;
    next.params = OscSetParams(s, CalibCoefs);
    SendOscBlock(next.params);
    ASSERT_TRUE(ReadChunks({{0, 512}, {512, 512}, {1024, 388}}, next.RawAcqBuffer));
    OscDecodeBuffer(next, false);
    EXPECT_NEAR(next.SamplesCh1[100], 0.7, 0.005);
}

TEST_F(SimDeviceTest, UntriggeredCaptureNeverAnswers) {
    OscPageSettings s = Scope(1e-5, true, false);
    s.triggerOn = true;
    s.triggerLevelCh1 = 1.8; // above the 1 V sine
    SendOscBlock(OscSetParams(s, CalibCoefs));
    std::array<uint8_t, 512> chunk{};
    uint32_t got = 0;
    // The read gets no answer and ends with the 10 s timeout.
    EXPECT_EQ(UsbTransfer(kIn, true, 0x90, chunk.data(), 512, &got, nullptr, 10000), usbkit::kStatusTimeout);
}

TEST_F(SimDeviceTest, LogicAnalyserCaptureWithTheGeneratorThroughTheDevice) {
    // Straight wiring, so the looped-back generator lines need no reversal.
    sim().Device().State().inputs.busAReversed = false;
    std::array<uint8_t, GeneratorTableSize> table{};
    // Table steps 0 to 3, each held for five steps.
    for (int i = 0; i < GeneratorTableSize; ++i)
        table[i] = static_cast<uint8_t>((i / 5) % 4);
    LanPageSettings page;
    page.modeBusG = true;
    page.fs = 100000.0;
    page.rateKnobPosition = 20;
    LanCapture capture;
    // LANSetParams uploads the table through this callback: each memory write goes out as
    // cmdWriteMemory, with the memory and offset as request fields, followed by a 25 ms pause.
    capture.params = LANSetParams(page, table, [](const MemoryWrite& w) {
        SendRequest(cmdWriteMemory, w.data.data(), static_cast<int32_t>(w.data.size()), w.memory, w.offset);
        Pause(25);
    });
    SendRequest(cmdSetLANParams, capture.params.block.data(), LanParamBlockSize, capture.params.request.value,
                capture.params.request.index);
    // The logic analyser's chunks come in at 512, 1024 and 1536, with the 137-byte chunk for
    // offset 0 last.
    ASSERT_TRUE(ReadChunks({{512, 512}, {1024, 512}, {1536, 388}, {0, 137}}, capture.RawAcqBuffer));
    LANDecodeBuffer(capture);
    ASSERT_EQ(capture.BusACount, 1544);
    // Bits 6 and 7 of every sample must match the table step of its index.
    for (int i = 0; i < capture.BusACount; ++i)
        ASSERT_EQ((capture.BusAData[i] >> 6) & 3, table[i]) << i;
}

TEST_F(SimDeviceTest, StreamsUntilTheDeviceIsReset) {
    FFTPageSettings page;
    page.rate = 10000.0;
    page.bufMode = false;
    // Streaming mode at 10 kHz.
    SendOscBlock(FFTSetParams(page, CalibCoefs));
    std::array<uint8_t, 512> packet{};
    uint32_t got = 0;
    // Five full 512-byte packets arrive while the device streams.
    for (int n = 0; n < 5; ++n) {
        ASSERT_EQ(UsbReadStream(UsbDevice(), kIn, true, 0x90, packet.data(), 512, &got, 10000),
                  usbkit::kStatusSuccess);
        EXPECT_EQ(got, 512u);
    }
    // After the reset, a read with a 100 ms timeout no longer succeeds.
    UsbReset();
    EXPECT_NE(UsbReadStream(UsbDevice(), kIn, true, 0x90, packet.data(), 512, &got, 100),
              usbkit::kStatusSuccess);
}

TEST(SimCapture, NewerDeviceSendsBusAReversedAndReadsItsTriggerBitsReversed) {
    const SimSignals d = SimSignals::Defaults();
    // The default signals model the newer device, whose bus A arrives reversed.
    ASSERT_TRUE(d.busAReversed);
    double now = 0.0;
    LanPageSettings page; // 1 MHz, buffer
    // busAInverse applies to both the trigger bits the block carries and the decoding of bus A.
    page.busAInverse = true;
    page.triggerOn = true;
    page.triggerEdgeRising = true;
    page.triggerEdgeCh = 5; // A.5 of the counter
    page.preTrg = 32;
    LanStaged s = CaptureLan(page, d, now);
    ASSERT_EQ(s.busACount, 1544);
    // Decoded with the reversal the counter is on A.0-A.5 again, and A.5 rises at the trigger sample.
    int steps = 0;
    for (int i = 1; i < s.busACount; ++i)
        if ((s.busA[i] & 0x3F) != (s.busA[i - 1] & 0x3F)) {
            ++steps;
            ASSERT_EQ((s.busA[i] - s.busA[i - 1]) & 0x3F, 1) << i;
        }
    // With the reversal undone, every counter change is +1 modulo 64.
    EXPECT_GT(steps, 100);
    // The rising edge of A.5 falls between samples 30 and 31, just as the A.3 edge did with
    // straight wiring.
    ASSERT_EQ(s.preTrgCount, 31);
    EXPECT_EQ((s.busA[31] >> 5) & 1, 1);
    EXPECT_EQ((s.busA[30] >> 5) & 1, 0);

    // Read without the reversal, the counter's bit 0 is in bit 7.
    page.busAInverse = false;
    page.triggerOn = false;
    page.preTrg = 0;
    s = CaptureLan(page, d, now);
    // Bit 0 of the counter changes at every step, so bit 7 of the raw byte changes more than 100
    // times.
    int bit7Changes = 0;
    for (int i = 1; i < s.busACount; ++i)
        bit7Changes += ((s.busA[i] ^ s.busA[i - 1]) >> 7) & 1;
    EXPECT_GT(bit7Changes, 100);
}

TEST(SimCapture, ExternalClockComesFromTheBusBLineItNames) {
    const SimSignals d = SimSignals::Defaults();
    LanPageSettings page;
    page.busAInverse = true;
    page.extSampling = true;
    page.extSmplCh = 3; // B.3: the 10 kHz clock
    const LanParamsResult p = BuildLanParams(page);
    const SimLanSetup setup =
        SimParseLanBlock(p.block, p.request.value.value_or(0), p.request.index.value_or(0));
    EXPECT_EQ(setup.externalClockLine, 11);
    EXPECT_DOUBLE_EQ(SimLanRate(d, setup), 10000.0);
    double now = 0.0;
    const LanStaged s = CaptureLan(page, d, now);
    // The 100 kHz counter advances 10 a sample.
    int total = 0;
    // The 100 kHz counter moves about 10 per 10 kHz sample, so 199 differences sum to about 1990.
    for (int i = 1; i < 200; ++i) {
        const int d10 = (s.busA[i] - s.busA[i - 1]) & 0x3F;
        ASSERT_GE(d10, 9) << i;
        ASSERT_LE(d10, 11) << i;
        total += d10;
    }
    EXPECT_NEAR(total, 1990, 1);
}

// Clocks drawn by the device keep whole, equal halves at every sample rate that divides them, also far from
// the device's start.
TEST(SimCapture, ClocksKeepEqualHalvesAtEveryRateThatDividesThem) {
    SimSignals d = SimSignals::Protocols(); // SPI clock at 10 kHz on A.2
    d.busAReversed = false;
    // The counter bits run at 100 kHz: bit 0 changes every 10 µs, bit 1 every 20 µs and bit 2
    // every 40 µs.
    for (int i = 3; i < 6; ++i)
        d.lines[i] = {SimLinePattern::CounterBit, 100000.0, i - 3}; // counter bits 0-2 on A.3-A.5
    // A.6 carries the looped-back generator output, which here is the PWM on B.0.
    d.lines[6] = {SimLinePattern::Generator, 0.0, 0};
    d.pcaOutputs[0] = SimDigitalLine{SimLinePattern::Pulse, 7812.5, 0, 0.75}; // PWM on B.0, seen on A.6
    struct Case {
        double fs;
        int line;
        int high; // samples of each high half
        int low;  // of each low half; longer low runs (the SPI clock's idle time) are not counted
    };
    // Each half in samples is its time divided by the sample period. At 1 MHz, bit 0 holds 10
    // samples and the 10 kHz SPI clock 50, while the 7812.5 Hz PWM's 128-sample period splits into
    // 96 high and 32 low at 0.75 duty.
    const Case cases[] = {
        {1e6, 3, 10, 10}, {1e6, 4, 20, 20}, {1e6, 5, 40, 40},  {5e5, 3, 5, 5},   {2e5, 3, 2, 2},
        {1e5, 3, 1, 1},   {1e5, 5, 4, 4},   {1e6, 2, 50, 50},  {2e5, 2, 10, 10}, {1e5, 2, 5, 5},
        {1e6, 6, 96, 32}, {5e5, 6, 48, 16}, {2.5e5, 6, 24, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fs << " Hz, A." << c.line);
        LanPageSettings page;
        page.bufMode = false;
        page.fs = c.fs;
        const LanParamsResult p = BuildLanParams(page);
        // The stream starts at a device time of 1234567.891 s, far from the device's start.
        SimLanStream stream(d, SimParseLanBlock(p.block, *p.request.value, 0), 1234567.891);
        const auto bytes = stream.Next(20000);
        // A run is recorded only when the level changes, so the last, cut run is never stored; the
        // first one is removed below.
        std::vector<std::pair<bool, int>> runs; // level and length, without the cut first and last ones
        int run = 1;
        for (size_t i = 1; i < bytes.size(); ++i) {
            const bool prev = (bytes[i - 1] >> c.line) & 1, cur = (bytes[i] >> c.line) & 1;
            if (cur == prev) {
                ++run;
                continue;
            }
            runs.emplace_back(prev, run);
            run = 1;
        }
        ASSERT_GT(runs.size(), 4u);
        runs.erase(runs.begin());
        int counted = 0;
        for (const auto& [high, length] : runs) {
            if (high) {
                ASSERT_EQ(length, c.high);
                ++counted;
            } else if (length < 3 * c.low) {
                ASSERT_EQ(length, c.low);
            }
        }
        // At least three high halves must have been checked.
        EXPECT_GT(counted, 2);
    }
}

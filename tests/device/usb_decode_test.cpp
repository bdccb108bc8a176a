#include "device/usb_decode.h"

#include "device/lan_capture.h"
#include "platform/usbkit/sim_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <string>
#include <vector>

using namespace quarvel;
using namespace quarvel::usbkit;

namespace {

using Raw = std::array<std::uint8_t, OscCaptureBytes>;

std::span<const std::uint8_t, OscCaptureBytes> View(const Raw& raw) {
    return std::span<const std::uint8_t, OscCaptureBytes>(raw);
}

// Distinct 10-bit samples with all low-bit patterns.
std::vector<std::uint16_t> Ramp(int count, int seed) {
    std::vector<std::uint16_t> v(count);
    for (int i = 0; i < count; ++i)
        v[i] = static_cast<std::uint16_t>((i * 37 + seed * 101 + 5) % 1024);
    return v;
}

OscParamBytes AnalogBlock(bool triggerOn, int preTrigger, bool external = false, std::uint8_t code3 = 8) {
    OscParamBytes b{};
    b[0] = static_cast<std::uint8_t>((triggerOn ? 0x40 : 0) | (external ? 0x10 : 0));
    b[1] = 0x34;
    b[2] = static_cast<std::uint8_t>(preTrigger);
    b[3] = code3;
    return b;
}

} // namespace

TEST(SampleGroup, FourTenBitSamples) {
    const std::uint8_t g[5] = {0x00, 0xFF, 0x80, 0x01, 0b10'01'11'00};
    const auto s = DecodeSampleGroup(g);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[1], 4 * 0xFF + 3);
    EXPECT_EQ(s[2], 4 * 0x80 + 1);
    EXPECT_EQ(s[3], 4 * 0x01 + 2);
}

// Encode (the simulated device's packing) then decode, over ring phases, pre-trigger lengths, trigger on/off
// and 8-bit mode. Pre-trigger lengths that are multiples of 4 fill the ring with whole groups.
TEST(OscDecode, RoundTripOverRingPhasesAndPreTriggerLengths) {
    for (bool triggerOn : {false, true}) {
        for (int P : {0, 4, 8, 100, 104, 108, 252}) {
            const int L = static_cast<int>(std::nearbyint(P * 1.25));
            std::vector<int> positions = {0};
            if (triggerOn && L > 0) {
                positions.clear();
                for (int r = 0; r < 5; ++r)
                    positions.push_back((L / 2 / 5) * 5 + r < L ? (L / 2 / 5) * 5 + r : r);
                positions.push_back(65535); // beyond the ring: it starts at byte 0
            }
            for (int idx : positions) {
                for (bool mode8 : {false, true}) {
                    SCOPED_TRACE("trigger " + std::to_string(triggerOn) + " P " + std::to_string(P) +
                                 " idx " + std::to_string(idx) + " 8bit " + std::to_string(mode8));
                    const auto x = Ramp(SimAnalogEncodeSamples, P + idx);
                    const Raw raw = SimEncodeAnalogCapture(x, P, triggerOn, static_cast<std::uint16_t>(idx));
                    const auto s = UnpackOscCapture(View(raw), AnalogBlock(triggerOn, P), mode8);
                    const int r = idx % 5;
                    int mismatches = 0;
                    for (int k = 0; k < OscCaptureSamples; ++k) {
                        int expect = x[k];
                        // With four split samples the oldest of them has no low bits left anywhere.
                        if (triggerOn && L > 0 && r == 4 && k == P - 4) expect &= 0x3FC;
                        if (mode8) expect &= 0x3FC;
                        if (s[k] != expect && ++mismatches < 5) ADD_FAILURE() << "sample " << k;
                    }
                }
            }
        }
    }
}

TEST(OscDecode, ChannelsCountsTriggerIndexesAndTrimming) {
    struct Case {
        const char* name;
        bool ch1, ch2, triggerOn, external;
        std::uint8_t code3;
        int pass;
        bool trim1, trim2;
        int count1, count2, trig1, trig2;
    } cases[] = {
        {"one channel A, no trigger", true, false, false, false, 8, 100, false, false, 1126, 0, 0, 0},
        {"one channel B, trigger", false, true, true, false, 9, 100, false, false, 0, 1126, 0, 99},
        {"both, trigger on B (code names A)", true, true, true, false, 8, 100, false, false, 563, 563, 49,
         49},
        {"both, trigger on A (code names B): even samples are B", true, true, true, false, 9, 100, false,
         false, 563, 563, 49, 49},
        {"both, trigger on A in the K range", true, true, true, false, 10, 100, false, false, 563, 563, 49,
         49},
        {"both, external", true, true, true, true, 0, 100, false, false, 563, 563, 49, 49},
        {"trim to powers of two", true, true, false, false, 8, 100, true, true, 512, 512, 0, 0},
        {"trim one channel", true, false, true, false, 8, 100, true, false, 1024, 0, 99, 0},
        {"trim only the filtered channel", true, true, false, false, 8, 100, false, true, 563, 512, 0, 0},
        {"pass count 0 gives trigger index 0", true, false, true, false, 8, 0, false, false, 1126, 0, 0, 0},
    };
    TRActiveCalibration cal{2.0, 6.5e-5, 2.1, 6.6e-5};
    for (const Case& c : cases) {
        for (int r = 0; r < 5; ++r) {
            SCOPED_TRACE(std::string(c.name) + " r " + std::to_string(r));
            const int P = 100;
            const auto idx = static_cast<std::uint16_t>(50 + r);
            OscParamBytes block = AnalogBlock(c.triggerOn, P, c.external, c.code3);
            // The device's view of the same block: which channel each sample belongs to.
            block[4] = c.ch1 ? 8 : 9;
            block[5] = c.ch2 ? 9 : block[4];
            const SimAnalogSetup sim = SimParseAnalogBlock(block, 20000, 0);
            const auto x = Ramp(SimAnalogEncodeSamples, r);
            const Raw raw = SimEncodeAnalogCapture(x, P, c.triggerOn, idx);
            OscDecodeSetup setup;
            setup.ch1On = c.ch1;
            setup.ch2On = c.ch2;
            setup.passCount = c.pass;
            setup.calibration = cal;
            setup.trimCh1 = c.trim1;
            setup.trimCh2 = c.trim2;
            std::vector<double> ch1(1200, -99.0), ch2(1200, -99.0);
            const OscDecodeCounts n = DecodeOscCapture(View(raw), block, setup, ch1, ch2);
            EXPECT_EQ(n.countCh1, c.count1);
            EXPECT_EQ(n.countCh2, c.count2);
            EXPECT_EQ(n.triggerIndexCh1, c.trig1);
            EXPECT_EQ(n.triggerIndexCh2, c.trig2);
            // What each channel should hold, by the device's own interleaving.
            std::vector<int> expect[2] = {std::vector<int>(1200, -1), std::vector<int>(1200, -1)};
            for (int k = 0; k < OscCaptureSamples; ++k) {
                int v = x[k];
                if (c.triggerOn && r == 4 && k == P - 4) v &= 0x3FC; // no low bits left for it
                if (c.ch1 && c.ch2)
                    expect[SimInterleavedChannel(sim, idx, k)][k / 2] = v;
                else
                    expect[c.ch1 ? 0 : 1][k] = v;
            }
            for (int i = 0; i < n.countCh1; ++i)
                ASSERT_DOUBLE_EQ(ch1[i], cal.Ch1U0 - expect[0][i] * cal.Ch1K * 64) << i;
            for (int i = 0; i < n.countCh2; ++i)
                ASSERT_DOUBLE_EQ(ch2[i], cal.Ch2U0 - expect[1][i] * cal.Ch2K * 64) << i;
        }
    }
}

TEST(OscDecode, RingSplitLowBits) {
    const auto x = Ramp(SimAnalogEncodeSamples, 9);
    const int P = 100;
    // r = 0: the ring starts on a group boundary and nothing comes from byte 1408.
    Raw raw = SimEncodeAnalogCapture(x, P, true, 50);
    raw[1408] = 0xFF;
    auto s = UnpackOscCapture(View(raw), AnalogBlock(true, P), false);
    for (int k = 0; k < P; ++k)
        ASSERT_EQ(s[k], x[k]) << k;
    // r = 4: the last four ring samples take their low bits from byte 1408, the first of them none.
    raw = SimEncodeAnalogCapture(x, P, true, 54);
    raw[1408] = 0b00'10'01'11;
    s = UnpackOscCapture(View(raw), AnalogBlock(true, P), false);
    EXPECT_EQ(s[P - 4], x[P - 4] & 0x3FC);
    EXPECT_EQ(s[P - 3], (x[P - 3] & 0x3FC) | 3);
    EXPECT_EQ(s[P - 2], (x[P - 2] & 0x3FC) | 1);
    EXPECT_EQ(s[P - 1], (x[P - 1] & 0x3FC) | 2);
}

TEST(OscDecode, TriggerOnAWithBothKx10RangesPutsEvenSamplesOnB) {
    const auto x = Ramp(SimAnalogEncodeSamples, 4);
    const Raw raw = SimEncodeAnalogCapture(x, 100, true, 60);
    OscDecodeSetup setup;
    setup.ch1On = setup.ch2On = true;
    setup.calibration = {0.0, -1.0 / 64, 0.0, -1.0 / 64}; // volts = sample
    std::vector<double> ch1(600), ch2(600);
    DecodeOscCapture(View(raw), AnalogBlock(true, 100, false, 9), setup, ch1, ch2);
    EXPECT_EQ(ch2[0], x[0]);
    EXPECT_EQ(ch1[0], x[1]);
    EXPECT_EQ(ch2[10], x[20]);
    // The same capture triggered on B (byte 3 names A): even samples are A.
    DecodeOscCapture(View(raw), AnalogBlock(true, 100, false, 8), setup, ch1, ch2);
    EXPECT_EQ(ch1[0], x[0]);
    EXPECT_EQ(ch2[0], x[1]);
}

// A capture of any bytes, every pre-trigger length, ring positions inside the ring, at its end and far past
// it: the decoder reads only the capture and writes only into the arrays it is given (the sanitizer run
// watches that), and each sample comes from the bytes the format puts it in. The ring's bytes are below
// 0x80 and all others 0x80 or more, so a sample's high byte shows where it came from.
TEST(OscDecode, AnyRingPositionAndPreTriggerStaysInsideTheBuffers) {
    std::vector<double> ch1(OscCaptureSamples), ch2(OscCaptureSamples);
    OscDecodeSetup setup;
    setup.ch1On = setup.ch2On = true;
    setup.passCount = 1000;
    setup.calibration = {0.0, -1.0 / 64, 0.0, -1.0 / 64}; // volts = sample
    // The first sample whose value differs from a wanted one (-1: any), or -1.
    auto firstDifference = [](const auto& got, const std::vector<int>& want, int from) {
        for (int i = from; i < static_cast<int>(want.size()); ++i)
            if (want[i] >= 0 && static_cast<int>(got[i]) != want[i]) return i;
        return -1;
    };
    for (int P = 0; P < 256; ++P) {
        const int L = static_cast<int>(std::nearbyint(P * 1.25));
        Raw raw{};
        for (int i = 0; i < OscCaptureBytes; ++i)
            raw[i] = static_cast<std::uint8_t>(i < L ? (i * 37 + P) % 128 : 128 + (i * 53 + P) % 128);
        // After the ring, the groups from its end follow the pre-trigger samples, as decoded one by one.
        std::vector<int> after(OscCaptureSamples, -1);
        for (int g = L, i = P; g < 1404; g += 5)
            for (const std::uint16_t v : DecodeSampleGroup(&raw[g]))
                if (i < OscCaptureSamples) after[i++] = v;
        for (int idx : {0, 1, 2, 3, 4, 5, 63, 64, 318, 319, 320, 1403, 1410, 40000, 65534, 65535}) {
            SCOPED_TRACE(testing::Message() << "pre-trigger " << P << ", ring position " << idx);
            raw[1410] = static_cast<std::uint8_t>(idx & 0xFF);
            raw[1411] = static_cast<std::uint8_t>(idx >> 8);
            OscParamBytes block = AnalogBlock(true, P);
            const auto s = UnpackOscCapture(View(raw), block, false);

            for (int i = 0; i < P; ++i)
                ASSERT_LT(s[i] >> 2, 0x80) << "sample " << i << " is not from the ring";
            std::vector<int> want(after);
            for (int i = 0; i < P; ++i)
                want[i] = s[i];
            EXPECT_EQ(firstDifference(s, want, P), -1);
            // A ring of whole groups read from a position inside it: the ring from that position on, less
            // the low-bits byte of each group, gives the pre-trigger samples' high bytes in order.
            if (L % 5 == 0 && idx < L) {
                std::vector<int> high;
                for (int k = 0; k < L; ++k)
                    if ((k + idx % 5) % 5 != 4) high.push_back(raw[(idx + k) % L]);
                ASSERT_EQ(high.size(), static_cast<size_t>(P));
                for (int i = 0; i < P; ++i)
                    ASSERT_EQ(s[i] >> 2, high[i]) << "sample " << i;
            }

            // Both channels take turns; with the external trigger the ring position's parity says which
            // channel the first sample belongs to.
            std::fill(ch1.begin(), ch1.end(), -1.0);
            std::fill(ch2.begin(), ch2.end(), -1.0);
            block[0] |= 0x10;
            const OscDecodeCounts c = DecodeOscCapture(View(raw), block, setup, ch1, ch2);
            EXPECT_EQ(c.countCh1, OscCaptureSamples / 2);
            EXPECT_EQ(c.triggerIndexCh1, 499);
            const int swap = (idx % 5) & 1;
            std::vector<int> a, b;
            for (int k = 0; k < OscCaptureSamples; ++k)
                ((swap + k) % 2 == 1 ? b : a).push_back(s[k]);
            EXPECT_EQ(firstDifference(ch1, a, 0), -1);
            EXPECT_EQ(firstDifference(ch2, b, 0), -1);

            // Without the trigger there is no ring: the groups run from byte 0.
            block[0] = 0;
            const auto plain = UnpackOscCapture(View(raw), block, false);
            for (int g = 0, i = 0; g < 1400; g += 5, i += 4)
                for (int q = 0; q < 4; ++q)
                    ASSERT_EQ(plain[i + q], DecodeSampleGroup(&raw[g])[q]) << "group at " << g;
        }
    }
    // Arrays shorter than a capture take their first samples and no more.
    Raw raw{};
    for (int i = 0; i < OscCaptureBytes; ++i)
        raw[i] = static_cast<std::uint8_t>(i * 131 + 7);
    std::vector<double> storage(OscCaptureSamples, -1.0);
    const std::span<double> tiny(storage.data(), 3);
    setup.ch2On = false;
    const OscDecodeCounts c = DecodeOscCapture(View(raw), AnalogBlock(false, 0), setup, tiny, tiny);
    EXPECT_EQ(c.countCh1, OscCaptureSamples);
    const auto s = UnpackOscCapture(View(raw), AnalogBlock(false, 0), false);
    std::vector<double> want(OscCaptureSamples, -1.0);
    std::copy_n(s.begin(), 3, want.begin());
    EXPECT_EQ(storage, want);
}

// The ring position is the only part of a buffered capture whose value the format bounds: a write position
// in the ring of a triggered capture (one group of room past its end). Without the trigger any bytes pass.
TEST(OscDecode, WellFormedWhereTheRingPositionLiesInTheRing) {
    const struct {
        bool trigger;
        int pre; // byte 2: a ring of Round(pre x 1.25) bytes
        int idx;
        bool wellFormed;
    } cases[] = {
        {true, 100, 0, true},      {true, 100, 124, true}, {true, 100, 129, true},
        {true, 100, 130, false},   {true, 255, 322, true}, {true, 255, 324, false},
        {true, 100, 65535, false}, {true, 0, 65535, true}, {false, 100, 65535, true},
        {false, 0, 4000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trigger << " " << c.pre << " " << c.idx);
        Raw raw{};
        raw[1410] = static_cast<std::uint8_t>(c.idx & 0xFF);
        raw[1411] = static_cast<std::uint8_t>(c.idx >> 8);
        EXPECT_EQ(OscCaptureWellFormed(View(raw), AnalogBlock(c.trigger, c.pre)), c.wellFormed);
    }
    // Every position the device writes passes.
    for (int idx = 0; idx < 125; ++idx) {
        const Raw raw = SimEncodeAnalogCapture(Ramp(SimAnalogEncodeSamples, idx), 100, true,
                                               static_cast<std::uint16_t>(idx));
        ASSERT_TRUE(OscCaptureWellFormed(View(raw), AnalogBlock(true, 100))) << idx;
    }
}

TEST(OscDecode, BufferWrapperUsesTheCapturesParameters) {
    OscPageSettings s;
    s.chOnCh1 = true;
    s.chOnCh2 = false;
    s.triggerOn = true;
    s.passCount = 60;
    s.triggerLevelCh1 = 0.0;
    OscCapture capture;
    capture.params = OscSetParams(s, TRCalibration{});
    const auto x = Ramp(SimAnalogEncodeSamples, 3);
    const Raw raw = SimEncodeAnalogCapture(x, capture.params.OscParamBlock[2], true, 7);
    capture.RawAcqBuffer = raw;
    OscDecodeBuffer(capture, false, true, false);
    EXPECT_EQ(capture.SampleCountCh1, 1024); // the filter switch asks for a power of two
    EXPECT_EQ(capture.SampleCountCh2, 0);
    EXPECT_TRUE(capture.SamplesCh2.empty()); // a channel that is off keeps no samples
    EXPECT_EQ(capture.TriggerIndexCh1, 59);
    const TRActiveCalibration& cal = capture.params.ActiveCalibration;
    EXPECT_DOUBLE_EQ(capture.SamplesCh1[10], cal.Ch1U0 - x[10] * cal.Ch1K * 64);
}

TEST(ReverseByteBits, MirrorsTheBitOrder) {
    EXPECT_EQ(ReverseByteBits(0x01), 0x80);
    EXPECT_EQ(ReverseByteBits(0xA0), 0x05);
    EXPECT_EQ(ReverseByteBits(0x00), 0x00);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(ReverseByteBits(ReverseByteBits(static_cast<std::uint8_t>(b))), b);
}

namespace {

LanParamBytes LanBlock(int rate, bool triggerOn, int R, std::uint8_t byte1 = 0, bool pulseSkip = false) {
    LanParamBytes b{};
    b[0] = static_cast<std::uint8_t>(rate);
    b[1] = byte1;
    b[2] = triggerOn ? 0x90 : 0x10;
    b[3] = pulseSkip ? 0xE0 : 0;
    b[5] = 0x01;
    b[7] = static_cast<std::uint8_t>(R);
    return b;
}

std::vector<std::uint8_t> PatternBytes(int count, int seed) {
    std::vector<std::uint8_t> v(count);
    for (int i = 0; i < count; ++i)
        v[i] = static_cast<std::uint8_t>(i * 13 + seed + i / 256);
    return v;
}

} // namespace

TEST(LanDecode, RoundTripOverEveryBufferLayout) {
    struct Case {
        std::string name;
        LanParamBytes block;
        std::vector<int> ts;
        int countA, countB, preTrg;
    };
    std::vector<int> allT(256);
    std::iota(allT.begin(), allT.end(), 0);
    std::vector<Case> cases = {
        {"8 MHz, 128 samples", LanBlock(0, true, 0), {0, 77}, 128, 0, 0},
        {"4 MHz", LanBlock(2, false, 0), {0}, 128, 0, 0},
        {"2.667 MHz, trigger: ring of eight", LanBlock(3, true, 8), allT, 1160, 0, 8},
        {"2 MHz, trigger: ring of eight, position coded", LanBlock(4, true, 8), allT, 1160, 0, 8},
        {"2 MHz, no trigger", LanBlock(4, false, 0), {0, 3, 8}, 1160, 0, 0},
        {"2 MHz, pulse skipping: no ring", LanBlock(4, true, 8, 0, true), {3}, 1160, 0, 0},
        {"buffered, bus A, trigger, pre-trigger 32", LanBlock(5, true, 32), allT, 1544, 0, 31},
        {"buffered, bus A, trigger, pre-trigger 120",
         LanBlock(5, true, 120),
         {0, 1, 2, 50, 121, 122, 200},
         1544,
         0,
         119},
        {"buffered, bus A, no trigger", LanBlock(5, false, 32), {0, 40}, 1544, 0, 0},
        {"buffered, generator: no ring", LanBlock(5, true, 32, 0x40), {9}, 1544, 0, 0},
        {"buffered, both buses", LanBlock(5, true, 0, 0x80), {0}, 772, 772, 0},
    };
    for (const Case& c : cases) {
        const SimLanSetup sim = SimParseLanBlock(c.block, 0xFFE8, 0);
        for (int t : c.ts) {
            for (bool inverse : {false, true}) {
                SCOPED_TRACE(c.name + " t " + std::to_string(t) + " inverse " + std::to_string(inverse));
                const auto a = PatternBytes(1544, 1);
                const auto b = PatternBytes(1544, 99);
                const auto raw = SimEncodeLanCapture(a, b, sim, static_cast<std::uint8_t>(t));
                const LanStaged s = DecodeLanBuffer(raw, c.block, inverse);
                EXPECT_EQ(s.busACount, c.countA);
                EXPECT_EQ(s.busBCount, c.countB);
                EXPECT_EQ(s.preTrgCount, c.preTrg);
                for (int i = 0; i < c.countA; ++i)
                    ASSERT_EQ(s.busA[i], inverse ? ReverseByteBits(a[i]) : a[i]) << i;
                for (int i = 0; i < c.countB; ++i)
                    ASSERT_EQ(s.busB[i], b[i]) << i;
            }
        }
    }
}

TEST(LanDecode, TwoMegahertzWithPositionByteEightKeepsTheFirstBytes) {
    std::array<std::uint8_t, LanCaptureBytes> raw{};
    for (int i = 0; i < LanCaptureBytes; ++i)
        raw[i] = static_cast<std::uint8_t>(i);
    raw[136] = 8;
    const LanStaged s = DecodeLanBuffer(raw, LanBlock(4, true, 8), false);
    const std::vector<int> head(s.busA.begin(), s.busA.begin() + 10);
    EXPECT_EQ(head, (std::vector<int>{128, 129, 130, 131, 132, 133, 134, 135, 0, 1}));
    EXPECT_EQ(s.busA[136], 512 & 0xFF);
}

TEST(LanDecode, AnyTriggerPositionAndPreTriggerStaysInsideTheBuffers) {
    std::array<std::uint8_t, LanCaptureBytes> raw{};
    for (int i = 0; i < LanCaptureBytes; ++i)
        raw[i] = static_cast<std::uint8_t>(i * 7);
    for (int rate = 0; rate < 8; ++rate) {
        for (int R = 0; R < 256; ++R) {
            for (int t = 0; t < 256; t += 3) {
                raw[136] = static_cast<std::uint8_t>(t);
                const LanStaged s = DecodeLanBuffer(raw, LanBlock(rate, true, R), true);
                EXPECT_GE(s.preTrgCount, 0);
                EXPECT_LE(s.busACount, LanStageSize);
            }
        }
    }
}

TEST(LanDecode, StreamRingInTimeOrder) {
    struct Case {
        const char* name;
        int size, pre, trigger;
        bool triggerOn;
        std::vector<int> expectHead; // first entries afterwards
    } cases[] = {
        {"trigger on the first armed byte", 14, 10, 0, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10}},
        {"trigger mid-ring", 14, 10, 4, true, {5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 10}},
        {"trigger byte is the last ring entry", 14, 10, 9, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"trigger off", 14, 10, 4, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"ring longer than the data", 6, 10, 2, true, {3, 4, 5, 0, 1, 2}},
        {"negative trigger index", 14, 10, -3, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"trigger index beyond the ring", 14, 10, 400, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDataBus bus(c.size);
        std::iota(bus.begin(), bus.end(), 0);
        ArrangeLanStream(bus, c.pre, c.trigger, c.triggerOn, false);
        const std::vector<int> head(bus.begin(), bus.begin() + static_cast<long>(c.expectHead.size()));
        EXPECT_EQ(head, c.expectHead);
    }
}

TEST(LanDecode, StreamWrapperReversesBusAAndFreesTheScratch) {
    LanCapture c;
    c.params.block = LanBlock(6, true, 255);
    c.BusAData = {0x01, 0x02, 0x04, 0x08};
    c.BusBData = {1, 2, 3};
    c.LANPreTrgCount = 4;
    c.LanTriggerIndex = 1;
    c.LanStopCode = 0;
    c.LanBusAInverse = true;
    LANDecodeBuffer(c);
    EXPECT_EQ(c.BusAData, (TDataBus{0x20, 0x10, 0x80, 0x40}));
    EXPECT_TRUE(c.BusBData.empty());
}

// A buffered capture's buses hold exactly the samples the reading form gives, in time order, whatever an
// earlier decoding of the same capture object left.
TEST(LanDecode, BufferWrapperFillsTheCapturesBuses) {
    struct Case {
        const char* name;
        LanParamBytes block;
        int countA, countB;
    } cases[] = {
        {"8 MHz, 128 samples", LanBlock(0, true, 0), 128, 0},
        {"bus A, pre-trigger 32", LanBlock(5, true, 32), 1544, 0},
        {"both buses", LanBlock(5, true, 0, 0x80), 772, 772},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LanCapture c;
        c.params.block = k.block;
        for (int i = 0; i < LanCaptureBytes; ++i)
            c.RawAcqBuffer[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i * 7);
        c.BusAData.assign(5000, 0xEE); // what an earlier decoding left
        c.BusBData.assign(5000, 0xEE);
        LANDecodeBuffer(c);
        const LanStaged staged = DecodeLanBuffer(
            std::span<const std::uint8_t, LanCaptureBytes>(c.RawAcqBuffer.data(), LanCaptureBytes),
            c.params.block, false);
        EXPECT_EQ(c.BusACount, k.countA);
        EXPECT_EQ(c.BusBCount, k.countB);
        EXPECT_EQ(c.LANPreTrgCount, staged.preTrgCount);
        EXPECT_EQ(c.BusAData, TDataBus(staged.busA.begin(), staged.busA.begin() + k.countA));
        EXPECT_EQ(c.BusBData, TDataBus(staged.busB.begin(), staged.busB.begin() + k.countB));
    }
}

TEST(OscDecode, ExtremePreTriggerCountsGiveATriggerIndexInsideTheCapture) {
    Raw raw{};
    std::vector<double> ch1(OscCaptureSamples), ch2(OscCaptureSamples);
    struct Case {
        bool both;
        int passCount;
        int index;
    } cases[] = {
        {false, INT_MIN, 0}, {false, 0, 0}, {false, INT_MAX, OscCaptureSamples - 1},
        {true, INT_MIN, 0},  {true, 1, 0},  {true, INT_MAX, OscCaptureSamples / 2 - 1},
    };
    for (const Case& c : cases) {
        OscDecodeSetup setup;
        setup.ch1On = true;
        setup.ch2On = c.both;
        setup.passCount = c.passCount;
        const OscDecodeCounts r = DecodeOscCapture(View(raw), AnalogBlock(true, 0), setup, ch1, ch2);
        EXPECT_EQ(r.triggerIndexCh1, c.index) << c.passCount << " " << c.both;
    }
}

// A bus grown for overwriting keeps the bytes it had and takes the new length; every other way of making or
// growing a bus still zero-fills, even over bytes a grow for overwriting left behind.
TEST(BusBytes, GrowForOverwriteKeepsWhatItHadAndOtherWaysStillZeroFill) {
    const struct {
        TDataBus start;
        std::size_t size;
    } cases[] = {
        {{}, 0}, {{}, 5000}, {{1, 2, 3}, 3}, {{1, 2, 3}, 70000}, {{1, 2, 3, 4, 5}, 2},
    };
    for (const auto& c : cases) {
        TDataBus bus = c.start;
        ResizeForOverwrite(bus, c.size);
        ASSERT_EQ(bus.size(), c.size);
        const std::size_t kept = std::min(c.size, c.start.size());
        EXPECT_TRUE(std::equal(bus.begin(), bus.begin() + static_cast<std::ptrdiff_t>(kept), c.start.begin()))
            << c.size;
    }

    // Room reserved before is used as it is: growing into it moves nothing.
    TDataBus reserved{9, 8, 7};
    reserved.reserve(1 << 20);
    const std::uint8_t* const at = reserved.data();
    ResizeForOverwrite(reserved, 1 << 20);
    EXPECT_EQ(reserved.data(), at);
    EXPECT_EQ(reserved[2], 7);

    // Bytes written after a grow, then cut off and grown back the ordinary way, come back as zeros.
    TDataBus bus;
    ResizeForOverwrite(bus, 4096);
    std::fill(bus.begin(), bus.end(), std::uint8_t{0xFF});
    bus.resize(16);
    bus.resize(4096);
    EXPECT_EQ(std::count(bus.begin() + 16, bus.end(), 0), 4096 - 16);
    // A new bus is zeros, also where its memory held other bytes before.
    { TDataBus dirty(3000, 0xFF); }
    const TDataBus fresh(3000);
    EXPECT_EQ(std::count(fresh.begin(), fresh.end(), 0), 3000);
}

// The stream decoders without threads: the analog stream's averaging, conversion and trigger, and the
// logic-analyser stream's pre-trigger ring.
#include "device/usb_params.h"
#include "device/usb_stream.h"

#include <cmath>
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

using namespace quarvel;

namespace {

// A calibration whose steps are 0.01 V: code s reads as 4 - s x 0.01 V, and 50 steps are exactly 0.5 V.
constexpr double U0 = 4.0;
constexpr double K = 0.01 / 64;
const TRActiveCalibration Cal{U0, K, U0, K};

double Volts(int code) {
    return U0 - code * K * 64.0;
}
int Code(double volts) {
    return static_cast<int>(std::lround((U0 - volts) / (K * 64.0)));
}

// Samples (10-bit codes, in stream order) packed into 5-byte groups: four high bytes, then the low bits.
std::vector<std::uint8_t> Pack(const std::vector<int>& codes) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t g = 0; g + 4 <= codes.size(); g += 4) {
        std::uint8_t low = 0;
        for (int k = 0; k < 4; ++k) {
            bytes.push_back(static_cast<std::uint8_t>(codes[g + k] >> 2));
            low = static_cast<std::uint8_t>(low | (codes[g + k] & 3) << (2 * k));
        }
        bytes.push_back(low);
    }
    return bytes;
}

OscStreamSetup ChannelA(int target, int pass = 0) {
    OscStreamSetup s;
    s.ch1On = true;
    s.targetCount = target;
    s.passCount = pass;
    s.calibration = Cal;
    return s;
}

struct Arrays {
    std::vector<double> ch1 = std::vector<double>(SampleArraySize, -99.0);
    std::vector<double> ch2 = std::vector<double>(SampleArraySize, -99.0);
};

} // namespace

// Level trigger at 1.0 V: after the ring has filled, points on the far side of the level count P, the others
// (the level itself included) count O; five past the level fire when at least three on the other side came
// since the counters last restarted.
TEST(OscStreamTrigger, LevelTriggerSequences) {
    struct Case {
        const char* name;
        bool rising;
        std::string sequence; // b: below 1 V, a: above, e: exactly 1 V
        bool fires;
    } cases[] = {
        {"3 below, 5 above", true, "bbbaaaaa", true},
        {"4 below, 5 above", true, "bbbbaaaaa", true},
        {"2 below, 5 above", true, "bbaaaaa", false},
        {"1 below, 5 above", true, "baaaaa", false},
        {"5 below restarts the counters", true, "bbbbbaaaaa", false},
        {"5 below, then 2 more, then 5 above", true, "bbbbbbbaaaaa", true},
        {"the level counts below when rising", true, "bbeaaaaa", true},
        {"the level is not above", true, "bbbaaaae", false},
        {"falling: 3 above, 5 below", false, "aaabbbbb", true},
        {"falling: the level counts above", false, "aaebbbbb", true},
        {"falling: 2 above, 5 below", false, "aabbbbb", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int pass = 10;
        constexpr int ring = pass + StreamTriggerCountP;
        OscStreamSetup s = ChannelA(ring + 40, pass);
        s.triggerOn = true;
        s.rising = c.rising;
        s.threshold = Volts(Code(1.0));
        // The ring fills with points that cannot count (the last filling point is the first tested).
        std::vector<int> codes(ring - 1, Code(c.rising ? 0.5 : 1.5));
        int step = 0;
        int lastOther = -1; // the code of the last point before the final run past the level
        for (const char p : c.sequence) {
            const double v = p == 'e' ? 1.0 : p == 'a' ? 1.5 : 0.5;
            // Distinct values, each a little further in the edge's direction.
            const int code = p == 'e' ? Code(v) : Code(v) - (c.rising ? step : -step);
            if (p != 'e') ++step;
            if (p != (c.rising ? 'a' : 'b')) lastOther = code;
            codes.push_back(code);
        }
        const int sequenceEnd = static_cast<int>(codes.size());
        // Then points that cannot fire (on the other side), enough to end a triggered run.
        codes.resize(codes.size() + 60 - codes.size() % 4, Code(c.rising ? 0.5 : 1.5));
        Arrays a;
        OscStreamDecoder d(s, a.ch1, a.ch2);
        d.Feed(Pack(codes));
        EXPECT_EQ(d.Triggered(), c.fires);
        if (!c.fires) continue;
        ASSERT_TRUE(d.Complete());
        const OscDecodeCounts r = d.Result();
        EXPECT_EQ(r.countCh1, ring + 40);
        EXPECT_EQ(r.triggerIndexCh1, pass - 1);
        // The ring in time order ends with the point that fired; the trigger index is the last point before
        // the five past the level.
        EXPECT_EQ(a.ch1[ring - 1], Volts(codes[sequenceEnd - 1]));
        EXPECT_EQ(a.ch1[pass - 1], Volts(lastOther));
        EXPECT_EQ(a.ch1[ring], Volts(codes[sequenceEnd]));
    }
}

TEST(OscStreamTrigger, DifferenceTriggerNeedsMoreThanTheThreshold) {
    struct Case {
        bool rising;
        int steps; // change between two successive points, in 0.01 V
        bool fires;
    } cases[] = {
        {true, 51, true}, {true, 50, false}, {false, 51, true}, {false, 50, false}, {true, -51, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.rising ? "rising " : "falling ") << c.steps);
        OscStreamSetup s = ChannelA(100, 7);
        s.triggerOn = true;
        s.difference = true;
        s.rising = c.rising;
        s.threshold = 0.5;
        std::vector<int> codes(12, 300);
        const int change = c.rising ? c.steps : -c.steps;
        codes.push_back(300 - change); // the voltage moves by change x 0.01 V
        codes.resize(16, 300 - change);
        Arrays a;
        OscStreamDecoder d(s, a.ch1, a.ch2);
        d.Feed(Pack(codes));
        EXPECT_EQ(d.Triggered(), c.fires);
    }
}

TEST(OscStreamTrigger, NothingFiresBeforeTheRingHasFilled) {
    OscStreamSetup s = ChannelA(100, 8);
    s.triggerOn = true;
    s.difference = true;
    s.threshold = 0.5;
    // A rise of 2 V at the sixth point, while the ring of 8 fills; then steady.
    std::vector<int> codes(5, 500);
    codes.resize(12, 300);
    Arrays a;
    OscStreamDecoder d(s, a.ch1, a.ch2);
    d.Feed(Pack(codes));
    EXPECT_FALSE(d.Triggered());
    // The same rise right after the ring has filled fires.
    codes.assign(8, 500);
    codes.resize(12, 300);
    OscStreamDecoder after(s, a.ch1, a.ch2);
    after.Feed(Pack(codes));
    EXPECT_TRUE(after.Triggered());
}

// A run stopped or broken off keeps the points read so far in time order: the ring unrolled whether or not
// it met the trigger, the trigger point where it was met.
TEST(OscStreamDecoder, AnUnfinishedRunKeepsWhatWasReadInTimeOrder) {
    // A slow ramp (0.01 V a point, below the 0.5 V difference threshold) from code 500 down.
    auto ramp = [](int n) {
        std::vector<int> codes;
        for (int i = 0; i < n; ++i)
            codes.push_back(500 - i);
        return codes;
    };
    std::vector<int> jump = ramp(12);
    jump.push_back(jump.back() - 60); // a rise of 0.6 V fires at point 12
    for (int code : {428, 427, 426})
        jump.push_back(code);
    const struct {
        const char* name;
        bool trigger;
        int target;
        std::vector<int> codes;
        int first; // the first point kept; the kept points are codes[first ...] in order
        int count;
        int triggerIndex;
    } cases[] = {
        {"no trigger", false, 100, ramp(12), 0, 12, 0},
        {"the ring still filling", true, 100, ramp(4), 0, 4, 0},
        {"the ring full and wrapped, no trigger met", true, 100, ramp(12), 4, 8, 0},
        {"triggered, the run not full", true, 100, jump, 5, 11, 7},
        {"a complete run", false, 8, ramp(12), 0, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OscStreamSetup s = ChannelA(c.target, 8);
        s.triggerOn = c.trigger;
        s.difference = true;
        s.threshold = 0.5;
        Arrays a;
        OscStreamDecoder d(s, a.ch1, a.ch2);
        d.Feed(Pack(c.codes));
        const OscDecodeCounts kept = d.KeepSoFar();
        EXPECT_EQ(kept.countCh1, c.count);
        EXPECT_EQ(kept.countCh2, 0);
        EXPECT_EQ(kept.triggerIndexCh1, c.triggerIndex);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(a.ch1[static_cast<std::size_t>(i)],
                      Volts(c.codes[static_cast<std::size_t>(c.first + i)]))
                << "point " << i;
    }
}

TEST(OscStreamDecoder, AveragesBothChannelsAcrossGroupsAndPackets) {
    OscStreamSetup s = ChannelA(4);
    s.ch2On = true;
    s.avgCount = 3;
    // Samples alternate A, B; A's codes 100, 101, ... and B's 600, 601, ...; a group holds two pairs, so the
    // second point of each channel starts inside a group.
    std::vector<int> codes;
    for (int i = 0; i < 20; ++i) {
        codes.push_back(100 + i);
        codes.push_back(600 + i);
    }
    const auto bytes = Pack(codes);
    Arrays a;
    OscStreamDecoder d(s, a.ch1, a.ch2);
    // Cut the stream in uneven packets: groups span packets.
    d.Feed(std::span(bytes).subspan(0, 7));
    d.Feed(std::span(bytes).subspan(7, 11));
    EXPECT_TRUE(d.Feed(std::span(bytes).subspan(18)));
    for (int p = 0; p < 4; ++p) {
        const double wantA = (Volts(100 + 3 * p) + Volts(101 + 3 * p) + Volts(102 + 3 * p)) / 3;
        const double wantB = (Volts(600 + 3 * p) + Volts(601 + 3 * p) + Volts(602 + 3 * p)) / 3;
        EXPECT_DOUBLE_EQ(a.ch1[p], wantA) << p;
        EXPECT_DOUBLE_EQ(a.ch2[p], wantB) << p;
    }
    const OscDecodeCounts r = d.Result();
    EXPECT_EQ(r.countCh1, 4);
    EXPECT_EQ(r.countCh2, 4);
    EXPECT_EQ(r.triggerIndexCh1, 0);
}

TEST(OscStreamDecoder, EightBitModeDropsTheLowBits) {
    OscStreamSetup s = ChannelA(3);
    s.mode8Bit = true;
    Arrays a;
    OscStreamDecoder d(s, a.ch1, a.ch2);
    d.Feed(Pack({403, 402, 401, 400}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a.ch1[i], Volts(400)) << i;
}

// An untriggered run of one channel delivers exactly its target; the channel that is off stays at 0 and
// its array untouched; what comes after the end is ignored.
TEST(OscStreamDecoder, RunEndsAtItsTargetAndAChannelOffKeepsZero) {
    OscStreamSetup s;
    s.ch2On = true;
    s.targetCount = 8192;
    s.calibration = Cal;
    Arrays a;
    OscStreamDecoder d(s, a.ch1, a.ch2);
    std::vector<int> codes;
    for (int i = 0; i < 8800; ++i)
        codes.push_back(i % 1024);
    const auto bytes = Pack(codes);
    std::size_t at = 0;
    int packets = 0;
    while (at < bytes.size() &&
           !d.Feed(std::span(bytes).subspan(at, std::min<std::size_t>(512, bytes.size() - at)))) {
        at += 512;
        ++packets;
    }
    ASSERT_TRUE(d.Complete());
    EXPECT_EQ(packets, 8193 * 5 / 4 / 512); // ended inside the packet holding point 8193
    const OscDecodeCounts r = d.Result();
    EXPECT_EQ(r.countCh2, 8192);
    EXPECT_EQ(r.countCh1, 0);
    EXPECT_EQ(a.ch2[8191], Volts(8191 % 1024));
    EXPECT_EQ(a.ch2[8193], -99.0);
    EXPECT_EQ(a.ch1[0], -99.0);
}

// The stream worker keeps the pre-trigger ring itself: the builder keeps it within the worker's limit and
// short enough to fill before the run's end, and never empty with the trigger on.
TEST(OscParamBlock, StreamedPassCountFitsTheRing) {
    struct Case {
        int pass, target;
        bool level;
        int want;
    } cases[] = {
        {1000, 8192, true, 1000}, // above one byte: kept in streamed reading
        {3000, 8192, true, StreamRingMax - StreamTriggerCountP},
        {3000, 8192, false, StreamRingMax},
        {600, 512, true, 511 - StreamTriggerCountP},
        {600, 512, false, 511},
        {0, 2048, false, 1},
        {0, 2048, true, 0},
        // Counts from a damaged settings file: no overflow, no negative ring.
        {100, INT_MIN, false, 0},
        {INT_MIN, -5, true, 0},
        {INT_MAX, 4096, false, std::min(StreamRingMax, 4095)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pass << " of " << c.target);
        OscPageSettings s;
        s.bufMode = false;
        s.triggerOn = true;
        s.levelTrigger = c.level;
        s.triggerDifText = "1";
        s.sampleCount = c.target;
        s.passCount = c.pass;
        const OscParamsResult r = BuildOscParams(s, kStartCalibCoefs);
        EXPECT_EQ(r.passCount, c.want);
        EXPECT_EQ(r.block[2], std::min(255, c.want + (c.level ? 8 : 0)));
    }
}

// ---- Logic-analyser stream -------------------------------------------------------------------------------

namespace {

LanParamBytes EdgeBlock(std::uint8_t bit, bool rising) {
    LanParamBytes b{};
    b[0] = 6;
    b[2] = static_cast<std::uint8_t>(0x80 | 0x10 | (rising ? 0x20 : 0));
    b[5] = bit;
    return b;
}

} // namespace

TEST(LanStreamCapture, TriggerOnTheFirstArmedByte) {
    // Ten filling bytes with A.3 low, then A.3 high at once.
    std::vector<std::uint8_t> stream(10, 0x00);
    for (int i = 0; i < 40; ++i)
        stream.push_back(static_cast<std::uint8_t>(0x08 | i));
    std::vector<std::uint8_t> buffer(30);
    LanStreamCapture c(EdgeBlock(0x08, true), buffer, 10);
    EXPECT_TRUE(c.Feed(stream));
    EXPECT_EQ(c.TriggerIndex(), 0);
    EXPECT_EQ(buffer[0], 0x08);  // the trigger byte replaced the oldest filling byte
    EXPECT_EQ(buffer[10], 0x09); // the bytes after it follow the ring
    EXPECT_EQ(buffer[29], 0x08 | 20);
}

TEST(LanStreamCapture, PatternTriggerAndRingWrap) {
    LanParamBytes block{};
    block[0] = 6;
    block[2] = 0x80 | 0x40 | 0x10;
    block[5] = 0x2A;
    block[6] = 0x3F;
    std::vector<std::uint8_t> stream;
    for (int i = 0; i < 200; ++i)
        stream.push_back(static_cast<std::uint8_t>(i & 0x3F));
    std::vector<std::uint8_t> buffer(64);
    LanStreamCapture c(block, buffer, 16);
    // Packets of uneven length.
    c.Feed(std::span(stream).subspan(0, 13));
    EXPECT_TRUE(c.Feed(std::span(stream).subspan(13)));
    // 0x2A (42) is byte 42: 16 filled, then 26 armed bytes, the last at ring index 26 % 16 = 10.
    EXPECT_EQ(c.TriggerIndex(), 10);
    EXPECT_EQ(buffer[10], 0x2A);
    EXPECT_EQ(buffer[11], 0x2A - 15); // the oldest byte of the ring
    EXPECT_EQ(buffer[16], 0x2B);
}

TEST(LanStreamCapture, RingAsLongAsTheBufferNeverWritesPastIt) {
    std::vector<std::uint8_t> storage(24, 0xEE);
    const std::span<std::uint8_t> buffer(storage.data(), 16);
    std::vector<std::uint8_t> stream(16, 0x00);
    stream.resize(64, 0x08);
    LanStreamCapture c(EdgeBlock(0x08, true), buffer, 40); // more than the buffer: clamped
    EXPECT_EQ(c.PreTrigger(), 16);
    EXPECT_TRUE(c.Feed(stream));
    EXPECT_EQ(c.TriggerIndex(), 0);
    for (std::size_t i = 16; i < storage.size(); ++i)
        EXPECT_EQ(storage[i], 0xEE) << i;
}

TEST(LanStreamCapture, WithoutPreTriggerTakesTheStreamAsItComes) {
    std::vector<std::uint8_t> stream(700);
    for (std::size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<std::uint8_t>(i);
    std::vector<std::uint8_t> storage(1010, 0xEE);
    LanStreamCapture c(EdgeBlock(0x08, true), std::span(storage.data(), 1000), 0);
    EXPECT_FALSE(c.Feed(stream));
    EXPECT_TRUE(c.Feed(stream));
    EXPECT_EQ(storage[699], 699 & 0xFF);
    EXPECT_EQ(storage[999], 299 & 0xFF);
    EXPECT_EQ(storage[1000], 0xEE);
}

TEST(OscStreamDecoder, ExtremePreTriggerCountsKeepTheRingInsideTheRun) {
    for (int pass : {INT_MIN, -1, 0, INT_MAX - 1, INT_MAX}) {
        OscStreamSetup s = ChannelA(4096, pass);
        s.triggerOn = true;
        Arrays a;
        OscStreamDecoder d(s, a.ch1, a.ch2);
        const OscDecodeCounts r = d.Result();
        EXPECT_GE(r.triggerIndexCh1, 0) << pass;
        EXPECT_LT(r.triggerIndexCh1, 4096) << pass;
    }
}

// ---- Empty packets ---------------------------------------------------------------------------------------

namespace {

// A stream cut into packets of `size` bytes, each followed by an empty packet (the workers pass one on as it
// comes). The bytes of a group held at each empty packet go into `held`.
std::vector<std::span<const std::uint8_t>> WithEmptyPackets(std::span<const std::uint8_t> stream, size_t size,
                                                            std::set<size_t>* held = nullptr) {
    std::vector<std::span<const std::uint8_t>> packets;
    for (size_t at = 0; at < stream.size(); at += size) {
        packets.push_back(stream.subspan(at, std::min(size, stream.size() - at)));
        packets.push_back(stream.subspan(0, 0));
        if (held) held->insert(std::min(at + size, stream.size()) % 5);
    }
    return packets;
}

} // namespace

// An empty packet while bytes of a group are held (every count from 1 to 4 of them) changes nothing: the run
// gives the points, counts and trigger that the stream in one piece gives, and ends where it does.
TEST(OscStreamDecoder, AnEmptyPacketWhileAGroupIsHeldChangesNoPoint) {
    struct Case {
        const char* name;
        bool both;
        int avg;
        bool trigger;
        size_t packet;
    } const cases[] = {
        {"one channel, 512-byte packets", false, 1, false, 512},
        {"both channels averaged, 512-byte packets", true, 3, false, 512},
        {"triggered, 512-byte packets", false, 1, true, 512},
        {"both channels triggered, 3-byte packets", true, 2, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OscStreamSetup s = ChannelA(2000, c.trigger ? 300 : 0);
        s.ch2On = c.both;
        s.avgCount = c.avg;
        s.triggerOn = c.trigger;
        s.threshold = Volts(512);
        // A sawtooth, distinct from one sample to the next, that crosses the level again and again.
        std::vector<int> codes(40000);
        for (size_t i = 0; i < codes.size(); ++i)
            codes[i] = static_cast<int>((i * 13 + i / 79) % 1024);
        const std::vector<std::uint8_t> stream = Pack(codes);

        Arrays whole;
        OscStreamDecoder reference(s, whole.ch1, whole.ch2);
        ASSERT_TRUE(reference.Feed(stream));
        EXPECT_EQ(reference.Triggered(), c.trigger);

        Arrays a;
        OscStreamDecoder d(s, a.ch1, a.ch2);
        std::set<size_t> held;
        bool complete = false;
        for (const std::span<const std::uint8_t> packet : WithEmptyPackets(stream, c.packet, &held)) {
            complete = d.Feed(packet);
            if (complete) break;
        }
        EXPECT_EQ(held, (std::set<size_t>{0, 1, 2, 3, 4}));
        ASSERT_TRUE(complete);
        EXPECT_EQ(d.Triggered(), reference.Triggered());
        const OscDecodeCounts r = d.Result(), want = reference.Result();
        EXPECT_EQ(r.countCh1, want.countCh1);
        EXPECT_EQ(r.countCh2, want.countCh2);
        EXPECT_EQ(r.triggerIndexCh1, want.triggerIndexCh1);
        EXPECT_EQ(r.triggerIndexCh2, want.triggerIndexCh2);
        EXPECT_EQ(a.ch1, whole.ch1);
        EXPECT_EQ(a.ch2, whole.ch2);
    }
}

// The logic-analyser stream is bytes, not groups: an empty packet after each leaves the capture as the
// stream in one piece leaves it.
TEST(LanStreamCapture, AnEmptyPacketAfterEachChangesNothing) {
    std::vector<std::uint8_t> stream(6000);
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<std::uint8_t>(i < 2500 ? i & 0xF7 : i | 0x08); // A.3 rises at byte 2500
    for (const std::int32_t pre : {0, 100}) {
        SCOPED_TRACE(pre);
        std::vector<std::uint8_t> whole(3000, 0xEE), buffer(3000, 0xEE);
        LanStreamCapture reference(EdgeBlock(0x08, true), whole, pre);
        ASSERT_TRUE(reference.Feed(stream));
        LanStreamCapture c(EdgeBlock(0x08, true), buffer, pre);
        bool complete = false;
        for (const std::span<const std::uint8_t> packet : WithEmptyPackets(stream, 512)) {
            complete = c.Feed(packet);
            if (complete) break;
        }
        ASSERT_TRUE(complete);
        EXPECT_EQ(c.TriggerIndex(), reference.TriggerIndex());
        EXPECT_EQ(buffer, whole);
    }
}

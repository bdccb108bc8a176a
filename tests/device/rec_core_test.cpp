#include "device/rec_core.h"
#include "device/usb_params.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace quarvel;

namespace {

// Calibration under which a code reads as its own number of volts on A and twice it on B.
constexpr TRActiveCalibration kIdentity{0.0, -1.0 / 64.0, 0.0, -2.0 / 64.0};
constexpr std::uint64_t kLargeBudget = std::uint64_t{8} << 30;

// The device's stream for the given 10-bit codes: 5-byte groups of four samples.
std::vector<std::uint8_t> Stream(const std::vector<int>& codes) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 4 <= codes.size(); i += 4) {
        std::uint8_t low = 0;
        for (int k = 0; k < 4; ++k) {
            out.push_back(static_cast<std::uint8_t>(codes[i + k] >> 2));
            low = static_cast<std::uint8_t>(low | ((codes[i + k] & 3) << (2 * k)));
        }
        out.push_back(low);
    }
    return out;
}

// count samples of a constant code.
std::vector<std::uint8_t> Constant(int code, std::size_t count) {
    return Stream(std::vector<int>(count, code));
}

RecCoreSetup CoreSetup(double period, bool both = false) {
    RecCoreSetup s;
    s.ch1On = true;
    s.ch2On = both;
    s.calibration = kIdentity;
    s.periodSeconds = period;
    s.sampleRate = (both ? 2.0 : 1.0) / period;
    s.budgetBytes = kLargeBudget;
    return s;
}

// Feeds 512-byte packets of one constant code until the core ends or maxPackets went in.
void FeedUntilEnd(RecWorkerCore& core, int code, int maxPackets) {
    const std::vector<std::uint8_t> bytes = Constant(code, 4096);
    for (int p = 0; p < maxPackets && !core.Ended(); ++p) {
        const std::size_t at = (static_cast<std::size_t>(p) * 512) % (bytes.size() - 512);
        core.Feed(std::span<const std::uint8_t>(bytes).subspan(at, 512));
    }
}

TEST(RecCore, DecodesAveragesAndStoresBothChannelsAtOneIndex) {
    RecPointStore store;
    RecCoreSetup s = CoreSetup(0.001, true);
    s.avgCount = 2;
    RecWorkerCore core(s, store);
    ASSERT_TRUE(core.Size());
    // A, B, A, B, ...: pairs (10, 1), (12, 3) average to 11 and 2 (volts 11 and 4).
    const auto bytes = Stream({10, 1, 12, 3, 100, 7, 100, 9});
    // Split inside a group: the carried bytes join the next packet.
    EXPECT_TRUE(core.Feed(std::span<const std::uint8_t>(bytes).first(3)));
    EXPECT_TRUE(core.Feed(std::span<const std::uint8_t>(bytes).subspan(3)));
    ASSERT_EQ(core.Count(), 2);
    EXPECT_EQ(store.Published(), 0); // nothing visible before publication
    core.Publish();
    ASSERT_EQ(store.Published(), 2);
    EXPECT_DOUBLE_EQ(store.Channel(1).Value(0), 11.0);
    EXPECT_DOUBLE_EQ(store.Channel(2).Value(0), 4.0);
    EXPECT_DOUBLE_EQ(store.Channel(1).Value(1), 100.0);
    EXPECT_DOUBLE_EQ(store.Channel(2).Value(1), 16.0);
    // Channel B's points lie half a step later in streamed reading.
    EXPECT_DOUBLE_EQ(store.TimeOf(2, 1) - store.TimeOf(1, 1), 0.0005 / 86400.0);
}

TEST(RecCore, FastBlockTimesHaveNoHalfStep) {
    RecPointStore store;
    RecCoreSetup s = CoreSetup(1e-5, true);
    s.fastMode = true;
    RecWorkerCore core(s, store);
    ASSERT_TRUE(core.Size());
    EXPECT_EQ(store.OffsetDays(2), 0.0);
    EXPECT_EQ(core.BlockBytes(), RecLargestBlockBytes);
}

TEST(RecCore, DynamicStoreGrowsWhenUnderAHundredPlacesRemain) {
    RecPointStore store;
    RecWorkerCore core(CoreSetup(0.001), store);
    ASSERT_TRUE(core.Size());
    EXPECT_EQ(core.Capacity(), 10000);
    // 9896 points leave 104 places: no growth yet; at 9900 only 100 remain and the store grows.
    const auto bytes = Constant(500, 9896);
    core.Feed(bytes);
    EXPECT_EQ(core.Count(), 9896);
    EXPECT_EQ(core.Capacity(), 10000);
    core.Feed(Constant(500, 4));
    EXPECT_EQ(core.Count(), 9900);
    EXPECT_EQ(core.Capacity(), 11000);
    EXPECT_FALSE(core.Ended());
}

TEST(RecCore, StopTimeOfTenSecondsAtOneMillisecond) {
    RecPointStore store;
    RecCoreSetup s = CoreSetup(0.001);
    s.stopAtDuration = true;
    s.durationSeconds = 10.0;
    RecWorkerCore core(s, store);
    ASSERT_TRUE(core.Size());
    EXPECT_EQ(core.Capacity(), 20000);
    FeedUntilEnd(core, 300, 1000);
    EXPECT_TRUE(core.Ended());
    EXPECT_EQ(core.StopCode(), RecStopNone);
    EXPECT_EQ(core.Count(), 10001);
}

TEST(RecCore, OneDayEndsWithCodeFiveAfterExactlyItsPoints) {
    RecPointStore store;
    RecWorkerCore core(CoreSetup(10.0), store);
    ASSERT_TRUE(core.Size());
    FeedUntilEnd(core, 300, 1000);
    EXPECT_EQ(core.StopCode(), RecStopOneDay);
    EXPECT_EQ(core.Count(), 8640);
    core.Publish();
    EXPECT_EQ(store.Published(), 8640); // the points so far remain
}

TEST(RecCore, StopCodesForMemory) {
    struct Case {
        const char* name;
        bool dynamic;
        bool stopAt;
        double duration;
        double period;
        std::uint64_t budget;
        bool sized;
        RecStopReason code;
        std::int64_t count; // points kept
    } const cases[] = {
        // A whole day at 5 us does not fit: refused before anything is sent.
        {"duration beyond the budget", true, true, 86399.0, 5e-6, std::uint64_t{1} << 30, false,
         RecStopSizing, 0},
        // Without growth the store is full 100 places before its capacity.
        {"full without growth", false, false, 0.0, 1e-3, 20 * 10000 * 8, true, RecStopFull, 90000 - 100},
        // Growth stops where the budget ends.
        {"growth beyond the budget", true, false, 0.0, 1e-3, 108000, true, RecStopFull, 12900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecPointStore store;
        RecCoreSetup s = CoreSetup(c.period);
        s.dynamicMem = c.dynamic;
        s.stopAtDuration = c.stopAt;
        s.durationSeconds = c.duration;
        s.budgetBytes = c.budget;
        RecWorkerCore core(s, store);
        EXPECT_EQ(core.Size(), c.sized);
        if (c.sized) FeedUntilEnd(core, 200, 100000);
        EXPECT_EQ(core.StopCode(), c.code);
        EXPECT_EQ(core.Count(), c.count);
        core.Publish();
        EXPECT_EQ(store.Published(), c.count);
    }
}

TEST(RecCore, FastBlockStoppedMidwayDecodesOnlyWholePackets) {
    RecPointStore store;
    RecCoreSetup s = CoreSetup(1e-5);
    s.fastMode = true;
    RecWorkerCore core(s, store);
    ASSERT_TRUE(core.Size());
    const auto bytes = Constant(100, 1600); // 2000 bytes: three whole packets and a part
    core.FeedBlock(bytes);
    EXPECT_EQ(core.Count(), 3 * 512 * 4 / 5);
    EXPECT_FALSE(core.Ended());
}

// The device filled the whole block before the recording ended by itself: the memory is used up, and every
// point of the block is kept.
TEST(RecCore, FilledBlockEndsTheRecordingAsFull) {
    RecPointStore store;
    RecCoreSetup s = CoreSetup(1e-5);
    s.fastMode = true;
    s.largestBlockBytes = 10 * RecBlockStepBytes;
    RecWorkerCore core(s, store);
    ASSERT_TRUE(core.Size());
    ASSERT_EQ(core.BlockBytes(), 51200);
    core.FeedBlock(Constant(100, 51200 * 4 / 5));
    EXPECT_TRUE(core.Ended());
    EXPECT_EQ(core.StopCode(), RecStopFull);
    EXPECT_EQ(core.Count(), 51200 * 4 / 5);
}

TEST(RecCore, TwoChannelBlockCoversItsDuration) {
    RecPageSettings page;
    page.timeDiv = page.samplePeriod = 5e-6; // 200 kHz per channel, 400 kHz together: fast block reading
    page.chOnCh1 = page.chOnCh2 = true;
    const RecParamsResult r = BuildRecParams(page, kStartCalibCoefs);
    ASSERT_TRUE(r.fastMode);
    RecPointStore store;
    RecCoreSetup s = CoreSetup(r.realPeriod, true);
    s.sampleRate = r.sampleRate;
    s.avgCount = r.avgCount;
    s.fastMode = true;
    s.stopAtDuration = true;
    s.durationSeconds = 2.0;
    RecWorkerCore core(s, store);
    ASSERT_TRUE(core.Size());
    std::vector<std::uint8_t> block(static_cast<std::size_t>(core.BlockBytes()), 0);
    const auto groups = Constant(100, 4);
    for (std::size_t i = 0; i + 5 <= block.size(); i += 5)
        std::copy(groups.begin(), groups.begin() + 5, block.begin() + static_cast<std::ptrdiff_t>(i));
    core.FeedBlock(block);
    // The recording reaches its set duration (a normal end), not half of it.
    EXPECT_TRUE(core.Ended());
    EXPECT_EQ(core.StopCode(), RecStopNone);
    EXPECT_GT(core.ElapsedSeconds(), 2.0);
}

TEST(RecCore, StepIsWhatAPointReallyTakes) {
    struct Case {
        double timeDiv;
        double period;
    } const cases[] = {{1.0, 0.999}, {0.01, 0.009995}, {1e-5, 1e-5}}; // 999 at 1 kHz, 1999 at 200 kHz
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeDiv);
        RecPageSettings page;
        page.timeDiv = page.samplePeriod = c.timeDiv;
        page.chOnCh2 = false;
        const RecParamsResult r = BuildRecParams(page, kStartCalibCoefs);
        RecPointStore store;
        RecCoreSetup s = CoreSetup(r.realPeriod);
        s.avgCount = r.avgCount;
        RecWorkerCore core(s, store);
        ASSERT_TRUE(core.Size());
        const auto bytes = Constant(100, static_cast<std::size_t>(r.avgCount) * 8);
        core.Feed(bytes);
        ASSERT_EQ(core.Count(), 8);
        EXPECT_NEAR(store.TimeOf(1, 8) * 86400.0, 8 * c.period, 1e-9);
        EXPECT_NEAR(core.ElapsedSeconds(), 8 * c.period, 1e-9);
    }
}

// Points are stored in runs between the limits; every value, the channel sums and the block extremes must be
// what storing each point on its own gives, across blocks, chunks and the store's growth steps.
TEST(RecCore, PacketsStoreWhatPointByPointStoringDoes) {
    struct Case {
        bool both;
        int avg;
        std::size_t packet; // bytes per Feed
    } const cases[] = {{true, 1, 512}, {false, 1, 512}, {true, 3, 777}, {false, 2, 5000}};
    constexpr std::int64_t kPoints = 140000; // past two chunks of 65536
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "both " << c.both << " avg " << c.avg << " packet " << c.packet);
        const int channels = c.both ? 2 : 1;
        std::vector<int> codes(static_cast<std::size_t>(kPoints * c.avg * channels));
        for (std::size_t i = 0; i < codes.size(); ++i)
            codes[i] = static_cast<int>((i / 61 + (i * 7919) % 7) % 1024); // every block its own extremes
        RecPointStore store;
        RecCoreSetup s = CoreSetup(0.001, c.both);
        s.avgCount = c.avg;
        // Volts on both sides of 0, so that the sum of magnitudes differs from the sum.
        s.calibration = {-511.5, -1.0 / 64.0, -1000.0, -2.0 / 64.0};
        const TRActiveCalibration& cal = s.calibration;
        RecWorkerCore core(s, store);
        ASSERT_TRUE(core.Size());
        const std::vector<std::uint8_t> bytes = Stream(codes);
        for (std::size_t at = 0; at < bytes.size(); at += c.packet)
            ASSERT_TRUE(core.Feed(
                std::span<const std::uint8_t>(bytes).subspan(at, std::min(c.packet, bytes.size() - at))));
        ASSERT_EQ(core.Count(), kPoints);
        core.Publish();

        // The same points appended one by one.
        RecPointStore expected;
        expected.Reset(kPoints, 1.0, 0.0, true, c.both);
        for (std::int64_t p = 0; p < kPoints; ++p) {
            double sum[2] = {0.0, 0.0};
            for (int k = 0; k < c.avg; ++k)
                for (int ch = 0; ch < channels; ++ch) {
                    const int code = codes[static_cast<std::size_t>((p * c.avg + k) * channels + ch)];
                    sum[ch] +=
                        ch == 0 ? cal.Ch1U0 - code * cal.Ch1K * 64.0 : cal.Ch2U0 - code * cal.Ch2K * 64.0;
                }
            for (int ch = 0; ch < channels; ++ch)
                ASSERT_TRUE(expected.Channel(ch + 1).Append(p, sum[ch] / c.avg));
        }
        expected.Publish(kPoints);

        for (int ch = 1; ch <= channels; ++ch) {
            SCOPED_TRACE(ch);
            const RecChannelStore& got = store.Channel(ch);
            const RecChannelStore& want = expected.Channel(ch);
            for (std::int64_t p = 0; p < kPoints; ++p)
                ASSERT_EQ(got.Value(p), want.Value(p)) << p;
            EXPECT_EQ(got.Sum(), want.Sum());
            EXPECT_EQ(got.AbsSum(), want.AbsSum());
            // Each whole block with one point on either side: its stored extremes and two values.
            for (std::int64_t b = RecBlockPoints; b + RecBlockPoints < kPoints; b += RecBlockPoints) {
                double lo = 0, hi = 0, wlo = 0, whi = 0;
                got.MinMax(b - 1, b + RecBlockPoints + 1, lo, hi);
                want.MinMax(b - 1, b + RecBlockPoints + 1, wlo, whi);
                ASSERT_EQ(lo, wlo) << b;
                ASSERT_EQ(hi, whi) << b;
            }
        }
    }
}

TEST(RecStore, MinMaxUsesBlocksAndPartialEnds) {
    RecPointStore store;
    store.Reset(300000, 1.0, 0.0, true, false);
    RecChannelStore& ch = store.Channel(1);
    for (std::int64_t i = 0; i < 200000; ++i)
        ASSERT_TRUE(ch.Append(i, static_cast<double>((i * 7919) % 1000)));
    store.Publish(200000);
    const std::int64_t ranges[][2] = {{0, 1}, {3, 70}, {63, 65}, {64, 128}, {5, 199999}, {65530, 65600}};
    for (const auto& r : ranges) {
        double lo = 0, hi = 0;
        ch.MinMax(r[0], r[1], lo, hi);
        double elo = ch.Value(r[0]), ehi = elo;
        for (std::int64_t i = r[0]; i < r[1]; ++i) {
            elo = std::min(elo, ch.Value(i));
            ehi = std::max(ehi, ch.Value(i));
        }
        EXPECT_EQ(lo, elo) << r[0] << ".." << r[1];
        EXPECT_EQ(hi, ehi) << r[0] << ".." << r[1];
    }
    EXPECT_FALSE(ch.Append(300000, 1.0)); // beyond its room
}

} // namespace

// The worker passes an empty packet on as it comes. Whatever bytes of a group the core holds then (512-byte
// packets leave 2, 4, 1, 3 and 0 in turn), the recording goes on and stores the points the stream in one
// piece gives.
TEST(RecCore, AnEmptyPacketWhileAGroupIsHeldNeitherEndsNorShiftsTheRecording) {
    struct Case {
        bool both;
        int avg;
        std::size_t packet;
    } const cases[] = {{false, 1, 512}, {true, 3, 512}, {true, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "both " << c.both << " avg " << c.avg << " packet " << c.packet);
        std::vector<int> codes(24000);
        for (std::size_t i = 0; i < codes.size(); ++i)
            codes[i] = static_cast<int>((i * 13 + i / 79) % 1024); // distinct from one sample to the next
        const std::vector<std::uint8_t> bytes = Stream(codes);

        RecCoreSetup s = CoreSetup(0.001, c.both);
        s.avgCount = c.avg;
        RecPointStore wholeStore;
        RecWorkerCore whole(s, wholeStore);
        RecPointStore store;
        RecWorkerCore core(s, store);
        ASSERT_TRUE(whole.Size());
        ASSERT_TRUE(core.Size());
        ASSERT_TRUE(whole.Feed(bytes));
        std::set<std::size_t> held;
        for (std::size_t at = 0; at < bytes.size(); at += c.packet) {
            const std::size_t end = std::min(at + c.packet, bytes.size());
            ASSERT_TRUE(core.Feed(std::span<const std::uint8_t>(bytes).subspan(at, end - at)));
            held.insert(end % 5);
            ASSERT_TRUE(core.Feed({})) << "an empty packet after byte " << end;
        }
        EXPECT_EQ(held, (std::set<std::size_t>{0, 1, 2, 3, 4}));
        EXPECT_FALSE(core.Ended());
        EXPECT_EQ(core.StopCode(), RecStopNone);
        ASSERT_EQ(core.Count(), whole.Count());
        whole.Publish();
        core.Publish();
        for (int ch = 1; ch <= (c.both ? 2 : 1); ++ch)
            for (std::int64_t p = 0; p < core.Count(); ++p)
                ASSERT_EQ(store.Channel(ch).Value(p), wholeStore.Channel(ch).Value(p))
                    << "channel " << ch << " point " << p;
    }
}

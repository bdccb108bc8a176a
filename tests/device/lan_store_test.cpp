/*
 * Tests LanBusSummary, which answers the OR and AND of samples over index ranges, and
 * LanCaptureStore, which places bus A, bus B and generator data on sixteen lines and converts
 * between display time and sample index. The summary tests compare every range answer with a
 * direct scan of the same random capture. The store tests set sources with a first time and a
 * step, then check line facts, levels, chart columns and marker conversion against numbers worked
 * out from those inputs.
 */
#include "device/lan_store.h"

#include "device/usb_params.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quarvel {
namespace {

// A capture of runs: each line holds its level for a random number of samples, some lines never change.
std::vector<std::uint8_t> RandomCapture(std::int64_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(static_cast<size_t>(n));
    // The first random byte sets every line's starting level.
    std::uint8_t cur = static_cast<std::uint8_t>(rng());
    for (auto& b : v) {
        for (int line = 0; line < 6; ++line) {
            const unsigned period = 1u << (2 * line); // line 0 changes often, line 5 seldom
            if (rng() % period == 0 && rng() % 3 == 0) cur ^= static_cast<std::uint8_t>(1u << line);
        }
        b = cur; // lines 6 and 7 keep their first level
    }
    return v;
}

LanOrAnd Brute(const std::vector<std::uint8_t>& v, std::int64_t from, std::int64_t to) {
    LanOrAnd r;
    // The range is clamped to [0, size), so ranges past either end fold only the samples they
    // cover, and empty or reversed ranges fold none.
    for (std::int64_t i = std::max<std::int64_t>(from, 0); i < std::min<std::int64_t>(to, v.size()); ++i) {
        r.orBits |= v[static_cast<size_t>(i)];
        r.andBits &= v[static_cast<size_t>(i)];
    }
    return r;
}

class LanBusSummaryLengths : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(LanBusSummaryLengths, RangesAgreeWithAScan) {
    const std::int64_t n = GetParam();
    // The seed depends on n, so each length gets its own capture.
    const auto v = RandomCapture(n, static_cast<unsigned>(n) * 7919u + 1u);
    LanBusSummary s;
    s.Build(v);
    ASSERT_EQ(s.Count(), n);
    std::mt19937 rng(42);
    // The fixed ranges cover the whole capture, a single sample at each end, and spans across the
    // 64 and 4096 boundaries. With n = 0 some of them are empty or reversed.
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges = {{0, n},    {0, 1},     {n - 1, n},  {63, 65},
                                                                 {64, 128}, {1, n - 1}, {4095, 4097}};
    for (int i = 0; i < 300; ++i) {
        std::int64_t a = n ? static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(n)) : 0;
        // Lengths rotate among under 70, under 5000 and under 300000 samples, and a + len + 1 may
        // run past n, which Range must clip the way Brute does.
        std::int64_t len =
            static_cast<std::int64_t>(rng() % (i % 3 == 0 ? 70 : (i % 3 == 1 ? 5000 : 300000)));
        ranges.emplace_back(a, a + len + 1);
    }
    for (auto [a, b] : ranges) {
        const LanOrAnd want = Brute(v, a, b);
        const LanOrAnd got = s.Range(a, b);
        ASSERT_EQ(got.orBits, want.orBits) << a << ".." << b;
        ASSERT_EQ(got.andBits, want.andBits) << a << ".." << b;
        // Level(line, a, b) must agree with the level LanOrAnd derives from the same OR and AND
        // bits.
        for (int line = 0; line < 8; ++line)
            ASSERT_EQ(s.Level(line, a, b), want.Level(line));
    }
}

// The lengths sit on and beside 64, 4096 and 262144, plus empty, one-sample and million-sample
// captures.
INSTANTIATE_TEST_SUITE_P(Lengths, LanBusSummaryLengths,
                         ::testing::Values(0, 1, 63, 64, 65, 4095, 4096, 4097, 262145, 1000000));

TEST(LanBusSummary, CostsAtMostAnEighthByteASample) {
    // For 1 << 20 samples the summary may take at most 131072 bytes.
    std::vector<std::uint8_t> v(1 << 20, 0x5A);
    LanBusSummary s;
    s.Build(v);
    EXPECT_LE(static_cast<double>(s.SummaryBytes()) / static_cast<double>(v.size()), 0.125);
}

TEST(LanBusSummary, EmptyRangeIsNeutral) {
    std::vector<std::uint8_t> v = {1, 2, 3};
    LanBusSummary s;
    s.Build(v);
    EXPECT_EQ(s.Range(2, 2).orBits, 0);
    // An empty range gives OR 0 and AND 0xFF, values that leave any other range unchanged when
    // combined with it.
    EXPECT_EQ(s.Range(2, 2).andBits, 0xFF);
    // -5..100 is clipped to the three samples, and 1 | 2 | 3 = 3.
    EXPECT_EQ(s.Range(-5, 100).orBits, 3);
}

TEST(LanCaptureStore, LineFactsFollowPlacementMaskAndUnit) {
    LanCaptureStore store;
    int changed = 0;
    QObject::connect(&store, &LanCaptureStore::Changed, [&changed] { ++changed; });
    std::vector<std::uint8_t> a(1544, 0x01), b(772, 0x80);
    store.SetSource(LanSource::BusA, a, -8.0, 1.0, 0x0F);
    store.SetSource(LanSource::BusB, b, 0.0, 2.0);
    // Each SetSource emits Changed once.
    EXPECT_EQ(changed, 2);

    const LanLineFacts l0 = store.Line(0);
    EXPECT_TRUE(l0.hasPoints);
    EXPECT_EQ(l0.count, 1544);
    EXPECT_DOUBLE_EQ(l0.first, -8.0);
    // last = first + (count - 1) × step, here -8 + 1543 = 1535.
    EXPECT_DOUBLE_EQ(l0.last, 1535.0);
    EXPECT_DOUBLE_EQ(l0.step, 1.0);
    EXPECT_FALSE(store.Line(5).hasPoints); // masked out
    EXPECT_EQ(store.Line(15).count, 772);
    EXPECT_FALSE(store.Line(16).hasPoints);
    // MaxTime is bus B's last sample, 0 + 771 × 2 = 1542, which is later than bus A's 1535.
    EXPECT_DOUBLE_EQ(store.MaxTime(), 1542.0);
    EXPECT_DOUBLE_EQ(store.MinTime(), -8.0);
    EXPECT_EQ(store.Level(0, 0, 1544), LineLevel::High);
    EXPECT_EQ(store.Level(15, 0, 772), LineLevel::High);
    EXPECT_EQ(store.Level(8, 0, 772), LineLevel::Low);

    // Rescale multiplies stored times by the factor: first -8 becomes -0.008 and bus B's step 2
    // becomes 0.002.
    store.Rescale(0.001);
    EXPECT_DOUBLE_EQ(store.Line(0).first, -0.008);
    EXPECT_DOUBLE_EQ(store.Line(8).step, 0.002);

    store.SetGeneratorShown(true);
    EXPECT_FALSE(store.Line(8).hasPoints);
    store.ClearSource(LanSource::BusA);
    EXPECT_FALSE(store.Line(0).hasPoints);
    // With bus A cleared and bus B no longer shown, MaxTime falls to 0.
    EXPECT_DOUBLE_EQ(store.MaxTime(), 0.0);
}

TEST(LanCaptureStore, ChartColumnsAgreeWithAScan) {
    const auto v = RandomCapture(1000000, 5);
    LanCaptureStore store;
    store.SetSource(LanSource::BusA, v, -3.5, 0.25);
    // The chart spans columns 40 to 1040, and LogicColumnRanges gives each column its sample range
    // for a capture starting at -3.5 with 0.25 per sample.
    AxisMap xm{-10.0, 250000.0, 40.0, 1040.0};
    std::vector<SampleRange> ranges;
    LogicColumnRanges(static_cast<std::int64_t>(v.size()), -3.5, 0.25, xm, 40, 1040, ranges);
    for (int line = 0; line < 8; ++line) {
        std::vector<LineLevel> levels(ranges.size());
        std::vector<SampleRange> inside;
        std::vector<size_t> where;
        // Columns whose first is below 0 hold no samples and are left out of the query; where
        // keeps their column numbers for failure messages.
        for (size_t c = 0; c < ranges.size(); ++c)
            if (ranges[c].first >= 0) {
                inside.push_back(ranges[c]);
                where.push_back(c);
            }
        std::vector<LineLevel> got(inside.size());
        store.SeriesLine(line)->Levels(inside, got);
        for (size_t i = 0; i < inside.size(); ++i) {
            // A column's range includes last, hence last + 1 for Brute.
            const LanOrAnd want = Brute(v, inside[i].first, inside[i].last + 1);
            ASSERT_EQ(got[i], want.Level(line)) << "line " << line << " column " << where[i];
        }
    }
}

// ---- Sample access of the protocol windows

// The store with the periods a page gives it.
class LanSampleAccess : public ::testing::Test {};

struct MarkerCase {
    double rate;
    double unit;
};

TEST_F(LanSampleAccess, MarkersOnSamplesGiveThoseSamplesAndAHairLeftTheOneBefore) {
    const std::vector<MarkerCase> cases = {{8e6 / 3.0, 1.0}, {8e6 / 3.0, 1e3}, {8e6 / 3.0, 1e6},
                                           {7001.17, 1.0},   {7001.17, 1e3},   {7001.17, 1e6},
                                           {1000.0, 1.0},    {1000.0, 1e3},    {1000.0, 1e6}};
    const std::int64_t preTrigger = 6554;
    const std::vector<std::uint8_t> v(200000, 0x55);
    std::mt19937 rng(7);
    for (const MarkerCase& c : cases) {
        // The rates include non-round ones, so sample times are not exact in binary. P is the
        // sample period in display units.
        const double LANSamplePeriod = 1.0 / c.rate;
        const double P = LANSamplePeriod * c.unit;
        LanCaptureStore store;
        store.SetLANSamplePeriod(LANSamplePeriod);
        store.SetTimeUnit(c.unit);
        store.SetSource(LanSource::BusA, v, -static_cast<double>(preTrigger) * P, P);
        // 6554 samples lie before time zero, and the indexes cover both ends and the samples
        // around that point.
        std::vector<std::int64_t> indexes = {0,      1,     2, 3, preTrigger - 1, preTrigger, preTrigger + 1,
                                             199998, 199999};
        for (int k = 0; k < 3000; ++k)
            indexes.push_back(static_cast<std::int64_t>(rng() % v.size()));
        for (int ch : {0, 5}) {
            for (std::int64_t i : indexes) {
                // onSample is the display time of sample i. LANIndexToTime returns seconds, so its
                // result is multiplied by the unit to return to display units.
                const double onSample = store.Line(ch).first + static_cast<double>(i) * store.Line(ch).step;
                ASSERT_EQ(store.LANTimeToIndex(ch, onSample), i)
                    << c.rate << " Hz, unit " << c.unit << ", i " << i;
                // A marker brought back from the seconds a result row keeps lands on its sample as well.
                ASSERT_EQ(store.LANTimeToIndex(ch, store.LANIndexToTime(ch, i) * c.unit), i);
                const double hairLeft = onSample - 1e-3 * store.Line(ch).step;
                // A thousandth of a step left of sample i maps to i - 1, while at sample 0 the
                // index stays 0.
                ASSERT_EQ(store.LANTimeToIndex(ch, hairLeft), std::max<std::int64_t>(i - 1, 0));
            }
        }
        // Times before the first sample, down to -1e300, clamp to index 0.
        EXPECT_EQ(store.LANTimeToIndex(0, store.Line(0).first - 5.0 * P), 0);
        EXPECT_EQ(store.LANTimeToIndex(0, -1e300), 0);
    }
}

TEST_F(LanSampleAccess, CountsAreTheStepsBetweenFirstAndLastSample) {
    const double LANSamplePeriod = 1.0 / 7001.17;
    for (std::int64_t n : {1, 2, 3, 1000, 1001, 65536, 65537, 123457}) {
        const std::vector<std::uint8_t> v(static_cast<size_t>(n), 0);
        for (double unit : {1.0, 1e3, 1e6}) {
            LanCaptureStore store;
            store.SetLANSamplePeriod(LANSamplePeriod);
            store.SetTimeUnit(unit);
            const double P = LANSamplePeriod * unit;
            store.SetSource(LanSource::BusA, v, -6554.0 * P, P);
            // LANChannelCount and Channel().count are the index of the last sample, n - 1, while
            // LANChannelData holds all n samples.
            EXPECT_EQ(store.LANChannelCount(3), n - 1) << n << " " << unit;
            EXPECT_EQ(store.Channel(3).count, n - 1);
            EXPECT_EQ(store.LANChannelData(3).size(), static_cast<size_t>(n));
        }
    }
    LanCaptureStore empty;
    EXPECT_EQ(empty.LANChannelCount(0), 0);
    EXPECT_EQ(empty.LANChannelCount(12), 0);
    EXPECT_TRUE(empty.LANChannelData(12).empty());
}

TEST_F(LanSampleAccess, LinesLeftOutOfACaptureAreEmpty) {
    const std::vector<std::uint8_t> v(100, 0xFF);
    LanCaptureStore store;
    store.SetLANSamplePeriod(1e-6);
    store.SetSource(LanSource::BusA, v, 0.0, 1.0, 0x0F);
    EXPECT_EQ(store.LANChannelCount(2), 99);
    EXPECT_EQ(store.LANChannelCount(6), 0);
}

TEST_F(LanSampleAccess, GeneratorModeGivesBusBLinesTheGeneratorsStepsAndPeriod) {
    const double LANStepPeriod = 1.0 / 250000.0;
    const std::vector<std::uint8_t> busA(5000, 0x01), busB(5000, 0x02), table(1544, 0x04);
    LanCaptureStore store;
    store.SetLANSamplePeriod(1e-6); // the capture of bus A
    store.SetLANStepPeriod(LANStepPeriod);
    store.SetTimeUnit(1e3);
    store.SetSource(LanSource::BusA, busA, -0.5, 1e-3);
    store.SetSource(LanSource::BusB, busB, -0.5, 1e-3);
    EXPECT_EQ(store.LANChannelData(9).data(), busB.data());
    // Before the generator is shown, bus B lines read bus B's samples with the capture's sample
    // period.
    EXPECT_DOUBLE_EQ(store.LANChannelPeriod(9), 1e-6);

    store.SetGeneratorShown(true);
    // The generator source starts at time 0, and its display step is the step period in
    // milliseconds, since the unit is 1e3.
    store.SetSource(LanSource::Generator, table, 0.0, LANStepPeriod * 1e3);
    for (int ch = 8; ch < 16; ++ch) {
        EXPECT_EQ(store.LANChannelData(ch).data(), table.data());
        EXPECT_EQ(store.LANChannelPeriod(ch), LANStepPeriod);
        // LANChannelPeriod is in seconds, while LANChannelTimeStep is in display units.
        EXPECT_DOUBLE_EQ(store.LANChannelTimeStep(ch), LANStepPeriod * 1e3);
        EXPECT_EQ(store.LANChannelCount(ch), 1543);
        // Index to time gives seconds, so step 100 lies 100 step periods after zero.
        EXPECT_DOUBLE_EQ(store.LANIndexToTime(ch, 100), 100 * LANStepPeriod);
    }
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_EQ(store.LANChannelData(ch).data(), busA.data());
        EXPECT_EQ(store.LANChannelPeriod(ch), 1e-6);
        // Bus A keeps its own data and period: a first time of -0.5 ms plus 500 samples of 1 µs
        // gives -0.5e-3 + 500e-6 s.
        EXPECT_DOUBLE_EQ(store.LANIndexToTime(ch, 500), -0.5e-3 + 500e-6);
    }
}

TEST_F(LanSampleAccess, AMarkerFarRightOfAShortLineGivesAnIndexBeyondItNeverAWrappedOne) {
    const double LANStepPeriod = 1.0 / 8e6;
    const std::vector<std::uint8_t> table(1544, 0);
    LanCaptureStore store;
    store.SetLANStepPeriod(LANStepPeriod);
    store.SetTimeUnit(1e6);
    store.SetGeneratorShown(true);
    const double step = LANStepPeriod * 1e6;
    store.SetSource(LanSource::Generator, table, 0.0, step);
    // The distances 2^31 + 0.5, 2^32 + 3, 1e12 and 1e30 steps exceed 32-bit and even 64-bit
    // ranges. Each must give an index past the last step but no further than kLanIndexBeyond.
    for (double steps : {2147483648.0 + 0.5, 4294967296.0 + 3.0, 1e12, 1e30}) {
        const std::int64_t i = store.LANTimeToIndex(10, steps * step);
        EXPECT_GT(i, 1543) << steps;
        EXPECT_LE(i, kLanIndexBeyond);
    }
}

} // namespace
} // namespace quarvel

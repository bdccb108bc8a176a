#include "device/lan_store.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quarvel {
namespace {

// A capture of runs: each line holds its level for a random number of samples, some lines never change.
std::vector<std::uint8_t> RandomCapture(std::int64_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(static_cast<size_t>(n));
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
    for (std::int64_t i = std::max<std::int64_t>(from, 0); i < std::min<std::int64_t>(to, v.size()); ++i) {
        r.orBits |= v[static_cast<size_t>(i)];
        r.andBits &= v[static_cast<size_t>(i)];
    }
    return r;
}

class LanBusSummaryLengths : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(LanBusSummaryLengths, RangesAgreeWithAScan) {
    const std::int64_t n = GetParam();
    const auto v = RandomCapture(n, static_cast<unsigned>(n) * 7919u + 1u);
    LanBusSummary s;
    s.Build(v);
    ASSERT_EQ(s.Count(), n);
    std::mt19937 rng(42);
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges = {{0, n},    {0, 1},     {n - 1, n},  {63, 65},
                                                                 {64, 128}, {1, n - 1}, {4095, 4097}};
    for (int i = 0; i < 300; ++i) {
        std::int64_t a = n ? static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(n)) : 0;
        std::int64_t len =
            static_cast<std::int64_t>(rng() % (i % 3 == 0 ? 70 : (i % 3 == 1 ? 5000 : 300000)));
        ranges.emplace_back(a, a + len + 1);
    }
    for (auto [a, b] : ranges) {
        const LanOrAnd want = Brute(v, a, b);
        const LanOrAnd got = s.Range(a, b);
        ASSERT_EQ(got.orBits, want.orBits) << a << ".." << b;
        ASSERT_EQ(got.andBits, want.andBits) << a << ".." << b;
        for (int line = 0; line < 8; ++line)
            ASSERT_EQ(s.Level(line, a, b), want.Level(line));
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, LanBusSummaryLengths,
                         ::testing::Values(0, 1, 63, 64, 65, 4095, 4096, 4097, 262145, 1000000));

TEST(LanBusSummary, CostsAtMostAnEighthByteASample) {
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
    EXPECT_EQ(s.Range(2, 2).andBits, 0xFF);
    EXPECT_EQ(s.Range(-5, 100).orBits, 3);
}

TEST(LanCaptureStore, LineFactsFollowPlacementMaskAndUnit) {
    LanCaptureStore store;
    int changed = 0;
    QObject::connect(&store, &LanCaptureStore::Changed, [&changed] { ++changed; });
    std::vector<std::uint8_t> a(1544, 0x01), b(772, 0x80);
    store.SetSource(LanSource::BusA, a, -8.0, 1.0, 0x0F);
    store.SetSource(LanSource::BusB, b, 0.0, 2.0);
    EXPECT_EQ(changed, 2);

    const LanLineFacts l0 = store.Line(0);
    EXPECT_TRUE(l0.hasPoints);
    EXPECT_EQ(l0.count, 1544);
    EXPECT_DOUBLE_EQ(l0.first, -8.0);
    EXPECT_DOUBLE_EQ(l0.last, 1535.0);
    EXPECT_DOUBLE_EQ(l0.step, 1.0);
    EXPECT_FALSE(store.Line(5).hasPoints); // masked out
    EXPECT_EQ(store.Line(15).count, 772);
    EXPECT_FALSE(store.Line(16).hasPoints);
    EXPECT_DOUBLE_EQ(store.MaxTime(), 1542.0);
    EXPECT_DOUBLE_EQ(store.MinTime(), -8.0);
    EXPECT_EQ(store.Level(0, 0, 1544), LineLevel::High);
    EXPECT_EQ(store.Level(15, 0, 772), LineLevel::High);
    EXPECT_EQ(store.Level(8, 0, 772), LineLevel::Low);

    store.Rescale(0.001);
    EXPECT_DOUBLE_EQ(store.Line(0).first, -0.008);
    EXPECT_DOUBLE_EQ(store.Line(8).step, 0.002);

    store.SetGeneratorShown(true);
    EXPECT_FALSE(store.Line(8).hasPoints);
    store.ClearSource(LanSource::BusA);
    EXPECT_FALSE(store.Line(0).hasPoints);
    EXPECT_DOUBLE_EQ(store.MaxTime(), 0.0);
}

TEST(LanCaptureStore, ChartColumnsAgreeWithAScan) {
    const auto v = RandomCapture(1000000, 5);
    LanCaptureStore store;
    store.SetSource(LanSource::BusA, v, -3.5, 0.25);
    AxisMap xm{-10.0, 250000.0, 40.0, 1040.0};
    std::vector<SampleRange> ranges;
    LogicColumnRanges(static_cast<std::int64_t>(v.size()), -3.5, 0.25, xm, 40, 1040, ranges);
    for (int line = 0; line < 8; ++line) {
        std::vector<LineLevel> levels(ranges.size());
        std::vector<SampleRange> inside;
        std::vector<size_t> where;
        for (size_t c = 0; c < ranges.size(); ++c)
            if (ranges[c].first >= 0) {
                inside.push_back(ranges[c]);
                where.push_back(c);
            }
        std::vector<LineLevel> got(inside.size());
        store.SeriesLine(line)->Levels(inside, got);
        for (size_t i = 0; i < inside.size(); ++i) {
            const LanOrAnd want = Brute(v, inside[i].first, inside[i].last + 1);
            ASSERT_EQ(got[i], want.Level(line)) << "line " << line << " column " << where[i];
        }
    }
}

} // namespace
} // namespace quarvel

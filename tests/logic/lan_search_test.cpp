/*
 * Tests forward and backward searches over a bus of byte samples, either for a byte value or for
 * an edge on one line, against a plain sample-by-sample scan. A bus may carry a summary built from
 * its samples, and every search must give the same index with it or without it. In both directions
 * an edge is reported at the first sample after the change. With skipping on, a value search first
 * leaves the run of matches it starts in.
 */
#include "logic/lan_search.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace quarvel;

namespace {

// True when the bit under mask changes between the two samples in the direction e asks for.
bool Edge(LanEdge e, std::uint8_t before, std::uint8_t after, std::uint8_t mask) {
    const bool b = before & mask, a = after & mask;
    switch (e) {
    case LanEdge::Rising:
        return !b && a;
    case LanEdge::Falling:
        return b && !a;
    case LanEdge::Either:
        return a != b;
    }
    return false;
}

// The search read sample by sample, as the user expects it.
std::int64_t NaiveForward(const std::vector<std::uint8_t>& s, const LanFindRequest& r, std::int64_t i,
                          bool skip) {
    const auto n = static_cast<std::int64_t>(s.size());
    if (i >= n) return -1;
    const auto mask = static_cast<std::uint8_t>(1u << r.line);
    // prev starts as the sample at i, so a change into i is not seen: the first pair checked is
    // (i, i+1), and the later index is returned. With skip, matches are passed over until some
    // sample differs from the value, which leaves the run that i sits in.
    std::uint8_t prev = s[static_cast<size_t>(i)];
    for (; i < n; ++i) {
        const std::uint8_t cur = s[static_cast<size_t>(i)];
        if (r.pattern) {
            if (cur != r.value)
                skip = false;
            else if (!skip)
                return i;
        } else if (Edge(r.edge, prev, cur, mask)) {
            return i;
        }
        prev = cur;
    }
    return -1;
}

std::int64_t NaiveBackward(const std::vector<std::uint8_t>& s, const LanFindRequest& r, std::int64_t i,
                           bool skip) {
    const auto n = static_cast<std::int64_t>(s.size());
    // A start past the end is moved to the last sample, and a start below 0 finds nothing.
    i = std::min(i, n - 1);
    if (i < 0) return -1;
    const auto mask = static_cast<std::uint8_t>(1u << r.line);
    // later starts as the sample at i, so the first pair checked is (i-1, i). An edge is returned
    // as i + 1, the sample after the change, which is the same index a forward search gives.
    std::uint8_t later = s[static_cast<size_t>(i)];
    for (; i >= 0; --i) {
        const std::uint8_t cur = s[static_cast<size_t>(i)];
        if (r.pattern) {
            if (cur != r.value)
                skip = false;
            else if (!skip)
                return i;
        } else if (Edge(r.edge, cur, later, mask)) {
            return i + 1;
        }
        later = cur;
    }
    return -1;
}

struct Bus {
    std::vector<std::uint8_t> samples;
    LanBusSummary summary;
    explicit Bus(std::vector<std::uint8_t> s) : samples(std::move(s)) { summary.Build(samples); }
    // Without the summary the search gets a null pointer and has only the samples to go on.
    LanSearchData Data(bool withSummary = true) const { return {samples, withSummary ? &summary : nullptr}; }
};

LanFindRequest Pattern(std::uint8_t v) {
    // The naive scans ignore edge and line when pattern is set; they are filled here only to
    // complete the request.
    return {true, v, LanEdge::Rising, 0};
}
LanFindRequest EdgeOn(int line, LanEdge e) {
    return {false, 0, e, line};
}

TEST(LanSearch, PatternWithAndWithoutGroupSkipping) {
    const Bus bus({0x00, 0x05, 0x05, 0x00, 0x05});
    EXPECT_EQ(LanFindForward(bus.Data(), Pattern(5), 0, false), 1);
    // After the hit at 1 the search goes on from 2.
    EXPECT_EQ(LanFindForward(bus.Data(), Pattern(5), 2, true), 4);
    EXPECT_EQ(LanFindForward(bus.Data(), Pattern(5), 2, false), 2);
    EXPECT_EQ(LanFindForward(bus.Data(), Pattern(7), 0, false), -1);
    EXPECT_EQ(LanFindBackward(bus.Data(), Pattern(5), 4, false), 4);
    // From sample 3, which is 0, the search goes back to the nearest 5, at 2.
    EXPECT_EQ(LanFindBackward(bus.Data(), Pattern(5), 3, false), 2);
    // Back from the hit at 4: 3 first, then the run 1..2 is the next one found, at its last sample.
    EXPECT_EQ(LanFindBackward(bus.Data(), Pattern(5), 3, true), 2);
    // Starting inside the run 1..2 with skipping on, the search passes the run, and nothing
    // earlier matches.
    EXPECT_EQ(LanFindBackward(bus.Data(), Pattern(5), 2, true), -1);
}

TEST(LanSearch, RisingEdgeOnA3IsTheSameSampleBothWays) {
    std::vector<std::uint8_t> s(300, 0x00);
    for (size_t i = 137; i < s.size(); ++i)
        s[i] = 0x08;
    const Bus bus(s);
    EXPECT_EQ(LanFindForward(bus.Data(), EdgeOn(3, LanEdge::Rising), 0, false), 137);
    // Backward from 299 finds the same sample 137 that the forward search finds.
    EXPECT_EQ(LanFindBackward(bus.Data(), EdgeOn(3, LanEdge::Rising), 299, false), 137);
    EXPECT_EQ(LanFindForward(bus.Data(), EdgeOn(3, LanEdge::Falling), 0, false), -1);
    EXPECT_EQ(LanFindForward(bus.Data(), EdgeOn(2, LanEdge::Either), 0, false), -1);
}

TEST(LanSearch, EveryEdgeOfALineTogglingEverySample) {
    std::vector<std::uint8_t> s(1000);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::uint8_t>(i & 1);
    const Bus bus(s);
    // Forward from a hit at h looks at (h, h + 1) first: every sample is visited.
    std::int64_t h = 0;
    for (std::int64_t expect = 1; expect < 1000; ++expect) {
        h = LanFindForward(bus.Data(), EdgeOn(0, LanEdge::Either), h, false);
        ASSERT_EQ(h, expect);
    }
    // At 999 there is no later pair left to check.
    EXPECT_EQ(LanFindForward(bus.Data(), EdgeOn(0, LanEdge::Either), h, false), -1);
    for (std::int64_t expect = 998; expect >= 1; --expect) {
        // Backward from h - 1 checks (h - 2, h - 1) first and returns h - 1, so the walk goes down
        // one sample at a time from 998 to 1.
        h = LanFindBackward(bus.Data(), EdgeOn(0, LanEdge::Either), h - 1, false);
        ASSERT_EQ(h, expect);
    }
}

TEST(LanSearch, QuietLineAnswersFromTheSummary) {
    // 2^20 zero samples with only the last one set: one long run with a single change at its far
    // end.
    std::vector<std::uint8_t> s(1 << 20, 0x00);
    s.back() = 0x01;
    const Bus bus(s);
    EXPECT_EQ(LanFindForward(bus.Data(), EdgeOn(0, LanEdge::Rising), 0, false), (1 << 20) - 1);
    EXPECT_EQ(LanFindBackward(bus.Data(), EdgeOn(0, LanEdge::Rising), (1 << 20) - 1, false), (1 << 20) - 1);
    EXPECT_EQ(LanFindForward(bus.Data(), Pattern(1), 0, false), (1 << 20) - 1);
    // The last sample is 1, so skipping has no run to leave and the zero at 2^20 - 2 is found;
    // starting from there, the whole run of zeros is skipped and nothing is found.
    EXPECT_EQ(LanFindBackward(bus.Data(), Pattern(0), (1 << 20) - 1, true), (1 << 20) - 2);
    EXPECT_EQ(LanFindBackward(bus.Data(), Pattern(0), (1 << 20) - 2, true), -1);
    // Forward from 5, the run of zeros is skipped to its end, and the last sample is 1.
    EXPECT_EQ(LanFindForward(bus.Data(), Pattern(0), 5, true), -1);
}

// Random buses of several shapes: long quiet stretches, runs and noise, odd lengths; every search equals the
// sample-by-sample one, with and without the summary.
TEST(LanSearch, MatchesTheNaiveScanOnRandomBuses) {
    // The seed is fixed, so a failure repeats with the same buses and the same printed round and
    // query.
    std::mt19937 rng(20261214);
    for (int round = 0; round < 40; ++round) {
        const auto n = static_cast<size_t>(std::uniform_int_distribution<int>(1, 20000)(rng));
        std::vector<std::uint8_t> s(n);
        std::uint8_t v = static_cast<std::uint8_t>(rng());
        // changeOdds sets how rarely the value changes, from about every other sample down to
        // about one sample in 3000.
        const int changeOdds = std::uniform_int_distribution<int>(1, 3000)(rng);
        for (size_t i = 0; i < n; ++i) {
            if (std::uniform_int_distribution<int>(0, changeOdds)(rng) == 0)
                v ^= static_cast<std::uint8_t>(1u << (rng() % 8)) |
                     (rng() % 4 == 0 ? static_cast<std::uint8_t>(rng()) : 0);
            s[i] = v;
        }
        const Bus bus(s);
        for (int q = 0; q < 60; ++q) {
            LanFindRequest r;
            r.pattern = rng() % 2 == 0;
            // The value is taken from the bus, and one time in five a bit is flipped, so most
            // value searches have matches and some may have none.
            r.value = s[rng() % n] ^ (rng() % 5 == 0 ? static_cast<std::uint8_t>(1u << (rng() % 8)) : 0);
            r.line = static_cast<int>(rng() % 8);
            r.edge = static_cast<LanEdge>(rng() % 3);
            // from runs from -1 to n, one past each end; the naive forward scan is given at least
            // 0.
            const auto from = static_cast<std::int64_t>(rng() % (n + 2)) - 1;
            const bool skip = rng() % 2 == 0;
            for (bool withSummary : {true, false}) {
                ASSERT_EQ(LanFindForward(bus.Data(withSummary), r, from, skip),
                          NaiveForward(s, r, std::max<std::int64_t>(from, 0), skip))
                    << round << " " << q << " from " << from;
                ASSERT_EQ(LanFindBackward(bus.Data(withSummary), r, from, skip),
                          NaiveBackward(s, r, from, skip))
                    << round << " " << q << " from " << from;
            }
        }
    }
}

TEST(LanSearch, SummaryOfOtherSamplesIsNotTrusted) {
    const Bus quiet(std::vector<std::uint8_t>(4096, 0));
    std::vector<std::uint8_t> busy(4096, 0);
    busy[3000] = 1;
    // A summary of an all-zero bus, paired with samples that change at 3000, must not hide that
    // change.
    EXPECT_EQ(LanFindForward({busy, &quiet.summary}, EdgeOn(0, LanEdge::Rising), 0, false), 3000);
}

} // namespace

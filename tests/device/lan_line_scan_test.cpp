/*
 * Checks LanLineScan, which reads one bit line of a byte-per-sample capture up to an end, against
 * plain loops over the same samples, and checks LanLineCursor against the scan it is built on.
 * Runs makes random captures. NextChange, PreviousChange, CountHigh and CountChanges are compared
 * over random ranges near and across 64-sample words, and Word and End show that nothing past the
 * end is read.
 */
#include "device/lan_line_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quarvel {
namespace {

// Runs of random length on every line, so that changes fall at every place of a 64-sample word.
std::vector<std::uint8_t> Runs(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    std::uint8_t cur = 0;
    for (auto& b : v) {
        for (int line = 0; line < 8; ++line)
            if (rng() % (2u + 40u * static_cast<unsigned>(line)) == 0)
                cur ^= static_cast<std::uint8_t>(1u << line);
        b = cur;
    }
    return v;
}

TEST(LanLineScan, AgreesWithASampleBySampleWalk) {
    // Sizes on both sides of 64 and 128, plus the empty capture; each is also scanned to only half
    // its length.
    for (std::size_t n : {0u, 1u, 63u, 64u, 65u, 127u, 1000u, 5003u}) {
        const auto v = Runs(n, static_cast<unsigned>(n) + 3u);
        for (int line = 0; line < 8; ++line) {
            const auto at = [&](std::int64_t i) { return ((v[static_cast<size_t>(i)] >> line) & 1) != 0; };
            for (std::int64_t end : {static_cast<std::int64_t>(n), static_cast<std::int64_t>(n) / 2}) {
                const LanLineScan scan(v, line, end);
                std::mt19937 rng(static_cast<unsigned>(line * 31 + end));
                for (int k = 0; k < 200 && end > 0; ++k) {
                    const std::int64_t a = static_cast<std::int64_t>(rng() % static_cast<unsigned>(end));
                    const std::int64_t b =
                        std::min<std::int64_t>(end, a + static_cast<std::int64_t>(rng() % 300));
                    for (bool level : {false, true}) {
                        std::int64_t want = a;
                        // NextChange gives the first sample in [a, b) that is off the level, or b
                        // if there is none.
                        while (want < b && at(want) == level)
                            ++want;
                        ASSERT_EQ(scan.NextChange(a, b, level), want);
                        std::int64_t back = a;
                        // PreviousChange looks back from a itself and gives -1 when every sample
                        // down to 0 holds the level.
                        while (back >= 0 && at(back) == level)
                            --back;
                        ASSERT_EQ(scan.PreviousChange(a, level), back);
                    }
                    std::int64_t high = 0, changes = 0;
                    for (std::int64_t i = a; i < b; ++i) {
                        high += at(i);
                        // A change at a is counted against sample a - 1, which lies outside the
                        // range.
                        if (i >= 1) changes += at(i) != at(i - 1);
                    }
                    ASSERT_EQ(scan.CountHigh(a, b), high);
                    ASSERT_EQ(scan.CountChanges(a, b), changes);
                }
            }
        }
    }
}

TEST(LanLineScan, ACursorFindsWhatTheScanFinds) {
    // Looks that move forward by a few samples, jump, go back into the kept word or start past the range.
    const auto v = Runs(5003, 11u);
    for (int line = 0; line < 8; ++line)
        for (std::int64_t end : {std::int64_t{5003}, std::int64_t{2500}}) {
            const LanLineScan scan(v, line, end);
            LanLineCursor cursor(scan);
            std::mt19937 rng(static_cast<unsigned>(line * 7 + end));
            std::int64_t pos = 0;
            for (int k = 0; k < 3000; ++k) {
                // One look in eight jumps anywhere, even past the end; one in eight steps back by
                // up to 70 samples; the rest go on from just past the last change found, and to
                // may lie before pos.
                const unsigned kind = rng() % 8;
                if (kind == 0)
                    pos = static_cast<std::int64_t>(rng() % 5100u);
                else if (kind == 1)
                    pos = std::max<std::int64_t>(0, pos - static_cast<std::int64_t>(rng() % 70u));
                const std::int64_t to = pos + static_cast<std::int64_t>(rng() % 200u) - 20;
                const bool level = (rng() & 1) != 0;
                const std::int64_t want = scan.NextChange(pos, to, level);
                ASSERT_EQ(cursor.NextChange(pos, to, level), want) << line << " " << pos << " " << to;
                pos = std::min<std::int64_t>(want + 1, 5100);
            }
        }
}

TEST(LanLineScan, ReadsNothingPastItsEnd) {
    const std::vector<std::uint8_t> v(100, 0x01);
    const LanLineScan scan(v, 0, 70);
    // Word(64) would cover samples 64 to 127, but only 64 to 69 lie below the end of 70, so just
    // six low bits are set.
    EXPECT_EQ(scan.Word(64), (std::uint64_t{1} << 6) - 1);
    EXPECT_EQ(scan.Word(70), 0u);
    EXPECT_EQ(scan.CountHigh(0, 100), 70);
    // The end itself reads as the change.
    EXPECT_EQ(scan.NextChange(0, 100, true), 70);
    const LanLineScan beyond(v, 0, 1000);
    // An end past the data is cut back to its 100 samples.
    EXPECT_EQ(beyond.End(), 100);
}

} // namespace
} // namespace quarvel

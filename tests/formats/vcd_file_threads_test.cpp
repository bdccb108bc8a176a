// A VCD's changes are formatted in pieces by helper threads and written in order: the text is the same as
// when one thread formats the whole capture, wherever the pieces begin and end.
#include "formats/vcd_file.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace formats;

namespace {

QByteArray Written(const LogicCaptureView& v, const VcdPieces& pieces) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    EXPECT_TRUE(WriteVcd(out, v, pieces));
    return bytes;
}

// One thread, one piece: the text as it was always written.
QByteArray Whole(const LogicCaptureView& v) {
    return Written(v, {v.Samples(), 0});
}

// Runs of a few samples, as protocol lines have, with now and then every line changing at once.
std::vector<std::uint8_t> Traffic(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> bus(n);
    std::uint8_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        if ((seed >> 29) == 0) v = static_cast<std::uint8_t>(seed >> 8);
        if ((seed >> 29) == 1) v ^= static_cast<std::uint8_t>(1u << ((seed >> 16) & 7));
        bus[i] = v;
    }
    return bus;
}

struct Capture {
    std::vector<std::uint8_t> a, b;
    double rate = 250e3;
    std::vector<LogicLine> lines;
    LogicCaptureView View() const {
        LogicCaptureView v;
        v.sampleRate = rate;
        v.busA = a;
        v.busB = b;
        v.lines = lines;
        return v;
    }
};

std::vector<LogicLine> Lines(std::initializer_list<std::pair<int, int>> places) {
    std::vector<LogicLine> lines;
    for (const auto& [bus, bit] : places)
        lines.push_back({bus, bit, QStringLiteral("L%1").arg(lines.size())});
    return lines;
}

} // namespace

// Pieces of one sample, of a few, of eight (the samples compared at once) and one beside it, of nearly the
// whole capture; lines of both buses in a mixed order, a rate whose period is no whole number of the file's
// unit, and more lines than a sample's changes are looked up for at once.
TEST(VcdFileThreads, PiecesOfAnySizeGiveTheTextOfTheWholeCapture) {
    const std::size_t n = 1000;
    std::vector<LogicLine> many;
    for (int k = 0; k < 40; ++k)
        many.push_back({(k / 3) % 2, (k * 5) % 8, QStringLiteral("m%1").arg(k)});
    struct Case {
        const char* what;
        Capture capture;
    };
    const Case cases[] = {
        {"bus A, all lines",
         {Traffic(n, 1), {}, 250e3, Lines({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}})}},
        {"both buses, mixed order",
         {Traffic(n, 2), Traffic(n, 3), 24e6 / 7, Lines({{1, 3}, {0, 6}, {0, 0}, {1, 0}, {0, 3}, {1, 7}})}},
        {"forty lines", {Traffic(n, 4), Traffic(n, 5), 1e6, many}},
    };
    for (const Case& c : cases) {
        const LogicCaptureView v = c.capture.View();
        const QByteArray whole = Whole(v);
        ASSERT_GT(whole.count('#'), 100) << c.what; // changes enough to cross every piece's edges
        for (const std::size_t samples : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{8},
                                          std::size_t{9}, std::size_t{64}, n - 2}) {
            for (const int threads : {0, 1, 3}) {
                EXPECT_EQ(Written(v, {samples, threads}), whole)
                    << c.what << ", pieces of " << samples << ", " << threads << " threads";
            }
        }
    }
}

// Pieces of five samples start at samples 1, 6, 11 ...: a change on a piece's first sample is found against
// the last sample of the piece before, one on its last sample is not lost at its end.
TEST(VcdFileThreads, AChangeOnAPiecesFirstOrLastSample) {
    Capture c;
    c.rate = 1e6;
    c.lines = Lines({{0, 0}, {0, 1}});
    c.a = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3};
    const QByteArray expected = "#0\n0!\n0\"\n"
                                "#6\n1!\n"
                                "#10\n1\"\n"
                                "#16\n";
    for (const int threads : {0, 2}) {
        const QByteArray text = Written(c.View(), {5, threads});
        EXPECT_TRUE(text.endsWith(expected)) << threads << " threads:\n" << text.toStdString();
        EXPECT_EQ(text, Whole(c.View()));
    }
}

// Nothing changes: the first values and the end, whatever the pieces; one sample: no piece at all; two:
// one piece of one sample.
TEST(VcdFileThreads, NoChangesOneSampleTwoSamples) {
    struct Case {
        std::vector<std::uint8_t> a;
        const char* tail;
    };
    const Case cases[] = {
        {std::vector<std::uint8_t>(100, 0x5A), "#0\n0!\n1\"\n#100\n"},
        {{0x02}, "#0\n0!\n1\"\n#1\n"},
        {{0x02, 0x01}, "#0\n0!\n1\"\n#1\n1!\n0\"\n#2\n"},
    };
    for (const Case& k : cases) {
        Capture c;
        c.rate = 1e6;
        c.lines = Lines({{0, 0}, {0, 1}});
        c.a = k.a;
        for (const std::size_t samples : {std::size_t{1}, std::size_t{8}, std::size_t{1000}}) {
            const QByteArray text = Written(c.View(), {samples, 3});
            EXPECT_TRUE(text.endsWith(k.tail)) << k.a.size() << " samples:\n" << text.toStdString();
            EXPECT_EQ(text, Whole(c.View()));
        }
    }
}

// A capture of many pieces written to a file by the default pieces and threads reads back sample for sample.
TEST(VcdFileThreads, ALongCaptureReadsBack) {
    Capture c;
    c.rate = 1e6;
    c.lines = Lines({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}});
    c.a = Traffic(1000000, 9);
    const LogicCaptureView v = c.View();
    ASSERT_GT(VcdPiecesFor(v).threads, 0);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(WriteVcd(out, v));
    EXPECT_EQ(bytes, Whole(v));
    const LogicImportResult r = ParseVcd(bytes);
    ASSERT_TRUE(r.capture) << r.detail.toStdString();
    ASSERT_EQ(r.capture->busA.size(), c.a.size());
    EXPECT_TRUE(std::equal(c.a.begin(), c.a.end(), r.capture->busA.begin()));
}

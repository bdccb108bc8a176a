/*
 * Checks the VCD writer and reader against fixed texts and against each other. WriteVcd turns a
 * LogicCaptureView, two byte buses plus a list of chosen lines, into declarations and value
 * changes; VcdTimescaleFor picks the unit and VcdIdentifier the legal names. ParseVcd turns text
 * back into a capture or a LogicImportFault. Read back, the file's lines sit in file order on the
 * bits of busA, so each expected byte is built from a line's place in that order.
 */
#include "formats/vcd_file.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <vector>

using namespace formats;

namespace {

// Lines A.0 "SDA", A.3 "clk 1", B.1 "2x$y" over six samples at 1 MHz, triggered on sample 2.
struct SmallCapture {
    // A.0 reads 0,1,1,1,0,0 and A.3 reads 0,0,1,1,0,0 over the six samples; the other set bits
    // belong to no chosen line.
    std::vector<std::uint8_t> a{0x00, 0x01, 0x09, 0x09, 0xF0, 0xF0};
    // B.1 reads 0,0,1,1,0,1; bit 0 also flips at sample 3, but no line uses it.
    std::vector<std::uint8_t> b{0x00, 0x00, 0x02, 0x03, 0x00, 0x02};
    LogicCaptureView View() const {
        LogicCaptureView v;
        v.sampleRate = 1e6;
        v.busA = a;
        v.busB = b;
        // Each entry is bus, bit and name; in the expected text the writer hands out the
        // identifiers !, " and # in this order.
        v.lines = {{0, 0, "SDA"}, {0, 3, "clk 1"}, {1, 1, "2x$y"}};
        v.trigger = 2;
        return v;
    }
};

// The QBuffer over a byte array lets the text be compared byte for byte; a failed write is
// recorded, and the bytes written so far are still returned.
QByteArray Written(const LogicCaptureView& v) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    EXPECT_TRUE(WriteVcd(out, v));
    return bytes;
}

} // namespace

TEST(VcdFile, WritesTheLinesThatAreOnAndOnlyTheirChanges) {
    // The $var names are VcdIdentifier forms ("clk 1" to clk_1, "2x$y" to _2x_y), while the
    // $comment blocks keep each name as given; the reader restores the names from there.
    const SmallCapture c;
    // Sample 3's B.0 and sample 4's A.4-A.7 belong to lines that are off: no change is written for them.
    const QByteArray expected = "$version Quarvel $end\n"
                                "$comment\n  Acquisition with 3/3 channels at 1 MHz\n$end\n"
                                "$comment\n  Trigger at sample 2\n$end\n"
                                "$comment\n  ! is line A.0, named \"SDA\"\n$end\n"
                                "$comment\n  \" is line A.3, named \"clk 1\"\n$end\n"
                                "$comment\n  # is line B.1, named \"2x%24y\"\n$end\n"
                                "$timescale 1 us $end\n"
                                "$scope module quarvel $end\n"
                                "$var wire 1 ! SDA $end\n"
                                "$var wire 1 \" clk_1 $end\n"
                                "$var wire 1 # _2x_y $end\n"
                                "$upscope $end\n"
                                "$enddefinitions $end\n"
                                "#0\n0!\n0\"\n0#\n"
                                "#1\n1!\n"
                                "#2\n1\"\n1#\n"
                                "#4\n0!\n0\"\n0#\n"
                                "#5\n1#\n"
                                "#6\n";
    // Traced: sample 1 raises only A.0, sample 2 raises A.3 and B.1, sample 4 drops all three and
    // sample 5 raises B.1 again; the closing #6 is the sample count at one tick per sample.
    EXPECT_EQ(Written(c.View()), expected);
}

TEST(VcdFile, TimescaleResolvesTheSamplePeriod) {
    struct Case {
        double rate;
        const char* text;
        double ticks;
        bool exact;
    };
    // Each case gives a rate, the $timescale text, the period in that unit, and whether the period
    // is a whole number of units. 200 kHz has a 5 us period, 5 ticks of 1 us; 8 MHz gives 125
    // ticks of 1 ns; the 24 MHz period of about 41.67 ns fits no unit evenly, so it becomes
    // 4166.67 ticks of 10 ps.
    const Case cases[] = {
        {1e6, "1 us", 1, true},
        {200e3, "1 us", 5, true},
        {8e6, "1 ns", 125, true},
        {24e6 / 65536, "1 us", 2730.6666666666665, false}, // the slowest: no decimal unit holds it
        {24e6, "10 ps", 4166.666666666667, false},
        {24e6 / 7, "100 ps", 2916.6666666666665, false},
        {10.0, "100 ms", 1, true},
        {1.0, "1 s", 1, true},
    };
    for (const Case& c : cases) {
        const VcdTimescale ts = VcdTimescaleFor(c.rate);
        EXPECT_EQ(ts.Text(), c.text) << c.rate;
        EXPECT_DOUBLE_EQ(ts.ticksPerSample, c.ticks) << c.rate;
        EXPECT_EQ(ts.exact, c.exact) << c.rate;
    }
}

TEST(VcdFile, NamesBecomeLegalIdentifiers) {
    struct Case {
        QString name;
        QByteArray id;
    };
    // In these cases a leading digit gets an underscore in front, each space, dot, bracket or
    // non-ASCII letter becomes one underscore, and an empty name takes the fallback passed as the
    // second argument.
    const Case cases[] = {
        {"SDA", "SDA"}, {"clk 1", "clk_1"}, {"9bit", "_9bit"},
        {"", "A_0"},    {"Tür", "T_r"},     {"a.b[0]", "a_b_0_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VcdIdentifier(c.name, "A_0"), c.id) << c.name.toStdString();
}

TEST(VcdFile, ReadsBackNamesRateAndTriggerOfItsOwnFile) {
    const SmallCapture c;
    const LogicImportResult r = ParseVcd(Written(c.View()));
    ASSERT_TRUE(r.capture) << r.detail.toStdString();
    EXPECT_EQ(r.capture->names, QStringList({"SDA", "clk 1", "2x$y"}));
    EXPECT_EQ(r.capture->sampleRate, 1e6);
    EXPECT_EQ(r.capture->trigger, 2);
    // The lines in the file's order on A.0, A.1, A.2.
    const std::vector<std::uint8_t> a(r.capture->busA.begin(), r.capture->busA.end());
    // Bit 0 is SDA, bit 1 is clk 1 and bit 2 is B.1: sample 2 has all three high (7), and sample 5
    // has only B.1 (4).
    EXPECT_EQ(a, (std::vector<std::uint8_t>{0, 1, 7, 7, 0, 4}));
    // Three lines fit in bus A's eight bits, so nothing goes to bus B.
    EXPECT_TRUE(r.capture->busB.empty());
}

// A capture whose text runs over several of the writer's pieces: bursts of changes on both buses between
// long quiet runs, lines of both buses in a mixed order. Read back, every line has every sample it had.
TEST(VcdFile, ALongCaptureReadsBackSampleForSample) {
    constexpr std::size_t n = 700000;
    std::vector<std::uint8_t> a(n), b(n);
    std::uint32_t seed = 12345;
    std::uint8_t va = 0x5A, vb = 0xC3;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Quiet for 64 samples out of every 128, else a change on most samples.
        if ((i / 64) % 2 == 1) {
            // The top bytes of the state are taken because the low bits of such a generator repeat
            // with short periods.
            va = static_cast<std::uint8_t>(seed >> 24);
            vb = static_cast<std::uint8_t>(seed >> 16);
        }
        a[i] = va;
        b[i] = vb;
    }
    LogicCaptureView v;
    v.sampleRate = 1e6;
    v.busA = a;
    v.busB = b;
    // Read back, these lines sit on A.0 to A.4 in this listed order; the check below rebuilds that
    // by shifting each line's bit to position k.
    v.lines = {{1, 7, "b7"}, {0, 0, "a0"}, {0, 5, "a5"}, {1, 0, "b0"}, {0, 3, "a3"}};
    const QByteArray text = Written(v);
    // More than 4 MiB of text, so the writer has to split it across several pieces.
    ASSERT_GT(text.size(), 4 << 20);
    const LogicImportResult r = ParseVcd(text);
    ASSERT_TRUE(r.capture) << r.detail.toStdString();
    ASSERT_EQ(r.capture->busA.size(), n);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t expected = 0;
        for (std::size_t k = 0; k < v.lines.size(); ++k) {
            const LogicLine& line = v.lines[k];
            const std::uint8_t bus = line.bus == 0 ? a[i] : b[i];
            expected |= static_cast<std::uint8_t>(((bus >> line.bit) & 1) << k);
        }
        // Only the first wrong sample is reported in detail; the count covers the rest.
        if (r.capture->busA[i] != expected && wrong++ == 0)
            ADD_FAILURE() << "sample " << i << ": read " << int{r.capture->busA[i]} << ", written "
                          << int{expected};
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(VcdFile, ReadsFilesOfOtherWriters) {
    struct Case {
        const char* name;
        QByteArray text;
        double rate;
        QStringList names;
        std::vector<std::uint8_t> a;
    };
    // Viewer style: the times 100 to 112 step by 4 ticks of 100 ns, so 400 ns or 2.5 MHz. The
    // samples are 1 (clk 1, data x), 3 (data 1) and 0 (clk 0, data z); the last time closes the
    // third sample, and the real variable yields no line.
    const Case cases[] = {
        // No rate stated: the smallest step between two times; values before the first time, $dumpvars,
        // x and z as 0, a vector of one bit, a real variable beside, times not starting at 0.
        {"viewer style",
         "$date today $end\n$timescale 100 ns $end\n$scope module top $end\n$var wire 1 a clk $end\n"
         "$var reg 1 b data [0] $end\n$var real 64 r level $end\n$upscope $end\n$enddefinitions $end\n"
         "$dumpvars\n0a\nxb\nr1.5 r\n$end\n#100\n1a\n#104\nb1 b\n#108\n0a\nzb\n#112\n",
         2.5e6,
         {"clk", "data [0]"},
         {1, 3, 0}},
        // A wire declared in two scopes is one line; changes at the last time count one sample more.
        {"aliases",
         "$timescale 1 ms $end\n$scope module a $end\n$var wire 1 ! x $end\n$upscope $end\n"
         "$scope module b $end\n$var wire 1 ! x $end\n$upscope $end\n$enddefinitions $end\n#0\n1!\n#2\n0!\n",
         500.0,
         {"x"},
         {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LogicImportResult r = ParseVcd(c.text);
        ASSERT_TRUE(r.capture) << r.detail.toStdString();
        // Aliases: a single 2 ms step gives 500 Hz; times 0 and 2 make two samples, 1 then 0.
        EXPECT_DOUBLE_EQ(r.capture->sampleRate, c.rate);
        EXPECT_EQ(r.capture->names, c.names);
        EXPECT_EQ(std::vector<std::uint8_t>(r.capture->busA.begin(), r.capture->busA.end()), c.a);
    }
}

TEST(VcdFile, RefusesDamagedAndHostileFiles) {
    // Two one-bit wires, ! and ", at 1 us; most cases append a change section to this.
    const QByteArray head =
        "$timescale 1 us $end\n$var wire 1 ! a $end\n$var wire 1 \" b $end\n$enddefinitions $end\n";
    // One wire more than the sixteen bits of a capture's two byte buses.
    QByteArray seventeen = "$timescale 1 us $end\n";
    for (int i = 0; i < 17; ++i)
        seventeen += "$var wire 1 " + QByteArray(1, static_cast<char>('!' + i)) + " l" +
                     QByteArray::number(i) + " $end\n";
    seventeen += "$enddefinitions $end\n#0\n#1\n";
    struct Case {
        const char* name;
        QByteArray text;
        LogicImportFault fault;
    };
    // A 1 ps step means 10^12 Hz and a 1 s step means 1 Hz, both outside the device's range. A
    // time of 10^12 at 1 us asks for 10^12 samples (TooLong), while a time past 64 bits cannot be
    // read (Damaged).
    const Case cases[] = {
        {"empty", "", LogicImportFault::Damaged},
        {"no VCD", "PK\x03\x04 something else", LogicImportFault::Damaged},
        {"cut in the declarations", "$timescale 1 us $end\n$var wire 1 ! a", LogicImportFault::Damaged},
        {"cut before the definitions end", "$timescale 1 us $end\n$var wire 1 ! a $end\n",
         LogicImportFault::Damaged},
        {"no time", head, LogicImportFault::Damaged},
        {"unknown wire", head + "#0\n1!\n1%\n#1\n", LogicImportFault::Damaged},
        {"unknown wire of a vector", head + "#0\nb1 %\n#1\n", LogicImportFault::Damaged},
        {"time going backwards", head + "#0\n1!\n#10\n0!\n#5\n1!\n", LogicImportFault::Damaged},
        {"time unreadable", head + "#0\n#1x\n", LogicImportFault::Damaged},
        {"a word among the changes", head + "#0\nhello\n", LogicImportFault::Damaged},
        {"a single time", head + "#0\n1!\n", LogicImportFault::Damaged},
        {"no timescale", "$var wire 1 ! a $end\n$enddefinitions $end\n#0\n#1\n", LogicImportFault::Damaged},
        {"timescale unknown", "$timescale 3 us $end\n$var wire 1 ! a $end\n$enddefinitions $end\n#0\n#1\n",
         LogicImportFault::Damaged},
        {"a vector wire", "$timescale 1 us $end\n$var wire 8 ! a $end\n$enddefinitions $end\n#0\n#1\n",
         LogicImportFault::Damaged},
        {"an endless word", head + "#0\n1" + QByteArray(200000, 'a'), LogicImportFault::Damaged},
        {"only a real variable",
         "$timescale 1 us $end\n$var real 64 ! v $end\n$enddefinitions $end\n#0\n#1\n",
         LogicImportFault::NoLogicLines},
        {"seventeen wires", seventeen, LogicImportFault::TooManyLines},
        {"faster than the device",
         "$timescale 1 ps $end\n$var wire 1 ! a $end\n$enddefinitions $end\n#0\n1!\n#1\n",
         LogicImportFault::RateOutOfRange},
        {"slower than the device",
         "$timescale 1 s $end\n$var wire 1 ! a $end\n$enddefinitions $end\n#0\n1!\n#1\n",
         LogicImportFault::RateOutOfRange},
        // 10^12 samples at 1 MHz: refused before a byte is taken for them.
        {"a time far beyond the page", head + "#0\n1!\n#1\n#1000000000000\n", LogicImportFault::TooLong},
        {"a time beyond 64 bits", head + "#0\n#99999999999999999999999\n", LogicImportFault::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LogicImportResult r = ParseVcd(c.text);
        EXPECT_FALSE(r.capture);
        EXPECT_EQ(r.fault, c.fault) << r.detail.toStdString();
    }
}

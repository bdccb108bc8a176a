/*
 * Checks the I2C decoder, its SCL clock estimate, the encoder that writes transfers into a
 * generator table, and all of them against reference decodes and the simulated device. I2cWave
 * builds SCL on bit 0 and SDA on bit 1 a quarter bit at a time and hands both lines to
 * I2cDecodeLines. Decoded rows are compared column by column: column 1 holds the start, 2 the
 * address, 3 the direction, 4 and 6 the acknowledges, 5 the data byte and 7 the stop. Encode fills
 * empty entry cells first and writes into a table prefilled with 0x80, so the round trip can
 * decode that same table and compare rows and times.
 */
#include "device/lan_i2c_code.h"

#include "device/usb_math.h"

#include "platform/usbkit/sim_signals.h"
#include "support/protocol_reference.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quarvel {
namespace {

// SCL on bit 0, SDA on bit 1, `q` samples per quarter bit, 1 MHz.
struct I2cWave {
    // One byte per sample with only bits 0 and 1 set, so every other line reads low.
    std::vector<std::uint8_t> data;
    // Samples per quarter bit; with the 1e-6 period of Line, q = 5 makes a quarter 5 µs and a bit
    // 20 µs.
    int q = 5;
    // Appends q × quarters identical samples, so every phase below lasts a whole number of
    // quarters.
    void Put(int scl, int sda, int quarters = 1) {
        for (int i = 0; i < q * quarters; ++i)
            data.push_back(static_cast<std::uint8_t>(scl | (sda << 1)));
    }
    I2cWave& Idle(int quarters = 4) { return Put(1, 1, quarters), *this; }
    // SDA falls while SCL is high in the second quarter, then SCL drops, leaving both low before
    // the first data bit.
    I2cWave& Start() { return Put(1, 1), Put(1, 0), Put(0, 0), *this; }
    // SDA rises while SCL is still low, so its next fall under a high SCL is a new start and not a
    // data bit.
    I2cWave& RepeatedStart() { return Put(0, 1), Put(1, 1), Put(1, 0), Put(0, 0), *this; }
    // SDA holds its level through all four quarters while SCL is high only in the middle two, so
    // no bit can be read as a start or stop.
    I2cWave& Bit(int b) { return Put(0, b), Put(1, b), Put(1, b), Put(0, b), *this; }
    // Eight bits MSB first, then the acknowledge bit: 36 quarters in all, with ack 0 reading ACK
    // and 1 NACK.
    I2cWave& Byte(int v, int ack) {
        for (int k = 7; k >= 0; --k)
            Bit((v >> k) & 1);
        return Bit(ack);
    }
    // SDA rises in the third quarter while SCL is high, and the last quarter leaves the bus idle.
    I2cWave& Stop() { return Put(0, 0), Put(1, 0), Put(1, 1), Put(1, 1), *this; }
    // count is set one below the number of samples, and a period of 1e-6 makes one sample one
    // microsecond.
    LanChannelView Line(int bit) const {
        LanChannelView v;
        v.data = data;
        v.bit = bit;
        v.count = static_cast<std::int64_t>(data.size()) - 1;
        v.period = 1e-6;
        return v;
    }
    I2cDecode Decode(std::int64_t start = 0) const { return I2cDecodeLines(Line(0), Line(1), start); }
};

using Cells = std::array<const char*, 8>;
// row counts from 1; column 0 is left out, and columns 1 to 7 must match the given strings
// exactly.
void ExpectRow(const I2cDecode& d, int row, const Cells& cells) {
    ASSERT_LE(row, static_cast<int>(d.rows.size()));
    for (size_t c = 1; c < 8; ++c)
        EXPECT_EQ(d.rows[static_cast<size_t>(row - 1)].cells[c].toStdString(), std::string(cells[c]))
            << "row " << row << " column " << c;
}

TEST(I2cDecode, WriteTransfer) {
    I2cWave w;
    // 0x90 gives address 1001000 with W, and 0xA5 comes back NACK with the stop, so the stop lands
    // in the second row.
    w.Idle().Start().Byte(0x90, 0).Byte(0x01, 0).Byte(0xA5, 1).Stop().Idle();
    const I2cDecode d = w.Decode();
    ASSERT_EQ(d.outcome, I2cDecodeOutcome::Decoded);
    EXPECT_EQ(d.rowCount, 2);
    ExpectRow(d, 1, {"", "    Start", "1001000", "W", "ACK", "00000001", "ACK", ""});
    ExpectRow(d, 2, {"", "", "", "", "", "10100101", "NACK", "    Stop"});
    // q = 5 samples of 1 µs make a 5 µs quarter.
    EXPECT_NEAR(d.quarter, 5e-6, 1e-9);
    // Start at SDA's fall, address at its first bit plus a quarter.
    EXPECT_NEAR(d.rows[0].times[1], 25e-6, 1e-9);
    EXPECT_NEAR(d.rows[0].times[2], 30e-6 + 5e-6, 1e-9); // after the start's SCL-high phase
    // The second row carries on the transfer without a start of its own, so its start time is the
    // no-time mark.
    EXPECT_EQ(d.rows[1].times[1], kI2cNoTime);
}

TEST(I2cDecode, RepeatedStartDoesNotShiftTheFollowingBits) {
    I2cWave w;
    // The repeated start's extra quarter must not shift the bits of 0x91, which still read 1001000
    // with R.
    w.Idle().Start().Byte(0x90, 0).Byte(0x00, 0).RepeatedStart().Byte(0x91, 0).Byte(0x19, 0).Byte(0x80, 1);
    w.Stop().Idle();
    const I2cDecode d = w.Decode();
    EXPECT_EQ(d.rowCount, 3);
    ExpectRow(d, 1, {"", "    Start", "1001000", "W", "ACK", "00000000", "ACK", ""});
    ExpectRow(d, 2, {"", "    Start", "1001000", "R", "ACK", "00011001", "ACK", ""});
    ExpectRow(d, 3, {"", "", "", "", "", "10000000", "NACK", "    Stop"});
}

TEST(I2cDecode, StartInsideAByteAbandonsIt) {
    I2cWave w;
    // Three bits, then a repeated start: the cut byte and the 0x90 address row before it are
    // dropped, and only the 0xA0 transfer becomes a row.
    w.Idle().Start().Byte(0x90, 0).Bit(1).Bit(0).Bit(1).RepeatedStart().Byte(0xA0, 0).Byte(0x3C, 0).Stop();
    const I2cDecode d = w.Decode();
    EXPECT_EQ(d.rowCount, 1);
    ExpectRow(d, 1, {"", "    Start", "1010000", "W", "ACK", "00111100", "ACK", "    Stop"});
}

TEST(I2cDecode, MarkerInAHighPhaseWithSdaLowIsAStart) {
    I2cWave w;
    w.Idle().Start().Byte(0x90, 0).Byte(0x42, 0).Stop();
    // Samples 20 to 24 have both lines high and 25 to 29 have SDA low under a high SCL, so the
    // marker at sample 27 falls in that second quarter.
    const std::int64_t marker = 4 * w.q + w.q + 2; // SCL high, SDA already low
    const I2cDecode d = w.Decode(marker);
    EXPECT_EQ(d.rowCount, 1);
    ExpectRow(d, 1, {"", "    Start", "1001000", "W", "ACK", "01000010", "ACK", "    Stop"});
    // The start is timed at the marker, 27 µs, and not at SDA's earlier fall at 25 µs.
    EXPECT_NEAR(d.rows[0].times[1], marker * 1e-6, 1e-12);
}

TEST(I2cDecode, AStopBeforeTheFirstStartGoesNowhere) {
    // The marker inside a transfer: its stop comes before the first start found and belongs to no row.
    I2cWave w;
    w.Idle().Start().Byte(0x90, 0).Byte(0x11, 0).Stop().Idle().Start().Byte(0x91, 0).Byte(0x22, 0);
    w.Byte(0x33, 1).Stop().Idle();
    // 5 × 47 = 235 samples: idle 4, start 3, the first byte's 36 and 4 more quarters put the
    // marker in the first quarter of the second byte's second bit, where SCL is low.
    const I2cDecode d = w.Decode(5 * (4 + 3 + 36 + 4)); // SCL low: no start at the marker
    ASSERT_EQ(d.outcome, I2cDecodeOutcome::Decoded);
    EXPECT_EQ(d.rowCount, 2);
    ExpectRow(d, 1, {"", "    Start", "1001000", "R", "ACK", "00100010", "ACK", ""});
    ExpectRow(d, 2, {"", "", "", "", "", "00110011", "NACK", "    Stop"});
    // Row 1 carries on into row 2, which takes the stop, so row 1's stop time stays the no-time
    // mark.
    EXPECT_EQ(d.rows[0].times[7], kI2cNoTime);
}

TEST(I2cDecode, TheEndOfTheDataEndsTheDecode) {
    struct Case {
        const char* name;
        int bits; // data bits before the end (9 = with the acknowledge)
        int rowCount;
    };
    // Only a data byte together with its acknowledge bit completes a row; five bits, or eight
    // without the acknowledge, leave rowCount at 0.
    for (const Case& c : {Case{"five bits", 5, 0}, Case{"no acknowledge", 8, 0}, Case{"whole byte", 9, 1}}) {
        I2cWave w;
        w.Idle().Start().Byte(0x90, 0);
        for (int k = 0; k < c.bits; ++k)
            w.Bit(k % 2);
        // Two low quarters end the data with SCL low, so no stop or further edge follows the last
        // bit.
        w.Put(0, 0, 2);
        const I2cDecode d = w.Decode();
        EXPECT_EQ(d.rowCount, c.rowCount) << c.name;
        // The address row stays in rows even when rowCount is 0, so its cells can still be
        // checked.
        ASSERT_GE(d.rows.size(), 1u) << c.name;
        EXPECT_EQ(d.rows[0].cells[2], "1001000") << c.name;
        EXPECT_EQ(d.rows[0].cells[5].isEmpty(), c.rowCount == 0) << c.name;
    }
}

TEST(I2cDecode, AnAddressWithoutDataStaysOutsideTheCountedRows) {
    I2cWave w;
    // The address is NACKed and the stop follows at once: the row is in rows but not counted.
    w.Idle().Start().Byte(0x90, 1).Stop().Idle();
    const I2cDecode d = w.Decode();
    EXPECT_EQ(d.rowCount, 0);
    ASSERT_EQ(d.rows.size(), 1u);
    EXPECT_EQ(d.rows[0].cells[2], "1001000");
    EXPECT_EQ(d.rows[0].cells[4], "NACK");
}

TEST(I2cDecode, Failures) {
    I2cWave none;
    // No samples give NoData; 40 idle quarters, or bits without a start, give NoStart; a marker at
    // 1000, past the 200 idle samples, gives StartBeyondData.
    EXPECT_EQ(none.Decode().outcome, I2cDecodeOutcome::NoData);
    I2cWave quiet;
    quiet.Idle(40);
    EXPECT_EQ(quiet.Decode().outcome, I2cDecodeOutcome::NoStart);
    EXPECT_EQ(quiet.Decode(1000).outcome, I2cDecodeOutcome::StartBeyondData);
    I2cWave bits;
    bits.Bit(1).Bit(0).Bit(1);
    EXPECT_EQ(bits.Decode().outcome, I2cDecodeOutcome::NoStart);
}

TEST(I2cDecode, ReadsSdaOnlyBelowTheShorterLine) {
    I2cWave w;
    w.Idle().Start().Byte(0x90, 0).Byte(0x01, 0).Byte(0x02, 0).Stop();
    // SDA keeps only the first 40 quarters, 200 samples, while SCL keeps the whole transfer;
    // rowCount 0 shows that no byte is completed from SCL edges past SDA's end.
    const std::vector<std::uint8_t> shortSda(w.data.begin(), w.data.begin() + 40 * w.q);
    LanChannelView sda = w.Line(1);
    sda.data = shortSda;
    sda.count = static_cast<std::int64_t>(shortSda.size()) - 1;
    const I2cDecode d = I2cDecodeLines(w.Line(0), sda, 0);
    EXPECT_EQ(d.rowCount, 0); // the address and a part of the first byte
}

TEST(I2cClockEstimate, OutliersFromTheNinthIntervalOnAreLeftOut) {
    struct Case {
        const char* name;
        std::vector<int> intervals;
        double mean;
        int outliers;
    };
    // From the ninth interval on, values outside the band around the mean count as outliers and
    // are left out: 14 and 6 against a mean of 10 still count, 50 and 3 do not. Before that
    // everything is summed, so the early 50 gives (8 × 10 + 50) / 9 = 130 / 9.
    const std::vector<Case> cases = {
        {"steady", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 10.0, 0},
        {"early outlier summed", {10, 10, 50, 10, 10, 10, 10, 10, 10}, 130.0 / 9, 0},
        {"late outliers", {10, 10, 10, 10, 10, 10, 10, 10, 50, 10, 3}, 10.0, 2},
        {"upper band edge", {10, 10, 10, 10, 10, 10, 10, 10, 14}, 94.0 / 9, 0},
        {"lower band edge", {10, 10, 10, 10, 10, 10, 10, 10, 6}, 86.0 / 9, 0},
    };
    for (const Case& c : cases) {
        // Five low samples, one run per interval with the level flipped each time, then five
        // samples of the next level, so each interval lies between two SCL edges.
        std::vector<std::uint8_t> data(5, 0);
        int level = 0;
        for (int n : c.intervals) {
            level ^= 1;
            data.insert(data.end(), static_cast<size_t>(n), static_cast<std::uint8_t>(level));
        }
        level ^= 1;
        data.insert(data.end(), 5, static_cast<std::uint8_t>(level));
        LanChannelView v;
        v.data = data;
        v.count = static_cast<std::int64_t>(data.size()) - 1;
        v.period = 1e-6;
        // The estimate runs over the whole view, up to its count.
        const I2cClock k = I2cEstimateClock(v, v.count);
        EXPECT_DOUBLE_EQ(k.meanInterval, c.mean) << c.name;
        EXPECT_EQ(k.outliers, c.outliers) << c.name;
    }
}

TEST(I2cClockEstimate, TheDecodeMakesTheSameEstimateFromAnyStart) {
    // The decoder estimates the clock while it reads; whatever the marker and however the reading ends, the
    // estimate is the one over the whole capture.
    std::mt19937 rng(7);
    for (int capture = 0; capture < 6; ++capture) {
        I2cWave w;
        // Each capture has its own q of 2 to 4 and its own idle lead, then random bytes,
        // acknowledges, stretched low phases and optional repeated starts.
        w.q = 2 + capture % 3;
        w.Idle(1 + capture);
        for (int transfer = 0; transfer < 5; ++transfer) {
            w.Start().Byte(static_cast<int>(rng() % 256), static_cast<int>(rng() % 2));
            for (int k = 0; k < 3; ++k) {
                w.Put(0, static_cast<int>(rng() % 2), static_cast<int>(rng() % 6)); // a stretched low phase
                w.Byte(static_cast<int>(rng() % 256), static_cast<int>(rng() % 2));
            }
            if (rng() % 2) w.RepeatedStart().Byte(0x91, 0).Byte(0x42, 1);
            w.Stop().Idle(static_cast<int>(1 + rng() % 20));
        }
        // Odd captures end inside a byte.
        if (capture % 2) w.Start().Byte(0x90, 0).Bit(1).Bit(0); // cut by the end
        const LanChannelView scl = w.Line(0);
        const I2cClock whole = I2cEstimateClock(scl, scl.count);
        // Every third sample is tried as the marker, and each must report the outliers and quarter
        // of the whole capture.
        for (std::int64_t start = 0; start < scl.count; start += 3) {
            const I2cDecode d = w.Decode(start);
            ASSERT_TRUE(d.outcome == I2cDecodeOutcome::Decoded || d.outcome == I2cDecodeOutcome::NoStart);
            ASSERT_EQ(d.outliers, whole.outliers) << capture << " " << start;
            // meanInterval counts samples between SCL edges, which is half a bit, so half of it in
            // seconds is one quarter.
            ASSERT_EQ(d.quarter, whole.meanInterval * scl.period / 2.0) << capture << " " << start;
            for (const I2cRow& row : d.rows) {
                if (row.times[2] != kI2cNoTime) {
                    // The address acknowledge comes one bit, four quarters, after the direction
                    // bit.
                    ASSERT_NEAR(row.times[4] - row.times[3], 4.0 * d.quarter, 1e-12);
                }
            }
        }
    }
}

// ---- Encoder

TEST(I2cEncodeCheck, ReportsInOrder) {
    struct Case {
        bool generator;
        int sda, scl;
        const char* speed;
        double step;
        size_t rows;
        I2cEncodeError error;
    };
    // Each case breaks one condition and keeps the others valid, so each error is tied to its own
    // check: 9 and 401 fall outside the speed range while 10 passes, and 2.5 µs steps at 100 give
    // TooFewSteps while 2.4 µs passes on to NoRows.
    const std::vector<Case> cases = {
        {false, 8, 9, "100", 1e-6, 1, I2cEncodeError::NoGenerator},
        {true, 7, 9, "100", 1e-6, 1, I2cEncodeError::SdaNotOnBusB},
        {true, 8, 0, "100", 1e-6, 1, I2cEncodeError::SclNotOnBusB},
        {true, 9, 9, "100", 1e-6, 1, I2cEncodeError::SameLine},
        {true, 8, 9, "1x", 1e-6, 1, I2cEncodeError::NotInteger},
        {true, 8, 9, "9", 1e-6, 1, I2cEncodeError::OutOfRange},
        {true, 8, 9, "401", 1e-6, 1, I2cEncodeError::OutOfRange},
        {true, 8, 9, "100", 2.5e-6, 1, I2cEncodeError::TooFewSteps}, // exactly four steps per bit
        {true, 8, 9, "100", 2.4e-6, 0, I2cEncodeError::NoRows},
        {true, 8, 9, "10", 1e-6, 1, I2cEncodeError::None},
    };
    for (const Case& c : cases) {
        const I2cEncodeCheck k = I2cCheckEncode(c.generator, c.sda, c.scl, c.speed, c.step, c.rows);
        EXPECT_EQ(k.error, c.error) << c.speed << " " << c.sda << " " << c.scl;
    }
    // At 100 with 2.5 µs steps, the needed rate reported is 400.
    EXPECT_EQ(I2cCheckEncode(true, 8, 9, "100", 2.5e-6, 1).neededRate, 400);
}

TEST(I2cEncode, EmptyAddressAndDirectionCellsTakeTheRowAbove) {
    // Row 0 has nothing above it and gets 0000000 and W. A blank address cell counts as empty,
    // while a given direction, even lower-case r, is kept.
    std::vector<I2cEntryRow> rows = {{"", "", "1"}, {"1001000", "r", "10"}, {"", "", "11"}, {" ", "W", "0"}};
    I2cFillEntryRows(rows);
    EXPECT_EQ(rows[0].address, "0000000");
    EXPECT_EQ(rows[0].rw, "W");
    EXPECT_EQ(rows[2].address, "1001000");
    EXPECT_EQ(rows[2].rw, "r");
    EXPECT_EQ(rows[3].address, "1001000");
    EXPECT_EQ(rows[3].rw, "W");
}

// The table the encoder wrote, with its report; Line reads a bit of the table like a capture at 1
// µs per sample.
struct Encoded {
    std::vector<std::uint8_t> table;
    I2cEncode e;
    LanChannelView Line(int bit) const {
        LanChannelView v;
        v.data = table;
        v.bit = bit;
        v.count = static_cast<std::int64_t>(table.size()) - 1;
        v.period = 1e-6;
        return v;
    }
};
// 100 kb/s at 1 MHz: ten steps per bit; SCL on B.0, SDA on B.1.
Encoded Encode(std::vector<I2cEntryRow> rows, size_t steps = 20000) {
    Encoded x;
    // Every step starts as 0x80 so the round trip can check that bit 7 is left as it was.
    x.table.assign(steps, 0x80);
    I2cFillEntryRows(rows);
    x.e = I2cEncodeRows(x.table, 0, 1, rows, 10, 1e-5, 1e-6, 10e-6);
    return x;
}

TEST(I2cEncode, RoundTripsThroughTheDecoder) {
    // Rows 1 and 2 share address and direction, row 3 keeps the address but turns to R, and rows 5
    // and 6 change the address; Encode fills the empty cells.
    const std::vector<I2cEntryRow> rows = {
        {"1001000", "W", "00000001"}, {"", "", "00000010"},         // write
        {"", "R", "00011001"},        {"", "", "10000000"},         // repeated start, other direction
        {"0000000", "W", "11111111"}, {"1111111", "R", "00000000"}, // address changes, 0 and 127
    };
    const Encoded x = Encode(rows);
    ASSERT_EQ(x.e.rowCount, 6);
    // Same address, other direction: no stop, only a repeated start.
    EXPECT_EQ(x.e.rows[1].cells[7], "");
    EXPECT_EQ(x.e.rows[2].cells[1], "    Start");
    EXPECT_EQ(x.e.rows[3].cells[7], "    Stop");
    // A row that goes on with the same transfer leaves its address cell empty, while the repeated
    // start shows the address again.
    EXPECT_EQ(x.e.rows[1].cells[2], "");
    EXPECT_EQ(x.e.rows[2].cells[2], "1001000");
    // The acknowledges of written bytes come out as ?ACK, while the read row's data acknowledge is
    // a plain ACK.
    EXPECT_EQ(x.e.rows[0].cells[4], "?ACK");
    EXPECT_EQ(x.e.rows[0].cells[6], "?ACK");
    EXPECT_EQ(x.e.rows[2].cells[6], "ACK");
    // Both lines idle at 1 in the last step; other lines keep their levels.
    EXPECT_EQ(x.table.back(), 0x83);
    for (std::uint8_t s : x.table)
        EXPECT_EQ(s & 0x80, 0x80);

    // The decoder reads the very table the encoder wrote.
    const I2cDecode d = I2cDecodeLines(x.Line(0), x.Line(1), 0);
    ASSERT_EQ(d.rowCount, 6);
    // Write rows read NACK because no device on the bus pulls SDA low; the list fixes what every
    // row must read.
    const char* acks[] = {"NACK", "NACK", "ACK", "ACK", "NACK", "ACK"};
    for (size_t r = 0; r < 6; ++r) {
        // The start, address, direction, data and stop cells are compared without regard to case;
        // the acknowledge columns are checked separately.
        for (size_t c : {1, 2, 3, 5, 7})
            EXPECT_EQ(d.rows[r].cells[c].toUpper(), x.e.rows[r].cells[c].toUpper()) << r << " " << c;
        EXPECT_EQ(d.rows[r].cells[6], acks[r]) << r;
        // Nobody answers: the address acknowledge reads NACK.
        if (!x.e.rows[r].cells[2].isEmpty()) {
            EXPECT_EQ(d.rows[r].cells[4], "NACK");
        }
        for (size_t c = 1; c < 8; ++c)
            if (x.e.rows[r].times[c] != kI2cNoTime) {
                // 5e-6 is half of the 10 µs bit.
                EXPECT_NEAR(d.rows[r].times[c], x.e.rows[r].times[c], 5e-6) << r << " " << c;
            }
    }
}

TEST(I2cEncode, BuildsOnlyWhatFits) {
    // Alternating addresses take 80 quarters a row.
    std::vector<I2cEntryRow> rows;
    for (int k = 0; k < 3000; ++k)
        rows.push_back({k % 2 ? "0000001" : "0000010", "W", "01010101"});
    // With alternating addresses every row ends in a stop and the next begins with a start: 819
    // rows × 80 = 65520 quarters.
    const Encoded x = Encode(rows, 1544);
    EXPECT_EQ(x.e.rowCount, 819);
    EXPECT_LE(x.e.quarters, kI2cEncodeMaxQuarters);
    // The last row that fits still gets its stop.
    EXPECT_EQ(x.e.rows.back().cells[7], "    Stop");

    std::vector<I2cEntryRow> same(3000, {"0000001", "W", "1"});
    // Rows with one address continue a single transfer with no new start, address or stop, so more
    // of them fit.
    EXPECT_EQ(Encode(same, 1544).e.rowCount, 1819);
}

// ---- Reference: sigrok-cli

TEST(I2cReference, DecodesWhatSigrokDecodes) {
    const auto capture = protocol_reference::LoadReferenceCapture("i2c_100k");
    ASSERT_TRUE(capture);
    const auto golden = protocol_reference::LoadGolden("i2c_100k");
    ASSERT_TRUE(golden) << "golden file missing";
    // The reference capture carries SCL on bit 5 and SDA on bit 6.
    const I2cDecode d = I2cDecodeLines(capture->Line(5), capture->Line(6), 0);
    // Our rows: an address, then data bytes; sigrok lists every address and data byte.
    std::vector<std::pair<QString, int>> ours;
    // The direction carries over to the data rows, which have no address cell of their own.
    QString direction;
    for (int r = 0; r < d.rowCount; ++r) {
        const I2cRow& row = d.rows[static_cast<size_t>(r)];
        if (!row.cells[2].isEmpty()) {
            direction = row.cells[3] == "R" ? "read" : "write";
            // BinStrToInt turns the 7-bit address cell into the plain value that the golden file
            // lists.
            ours.emplace_back("address-" + direction, static_cast<int>(BinStrToInt(row.cells[2])));
        }
        ours.emplace_back("data-" + direction, static_cast<int>(BinStrToInt(row.cells[5])));
    }
    std::vector<std::pair<QString, int>> theirs;
    for (const auto& g : *golden)
        if (g.mark != "no-data") // an address without a data byte is no row of ours
            theirs.emplace_back(g.kind, g.value);
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t k = 0; k < ours.size(); ++k) {
        EXPECT_EQ(ours[k].first.toStdString(), theirs[k].first.toStdString()) << k;
        EXPECT_EQ(ours[k].second, theirs[k].second) << k;
    }
}

TEST(I2cReference, SigrokReadsOurEncodedTables) {
    if (!protocol_reference::HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    const std::vector<I2cEntryRow> rows = {{"1001000", "W", "00000001"},
                                           {"", "R", "00011001"},
                                           {"0000000", "W", "11111111"},
                                           {"1111111", "R", "10100101"}};
    const Encoded x = Encode(rows);
    const std::vector<std::uint8_t> none;
    const auto samples = protocol_reference::SixteenLineSamples(none, x.table);
    const auto data =
        protocol_reference::SigrokDecode(samples, 1000000, "i2c:scl=8:sda=9", "i2c=data-read:data-write");
    // The data bytes of the four entry rows, whether written or read.
    const std::vector<int> expected = {0x01, 0x19, 0xFF, 0xA5};
    ASSERT_EQ(data.size(), expected.size());
    for (size_t k = 0; k < data.size(); ++k)
        EXPECT_EQ(data[k].second, expected[k]);
    const auto addresses = protocol_reference::SigrokDecode(samples, 1000000, "i2c:scl=8:sda=9",
                                                            "i2c=address-read:address-write");
    // Each address comes with its direction bit's row, which starts later.
    const std::vector<int> expectedAddresses = {0x48, 0x48, 0x00, 0x7F};
    ASSERT_EQ(addresses.size(), 2 * expectedAddresses.size());
    for (size_t k = 0; k < expectedAddresses.size(); ++k) {
        const auto& a = addresses[2 * k];
        const auto& b = addresses[2 * k + 1];
        // The entry with the smaller first value is the address; 0x48 is 1001000.
        EXPECT_EQ((a.first < b.first ? a : b).second, expectedAddresses[k]);
    }
}

} // namespace
} // namespace quarvel

namespace quarvel {
namespace {

TEST(I2cSimulatedDevice, ProtocolsSetReadsTheSensor) {
    const usbkit::SimSignals sim = usbkit::SimSignals::Protocols();
    const double rate = 250000.0;
    // 0.04 s at 250 kHz gives 10000 samples of bus A.
    std::vector<std::uint8_t> busA(static_cast<size_t>(rate * 0.04));
    for (size_t i = 0; i < busA.size(); ++i)
        busA[i] = usbkit::SimBusValue(sim, 0, static_cast<double>(i) / rate, 0);
    auto line = [&](int bit) {
        LanChannelView v;
        v.data = busA;
        v.bit = bit;
        v.count = static_cast<std::int64_t>(busA.size()) - 1;
        v.period = 1.0 / rate;
        return v;
    };
    // In the simulated protocol set, SCL is bit 5 and SDA bit 6 of bus A.
    const I2cDecode d = I2cDecodeLines(line(5), line(6), 0);
    ASSERT_EQ(d.outcome, I2cDecodeOutcome::Decoded);
    ASSERT_EQ(d.rowCount, 6); // two transfers, 20 ms apart
    for (int k = 0; k < 2; ++k) {
        const auto& r = d.rows;
        // Each transfer takes three rows: a write of 00000000, a repeated start with a read of
        // 00011001, then 10000000 with NACK and the stop.
        const size_t o = static_cast<size_t>(3 * k);
        EXPECT_EQ(r[o].cells[2], "1001000");
        EXPECT_EQ(r[o].cells[3], "W");
        EXPECT_EQ(r[o].cells[4], "ACK");
        EXPECT_EQ(r[o].cells[5], "00000000");
        EXPECT_EQ(r[o + 1].cells[1], "    Start");
        EXPECT_EQ(r[o + 1].cells[3], "R");
        EXPECT_EQ(r[o + 1].cells[5], "00011001");
        EXPECT_EQ(r[o + 1].cells[6], "ACK");
        EXPECT_EQ(r[o + 2].cells[5], "10000000");
        EXPECT_EQ(r[o + 2].cells[6], "NACK");
        EXPECT_EQ(r[o + 2].cells[7], "    Stop");
    }
    // A 25 µs quarter is a 100 µs bit; 2 µs is half of one 4 µs sample.
    EXPECT_NEAR(d.quarter, 25e-6, 2e-6);
    EXPECT_GE(d.outliers, 1); // the stretched clock and the pauses between transfers
}

} // namespace
} // namespace quarvel

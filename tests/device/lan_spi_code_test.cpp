/*
 * Tests the SPI decoder, the framing helper, the rate parser, the encoder checks and the encoder.
 * Each test builds three-line waveforms in one byte array and compares what SpiDecodeLines lists
 * against the bytes that built them. SpiBytes writes idle samples, then eight clock periods per
 * byte pair, then gap samples, and records each byte's first sampling edge so tests can check
 * indexes and times. Encoder tests write into a generator table and decode that table back with
 * the same framing, so encoder and decoder are checked against each other. Reference tests compare
 * against stored captures and, when sigrok-cli is installed, let it decode encoded tables.
 */
#include "device/lan_spi_code.h"

#include "platform/usbkit/sim_signals.h"
#include "support/protocol_reference.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarvel {
namespace {

// Three lines on one bus: clock on bit 2, MOSI on bit 3, MISO on bit 4, `period` samples per clock period.
struct SpiWave {
    std::vector<std::uint8_t> data;
    // The index is the sample where the clock makes its mid-bit transition in the byte's first
    // bit, half a period after the byte's first sample.
    std::vector<std::int64_t> firstEdges; // sampling edge of each byte's first bit
    LanChannelView Line(int bit) const {
        LanChannelView v;
        v.data = data;
        v.bit = bit;
        // count is the index of the last sample, not the number of samples, so empty data gives
        // -1. period is fixed at 1e-6 s, so times in these tests are an index times 1e-6.
        v.count = static_cast<std::int64_t>(data.size()) - 1;
        v.period = 1e-6;
        return v;
    }
};

SpiWave SpiBytes(const std::vector<std::pair<int, int>>& pairs, const SpiFraming& f, int period = 10,
                 int lead = 20, int gap = 20) {
    SpiWave w;
    // X is the clock level in the first half of each bit. With phase 0 it is the idle level, so
    // the mid-bit transition leaves idle. With phase 1 the first half is away from idle and the
    // mid-bit transition returns to it. Mode 0 gives X=0, so the clock rises mid-bit; mode 1 gives
    // X=1, so it falls mid-bit.
    const int X = f.polarity ^ f.phase;
    auto push = [&](int sck, int mosi, int miso) {
        // The clock goes to bit 2, MOSI to bit 3 and MISO to bit 4, matching the Line(2), Line(3)
        // and Line(4) views the tests pass.
        w.data.push_back(static_cast<std::uint8_t>((sck << 2) | (mosi << 3) | (miso << 4)));
    };
    // The lead holds the clock at its idle level with both data lines high.
    for (int i = 0; i < lead; ++i)
        push(f.polarity, 1, 1);
    for (auto [mosi, miso] : pairs) {
        for (int k = 0; k < 8; ++k) {
            // With lsbFirst the bit places go from 0 up to 7, otherwise from 7 down to 0. Both
            // data lines use the same place, so the MOSI and MISO bytes shift out in step.
            const int place = f.lsbFirst ? k : 7 - k;
            const int o = (mosi >> place) & 1, in = (miso >> place) & 1;
            // With period 10 the first sampling edge is five samples after the byte's first
            // sample. After the default 20-sample lead, the first byte's edge is at 20 + 5 = 25.
            if (k == 0) w.firstEdges.push_back(static_cast<std::int64_t>(w.data.size()) + period / 2);
            for (int s = 0; s < period; ++s)
                push(s < period / 2 ? X : 1 - X, o, in);
        }
        // Gap samples return the clock to idle between bytes; gap 0 gives back-to-back bytes with
        // no idle stretch.
        for (int i = 0; i < gap; ++i)
            push(f.polarity, 1, 1);
    }
    return w;
}

// MOSI and MISO differ in every pair, and 0x5A and 0xA5 are complements. Swapped lines or a
// reversed bit order therefore show up as wrong values, for example 0x01 read backwards is 0x80.
const std::vector<std::pair<int, int>> kPairs = {{0x9F, 0xFF}, {0x01, 0xC2}, {0x80, 0x3D}, {0x5A, 0xA5}};

// Two polarities, two phases and two bit orders give eight framings, each decoding the same four
// pairs from a wave built with that framing.
TEST(SpiDecodeLines, EveryModeAndBitOrder) {
    for (int polarity : {0, 1})
        for (int phase : {0, 1})
            for (bool lsb : {false, true}) {
                const SpiFraming f{polarity, phase, lsb};
                const SpiWave w = SpiBytes(kPairs, f);
                const SpiDecode d = SpiDecodeLines(w.Line(2), w.Line(3), w.Line(4), 0, f);
                ASSERT_EQ(d.outcome, SpiDecodeOutcome::Decoded);
                ASSERT_EQ(d.pairs.size(), kPairs.size()) << polarity << phase << lsb;
                for (size_t k = 0; k < kPairs.size(); ++k) {
                    EXPECT_EQ(d.pairs[k].mosi, kPairs[k].first);
                    EXPECT_EQ(d.pairs[k].miso, kPairs[k].second);
                    // index is the sample of the byte's first sampling edge, which SpiBytes
                    // recorded in firstEdges.
                    EXPECT_EQ(d.pairs[k].index, w.firstEdges[k]);
                    // The byte begins half a clock (five samples) before its first sampling edge.
                    EXPECT_DOUBLE_EQ(d.pairs[k].mosiTime, static_cast<double>(w.firstEdges[k] - 5) * 1e-6);
                    // MOSI and MISO share one clock, so both bytes start at the same time.
                    EXPECT_DOUBLE_EQ(d.pairs[k].misoTime, d.pairs[k].mosiTime);
                }
            }
}

TEST(SpiFraming, SamplingEdges) {
    // RisingSamples is true exactly when polarity equals phase, which matches the mid-bit rise
    // SpiBytes draws when X is 0.
    EXPECT_TRUE((SpiFraming{1, 1, false}.RisingSamples()));  // idle high, 2nd edge
    EXPECT_FALSE((SpiFraming{0, 1, false}.RisingSamples())); // idle low, 2nd edge
    EXPECT_TRUE((SpiFraming{0, 0, false}.RisingSamples()));
    EXPECT_FALSE((SpiFraming{1, 0, false}.RisingSamples()));
}

TEST(SpiDecodeLines, HalfPeriodIsTheMeanTimeBetweenClockChanges) {
    // One byte after a 20-sample lead, with no gap and 10 samples per clock: the clock changes
    // every 5 samples, so the mean time between changes is 5 × 1e-6 s.
    const SpiWave w = SpiBytes({{1, 2}}, {}, 10, 20, 0);
    const SpiDecode d = SpiDecodeLines(w.Line(2), w.Line(3), w.Line(4), 0, {});
    EXPECT_NEAR(d.halfPeriod, 5e-6, 1e-12);
}

TEST(SpiDecodeLines, AStartInsideAByteFramesFromTheTransfersStartAndListsTheBytesAfterIt) {
    const SpiFraming f{};
    // Transfers with pauses, and one transfer clocked without a pause after a quiet lead: a marker anywhere
    // in a byte lists the following bytes right. A marker on a byte's first sampling edge has that byte
    // begun: it is counted, not listed.
    for (const int gap : {20, 0}) {
        const SpiWave w = SpiBytes(kPairs, f, 10, 20, gap);
        // The markers are placed 15 samples into the first byte, 3 samples before the second
        // byte's first edge, exactly on that edge, and 42 samples past it, which lies between its
        // fifth and sixth sampling edges.
        for (const std::int64_t at :
             {w.firstEdges[0] + 15, w.firstEdges[1] - 3, w.firstEdges[1], w.firstEdges[1] + 42}) {
            const SpiDecode d = SpiDecodeLines(w.Line(2), w.Line(3), w.Line(4), at, f);
            // first is the first byte whose sampling edge lies after the marker. For at =
            // firstEdges[1] - 3 it is 1, so byte 1 is listed; for at = firstEdges[1] it is 2.
            size_t first = 0;
            while (w.firstEdges[first] <= at)
                ++first;
            ASSERT_EQ(d.pairs.size(), kPairs.size() - first) << gap << " " << at;
            // Framing is reported known even with gap 0, where all four bytes form one unbroken
            // transfer.
            EXPECT_FALSE(d.framingUnknown);
            for (size_t k = 0; k < d.pairs.size(); ++k) {
                EXPECT_EQ(d.pairs[k].mosi, kPairs[first + k].first) << gap << " " << at;
                EXPECT_EQ(d.pairs[k].miso, kPairs[first + k].second) << gap << " " << at;
                EXPECT_EQ(d.pairs[k].index, w.firstEdges[first + k]);
            }
        }
    }
}

TEST(SpiDecodeLines, AClockRunningSinceTheLineStartsCountsFromTheMarkerAndSaysSo) {
    const SpiFraming f{};
    // A lead of 2 and a gap of 0 leave the clock idle for only two samples before one unbroken run
    // of 32 bits.
    const SpiWave w = SpiBytes(kPairs, f, 10, 2, 0);
    // From the third bit of the first byte: six bits of it and two of the next make a byte, and so on; the
    // last six bits are left over.
    const SpiDecode d = SpiDecodeLines(w.Line(2), w.Line(3), w.Line(4), w.firstEdges[0] + 15, f);
    EXPECT_TRUE(d.framingUnknown);
    // The 30 bits left after the marker make three whole bytes, one fewer than were written.
    ASSERT_EQ(d.pairs.size(), kPairs.size() - 1);
    // (0x9F << 2) & 0xFF is 0x7C and 0x01 >> 6 is 0, so the expected first MOSI byte is 0x7C.
    EXPECT_EQ(d.pairs[0].mosi, ((0x9F << 2) | (0x01 >> 6)) & 0xFF);
    // From the first sample, the clock at its idle level: the bytes begin with the clock.
    const SpiDecode first = SpiDecodeLines(w.Line(2), w.Line(3), w.Line(4), 0, f);
    EXPECT_FALSE(first.framingUnknown);
    ASSERT_EQ(first.pairs.size(), kPairs.size());
    EXPECT_EQ(first.pairs[0].mosi, 0x9F);
}

TEST(SpiDecodeLines, NoDataAndAStartPastTheData) {
    const SpiWave w = SpiBytes(kPairs, {});
    LanChannelView empty;
    // An empty view for either the clock or MOSI gives NoData.
    EXPECT_EQ(SpiDecodeLines(empty, w.Line(3), w.Line(4), 0, {}).outcome, SpiDecodeOutcome::NoData);
    EXPECT_EQ(SpiDecodeLines(w.Line(2), empty, w.Line(4), 0, {}).outcome, SpiDecodeOutcome::NoData);
    // A start at count, the last sample itself, already counts as beyond the data, as does
    // kLanIndexBeyond.
    EXPECT_EQ(SpiDecodeLines(w.Line(2), w.Line(3), w.Line(4), w.Line(2).count, {}).outcome,
              SpiDecodeOutcome::StartBeyondData);
    EXPECT_EQ(SpiDecodeLines(w.Line(2), w.Line(3), w.Line(4), kLanIndexBeyond, {}).outcome,
              SpiDecodeOutcome::StartBeyondData);
}

TEST(SpiDecodeLines, ReadsOnlyBelowTheShortestLine) {
    const SpiWave w = SpiBytes(kPairs, {});
    // MISO from a shorter array (its own capture): nothing past it is read, and bytes beyond it are not
    // listed.
    const std::vector<std::uint8_t> shortMiso(w.data.begin(),
                                              w.data.begin() + static_cast<std::ptrdiff_t>(w.firstEdges[2]));
    LanChannelView miso = w.Line(4);
    miso.data = shortMiso;
    miso.count = static_cast<std::int64_t>(shortMiso.size()) - 1;
    const SpiDecode d = SpiDecodeLines(w.Line(2), w.Line(3), miso, 0, {});
    ASSERT_EQ(d.pairs.size(), 2u);
    // The second byte's MISO, which lies wholly inside the short copy, still reads right.
    EXPECT_EQ(d.pairs[1].miso, 0xC2);
}

TEST(SpiDecodeLines, StopsAfterTheLastRowATableHolds) {
    // With 20010 pairs at 2 samples per clock there are more pairs than a table keeps, so the
    // listing stops at kLanDecodeMaxRows.
    std::vector<std::pair<int, int>> many(20010, {0x11, 0x22});
    const SpiWave w = SpiBytes(many, {}, 2, 2, 0);
    const SpiDecode d = SpiDecodeLines(w.Line(2), w.Line(3), w.Line(4), 0, {});
    EXPECT_EQ(d.pairs.size(), static_cast<size_t>(kLanDecodeMaxRows));
}

TEST(ParseSpiRate, AcceptsIntegersFrom5To1000) {
    // The parsed rate is in kHz.
    EXPECT_EQ(ParseSpiRate("100").kHz, 100);
    EXPECT_EQ(ParseSpiRate("5").error, SpiRateError::None);
    EXPECT_EQ(ParseSpiRate("1000").error, SpiRateError::None);
    EXPECT_EQ(ParseSpiRate("4").error, SpiRateError::OutOfRange);
    EXPECT_EQ(ParseSpiRate("").error, SpiRateError::NotInteger);
}

TEST(SpiCheckEncode, ReportsTheFirstUnmetCondition) {
    const SpiRate ok = ParseSpiRate("100");
    EXPECT_EQ(SpiCheckEncode(false, 8, 9, ok, 1e-6, 1).error, SpiEncodeError::NoGenerator);
    EXPECT_EQ(SpiCheckEncode(true, 7, 9, ok, 1e-6, 1).error, SpiEncodeError::MosiNotOnBusB);
    EXPECT_EQ(SpiCheckEncode(true, 8, 3, ok, 1e-6, 1).error, SpiEncodeError::SckNotOnBusB);
    EXPECT_EQ(SpiCheckEncode(true, 9, 9, ok, 1e-6, 1).error, SpiEncodeError::SameLine);
    EXPECT_EQ(SpiCheckEncode(true, 8, 9, ParseSpiRate("abc"), 1e-6, 1).error, SpiEncodeError::Rate);
    // 100 kHz needs more than 200 kHz of generator steps.
    const SpiEncodeCheck at200 = SpiCheckEncode(true, 8, 9, ok, 1.0 / 200000, 1);
    EXPECT_EQ(at200.error, SpiEncodeError::TooFewSteps);
    // neededRate is in kHz: at 200 kHz steps a 100 kHz clock is refused and 200 is reported, while
    // 250 kHz steps pass.
    EXPECT_EQ(at200.neededRate, 200);
    EXPECT_EQ(SpiCheckEncode(true, 8, 9, ok, 1.0 / 250000, 1).error, SpiEncodeError::None);
    // A byte count of 0 is refused even when every other condition holds.
    EXPECT_EQ(SpiCheckEncode(true, 8, 9, ok, 1.0 / 250000, 0).error, SpiEncodeError::NoBytes);
}

TEST(SpiEncode, EveryModeAndOrderDecodesBackToTheTypedBytes) {
    const std::vector<std::uint8_t> bytes = {0x9F, 0x00, 0xFF, 0x5A, 0x81};
    for (int polarity : {0, 1})
        for (int phase : {0, 1})
            for (bool lsb : {false, true}) {
                const SpiFraming f{polarity, phase, lsb};
                // Every step starts with only bit 6 set, so MOSI starts high and the SCK bit (bit
                // 1) starts low.
                std::array<std::uint8_t, 1544> table{};
                table.fill(0x40);
                // SCK goes on bit 1 and MOSI on bit 6, with the first byte at step 30. A clock
                // period of 1e-5 s over 1e-6 s steps gives ten steps per clock, the same as the
                // SpiBytes default.
                const auto starts = SpiEncode(table, 1, 6, bytes, 30, 1e-5, 1e-6, f);
                ASSERT_EQ(starts.size(), bytes.size());
                // starts holds the step where each byte begins, and the first one equals the
                // requested start.
                EXPECT_EQ(starts[0], 30);
                LanChannelView sck, mosi;
                sck.data = mosi.data = table;
                sck.count = mosi.count = 1543;
                sck.period = mosi.period = 1e-6;
                sck.bit = 1;
                mosi.bit = 6;
                // MOSI is passed again as MISO, since the table has no MISO line.
                const SpiDecode d = SpiDecodeLines(sck, mosi, mosi, 0, f);
                ASSERT_EQ(d.pairs.size(), bytes.size()) << polarity << phase << lsb;
                for (size_t k = 0; k < bytes.size(); ++k)
                    EXPECT_EQ(d.pairs[k].mosi, bytes[k]);
                // Outside the bytes the clock idles at its level and data is high.
                EXPECT_EQ((table[0] >> 1) & 1, polarity);
                // Step 0 lies before the first byte at step 30 and step 1543 lies past the bytes,
                // so both idle levels can be read there.
                EXPECT_EQ((table[1543] >> 1) & 1, polarity);
                EXPECT_EQ((table[1543] >> 6) & 1, 1);
            }
}

TEST(SpiEncode, AStartPastTheTableWritesOnlyTheIdleLevels) {
    for (std::int64_t start : {std::int64_t{1600}, kLanIndexBeyond}) {
        std::array<std::uint8_t, 1544> table{};
        // 0x02 sets the SCK bit (bit 1) and clears the MOSI bit (bit 0), the opposite of the
        // levels expected afterwards.
        table.fill(0x02);
        const std::vector<std::uint8_t> bytes = {0x00};
        // Nothing is encoded, yet every step becomes 0x01: SCK cleared and MOSI set.
        EXPECT_TRUE(SpiEncode(table, 1, 0, bytes, start, 1e-5, 1e-6, {}).empty());
        for (std::uint8_t s : table)
            EXPECT_EQ(s, 0x01);
    }
}

TEST(SpiEncode, TakesNoMoreBytesThanItsListHolds) {
    std::vector<std::uint8_t> bytes(3000, 0x55);
    // At 3e-6 s steps a 1e-5 s clock takes about 3.3 steps, so 3000 bytes need about 80000 steps
    // and fit in 120000. The limit reached is therefore the byte list's, kLanEncodeMaxBytes.
    std::vector<std::uint8_t> table(120000, 0);
    EXPECT_EQ(SpiEncode(table, 0, 1, bytes, 0, 1e-5, 3e-6, {}).size(),
              static_cast<size_t>(kLanEncodeMaxBytes));
}

// ---- The simulated device's protocol lines

TEST(SpiDecodeLines, TheSimulatedDevicesProtocolLinesCarryItsTransfers) {
    const usbkit::SimSignals sim = usbkit::SimSignals::Protocols();
    const double rate = 250000.0;
    // 0.02 s at 250 kHz is 5000 samples, and sample i takes the bus A value at time i / rate.
    std::vector<std::uint8_t> busA(static_cast<size_t>(0.02 * rate)); // four transfers of three bytes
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
    const SpiDecode d = SpiDecodeLines(line(2), line(3), line(4), 0, {});
    ASSERT_EQ(d.pairs.size(), 12u);
    for (size_t k = 0; k < d.pairs.size(); ++k) {
        // Pair k belongs to transfer k / 3 and is byte k % 3 of it; true selects the transfer's
        // MOSI bytes and false its MISO bytes.
        EXPECT_EQ(d.pairs[k].mosi, usbkit::SimSpiTransfer(static_cast<std::int64_t>(k / 3), true)[k % 3]);
        EXPECT_EQ(d.pairs[k].miso, usbkit::SimSpiTransfer(static_cast<std::int64_t>(k / 3), false)[k % 3]);
    }
}

// ---- Reference captures and sigrok-cli

TEST(SpiReference, DecodesWhatSigrokDecodes) {
    for (int mode = 0; mode < 4; ++mode)
        for (const char* order : {"msb", "lsb"}) {
            // The names run from spi_mode0_msb to spi_mode3_lsb.
            const QString name = QString("spi_mode%1_%2").arg(mode).arg(order);
            const auto capture = protocol_reference::LoadReferenceCapture(name);
            ASSERT_TRUE(capture) << name.toStdString();
            const auto golden = protocol_reference::LoadGolden(name);
            if (!golden) {
                ADD_FAILURE() << name.toStdString() << ": golden file missing";
                continue;
            }
            // Mode m has polarity m / 2 and phase m % 2, so mode 2 is polarity 1, phase 0.
            const SpiFraming f{mode / 2, mode % 2, QString(order) == "lsb"};
            const SpiDecode d = SpiDecodeLines(capture->Line(2), capture->Line(3), capture->Line(4), 0, f);
            // Golden rows of kind mosi go to one list and all other rows to the other, and each
            // list must line up one to one with the decoded pairs.
            std::vector<protocol_reference::GoldenRow> mosi, miso;
            for (const auto& g : *golden)
                (g.kind == "mosi" ? mosi : miso).push_back(g);
            ASSERT_EQ(d.pairs.size(), mosi.size()) << name.toStdString();
            ASSERT_EQ(d.pairs.size(), miso.size());
            for (size_t k = 0; k < d.pairs.size(); ++k) {
                EXPECT_EQ(d.pairs[k].mosi, mosi[k].value) << name.toStdString() << " " << k;
                EXPECT_EQ(d.pairs[k].miso, miso[k].value) << name.toStdString() << " " << k;
                // A decoded index may sit up to 10 samples from the reference start.
                EXPECT_LE(std::abs(d.pairs[k].index - mosi[k].start), 10); // one bit at 100 kHz
            }
        }
}

TEST(SpiReference, SigrokReadsOurEncodedTables) {
    if (!protocol_reference::HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    const std::vector<std::uint8_t> bytes = {0x9F, 0x00, 0xFF, 0x5A, 0x81};
    for (int mode = 0; mode < 4; ++mode)
        for (bool lsb : {false, true}) {
            const SpiFraming f{mode / 2, mode % 2, lsb};
            std::array<std::uint8_t, 1544> table{};
            // SCK goes on bit 0 and MOSI on bit 1, with the first byte at step 20 and ten 1e-6 s
            // steps per clock.
            ASSERT_EQ(SpiEncode(table, 0, 1, bytes, 20, 1e-5, 1e-6, f).size(), bytes.size());
            const std::vector<std::uint8_t> none;
            const QString options = QString("spi:clk=8:mosi=9:cpol=%1:cpha=%2:bitorder=%3-first")
                                        .arg(mode / 2)
                                        .arg(mode % 2)
                                        .arg(lsb ? "lsb" : "msb");
            const auto rows = protocol_reference::SigrokDecode(
                protocol_reference::SixteenLineSamples(none, table), 1000000, options, "spi=mosi-data");
            ASSERT_EQ(rows.size(), bytes.size()) << options.toStdString();
            for (size_t k = 0; k < rows.size(); ++k)
                EXPECT_EQ(rows[k].second, bytes[k]) << options.toStdString();
        }
}

} // namespace
} // namespace quarvel

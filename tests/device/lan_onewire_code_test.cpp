/*
 * Checks the 1-Wire decoder of a single line: slot and reset timing, the thermometer command table
 * that names commands and counts their data bytes, the limits on sample period, the row cap, and
 * agreement with a reference decode and the simulated device. OneWireWave writes DQ on bit 3 with
 * lengths in microseconds and bytes LSB first. Codes and Descriptions turn each decoded row into
 * its short code (Rst, Prn or two hex digits) and its text, which the tests compare with fixed
 * lists.
 */
#include "device/lan_onewire_code.h"

#include "platform/usbkit/sim_signals.h"
#include "support/protocol_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace quarvel {
namespace {

// The simulated thermometer's scratchpad: 25.5 degrees, alarm limits 75 and 70, 12-bit resolution, and
// the Maxim CRC-8 of those eight bytes (x^8 + x^5 + x^4 + 1, worked out apart from the program).
constexpr std::uint8_t kThermometerScratchpad[9] = {0x98, 0x01, 0x4B, 0x46, 0x7F, 0xFF, 0x08, 0x10, 0x22};

// DQ on bit 3; `rate` samples per microsecond (or 1/5 at 200 kHz); lengths in microseconds.
struct OneWireWave {
    std::vector<std::uint8_t> data;
    // Level rounds each length to the nearest whole sample, so at 0.2 a 15 µs pulse is 3 samples.
    double samplesPerUs = 1.0;
    OneWireWave& Level(int level, double us) {
        data.insert(data.end(), static_cast<size_t>(us * samplesPerUs + 0.5),
                    static_cast<std::uint8_t>(level << 3));
        return *this;
    }
    OneWireWave& Pulse(double low, double high) { return Level(0, low).Level(1, high); }
    // Low for width; with presence, the line is then high 30 µs, low for presenceWidth and high
    // for the rest of 350 µs; without presence it stays high 500 µs.
    OneWireWave& Reset(double width = 480, bool presence = true, double presenceWidth = 120) {
        Level(0, width);
        if (presence) return Level(1, 30).Pulse(presenceWidth, 350 - presenceWidth);
        return Level(1, 500);
    }
    // LSB first; a 1 is 6 µs low and 64 µs high, a 0 is 60 µs low and 10 µs high, so each slot
    // lasts 70 µs.
    OneWireWave& Write(int v, int bits = 8) {
        for (int k = 0; k < bits; ++k)
            Pulse((v >> k) & 1 ? 6 : 60, (v >> k) & 1 ? 64 : 10);
        return *this;
    }
    LanChannelView Line() const {
        LanChannelView v;
        v.data = data;
        v.bit = 3;
        // Here count is the full number of samples.
        v.count = static_cast<std::int64_t>(data.size());
        v.period = 1e-6 / samplesPerUs;
        return v;
    }
    OneWireDecode Decode(bool thermometer = false, std::int64_t start = 0) const {
        return OneWireDecodeLine(Line(), start, thermometer);
    }
};

std::vector<std::string> Codes(const OneWireDecode& d) {
    std::vector<std::string> out;
    for (const OneWireRow& r : d.rows)
        out.push_back(OneWireRowCode(r).toStdString());
    return out;
}
std::vector<std::string> Descriptions(const OneWireDecode& d) {
    std::vector<std::string> out;
    // reset, presence and # are handed in as the texts for those rows and as the byte-number sign
    // used in the expected lists.
    for (const OneWireRow& r : d.rows)
        out.push_back(OneWireRowDescription(r, "reset", "presence", "#").toStdString());
    return out;
}
using Strings = std::vector<std::string>;

TEST(OneWireCommandTable, ElevenThermometerCommands) {
    ASSERT_EQ(OneWireCommandTable().size(), 11u);
    const OneWireCommand* search = OneWireLookupCommand(0xF0);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->dataBytes, 8);
    EXPECT_STREQ(search->text, "SEARCH ROM (search all IDs)");
    // WRITE SCRATCHPAD has direction 0 and READ SCRATCHPAD 9 data bytes; an unlisted code gives
    // null.
    EXPECT_EQ(OneWireLookupCommand(0x4E)->direction, 0);
    EXPECT_EQ(OneWireLookupCommand(0xBE)->dataBytes, 9);
    EXPECT_EQ(OneWireLookupCommand(0x12), nullptr);
}

TEST(OneWireDecode, ThermometerSession) {
    OneWireWave w;
    // Two sessions: SKIP ROM and CONVERT T, then SKIP ROM and READ SCRATCHPAD followed by two more
    // bytes, which are numbered as that command's data.
    w.Level(1, 100).Reset().Write(0xCC).Write(0x44).Reset().Write(0xCC).Write(0xBE).Write(0x50).Write(0x05);
    w.Level(1, 100);
    const OneWireDecode d = w.Decode(true);
    ASSERT_EQ(d.outcome, OneWireDecodeOutcome::Decoded);
    EXPECT_EQ(Codes(d), (Strings{"Rst", "Prn", "CC", "44", "Rst", "Prn", "CC", "BE", "50", "05"}));
    EXPECT_EQ(Descriptions(d), (Strings{"reset", "presence", "SKIP ROM (skip the ID comparison)",
                                        "CONVERT T (start the temperature conversion)", "reset", "presence",
                                        "SKIP ROM (skip the ID comparison)", "READ SCRATCHPAD (read the RAM)",
                                        "WR byte # 0", "WR byte # 1"}));
    // The reset falls at 100 µs and the presence 480 + 30 µs later, at 610; the first slot starts
    // after 120 µs low and 230 µs high, at 960.
    EXPECT_NEAR(d.rows[0].time, 100e-6, 1e-12);
    EXPECT_NEAR(d.rows[1].time, 610e-6, 1e-12);
    EXPECT_NEAR(d.rows[2].time, 960e-6, 1e-12);
}

TEST(OneWireDecode, WithoutTheThermometerOnlyCodes) {
    OneWireWave w;
    w.Reset().Write(0xF0).Write(0x12).Write(0x34);
    EXPECT_EQ(Codes(w.Decode(false)), (Strings{"Rst", "Prn", "F0", "12", "34"}));
    // Without the thermometer, only reset and presence rows get text.
    EXPECT_EQ(Descriptions(w.Decode(false)), (Strings{"reset", "presence", "", "", ""}));
}

TEST(OneWireDecode, UnknownCommandKeepsExpectingCommands) {
    OneWireWave w;
    // 0x12 is no command, so 0x44 is still read as one; WRITE SCRATCHPAD takes the two bytes after
    // it, and the final 0x44 is a command again.
    w.Reset().Write(0x12).Write(0x44).Write(0x4E).Write(0x4B).Write(0x46).Write(0x44);
    const Strings want = {"reset",
                          "presence",
                          "",
                          "CONVERT T (start the temperature conversion)",
                          "WRITE SCRATCHPAD (write Th and Tl)",
                          "RD byte # 0",
                          "RD byte # 1",
                          "CONVERT T (start the temperature conversion)"};
    // After 0x4E, with direction 0, the data bytes read RD byte, while after READ SCRATCHPAD above
    // they read WR byte.
    EXPECT_EQ(Descriptions(w.Decode(true)), want);
}

TEST(OneWireDecode, SearchTakesEveryThirdSlotAndPowerSupplyOne) {
    OneWireWave w;
    w.Reset().Write(0xF0);
    // Each bit: the id bit, its complement, then the master's choice, which carries it.
    const int id = 0x28;
    for (int k = 0; k < 64; ++k) {
        const int b = k < 8 ? (id >> k) & 1 : 0;
        // Only the third slot of each triple goes into the byte, so the 64 triples make eight
        // bytes: 28 and then seven 00.
        w.Write(b, 1).Write(1 - b, 1).Write(b, 1);
    }
    // After 0xB4 a single slot is read on its own and shown as 01; then 0x44 is a command again.
    w.Reset().Write(0xCC).Write(0xB4).Write(1, 1).Write(0x44);
    const OneWireDecode d = w.Decode(true);
    const Strings codes = Codes(d);
    // Rst, Prn, F0, eight search bytes, Rst, Prn, CC, B4, the single slot and 44: 17 rows.
    ASSERT_EQ(codes.size(), 17u);
    EXPECT_EQ(codes[3], "28");
    EXPECT_EQ(codes[4], "00");
    EXPECT_EQ(Descriptions(d)[10], "WR byte # 7");
    EXPECT_EQ(codes[15], "01"); // one slot
    EXPECT_EQ(codes[16], "44");
    EXPECT_EQ(Descriptions(d)[16], "CONVERT T (start the temperature conversion)");
}

TEST(OneWireDecode, ResetAndSlotLengths) {
    struct Case {
        const char* name;
        double first, inside;
        Strings codes;
    };
    // From idle, a low of 420 µs is a reset while 390 is passed over. After a presence, 440 is
    // still a slot, read as 0, so with seven 1 slots it gives FE, while 460 starts again with a
    // new reset.
    const std::vector<Case> cases = {
        {"420 us reset, 440 us slot", 420, 440, {"Rst", "Prn", "FE"}},
        {"390 us pulse searched past", 390, 440, {"Rst", "Prn", "FE"}},
        {"460 us inside restarts", 420, 460, {"Rst", "Prn", "Rst", "Prn", "FF"}},
    };
    for (const Case& c : cases) {
        OneWireWave w;
        w.Level(1, 20).Pulse(c.first, 30);
        // The 390 µs case needs a real reset afterwards: a 120 µs pulse, then a 480 µs reset.
        if (c.first < 400) w.Pulse(120, 200).Pulse(480, 30);
        w.Pulse(120, 200); // presence
        w.Pulse(c.inside, 40);
        // The restarting case gets its own presence, and its byte has eight 1 slots, FF.
        if (c.inside >= 450) w.Pulse(100, 200);
        w.Write(0xFF, 7 + (c.inside >= 450 ? 1 : 0)).Level(1, 100);
        EXPECT_EQ(Codes(w.Decode()), c.codes) << c.name;
    }
}

TEST(OneWireDecode, SampleRate) {
    OneWireWave w;
    w.samplesPerUs = 0.2;
    // At 0.2 samples per µs, a 1 slot's 6 µs low lasts a single sample.
    w.Reset().Write(0xCC);
    EXPECT_EQ(Codes(w.Decode()), (Strings{"Rst", "Prn", "CC"}));
    LanChannelView slow = w.Line();
    slow.period = 10e-6;
    // The samples are those taken at 0.2 per µs, but a period of 10 µs is refused as too long.
    EXPECT_EQ(OneWireDecodeLine(slow, 0, false).outcome, OneWireDecodeOutcome::PeriodTooLong);
    // Periods no device samples at are refused before any limit is turned into a sample count.
    for (const double period : {0.0, -1e-6, std::nan(""), 1e-300, std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), 0.1e-6}) {
        LanChannelView odd = w.Line();
        odd.period = period;
        EXPECT_EQ(OneWireDecodeLine(odd, 0, true).outcome, OneWireDecodeOutcome::PeriodInvalid) << period;
    }
    LanChannelView fastest = w.Line();
    fastest.period = 1.0 / 8e6;
    // 0.125 µs, 8 MHz, is still accepted, while 0.1 µs is not.
    EXPECT_NE(OneWireDecodeLine(fastest, 0, true).outcome, OneWireDecodeOutcome::PeriodInvalid);
    OneWireWave none;
    EXPECT_EQ(none.Decode().outcome, OneWireDecodeOutcome::NoData);
    OneWireWave noReset;
    noReset.Level(1, 10).Write(0x55);
    EXPECT_EQ(noReset.Decode().outcome, OneWireDecodeOutcome::NoReset);
}

TEST(OneWireDecode, TheEndIsNoSlot) {
    // Seven slots of a byte, then the line stays high to the end.
    OneWireWave w;
    w.Reset().Write(0xFF, 7).Level(1, 200);
    EXPECT_EQ(Codes(w.Decode()), (Strings{"Rst", "Prn"}));
    // A reset at the very end: no presence pulse follows.
    OneWireWave r;
    r.Reset().Write(0xA5).Level(0, 480).Level(1, 50);
    EXPECT_EQ(Codes(r.Decode()), (Strings{"Rst", "Prn", "A5", "Rst"}));
}

TEST(OneWireDecode, ACutSlotAtTheEndCompletesNoByte) {
    // Seven slots of a byte, then a falling edge whose rising edge never comes.
    OneWireWave w;
    w.Reset().Write(0xFF, 7).Level(0, 60);
    EXPECT_EQ(Codes(w.Decode()), (Strings{"Rst", "Prn"}));
}

// Pulses exactly on each limit, and one sample inside it, at several rates and places in the capture: a
// judgement must not depend on where the pulse lies.
TEST(OneWireDecode, PulsesOnTheLimitsAtEveryPlace) {
    for (const double rate : {0.2, 1.0, 8.0}) {
        const double sample = 1.0 / rate; // one sample, in microseconds
        for (const double lead : {20.0, 1100.0, 7775.0}) {
            for (const double startSeconds : {0.0, 0.0123}) {
                OneWireWave w;
                w.samplesPerUs = rate;
                // sample is one sample length, so each pulse sits one sample from a limit: a reset
                // from 400 µs, a presence within 120 µs of the reset's end, a 15 µs low reading 0
                // and one sample shorter reading 1, and a reset inside the session from 450 µs.
                w.Level(1, lead).Pulse(400 - sample, 200); // one sample short of a reset: searched past
                w.Pulse(400, 120).Pulse(100, 200);         // reset, presence right on its limit
                for (int k = 0; k < 8; ++k)                // AA: 0 slots of exactly 15 us
                    w.Pulse(k % 2 ? 15 - sample : 15, 60);
                // A presence falling 120 µs plus one sample after this reset is too late, so that
                // low pulse is the first slot of F0 and no Prn row appears.
                w.Pulse(450, 120 + sample); // a reset inside the next byte; presence one sample late
                for (int k = 0; k < 8; ++k)
                    w.Pulse(k < 4 ? 15 : 15 - sample, 60); // F0, the late pulse being its first slot
                // 450 µs minus one sample is still a slot, and it reads 0.
                w.Pulse(450 - sample, 60).Write(0x7F, 7);  // the longest slot is a 0: FE
                w.Level(1, 50);
                LanChannelView line = w.Line();
                // startSeconds moves the capture in time, and the codes must stay the same.
                line.startSeconds = startSeconds;
                const std::string where = "rate " + std::to_string(rate) + " lead " + std::to_string(lead) +
                                          " start " + std::to_string(startSeconds);
                const OneWireDecode d = OneWireDecodeLine(line, 0, false);
                EXPECT_EQ(Codes(d), (Strings{"Rst", "Prn", "AA", "Rst", "F0", "FE"})) << where;
            }
        }
    }
}

TEST(OneWireDecode, PresenceOnlyWhenItComesSoonAfterTheReset) {
    OneWireWave w;
    // The first reset has no presence pulse, only 500 µs high, so 0x33's first slot is not taken
    // as one; the second reset's 300 µs presence, falling 30 µs after it, is.
    w.Reset(480, false).Write(0x33).Reset(480, true, 300).Write(0xCC);
    EXPECT_EQ(Codes(w.Decode(true)), (Strings{"Rst", "33", "Rst", "Prn", "CC"}));
}

TEST(OneWireDecode, MarkerInsideALowPulseStartsThePulseThere) {
    OneWireWave w;
    w.Level(1, 50).Reset(800).Write(0xCC);
    // The marker is 250 µs into the 800 µs reset, leaving 550 µs low, enough for a reset that
    // starts at the marker.
    const OneWireDecode d = w.Decode(false, 300); // 550 us of the reset remain
    EXPECT_EQ(Codes(d), (Strings{"Rst", "Prn", "CC"}));
    EXPECT_NEAR(d.rows[0].time, 300e-6, 1e-12);
}

TEST(OneWireDecode, RowsStopAtTheTableSize) {
    OneWireWave w;
    w.samplesPerUs = 0.2;
    // Far more long low pulses than the table holds, one sample high apart; the rows stop at
    // kOneWireMaxRows.
    for (int k = 0; k < kOneWireMaxRows + 500; ++k)
        w.Level(0, 460).Level(1, 5);
    w.Level(1, 100);
    EXPECT_EQ(w.Decode().rows.size(), static_cast<size_t>(kOneWireMaxRows));
}

TEST(OneWireReference, DecodesWhatSigrokDecodes) {
    const auto capture = protocol_reference::LoadReferenceCapture("onewire_1m");
    ASSERT_TRUE(capture);
    const auto golden = protocol_reference::LoadGolden("onewire_1m");
    ASSERT_TRUE(golden) << "golden file missing";
    // sigrok's "Reset/presence: true" is our Rst and Prn rows.
    Strings theirs;
    for (const auto& g : *golden) {
        if (g.kind == "reset") {
            theirs.push_back("Rst");
            if (g.value == 1) theirs.push_back("Prn");
        } else {
            // Data bytes as two upper-case hex digits, the form Codes gives.
            theirs.push_back(QString("%1").arg(g.value, 2, 16, QChar('0')).toUpper().toStdString());
        }
    }
    // DQ is bit 7 of the reference capture.
    EXPECT_EQ(Codes(OneWireDecodeLine(capture->Line(7), 0, true)), theirs);
}

} // namespace
} // namespace quarvel

namespace quarvel {
namespace {

TEST(OneWireSimulatedDevice, ProtocolsSetNamesTheThermometerCommands) {
    const usbkit::SimSignals sim = usbkit::SimSignals::Protocols();
    const double rate = 250000.0;
    // 10000 samples of bus A at 250 kHz, with DQ on bit 7.
    std::vector<std::uint8_t> busA(static_cast<size_t>(rate * 0.04));
    for (size_t i = 0; i < busA.size(); ++i)
        busA[i] = usbkit::SimBusValue(sim, 0, static_cast<double>(i) / rate, 0);
    LanChannelView v;
    v.data = busA;
    v.bit = 7;
    v.count = static_cast<std::int64_t>(busA.size());
    v.period = 1.0 / rate;
    const OneWireDecode d = OneWireDecodeLine(v, 0, true);
    // The expected codes end with the nine scratchpad bytes that follow READ SCRATCHPAD.
    Strings want = {"Rst", "Prn", "CC", "44", "Rst", "Prn", "CC", "BE"};
    for (std::uint8_t b : kThermometerScratchpad)
        want.push_back(QString("%1").arg(b, 2, 16, QChar('0')).toUpper().toStdString());
    EXPECT_EQ(Codes(d), want);
    const Strings text = Descriptions(d);
    EXPECT_EQ(text[3], "CONVERT T (start the temperature conversion)");
    // Rows 8 to 16 are the nine READ SCRATCHPAD bytes, numbered 0 to 8.
    EXPECT_EQ(text[8], "WR byte # 0");
    EXPECT_EQ(text[16], "WR byte # 8");
}

} // namespace
} // namespace quarvel

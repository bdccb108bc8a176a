/*
 * Tests the 1-Wire window, which decodes a DQ line from a capture the page holds. Captures come
 * either from the simulated device's protocol set or from samples built by OneWireLine. The DQ
 * channel and the device are picked, then spbtDeCodeClick fills strgridResult from row 1 on:
 * column 1 holds the code and column 2 its meaning, while OneWireRowCount and OneWireRowTimes
 * record the count and the times. The tests check command naming and byte numbering, the failure
 * messages caught by the dialogs fixture, marker 1 following a double-click, the window's fixed
 * settings and its layout, and end with a run on the simulated device.
 */
#include "logic/TfmLAN_1Wire.h"

#include "language/message_texts.h"
#include "logic/lan_result_grid.h"
#include "support/lan_window_fixture.h"
#include "ui_TfmLAN_1Wire.h"

#include <QGroupBox>

using namespace quarvel;
using M = MessageTextId;

namespace {

// The simulated thermometer's scratchpad: 25.5 degrees, alarm limits 75 and 70, 12-bit resolution, and
// the Maxim CRC-8 of those eight bytes (x^8 + x^5 + x^4 + 1, worked out apart from the program).
constexpr std::uint8_t kThermometerScratchpad[9] = {0x98, 0x01, 0x4B, 0x46, 0x7F, 0xFF, 0x08, 0x10, 0x22};

// A 1-Wire line on A.0 sampled at 1 MHz: the master's reset and time slots, the device's presence.
struct OneWireLine {
    // One entry per microsecond sample; only bit 0, the A.0 level, is ever set.
    std::vector<std::uint8_t> data;
    // Appends `us` samples of `level`; at 1 MHz a microsecond is one sample, so `us` is also the
    // sample count, and *this is returned for chaining.
    OneWireLine& Hold(int level, int us) {
        data.insert(data.end(), static_cast<size_t>(us), static_cast<std::uint8_t>(level));
        return *this;
    }
    // 100 us idle high, a 480 us low reset, 30 us high, a 120 us low presence reply, then 350 us
    // high: 1080 samples in all.
    OneWireLine& Reset() { return Hold(1, 100).Hold(0, 480).Hold(1, 30).Hold(0, 120).Hold(1, 350); }
    // Bits go least significant first in 70 us slots: a 1 is 6 us low then 64 high, a 0 is 60 us
    // low then 10 high.
    OneWireLine& Byte(int v) {
        for (int k = 0; k < 8; ++k)
            ((v >> k) & 1) ? Hold(0, 6).Hold(1, 64) : Hold(0, 60).Hold(1, 10);
        return *this;
    }
};

class OneWireWindowTest : public LanWindowTest<TfmLAN_1Wire> {
protected:
    // 20 ms of the simulated device's protocol set at `rate`: a thermometer session starts at 5 ms.
    void CaptureSession(double rate) { Capture(usbkit::SimSignals::Protocols(), rate, 0.02); }
    using Rows = std::vector<std::pair<QString, QString>>;
    // Compares rows[r] with columns 1 and 2 of grid row r + 1, so rows[0] is checked against grid
    // row 1.
    void ExpectRows(const Rows& rows) {
        for (size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(Cell(static_cast<int>(r + 1), 1), rows[r].first) << "row " << r + 1;
            EXPECT_EQ(Cell(static_cast<int>(r + 1), 2), rows[r].second) << "row " << r + 1;
        }
    }
};

TEST_F(OneWireWindowTest, TheThermometerSessionIsNamed) {
    CaptureSession(250000.0);
    // Naming channel 7 "DQ" and refreshing the combos makes cbChDQ select that channel by its
    // name, as the ASSERT below checks.
    page.SetChannelName(7, "DQ");
    page.LANRefreshChannelCombos();
    ASSERT_EQ(w.ui().cbChDQ->currentIndex(), 7);
    // Index 1 of cbDevice picks the thermometer, so codes get their command names; with index 0,
    // the default, column 2 stays empty for command codes.
    w.ui().cbDevice->setCurrentIndex(1);
    w.spbtDeCodeClick();
    EXPECT_TRUE(dialogs.messages.empty());
    const QString rst = Text(M::strLan1WrRst), prn = Text(M::strLan1WrPrn);
    const QString skip = "SKIP ROM (skip the ID comparison)";
    // Two sessions: reset, presence, SKIP ROM and CONVERT T, then reset, presence, SKIP ROM and
    // READ SCRATCHPAD, which the nine scratchpad bytes follow.
    Rows rows = {
        {"Rst", rst}, {"Prn", prn}, {"CC", skip}, {"44", "CONVERT T (start the temperature conversion)"},
        {"Rst", rst}, {"Prn", prn}, {"CC", skip}, {"BE", "READ SCRATCHPAD (read the RAM)"}};
    const auto& pad = kThermometerScratchpad;
    // Each scratchpad byte is written as two upper-case hex digits, with "WR byte", the number
    // text and its index 0 to 8.
    for (int k = 0; k < 9; ++k)
        rows.push_back(
            {QStringLiteral("%1").arg(pad[static_cast<size_t>(k)], 2, 16, QLatin1Char('0')).toUpper(),
             "WR byte " + Text(M::strNumber) + " " + QString::number(k)});
    // 8 command rows plus 9 byte rows make 17.
    ASSERT_EQ(w.OneWireRowCount, static_cast<int>(rows.size()));
    ExpectRows(rows);
    // With fewer decoded rows than LanResultGrid::kDefaultRows, the grid keeps its default size.
    EXPECT_EQ(w.ui().strgridResult->rowCount(), LanResultGrid::kDefaultRows);
    // The session starts 5 ms into the capture with the reset pulse.
    EXPECT_NEAR(w.OneWireRowTimes[1], 0.005, 4e-6);

    // A double-click on row 4 puts marker 1 at OneWireRowTimes[4] scaled by GetLANTimeUnit, within
    // one microsecond in those units.
    w.ui().strgridResult->setCurrentCell(4, 1);
    w.strgridResultDblClick();
    EXPECT_NEAR(page.MarkerTime(1), w.OneWireRowTimes[4] * page.GetLANTimeUnit(),
                1e-6 * page.GetLANTimeUnit());
    const double before = page.MarkerTime(1);
    // Row 30 is past the 17 decoded rows, so the double-click leaves marker 1 where it was.
    w.ui().strgridResult->setCurrentCell(30, 1);
    w.strgridResultDblClick();
    EXPECT_EQ(page.MarkerTime(1), before);
}

TEST_F(OneWireWindowTest, WithoutTheDeviceOnlyCodesAreShown) {
    CaptureSession(250000.0);
    Pick(w.ui().cbChDQ, 7);
    w.spbtDeCodeClick();
    // The same 17 rows as with the thermometer; only reset and presence carry a text.
    ASSERT_EQ(w.OneWireRowCount, 17);
    ExpectRows({{"Rst", Text(M::strLan1WrRst)}, {"Prn", Text(M::strLan1WrPrn)}, {"CC", ""}, {"44", ""}});
    EXPECT_EQ(Cell(17, 2), "");
}

// Rows expected: Rst, Prn, 55, eight ID bytes, 4E, then Rst, Prn, 99 and CC, so 16 in all.
TEST_F(OneWireWindowTest, DataSentToTheDeviceAreNumberedAsRead) {
    OneWireLine line;
    line.Reset().Byte(0x55);
    for (int k = 0; k < 8; ++k)
        line.Byte(0x10 + k);
    line.Byte(0x4E).Hold(1, 100).Reset().Byte(0x99).Byte(0xCC).Hold(1, 100);
    Capture(line.data, 1e6);
    Pick(w.ui().cbChDQ, 0);
    w.ui().cbDevice->setCurrentIndex(1);
    w.spbtDeCodeClick();
    ASSERT_EQ(w.OneWireRowCount, 16);
    const QString number = Text(M::strNumber);
    EXPECT_EQ(Cell(3, 2), "MATCH ROM (select the device with this ID)");
    // The eight bytes after MATCH ROM are numbered 0 to 7 as read bytes.
    EXPECT_EQ(Cell(4, 2), "RD byte " + number + " 0");
    EXPECT_EQ(Cell(11, 2), "RD byte " + number + " 7");
    EXPECT_EQ(Cell(12, 2), "WRITE SCRATCHPAD (write Th and Tl)");
    // A reset ends the pending command; a code the thermometer does not know names nothing, and commands
    // are looked for again.
    EXPECT_EQ(Cell(13, 1), "Rst");
    EXPECT_EQ(Cell(14, 1), "Prn");
    EXPECT_EQ(Cell(15, 1), "99");
    EXPECT_EQ(Cell(15, 2), "");
    EXPECT_EQ(Cell(16, 2), "SKIP ROM (skip the ID comparison)");
}

TEST_F(OneWireWindowTest, FailuresAreReported) {
    // With no capture, decoding reports strLan1WrNoDataA.
    w.spbtDeCodeClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, Text(M::strLan1WrNoDataA));

    // 5 us a sample decodes, 10 us is refused.
    CaptureSession(200000.0);
    Pick(w.ui().cbChDQ, 7);
    w.spbtDeCodeClick();
    // No new message at 200 kHz, and all 17 rows are decoded.
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(w.OneWireRowCount, 17);
    // At 100 kHz decoding is refused with strLan1WrTdLess, and the rows of the previous decode
    // stay in the grid.
    CaptureSession(100000.0);
    w.spbtDeCodeClick();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text, Text(M::strLan1WrTdLess));
    EXPECT_EQ(Cell(1, 1), "Rst");

    // No reset after marker 1: the table is emptied.
    CaptureSession(250000.0);
    // Decoding starts at marker 1, here 15 ms into the 20 ms capture.
    page.SetMarkerTime(1, 0.015 * page.GetLANTimeUnit());
    w.spbtDeCodeClick();
    ASSERT_EQ(dialogs.messages.size(), 3u);
    EXPECT_EQ(dialogs.messages[2].text, Text(M::strLan1WrNoReset));
    EXPECT_EQ(Cell(1, 1), "");
    EXPECT_EQ(w.OneWireRowCount, 0);
}

TEST_F(OneWireWindowTest, TheTableIsReadOnlyAndTheTerminalButtonHidden) {
    w.show();
    QApplication::processEvents();
    EXPECT_FALSE(w.ui().sbHard->isVisible());
    EXPECT_EQ(w.ui().strgridResult->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Two device choices, the first one selected.
    EXPECT_EQ(w.ui().cbDevice->count(), 2);
    EXPECT_EQ(w.ui().cbDevice->currentIndex(), 0);
}

TEST(OneWireWindowLayout, ItsTextsFitInEveryLanguage) {
    lan_test::ExpectLayoutFitsInEveryLanguage<TfmLAN_1Wire>();
}

// ---- End to end on the simulated device ----------------------------------------------------------------

using OneWireDeviceTest = LanDeviceTest<TfmLAN_1Wire>;

TEST_F(OneWireDeviceTest, ACaptureOfTheProtocolSetNamesTheCommands) {
    UseLines(usbkit::SimSignals::Protocols());
    ASSERT_TRUE(SetRate(250000.0));
    ASSERT_TRUE(Run());
    ASSERT_NE(page.ShownCapture(), nullptr);
    ASSERT_GT(page.ShownCapture()->BusACount, 0);
    w.ui().cbChDQ->setCurrentIndex(7);
    w.ui().cbDevice->setCurrentIndex(1);
    // Decoding starts from marker 1, placed at Store().Line(7).first.
    page.SetMarkerTime(1, page.Store().Line(7).first);
    w.spbtDeCodeClick();
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_GE(w.OneWireRowCount, 17);
    auto cell = [this](int r, int c) { return w.ui().strgridResult->item(r, c)->text(); };
    // The capture may begin inside a session: look from the first reset that a presence follows.
    int first = 1;
    // Skips rows until one reads Rst with CC two rows later and 44 three rows later, so a session
    // cut by the capture's start is passed over.
    while (first < w.OneWireRowCount &&
           !(cell(first, 1) == "Rst" && cell(first + 2, 1) == "CC" && cell(first + 3, 1) == "44"))
        ++first;
    // The checks below need the session's rows up to first + 8 to exist.
    ASSERT_LE(first + 7, w.OneWireRowCount);
    EXPECT_EQ(cell(first + 1, 1), "Prn");
    EXPECT_EQ(cell(first + 2, 2), "SKIP ROM (skip the ID comparison)");
    EXPECT_EQ(cell(first + 3, 2), "CONVERT T (start the temperature conversion)");
    EXPECT_EQ(cell(first + 7, 2), "READ SCRATCHPAD (read the RAM)");
    EXPECT_EQ(cell(first + 8, 2), "WR byte " + Text(M::strNumber) + " 0");
}

} // namespace

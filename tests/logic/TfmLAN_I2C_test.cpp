/*
 * Tests the I2C window, which decodes a bus and also encodes one. For decoding, I2cBus builds bus
 * A samples with SCL on A.0 and SDA on A.1, the page takes them as a capture, and spbtDeCodeClick
 * fills strgridResult from row 1 on. The columns hold start, 7-bit address, R/W, address
 * acknowledge, data byte, its acknowledge and stop, with I2CRowTimes[column][row] holding the
 * times. For encoding, the address, R/W and data typed into the grid are written by spbtCodeClick
 * into the page's generator steps, and I2cDecodeLines reads them back from the generator copy.
 * Further tests cover beeps on clock intervals out of band, key filtering, edit masks, the speed
 * box, the order of encoding checks and the layout, and two runs on the simulated device, one
 * through the loopback.
 */
#include "logic/TfmLAN_I2C.h"

#include "language/message_texts.h"
#include "logic/LANGeneratorEditor.h"
#include "logic/lan_result_grid.h"
#include "support/lan_window_fixture.h"
#include "ui_TfmLAN_I2C.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>

using namespace quarvel;
using M = MessageTextId;

namespace {

// Bus A samples of an I2C bus: SCL on A.0, SDA on A.1, `q` samples a quarter bit.
struct I2cBus {
    // One entry per sample: bit 0 is SCL, bit 1 is SDA.
    std::vector<std::uint8_t> data;
    // Samples per quarter bit; with 5 at 1 MHz a bit is 20 us.
    int q = 5;
    // Appends q * quarters samples of the given SCL and SDA levels and returns *this for chaining.
    I2cBus& Put(int scl, int sda, int quarters = 1) {
        data.insert(data.end(), static_cast<size_t>(q * quarters),
                    static_cast<std::uint8_t>(scl | (sda << 1)));
        return *this;
    }
    // Both lines high, 8 quarters by default: 40 samples.
    I2cBus& Idle(int quarters = 8) { return Put(1, 1, quarters); }
    // SDA falls while SCL is high, then SCL falls: three quarters.
    I2cBus& Start() { return Put(1, 1).Put(1, 0).Put(0, 0); }
    // SDA rises while SCL is low, SCL rises, then SDA falls while SCL is high and SCL falls again.
    I2cBus& RepeatedStart() { return Put(0, 1).Put(1, 1).Put(1, 0).Put(0, 0); }
    // SCL low for lowQuarters, high for 2 and low for 1, with SDA held at b throughout; a larger
    // lowQuarters stretches the clock's low phase.
    I2cBus& Bit(int b, int lowQuarters = 1) { return Put(0, b, lowQuarters).Put(1, b, 2).Put(0, b); }
    // Sends the byte most significant bit first, then the acknowledge bit; ack 0 decodes as ACK
    // and 1 as NACK.
    I2cBus& Byte(int v, int ack) {
        for (int k = 7; k >= 0; --k)
            Bit((v >> k) & 1);
        return Bit(ack);
    }
    // SDA rises while SCL is high.
    I2cBus& Stop() { return Put(0, 0).Put(1, 0).Put(1, 1); }
};

// The grid's columns 1..7 of rows 1.. against `rows` (column 0, the row number, is not compared).
using Row = std::array<const char*, 8>;
// Column 0, the row number, is left out of the comparison; rows[r][0] is never read.
void ExpectGridRows(const TfmLAN_I2C& w, const std::vector<Row>& rows) {
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 1; c < 8; ++c)
            EXPECT_EQ(lan_test::CellText(w.ui().strgridResult, static_cast<int>(r + 1), c).toStdString(),
                      rows[r][static_cast<size_t>(c)])
                << "row " << r + 1 << " column " << c;
}

class I2cWindowTest : public LanWindowTest<TfmLAN_I2C> {
protected:
    void SetUp() override {
        LanWindowTest::SetUp();
        // Beeps are counted here instead of being sounded.
        w.Beep = [this] { ++beeps; };
    }
    void SetCell(int row, int col, const QString& text) {
        w.ui().strgridResult->setItem(row, col, new QTableWidgetItem(text));
    }
    void ExpectRows(const std::vector<Row>& rows) { ExpectGridRows(w, rows); }

    int beeps = 0;
};

TEST_F(I2cWindowTest, DecodesStartAddressDataAndStop) {
    I2cBus bus;
    // 0x90 is address 1001000 with W, followed by 0x01 acknowledged and 0xA5 not acknowledged. Row
    // 1 holds the address and the first byte, row 2 the second byte and the stop.
    bus.Idle().Start().Byte(0x90, 0).Byte(0x01, 0).Byte(0xA5, 1).Stop().Idle();
    // Without a data byte this transfer makes no row, so only 2 rows are expected.
    bus.Start().Byte(0x91, 1).Stop().Idle(); // an address nobody answers, without data
    Capture(bus.data, 1e6);
    Pick(w.ui().cbChSCL, 0);
    Pick(w.ui().cbChSDA, 1);
    w.spbtDeCodeClick();
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_EQ(w.I2CRowCount, 2);
    ExpectRows({{"", "    Start", "1001000", "W", "ACK", "00000001", "ACK", ""},
                {"", "", "", "", "", "10100101", "NACK", "    Stop"}});
    EXPECT_EQ(Cell(1, 0), "1");
    EXPECT_EQ(w.ui().strgridResult->rowCount(), LanResultGrid::kDefaultRows);
    // The start is where SDA falls (after 8 + 1 quarters); the address is timed a quarter bit after the
    // start's clock falls.
    EXPECT_NEAR(w.I2CRowTimes[1][1], 45e-6, 1e-9);
    // The start ends with SCL falling at 40 + 5 + 5 = 50 samples; a quarter bit later, at 55 us,
    // comes the address cell's time.
    EXPECT_NEAR(w.I2CRowTimes[2][1], 50e-6 + 5e-6, 1e-9);
    // Row 2 has no start, and row 3 does not exist, so both cells hold kI2cNoTime.
    EXPECT_EQ(w.I2CRowTimes[1][2], kI2cNoTime);
    EXPECT_EQ(w.I2CRowTimes[5][3], kI2cNoTime);

    // A double-click on a timed cell puts marker 1 on its time on the SDA line; on an empty one it does not.
    w.ui().strgridResult->setCurrentCell(2, 5);
    // Row 2, column 5 maps to I2CRowTimes[5][2].
    w.strgridResultDblClick();
    EXPECT_NEAR(page.MarkerTime(1), w.I2CRowTimes[5][2] * page.GetLANTimeUnit(),
                1e-6 * page.GetLANTimeUnit());
    const double before = page.MarkerTime(1);
    // Row 2's address cell is empty, and row 3 was not decoded; neither double-click moves marker
    // 1.
    w.ui().strgridResult->setCurrentCell(2, 2);
    w.strgridResultDblClick();
    w.ui().strgridResult->setCurrentCell(3, 5);
    w.strgridResultDblClick();
    EXPECT_EQ(page.MarkerTime(1), before);
}

TEST_F(I2cWindowTest, TheSimulatedSensorReadIsListed) {
    Capture(usbkit::SimSignals::Protocols(), 250000.0, 0.02);
    // Naming channels 5 and 6 SCL and SDA makes the two combos select them, as checked below.
    page.SetChannelName(5, "SCL");
    page.SetChannelName(6, "SDA");
    page.LANRefreshChannelCombos();
    EXPECT_EQ(w.ui().cbChSCL->currentIndex(), 5);
    EXPECT_EQ(w.ui().cbChSDA->currentIndex(), 6);
    w.spbtDeCodeClick();
    EXPECT_TRUE(dialogs.messages.empty());
    // A pointer write, then a repeated start for a read whose second byte ends with NACK and stop.
    ASSERT_EQ(w.I2CRowCount, 3);
    ExpectRows({{"", "    Start", "1001000", "W", "ACK", "00000000", "ACK", ""},
                {"", "    Start", "1001000", "R", "ACK", "00011001", "ACK", ""},
                {"", "", "", "", "", "10000000", "NACK", "    Stop"}});
}

TEST_F(I2cWindowTest, ClockIntervalsOutsideTheBandBeepOnceEach) {
    // All clock intervals are 10 samples but for a stretched low phase (30) and the two idle gaps between
    // transfers; the band starts after eight intervals.
    I2cBus bus;
    // First transfer: address and one byte, then an idle gap of 40 quarters.
    bus.Idle().Start().Byte(0x90, 0).Byte(0x01, 0).Stop().Idle(40);
    // Bit(0, 5) stretches the first data bit's low phase to 5 quarters; the nine bits give data
    // 01100001 and an ACK.
    bus.Start().Byte(0x90, 0).Bit(0, 5).Bit(1).Bit(1).Bit(0).Bit(0).Bit(0).Bit(0).Bit(1).Bit(0).Stop().Idle(
        40);
    bus.Start().Byte(0x90, 0).Byte(0x03, 0).Stop().Idle();
    Capture(bus.data, 1e6);
    Pick(w.ui().cbChSCL, 0);
    Pick(w.ui().cbChSDA, 1);
    w.spbtDeCodeClick();
    // One beep for each of the three intervals out of band: the stretched low phase and the two
    // idle gaps.
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(w.I2CRowCount, 3);
    EXPECT_EQ(Cell(2, 5), "01100001");
    // No data: no estimate, no beep.
    beeps = 0;
    // An empty capture gives strLanI2cNoDataA and no beep.
    Capture({}, 1e6);
    w.spbtDeCodeClick();
    EXPECT_EQ(beeps, 0);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, Text(M::strLanI2cNoDataA));
}

TEST_F(I2cWindowTest, NoStartEmptiesTheTableAndAStartPastTheDataChangesNothing) {
    I2cBus bus;
    bus.Idle().Start().Byte(0x90, 0).Byte(0x01, 0).Stop().Idle();
    Capture(bus.data, 1e6);
    Pick(w.ui().cbChSCL, 0);
    Pick(w.ui().cbChSDA, 1);
    w.spbtDeCodeClick();
    ASSERT_EQ(Cell(1, 5), "00000001");
    // With marker 1 past the end of the data, decoding shows no message and leaves the grid as it
    // was.
    page.SetMarkerTime(1, 1e9);
    w.spbtDeCodeClick();
    EXPECT_EQ(Cell(1, 5), "00000001");
    EXPECT_TRUE(dialogs.messages.empty());
    // From the middle of the data byte on there is no start.
    page.SetMarkerTime(1, 150e-6 * page.GetLANTimeUnit());
    // Now no start is found after marker 1, so strLanI2cNoStart is shown and row 1 is cleared.
    w.spbtDeCodeClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, Text(M::strLanI2cNoStart));
    EXPECT_EQ(Cell(1, 5), "");
    EXPECT_EQ(Cell(1, 1), "");
}

TEST_F(I2cWindowTest, SeventyRowsMakeSeventyOneGridRows) {
    I2cBus bus;
    bus.Idle().Start().Byte(0x90, 0);
    for (int k = 0; k < 70; ++k)
        bus.Byte(k, 0);
    bus.Stop().Idle();
    Capture(bus.data, 1e6);
    Pick(w.ui().cbChSCL, 0);
    Pick(w.ui().cbChSDA, 1);
    w.spbtDeCodeClick();
    // One address and 70 data bytes make 70 rows, and the grid grows to 71 rows, row 0 included.
    EXPECT_EQ(w.I2CRowCount, 70);
    EXPECT_EQ(w.ui().strgridResult->rowCount(), 71);
    // The last byte is 69, 01000101 in binary, and carries the stop.
    EXPECT_EQ(Cell(70, 5), "01000101");
    EXPECT_EQ(Cell(70, 7), "    Stop");
    EXPECT_EQ(Cell(70, 0), "70");
}

TEST_F(I2cWindowTest, CellsTakeTheirOwnCharactersAndEnterRewritesThem) {
    // Column 2 takes seven digits, column 3 one character and column 5 eight digits; column 4 has
    // no mask.
    EXPECT_EQ(w.strgridResultGetEditMask(2), "0000000; ");
    EXPECT_EQ(w.strgridResultGetEditMask(3), "x; ");
    EXPECT_EQ(w.strgridResultGetEditMask(5), "00000000; ");
    EXPECT_EQ(w.strgridResultGetEditMask(4), "");
    struct KeyCase {
        int col;
        char key;
        bool taken;
    };
    // Columns 2 and 5 take only 0 and 1, column 3 takes r, W and backspace but no other letter or
    // digit, and column 6 is not filtered.
    for (const KeyCase& k : std::vector<KeyCase>{{2, '1', true},
                                                 {2, '2', false},
                                                 {5, '0', true},
                                                 {5, 'a', false},
                                                 {3, 'r', true},
                                                 {3, 'W', true},
                                                 {3, 'x', false},
                                                 {3, '1', false},
                                                 {3, '\b', true},
                                                 {6, 'z', true}})
        EXPECT_EQ(w.strgridResultKeyPress(k.col, QChar(k.key)), k.taken) << k.col << " " << k.key;

    EXPECT_EQ(w.strgridResultGetEditText(1, 2), "");
    // With cbAvtoFill checked, an empty cell opens for editing with its default: zeros for the
    // address and data, W for R/W; column 6 has none.
    w.ui().cbAvtoFill->setChecked(true);
    EXPECT_EQ(w.strgridResultGetEditText(1, 2), "0000000");
    EXPECT_EQ(w.strgridResultGetEditText(1, 3), "W");
    EXPECT_EQ(w.strgridResultGetEditText(1, 5), "00000000");
    EXPECT_EQ(w.strgridResultGetEditText(1, 6), "");
    SetCell(1, 5, "101");
    // A cell that already holds text opens with that text, even with cbAvtoFill checked.
    EXPECT_EQ(w.strgridResultGetEditText(1, 5), "101");

    SetCell(1, 2, "101");
    w.ui().strgridResult->setCurrentCell(1, 2);
    w.strgridResultEnter(1, 2);
    // Enter pads the address on the left with zeros to seven digits and moves the current row
    // down.
    EXPECT_EQ(Cell(1, 2), "0000101");
    EXPECT_EQ(w.ui().strgridResult->currentRow(), 2);
    w.strgridResultEnter(1, 5);
    EXPECT_EQ(Cell(1, 5), "00000101");
    SetCell(1, 3, "r");
    w.strgridResultEnter(1, 3);
    // The direction is upper-cased.
    EXPECT_EQ(Cell(1, 3), "R");
    // Emptied cells stay empty: an empty data cell ends the encoder's rows.
    for (const int col : {2, 5}) {
        SetCell(1, col, col == 2 ? "       " : "        ");
        w.strgridResultEnter(1, col);
        EXPECT_EQ(Cell(1, col), "") << col;
    }
}

TEST_F(I2cWindowTest, TheSpeedTakesThreeDigits) {
    EXPECT_EQ(w.ui().cbBaud->currentText(), "100");
    EXPECT_EQ(w.ui().cbBaud->count(), 2);
    // The box takes three characters; digit keys and backspace (8) are accepted, letters refused.
    EXPECT_EQ(w.ui().cbBaud->lineEdit()->maxLength(), 3);
    EXPECT_TRUE(w.cbBaudKeyPress('4'));
    EXPECT_FALSE(w.cbBaudKeyPress('k'));
    EXPECT_TRUE(w.cbBaudKeyPress(QChar(8)));
}

TEST_F(I2cWindowTest, ATypedSpeedStaysAsTyped) {
    // The box lists 100 and 400; what the user types is not completed to one of them.
    QLineEdit* edit = w.ui().cbBaud->lineEdit();
    // The focus event sets up the line edit as a click would, before the keys arrive.
    QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason); // as when the user clicks into the box
    QApplication::sendEvent(edit, &focus);
    for (const char* typed : {"10", "4", "40", "1"}) {
        edit->clear();
        for (const QChar c : QString::fromLatin1(typed)) {
            // The key code is Qt::Key_0 plus the digit, with the digit as the event's text.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + c.digitValue(), Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
        // Each typed prefix such as "10" or "4" stays as typed, not completed to 100 or 400.
        EXPECT_EQ(w.ui().cbBaud->currentText().toStdString(), typed);
    }
}

TEST_F(I2cWindowTest, EncodingChecksComeInOrder) {
    SetCell(1, 5, "00000001");
    w.spbtCodeClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // Outside generator mode, encoding stops at strLanUartNoG.
    EXPECT_EQ(dialogs.messages[0].text, Text(M::strLanUartNoG));
    GeneratorMode();
    ASSERT_GT(page.LANStepPeriod(), 0.0);
    // The speed is in kHz; a bit lasts 1 / (fast * 1000) s, so four steps a bit gives fast = 0.001
    // / (4 * step). A 10 us step, for example, gives 25.
    const int fast = static_cast<int>(0.001 / (4 * page.LANStepPeriod())); // four steps a bit: refused
    ASSERT_GE(fast, 10);
    ASSERT_LE(fast, 400);
    struct Step {
        int scl, sda;
        QString speed;
        QString text;
    };
    // Each step fixes the previous one's fault and shows the next check: SDA not on bus B, SCL not
    // on bus B, both on one line, speed not a number, speed out of range, too few steps a bit.
    const std::vector<Step> steps = {
        {9, 2, "100", Text(M::strLanI2cNoSDA)},
        {2, 9, "100", Text(M::strLanI2cNoSCL)},
        {9, 9, "100", Text(M::strLanI2cSDA_SCL)},
        {9, 12, "1x", FormatText(M::strLanUartErrBaud, {"1x"})},
        {9, 12, "9", Text(M::strLanI2cRngBaud)},
        {9, 12, QString::number(fast), FormatText(M::strLanI2cTdLessG, {QString::number(4 * fast)})},
    };
    for (const Step& s : steps) {
        Pick(w.ui().cbChSCL, s.scl);
        Pick(w.ui().cbChSDA, s.sda);
        w.ui().cbBaud->setEditText(s.speed);
        w.spbtCodeClick();
        EXPECT_EQ(dialogs.messages.back().text, s.text)
            << s.scl << " " << s.sda << " " << s.speed.toStdString();
    }
    w.ui().cbBaud->setEditText("10");
    // A blank data cell leaves nothing to encode, giving strLanI2cNoDataG.
    SetCell(1, 5, " ");
    w.spbtCodeClick();
    EXPECT_EQ(dialogs.messages.back().text, Text(M::strLanI2cNoDataG));
    // One message per click: the first, the six steps and the last.
    EXPECT_EQ(dialogs.messages.size(), steps.size() + 2);
}

TEST_F(I2cWindowTest, EncodedTransfersDecodeBackFromTheGeneratorsCopy) {
    GeneratorMode();
    Pick(w.ui().cbChSCL, 9);  // B.1
    Pick(w.ui().cbChSDA, 12); // B.4
    // Ten generator steps a bit.
    const int speed = static_cast<int>(0.001 / (10 * page.LANStepPeriod()) + 0.5);
    ASSERT_GE(speed, 10);
    ASSERT_LE(speed, 400);
    w.ui().cbBaud->setEditText(QString::number(speed));
    // Write, a row that continues it, a repeated start to read (the address from the rows above), a stop
    // and a new address, a repeated start to read it.
    const std::vector<std::array<const char*, 3>> table = {{"0000000", "W", "00000001"},
                                                           {"", "", "10000000"},
                                                           {"", "R", "11111111"},
                                                           {"1111111", "W", "01010101"},
                                                           {"", "R", "00000000"}};
    // Rows 3 and 5 leave the address empty and take it from the row above; row 2 has no address
    // and no direction, so it continues row 1's write.
    for (size_t k = 0; k < table.size(); ++k) {
        SetCell(static_cast<int>(k + 1), 2, table[k][0]);
        SetCell(static_cast<int>(k + 1), 3, table[k][1]);
        SetCell(static_cast<int>(k + 1), 5, table[k][2]);
    }
    // Every step gets bit 5 (B.5), so the check below can see that encoding keeps the other lines'
    // levels.
    page.GeneratorSteps().fill(0x20);
    page.SetMarkerTime(1, 0.0);
    w.spbtCodeClick();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(w.I2CRowCount, 5);
    // Acknowledges left to the slave show "?ACK"; the last byte of each read, which ends with a
    // stop, shows ACK.
    ExpectRows({{"", "    Start", "0000000", "W", "?ACK", "00000001", "?ACK", ""},
                {"", "", "", "", "", "10000000", "?ACK", ""},
                {"", "    Start", "0000000", "R", "?ACK", "11111111", "ACK", "    Stop"},
                {"", "    Start", "1111111", "W", "?ACK", "01010101", "?ACK", ""},
                {"", "    Start", "1111111", "R", "?ACK", "00000000", "ACK", "    Stop"}});
    // The first start's time is an eighth of a bit after marker 1; other lines keep their levels, both
    // lines end idle high.
    const double bit = 0.001 / speed;
    EXPECT_NEAR(w.I2CRowTimes[1][1], bit / 8, 1e-12);
    EXPECT_EQ(w.I2CRowTimes[1][2], kI2cNoTime);
    EXPECT_EQ(page.GeneratorSteps()[0] & 0x20, 0x20);
    // 0x12 is bits 1 and 4: SCL on B.1 and SDA on B.4 both end high.
    EXPECT_EQ(page.GeneratorSteps()[GeneratorTableSize - 1] & 0x12, 0x12);

    const LanChannelView scl = lan_test::GeneratorCopy(page, 1), sda = lan_test::GeneratorCopy(page, 4);
    // Decoding the generator copies of B.1 and B.4 from sample 0: nothing drives SDA low for the
    // slave's acknowledges, so they read NACK.
    const I2cDecode d = I2cDecodeLines(scl, sda, 0);
    ASSERT_EQ(d.rowCount, 5);
    const std::vector<Row> back = {{"", "    Start", "0000000", "W", "NACK", "00000001", "NACK", ""},
                                   {"", "", "", "", "", "10000000", "NACK", ""},
                                   {"", "    Start", "0000000", "R", "NACK", "11111111", "ACK", "    Stop"},
                                   {"", "    Start", "1111111", "W", "NACK", "01010101", "NACK", ""},
                                   {"", "    Start", "1111111", "R", "NACK", "00000000", "ACK", "    Stop"}};
    for (size_t r = 0; r < back.size(); ++r)
        for (size_t c = 1; c < 8; ++c)
            EXPECT_EQ(d.rows[r].cells[c].toStdString(), back[r][c]) << "row " << r + 1 << " column " << c;
}

TEST_F(I2cWindowTest, TheTerminalButtonIsShown) {
    w.show();
    QApplication::processEvents();
    // The terminal button is visible in this window, unlike in the 1-Wire window.
    EXPECT_TRUE(w.ui().sbHard->isVisible());
}

TEST(I2cWindowLayout, ItsTextsFitInEveryLanguage) {
    lan_test::ExpectLayoutFitsInEveryLanguage<TfmLAN_I2C>();
}

// ---- End to end on the simulated device ----------------------------------------------------------------

class I2cDeviceTest : public LanDeviceTest<TfmLAN_I2C> {
protected:
    void SetUp() override {
        LanDeviceTest::SetUp();
        // All generator steps start high, and beeps are silenced.
        page.GeneratorSteps().fill(0xFF);
        w.Beep = [] {};
    }
};

TEST_F(I2cDeviceTest, ACaptureOfTheProtocolSetListsTheSensorRead) {
    UseLines(usbkit::SimSignals::Protocols());
    ASSERT_TRUE(SetRate(250000.0));
    ASSERT_TRUE(Run());
    ASSERT_NE(page.ShownCapture(), nullptr);
    ASSERT_GT(page.ShownCapture()->BusACount, 0);
    Pick(w.ui().cbChSCL, 5);
    Pick(w.ui().cbChSDA, 6);
    // Decoding starts from marker 1, placed at Store().Line(5).first.
    page.SetMarkerTime(1, page.Store().Line(5).first);
    w.spbtDeCodeClick();
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_GE(w.I2CRowCount, 3);
    // 0x48: 1001000, a pointer write then a two-byte read.
    EXPECT_EQ(Cell(1, 2), "1001000");
    EXPECT_EQ(Cell(1, 3), "W");
    EXPECT_EQ(Cell(1, 5), "00000000");
    EXPECT_EQ(Cell(2, 2), "1001000");
    EXPECT_EQ(Cell(2, 3), "R");
    EXPECT_EQ(Cell(2, 5), "00011001");
    EXPECT_EQ(Cell(3, 5), "10000000");
    EXPECT_EQ(Cell(3, 6), "NACK");
    EXPECT_EQ(Cell(3, 7), "    Stop");
}

TEST_F(I2cDeviceTest, EncodedTransfersComeBackThroughTheLoopBack) {
    // B.0 and B.1 are looped back to A.6 and A.7.
    ASSERT_TRUE(SetRate(250000.0));
    GeneratorMode();
    Pick(w.ui().cbChSCL, 8);
    Pick(w.ui().cbChSDA, 9);
    // At 250 kHz, 25 kHz with ten steps a bit means 40 us a bit, so 4 us a step.
    w.ui().cbBaud->setEditText("25"); // ten steps a bit
    const std::vector<std::array<const char*, 3>> table = {
        {"1001000", "W", "00000001"}, {"", "", "10100101"}, {"", "R", "00111100"}};
    for (size_t k = 0; k < table.size(); ++k)
        for (int c : {0, 1, 2})
            w.ui().strgridResult->setItem(static_cast<int>(k + 1),
                                          c == 0   ? 2
                                          : c == 1 ? 3
                                                   : 5,
                                          new QTableWidgetItem(table[k][static_cast<size_t>(c)]));
    page.SetMarkerTime(1, 0.0);
    w.spbtCodeClick();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    // The encoded steps go out on B.0 and B.1 during this run and are captured on A.6 and A.7,
    // which are decoded below.
    ASSERT_TRUE(Run());
    ASSERT_NE(page.ShownCapture(), nullptr);
    ASSERT_GT(page.ShownCapture()->BusACount, 0);
    Pick(w.ui().cbChSCL, 6);
    Pick(w.ui().cbChSDA, 7);
    page.SetMarkerTime(1, page.Store().Line(6).first);
    w.spbtDeCodeClick();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    ASSERT_EQ(w.I2CRowCount, 3);
    // Nobody answers the address: the acknowledges the master leaves to the slave read NACK.
    ExpectGridRows(w, {{"", "    Start", "1001000", "W", "NACK", "00000001", "NACK", ""},
                       {"", "", "", "", "", "10100101", "NACK", ""},
                       {"", "    Start", "1001000", "R", "NACK", "00111100", "ACK", "    Stop"}});
}

} // namespace

/*
 * Checks the UART window by decoding RxD and TxD captures into hex columns 2 and 4, estimating the
 * baud rate, filtering typed speeds and checking its settings and encoding in order. Bytes also go
 * out through the generator and come back by its table copy, a loop-back capture or an exported
 * file. HexColumn turns a grid column into a byte string so whole texts can be compared with the
 * simulated ones. UartDeviceTest runs the same steps on data captured by the simulated device, and
 * the last case checks that the texts fit the layout.
 */
#include "logic/TfmLAN_UART.h"

#include "formats/sigrok_session.h"
#include "formats/vcd_file.h"
#include "frame/page_data_file.h"
#include "language/message_texts.h"
#include "logic/LANGeneratorEditor.h"
#include "logic/lan_export.h"
#include "logic/lan_result_grid.h"
#include "support/lan_window_fixture.h"
#include "ui_TfmLAN_UART.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace quarvel;
using M = MessageTextId;

namespace {

// The HEX cells of a column as bytes, rows 1..rows.
std::string HexColumn(const TfmLAN_UART& w, int col, int rows) {
    // Each cell is parsed as hex and cast to char, so a decoded text compares with std::string
    // directly.
    std::string s;
    for (int r = 1; r <= rows; ++r)
        s.push_back(static_cast<char>(lan_test::HexCell(w.ui().strgridResult, r, col)));
    return s;
}

// The page with a stream capture of bus A, sampled from the simulated device's lines.
class UartWindowTest : public LanWindowTest<TfmLAN_UART> {
protected:
    // Binds HexColumn to this fixture's window.
    std::string Column(int col, int rows) const { return HexColumn(w, col, rows); }
};

TEST_F(UartWindowTest, DecodesTheSimulatedTextAndItsReply) {
    // 60 ms at 250 kHz holds the whole simulated text on A.0 and its reply on A.1.
    Capture(usbkit::SimSignals::Protocols(), 250000.0, 0.06);
    Pick(w.ui().cbChRxD, 0);
    Pick(w.ui().cbChTxD, 1);
    w.spbtDeCodeClick();
    EXPECT_TRUE(dialogs.messages.empty());
    const std::string text(usbkit::SimUartText(0)), reply(usbkit::SimUartText(1));
    // At least the text length, since more traffic may follow the text in the capture.
    ASSERT_GE(w.UARTRxCount, static_cast<int>(text.size()));
    EXPECT_EQ(Column(2, static_cast<int>(text.size())), text);
    EXPECT_EQ(Column(4, static_cast<int>(reply.size())), reply);
    EXPECT_EQ(Cell(1, 1), "01001000"); // 'H'
    // Column 0 holds the row number.
    EXPECT_EQ(Cell(1, 0), "1");
    // These bytes fit within the grid's default row count, so the grid does not grow.
    EXPECT_EQ(w.ui().strgridResult->rowCount(), LanResultGrid::kDefaultRows);
    // The first byte starts 1 ms into the capture.
    EXPECT_NEAR(w.UARTRxTimes[1], 0.001, 1.0 / 250000.0);
}

TEST_F(UartWindowTest, ACaptureExportedAndOpenedAgainDecodesTheSameText) {
    struct Case {
        const char* name;
        const char* file;
        // save returns an empty string on success and an error text otherwise.
        QString (*save)(const QString&, const formats::LogicCaptureView&);
        formats::LogicImportResult (*load)(const QString&);
    };
    const Case cases[] = {
        {"sigrok session", "capture.sr", formats::SaveSigrokSession, formats::LoadSigrokSession},
        {"value change dump", "capture.vcd", formats::SaveVcd, formats::LoadVcd},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string text(usbkit::SimUartText(0)), reply(usbkit::SimUartText(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 60 ms of the simulated traffic holds the whole text on A.0 and the reply on A.1.
        Capture(usbkit::SimSignals::Protocols(), 250000.0, 0.06);
        const QString path = folder.filePath(QString::fromLatin1(c.file));
        // LANExportCapture wraps the page's current capture as the view the writers take.
        ASSERT_EQ(c.save(path, LANExportCapture(page).view), QString());

        // Another capture in between; the file's capture replaces it, the markers stay where they were.
        Capture(std::vector<std::uint8_t>(1000, 0xFF), 1e6);
        formats::LogicImportResult read = c.load(path);
        ASSERT_TRUE(read.capture) << read.detail.toStdString();
        ASSERT_TRUE(page.DataFile()->ApplyLogicImport(std::move(*read.capture)));
        // 0.06 s at 250 kHz is 15000 samples, so the file brought back the whole first capture,
        // not the 1000-sample one.
        ASSERT_EQ(page.Store().Line(0).count, 15000);

        Pick(w.ui().cbChRxD, 0);
        Pick(w.ui().cbChTxD, 1);
        // Sets the speed explicitly, since the box may hold a value from an earlier pass.
        w.ui().cbBaud->setEditText("9600");
        w.spbtDeCodeClick();
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
        ASSERT_GE(w.UARTRxCount, static_cast<int>(text.size()));
        ASSERT_GE(w.UARTTxCount, static_cast<int>(reply.size()));
        EXPECT_EQ(Column(2, static_cast<int>(text.size())), text);
        EXPECT_EQ(Column(4, static_cast<int>(reply.size())), reply);
        EXPECT_NEAR(w.UARTRxTimes[1], 0.001, 1.0 / 250000.0);
    }
}

TEST_F(UartWindowTest, AnEstimateSetsTheSpeedAndADoubleClickPutsMarker1OnAByte) {
    Capture(usbkit::SimSignals::Protocols(), 250000.0, 0.06);
    Pick(w.ui().cbChRxD, 0);
    w.ui().cbBaud->setEditText("300");
    // The estimate reads RxD and replaces the typed 300 with 9600.
    w.spbtCalcBaudClick();
    EXPECT_EQ(w.ui().cbBaud->currentText(), "9600");
    w.spbtDeCodeClick();
    // Row 3, column 1 selects Rx byte 3, so marker 1 should land on UARTRxTimes[3].
    w.ui().strgridResult->setCurrentCell(3, 1);
    w.strgridResultDblClick();
    EXPECT_NEAR(page.MarkerTime(1), w.UARTRxTimes[3] * page.GetLANTimeUnit(), 1e-6 * page.GetLANTimeUnit());
}

TEST_F(UartWindowTest, AnEstimateOfTwoMillionBaudShowsWhole) {
    // 0x55 frames at 2,000,000 baud sampled at 8 MHz.
    std::vector<std::uint8_t> samples;
    for (int frame = 0; frame < 20; ++frame)
        for (int bit = 0; bit < 10; ++bit) {
            // Bit 0 is the start bit (low), bit 9 the stop bit (high), and bits 1..8 carry 0x55
            // least significant bit first, at 4 samples per bit (8 MHz / 2 MHz).
            const int level = bit == 0 ? 0 : bit == 9 ? 1 : ((0x55 >> (bit - 1)) & 1);
            samples.insert(samples.end(), 4, static_cast<std::uint8_t>(level));
        }
    // 16 trailing idle-high samples close the last stop bit.
    samples.insert(samples.end(), 16, 1);
    Capture(samples, 8e6);
    Pick(w.ui().cbChRxD, 0);
    w.spbtCalcBaudClick();
    EXPECT_TRUE(dialogs.messages.empty());
    // The estimate shows every digit of 2000000.
    EXPECT_EQ(w.ui().cbBaud->currentText(), "2000000");
}

TEST_F(UartWindowTest, TheSpeedTakesDigitsOnlyAndSixOfThemWhenTyped) {
    QLineEdit* edit = w.ui().cbBaud->lineEdit();
    edit->setText("");
    // Inserts a character only when the key filter accepts it. Letters and the minus sign are
    // refused, and the text ends at six digits.
    for (QChar c : QString("12a34-5678"))
        if (w.cbBaudKeyPress(c)) edit->insert(c);
    EXPECT_EQ(edit->text(), "123456");
    // Backspace still passes at full length.
    EXPECT_TRUE(w.cbBaudKeyPress(QChar(8)));
}

TEST_F(UartWindowTest, ATypedSpeedStaysAsTyped) {
    // The box lists the usual speeds; what the user types is not completed to one of them.
    QLineEdit* edit = w.ui().cbBaud->lineEdit();
    // Focus first, as a click would give it, so the combo box handles the typed keys.
    QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason); // as when the user clicks into the box
    QApplication::sendEvent(edit, &focus);
    for (const char* typed : {"960", "1152", "3"}) {
        edit->clear();
        for (const QChar c : QString::fromLatin1(typed)) {
            // Sends real key presses with the digit key code and text, so the combo's own
            // completion would act if it were on.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + c.digitValue(), Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
        EXPECT_EQ(w.ui().cbBaud->currentText().toStdString(), typed);
    }
}

TEST_F(UartWindowTest, SpeedErrorsLeaveTheTableAsItWas) {
    Capture(usbkit::SimSignals::Protocols(), 250000.0, 0.03);
    w.spbtDeCodeClick();
    // Decodes once with the default speed and keeps a cell to check that failed decodes leave it
    // untouched.
    const QString before = Cell(1, 2);
    for (const char* text : {"96x", "200", "230400"}) {
        dialogs.messages.clear();
        w.ui().cbBaud->setEditText(text);
        w.spbtDeCodeClick();
        ASSERT_EQ(dialogs.messages.size(), 1u) << text;
        // "96x" is not a number, so its message names the text; "200" and "230400" are numbers out
        // of range.
        EXPECT_EQ(dialogs.messages[0].text, QString(text) == "96x" ? FormatText(M::strLanUartErrBaud, {text})
                                                                   : Text(M::strLanUartRngBaud));
        EXPECT_EQ(Cell(1, 2), before);
    }
}

TEST_F(UartWindowTest, TooFewSamplesPerBitAreReportedForBothLinesTogether) {
    Capture(usbkit::SimSignals::Protocols(), 200000.0, 0.01);
    w.ui().cbBaud->setEditText("115200");
    w.spbtDeCodeClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // One message for both lines: an RxD and a TxD line joined by CR LF, and nothing is decoded.
    EXPECT_EQ(dialogs.messages[0].text, FormatText(M::strLanUartTdDecode, {"RxD", "230400"}) + "\r\n" +
                                            FormatText(M::strLanUartTdDecode, {"TxD", "230400"}));
    EXPECT_EQ(w.UARTRxCount, 0);
}

TEST_F(UartWindowTest, TwoStopBitsAndAParityExcludeEachOther) {
    w.ui().cbStopBit->setCurrentIndex(1);
    w.cbStopBitChange();
    // Picking a parity at index 2 while two stop bits are set resets the stop bits to one.
    w.ui().cbCRCBit->setCurrentIndex(2);
    w.cbCRCBitChange();
    EXPECT_EQ(w.ui().cbStopBit->currentIndex(), 0);
    w.ui().cbStopBit->setCurrentIndex(1);
    // Going back to two stop bits then clears the parity.
    w.cbStopBitChange();
    EXPECT_EQ(w.ui().cbCRCBit->currentIndex(), 0);
}

TEST_F(UartWindowTest, ChannelListsPickLinesByNameUntilTheUserPicks) {
    EXPECT_EQ(w.ui().cbChRxD->count(), 16);
    // Names containing rxd or txd, in lowercase or mixed case, select those lines when the combos
    // are refreshed.
    page.SetChannelName(5, "uart rxd");
    page.SetChannelName(11, "TxD out");
    page.LANRefreshChannelCombos();
    EXPECT_EQ(w.ui().cbChRxD->currentIndex(), 5);
    EXPECT_EQ(w.ui().cbChTxD->currentIndex(), 11);
    EXPECT_EQ(w.ui().cbChRxD->itemText(5), "uart rxd");
    Pick(w.ui().cbChTxD, 2);
    // A user pick sets the Tag to 1, and AutoSelectChannels then leaves that combo as picked.
    EXPECT_EQ(w.ui().cbChTxD->property("Tag").toInt(), 1);
    w.AutoSelectChannels();
    EXPECT_EQ(w.ui().cbChTxD->currentIndex(), 2);
}

TEST_F(UartWindowTest, EncodingChecksComeInOrder) {
    w.spbtCodeClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // Outside generator mode encoding stops first with strLanUartNoG.
    EXPECT_EQ(dialogs.messages[0].text, Text(M::strLanUartNoG));
    GeneratorMode();
    Pick(w.ui().cbChTxD, 3);
    w.spbtCodeClick();
    EXPECT_EQ(dialogs.messages.back().text, Text(M::strLanUartNoGTxd));
    Pick(w.ui().cbChTxD, 8);
    w.spbtCodeClick();
    EXPECT_EQ(dialogs.messages.back().text, Text(M::strLanUartNoDataG));
}

TEST_F(UartWindowTest, EncodedBytesComeBackThroughTheGeneratorAndTheLoopBack) {
    GeneratorMode();
    Pick(w.ui().cbChTxD, 8); // B.0, looped back to A.6
    // 0x00 and 0xFF cover all-low and all-high data bits.
    const std::vector<int> bytes = {'Q', 'v', 0x00, 0xFF, 0x81};
    SetHexColumn(4, bytes);
    // 20 generator steps per bit.
    const double stepPeriod = page.LANStepPeriod();
    // Baud for 20 generator steps per bit, truncated to an integer as the box holds it.
    w.ui().cbBaud->setEditText(QString::number(static_cast<int>(1.0 / (20 * stepPeriod))));
    page.SetMarkerTime(1, 0.0);
    w.spbtCodeClick();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(w.UARTTxCount, static_cast<int>(bytes.size()));
    const std::vector<double> encoded(w.UARTTxTimes.begin() + 1, w.UARTTxTimes.begin() + 1 + w.UARTTxCount);

    // Read back through the generator's copy of its table.
    const LanChannelView g = lan_test::GeneratorCopy(page, 0);
    const UartLineDecode back = UartDecodeLine(g, 0, 20 * stepPeriod, {});
    std::vector<int> values;
    for (const LanDecodedByte& b : back.bytes)
        values.push_back(b.value);
    EXPECT_EQ(values, bytes);

    // The device plays the table on B.0, which bus A reads on A.6: decode A.6 from a capture at 4x the step
    // rate.
    const double baud = 1.0 / (20 * stepPeriod);
    // Four samples per generator step (80 per bit) over the whole table. The lambda clamps the
    // step so the last sample stays inside the table.
    Capture(usbkit::SimSignals::Defaults(), 4.0 / stepPeriod, GeneratorTableSize * stepPeriod, [&](double t) {
        const auto step = static_cast<size_t>(t / stepPeriod);
        return page.GeneratorSteps()[std::min<size_t>(step, GeneratorTableSize - 1)];
    });
    // Uses the same truncated baud as the encoder.
    w.ui().cbBaud->setEditText(QString::number(static_cast<int>(baud)));
    Pick(w.ui().cbChRxD, 6);
    w.spbtDeCodeClick();
    ASSERT_EQ(w.UARTRxCount, static_cast<int>(bytes.size()));
    for (size_t k = 0; k < bytes.size(); ++k)
        EXPECT_EQ(Cell(static_cast<int>(k + 1), 2).toInt(nullptr, 16), bytes[k]);
}

TEST_F(UartWindowTest, ADecodeKeepsTheBytesTypedForTheGeneratorAndReadsTheSameLineAlike) {
    GeneratorMode();
    Pick(w.ui().cbChTxD, 8); // B.0
    const std::string bytes = "OK!\r\n";
    SetHexColumn(4, bytes);
    const double stepPeriod = page.LANStepPeriod();
    w.ui().cbBaud->setEditText(QString::number(static_cast<int>(1.0 / (20 * stepPeriod))));
    page.SetMarkerTime(1, 0.0);
    w.spbtCodeClick();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    const std::vector<double> encoded(w.UARTTxTimes.begin() + 1, w.UARTTxTimes.begin() + 1 + w.UARTTxCount);
    // RxD reads the generator's line back from a marker inside the first frame and from before it; the
    // TxD column keeps what was typed, and its times what the encoder wrote.
    Pick(w.ui().cbChRxD, 8);
    // Decodes from time 0 and from midway between the first two start bits, inside the first
    // frame.
    for (const double at : {0.0, 0.5 * encoded[1] + 0.5 * encoded[0]}) {
        page.SetMarkerTime(1, at * page.GetLANTimeUnit());
        w.spbtDeCodeClick();
        ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
        EXPECT_EQ(Column(4, static_cast<int>(bytes.size())), bytes);
        EXPECT_EQ(Cell(static_cast<int>(bytes.size()) + 1, 4), "");
        EXPECT_EQ(w.UARTTxCount, static_cast<int>(bytes.size()));
        EXPECT_EQ(w.UARTTxTimes[1], encoded[0]);
        // From inside the first frame, RxD starts with the second byte.
        EXPECT_EQ(Column(2, w.UARTRxCount), bytes.substr(at == 0.0 ? 0 : 1)) << at;
    }
}

TEST_F(UartWindowTest, ADecodeOfManyBytesGrowsTheTableBeforeWritingIt) {
    // 115200 baud without pauses, four samples per bit: over 20000 frames; the table keeps 20001.
    std::vector<std::uint8_t> samples(20050 * 40 + 40, 1);
    // i + 40 < size leaves the final 40 samples idle high. p is the bit position in the frame, and
    // value is the frame number's low byte.
    for (size_t i = 0; i + 40 < samples.size(); ++i) {
        const auto bit = static_cast<std::int64_t>(i / 4);
        const std::int64_t p = bit % 10;
        const int value = static_cast<int>((bit / 10) & 0xFF);
        samples[i] = static_cast<std::uint8_t>(p == 0 ? 0 : p == 9 ? 1 : (value >> (p - 1)) & 1);
    }
    w.ui().cbBaud->setEditText("115200");
    // 460800 Hz is four samples per bit at 115200 baud.
    Capture(samples, 460800.0);
    Pick(w.ui().cbChRxD, 0);
    // Both lines read the same samples from time 0, so both columns reach the row limit.
    Pick(w.ui().cbChTxD, 0);
    page.SetMarkerTime(1, 0.0);
    page.SetMarkerTime(2, 0.0);
    w.spbtDeCodeClick();
    // The decode stops at kLanDecodeMaxRows, and the grid grows to one row more before it is
    // written.
    EXPECT_EQ(w.UARTRxCount, kLanDecodeMaxRows);
    EXPECT_EQ(w.ui().strgridResult->rowCount(), kLanDecodeMaxRows + 1);
    EXPECT_EQ(Cell(kLanDecodeMaxRows, 2), "20"); // byte 20000 = 0x4E20 low byte
    EXPECT_EQ(Cell(kLanDecodeMaxRows, 0), QString::number(kLanDecodeMaxRows));
}

TEST_F(UartWindowTest, TheHiddenTerminalButtonClosesTheWindowAndShowsTheTerminalModallyOnItsPage) {
    EXPECT_TRUE(w.ui().sbHard->isHidden());
    lan_test::ExpectTerminalButtonShows(w, "tsUART");
}

// ---- End to end on the simulated device: captured through the page's run and the device link ------------

class UartDeviceTest : public LanDeviceTest<TfmLAN_UART> {
protected:
    std::string Column(int col, int rows) const { return HexColumn(w, col, rows); }
};

// The simulated device captures at 250 kHz, then the speed is estimated and both lines are decoded
// from the start of the capture.
TEST_F(UartDeviceTest, ACaptureAt250kHzGivesTheSpeedAndTheTextOfBothLines) {
    UseLines(usbkit::SimSignals::Protocols());
    ASSERT_TRUE(SetRate(250000.0));
    ASSERT_TRUE(Run());
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    // The page reports exactly the rate that was set.
    ASSERT_EQ(page.LANSamplePeriod(), 1.0 / 250000.0);
    // 50000 samples at 250 kHz is 0.2 s.
    ASSERT_GE(page.Store().Line(0).count, 50000); // more than 0.2 s: four texts and their replies

    Pick(w.ui().cbChRxD, 0);
    Pick(w.ui().cbChTxD, 1);
    w.ui().cbBaud->setEditText("1200");
    // The estimate replaces the typed 1200 with 9600.
    w.spbtCalcBaudClick();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(w.ui().cbBaud->currentText(), "9600");

    page.SetMarkerTime(1, page.Store().Line(0).first);
    page.SetMarkerTime(2, page.Store().Line(0).first);
    w.spbtDeCodeClick();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    const std::string text(usbkit::SimUartText(0)), reply(usbkit::SimUartText(1));
    const std::string rx = Column(2, w.UARTRxCount), tx = Column(4, w.UARTTxCount);
    // The capture starts anywhere in the traffic: whole texts follow, one every 50 ms.
    const size_t first = rx.find(text);
    ASSERT_NE(first, std::string::npos) << rx;
    EXPECT_NE(rx.find(text + text + text), std::string::npos) << rx;
    EXPECT_NE(tx.find(reply + reply + reply), std::string::npos) << tx;
    // Bytes of one text lie one frame (ten bits) apart.
    const double frame = 10.0 / 9600.0;
    // String index first is row first+1, so these are the text's second and third bytes; 10/9600 s
    // is about 1.04 ms, with two samples (8 us) of slack.
    EXPECT_NEAR(w.UARTRxTimes[first + 2] - w.UARTRxTimes[first + 1], frame, 2.0 * page.LANSamplePeriod());

    // A double-click on a row puts marker 1 on its byte.
    const int row = static_cast<int>(first) + 5;
    w.ui().strgridResult->setCurrentCell(row, 2);
    w.strgridResultDblClick();
    EXPECT_NEAR(page.MarkerTime(1), w.UARTRxTimes[static_cast<size_t>(row)] * page.GetLANTimeUnit(),
                page.LANSamplePeriod() * page.GetLANTimeUnit());
}

TEST_F(UartDeviceTest, BytesEncodedOnB0ComeBackOnA6WhenTheGeneratorRuns) {
    ASSERT_TRUE(SetRate(250000.0)); // the generator steps at 250 kHz
    GeneratorMode();
    // The generator run captures in buffer mode.
    ASSERT_TRUE(page.BufferMode());
    Pick(w.ui().cbChTxD, 8); // B.0
    const std::string bytes = "Hi!\r\n";
    SetHexColumn(4, bytes);
    page.SetMarkerTime(1, 0.0);
    w.spbtCodeClick();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(w.UARTTxCount, static_cast<int>(bytes.size()));
    const std::vector<double> encoded(w.UARTTxTimes.begin() + 1, w.UARTTxTimes.begin() + 1 + w.UARTTxCount);

    ASSERT_TRUE(Run());
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    ASSERT_NE(page.ShownCapture(), nullptr);
    // The shown capture holds one sample per generator table step.
    ASSERT_EQ(page.ShownCapture()->BusACount, GeneratorTableSize);
    Pick(w.ui().cbChRxD, 6); // A.6: B.0 looped back
    page.SetMarkerTime(1, page.Store().Line(6).first);
    w.spbtDeCodeClick();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    ASSERT_EQ(w.UARTRxCount, static_cast<int>(bytes.size()));
    EXPECT_EQ(Column(2, w.UARTRxCount), bytes);
    // Each byte starts where the encoder put its start bit.
    for (int k = 1; k <= w.UARTRxCount; ++k)
        EXPECT_NEAR(w.UARTRxTimes[static_cast<size_t>(k)], encoded[static_cast<size_t>(k - 1)],
                    2.0 * page.LANStepPeriod())
            << k;
}

TEST(UartWindowLayout, ItsTextsFit) {
    // A standalone window with fake dialogs is shown and laid out before its texts are checked for
    // fit.
    FakeDialogs dialogs;
    TfmLAN_UART w;
    w.show();
    QApplication::processEvents();
    layout_check::ExpectLayoutFits(&w);
}

} // namespace

/*
 * Checks the SPI window by decoding captures into its result grid, encoding typed bytes for the
 * generator and rejecting bad input in a fixed order. The LanWindowTest fixture supplies the page,
 * the window w, the recorded dialogs and the helpers Capture, Pick, Cell and SetHexColumn. Each
 * decode follows the same order: capture, pick the lines, click decode, then read SPIMosiCount,
 * SPIMosiTimes, SPIMisoTimes and the grid cells. Marker 1 sets where decoding starts, and a
 * double-click on a grid row moves it. The SpiDeviceTest cases run the same steps on data captured
 * through the simulated device.
 */
#include "logic/TfmLAN_SPI.h"

#include "language/message_texts.h"
#include "logic/LANGeneratorEditor.h"
#include "logic/lan_result_grid.h"
#include "support/lan_window_fixture.h"
#include "ui_TfmLAN_SPI.h"

#include <QLabel>
#include <QLineEdit>

#include <cmath>

using namespace quarvel;
using M = MessageTextId;

namespace {

// Adds a helper that picks all three lines with one call.
class SpiWindowTest : public LanWindowTest<TfmLAN_SPI> {
protected:
    // Picks SCK, MOSI and MISO by combo index; callers pass bus lines, as in 2, 3, 4 for the
    // simulated protocol signals.
    void PickLines(int sck, int mosi, int miso) {
        Pick(w.ui().cbChSCK, sck);
        Pick(w.ui().cbChMOSI, mosi);
        Pick(w.ui().cbChMISO, miso);
    }
};

TEST_F(SpiWindowTest, DecodesTheSimulatedTransfers) {
    // The transfers begin at 0.5 ms and repeat every 5 ms, so 20 ms at 250 kHz holds four of them:
    // 0.5, 5.5, 10.5 and 15.5 ms.
    Capture(usbkit::SimSignals::Protocols(), 250000.0, 0.02);
    PickLines(2, 3, 4);
    w.spbtDeCodeClick();
    EXPECT_TRUE(dialogs.messages.empty());
    // Four transfers of three bytes each give 12 bytes.
    ASSERT_EQ(w.SPIMosiCount, 12);
    for (int k = 0; k < 12; ++k) {
        // Grid rows are 1-based, so row k+1 holds byte k: k/3 picks the transfer and k%3 the byte
        // in it, so k=5 is transfer 1, byte 2, on row 6. Column 4 holds MOSI in hex and column 2
        // holds MISO.
        EXPECT_EQ(Cell(k + 1, 4).toInt(nullptr, 16),
                  usbkit::SimSpiTransfer(k / 3, true)[static_cast<size_t>(k % 3)]);
        EXPECT_EQ(Cell(k + 1, 2).toInt(nullptr, 16),
                  usbkit::SimSpiTransfer(k / 3, false)[static_cast<size_t>(k % 3)]);
    }
    // Column 3 shows the first MOSI byte in binary, most significant bit first (0x9F).
    EXPECT_EQ(Cell(1, 3), "10011111");
    // Twelve bytes leave the grid at 65 rows, while eighty bytes grow it to 81 in
    // EightyBytesMakeEightyOneRows.
    EXPECT_EQ(w.ui().strgridResult->rowCount(), 65);
    // A byte starts half a clock period (50 us at 10 kHz) before its first sampling edge: the transfers begin
    // at 0.5 ms and every 5 ms, a byte lasts 0.8 ms. The mean time between clock changes, pauses included,
    // is twice that and would put a byte on the clock edge before it.
    for (int k = 0; k < 12; ++k) {
        // For k=4 (transfer 1, byte 1): 0.0005 + 0.005 + 0.0008 = 0.0063 s. The tolerance is just
        // over one sample period at 250 kHz (4 us), and the time arrays are 1-based like the rows.
        const double start = 0.0005 + 0.005 * (k / 3) + 0.0008 * (k % 3);
        EXPECT_NEAR(w.SPIMosiTimes[static_cast<size_t>(k + 1)], start, 4.1e-6) << k;
        EXPECT_NEAR(w.SPIMisoTimes[static_cast<size_t>(k + 1)], start, 4.1e-6) << k;
    }
    // Row 2 is byte index 1, which starts at 0.0005 + 0.0008 = 0.0013 s. The double-click moves
    // marker 1 there, scaled by the page's time unit.
    w.ui().strgridResult->setCurrentCell(2, 3);
    w.strgridResultDblClick();
    EXPECT_NEAR(page.MarkerTime(1), 0.0013 * page.GetLANTimeUnit(), 4.1e-6 * page.GetLANTimeUnit());
}

TEST_F(SpiWindowTest, ADecodeKeepsTheMosiBytesTypedForTheGenerator) {
    GeneratorMode();
    const std::vector<int> bytes = {0x9F, 0x00, 0x5A};
    // Types the three MOSI bytes into column 4, which the encoder then writes to the generator.
    SetHexColumn(4, bytes);
    Pick(w.ui().cbChSCK, 9);
    Pick(w.ui().cbChMOSI, 12);
    Pick(w.ui().cbChMISO, 12); // reads the generator's MOSI back
    // 0.001 / (10 steps) gives the clock in thousands of hertz for ten generator steps per period,
    // so the box takes kHz.
    w.ui().edBaud->setText(QString::number(static_cast<int>(0.001 / (10 * page.LANStepPeriod()))));
    // A quiet lead before the bytes: a decode from inside the first byte frames from their start.
    page.SetMarkerTime(1, 40 * page.LANStepPeriod() * page.GetLANTimeUnit());
    w.spbtCodeClick();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    // Keeps the encoder's start times of the three bytes to compare with after the decode.
    const std::vector<double> encoded(w.SPIMosiTimes.begin() + 1, w.SPIMosiTimes.begin() + 4);
    // From a marker inside the first byte MISO lists the two bytes after it; MOSI keeps all three typed.
    page.SetMarkerTime(1, 0.5 * (encoded[0] + encoded[1]) * page.GetLANTimeUnit());
    w.spbtDeCodeClick();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    // MOSI keeps the three typed bytes, but MISO is read from the marker and loses the byte the
    // marker cuts into.
    EXPECT_EQ(w.SPIMosiCount, 3);
    ASSERT_EQ(w.SPIMisoCount, 2);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Cell(k + 1, 4).toInt(nullptr, 16), bytes[static_cast<size_t>(k)]);
        EXPECT_EQ(w.SPIMosiTimes[static_cast<size_t>(k + 1)], encoded[static_cast<size_t>(k)]);
    }
    // The two MISO rows are typed bytes 1 and 2, so the generator's line reads back unchanged from
    // the second byte on.
    EXPECT_EQ(Cell(1, 2).toInt(nullptr, 16), bytes[1]);
    EXPECT_EQ(Cell(2, 2).toInt(nullptr, 16), bytes[2]);
    EXPECT_EQ(Cell(3, 2), "");
    EXPECT_EQ(Cell(4, 4), "");
}

TEST_F(SpiWindowTest, AMarkerInsideAByteListsTheFollowingBytesRightOrSaysTheFramingIsAGuess) {
    Capture(usbkit::SimSignals::Protocols(), 250000.0, 0.02);
    PickLines(2, 3, 4);
    w.spbtDeCodeClick();
    ASSERT_EQ(w.SPIMosiCount, 12);
    // The marker midway between bytes 1 and 2 drops the first byte, leaving 11.
    page.SetMarkerTime(1, 0.5 * (w.SPIMosiTimes[1] + w.SPIMosiTimes[2]) * page.GetLANTimeUnit());
    w.spbtDeCodeClick();
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_EQ(w.SPIMosiCount, 11);
    // After dropping byte 0, row k holds the original byte k, so k=1 is transfer 0, byte 1.
    for (int k = 1; k < 12; ++k)
        EXPECT_EQ(Cell(k, 4).toInt(nullptr, 16),
                  usbkit::SimSpiTransfer(k / 3, true)[static_cast<size_t>(k % 3)])
            << k;

    // A clock running from the first sample: the bytes are counted from the marker, and the window says so.
    std::vector<std::uint8_t> samples(400);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint8_t>(((i / 2) % 2) << 2);
    Capture(samples, 1e6);
    // At 9 us the marker lies inside the running clock with no pause before it. The decode still
    // counts bytes from there, but it reports strLanSpiNoPause.
    page.SetMarkerTime(1, 9e-6 * page.GetLANTimeUnit());
    w.spbtDeCodeClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, Text(M::strLanSpiNoPause));
    EXPECT_GT(w.SPIMosiCount, 0);
}

TEST_F(SpiWindowTest, EmptyLinesAreReportedAndAStartPastTheDataChangesNothing) {
    // Before any capture the lines hold no data, and the decode reports strLanSpiNoDataA.
    w.spbtDeCodeClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, Text(M::strLanSpiNoDataA));
    Capture(usbkit::SimSignals::Protocols(), 250000.0, 0.01);
    PickLines(2, 3, 4);
    w.spbtDeCodeClick();
    const int before = w.SPIMosiCount;
    // A marker far past the 10 ms capture leaves the previous result as it was and adds no
    // message; the list still holds only the first one.
    page.SetMarkerTime(1, 1e9);
    w.spbtDeCodeClick();
    EXPECT_EQ(w.SPIMosiCount, before);
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(SpiWindowTest, EightyBytesMakeEightyOneRows) {
    // Mode 0 at 25 kHz sampled at 250 kHz: eighty bytes without pauses.
    const auto busA = [](double t) {
        // The first bit period is silent (bit -1), so bits 0..639 carry 80 bytes of 8 bits; with
        // the 1e-9 nudge, exact bit boundaries floor to the right bit.
        const auto bit = static_cast<std::int64_t>(t * 25000.0 + 1e-9) - 1;
        // Outside the bytes the lines sit at 0x18: the clock (bit 2) low, and bits 3 and 4 high.
        if (bit < 0 || bit >= 640) return static_cast<std::uint8_t>(0x18);
        // The phase is the fraction through the bit; the clock goes high for the second half,
        // giving mode 0 with 10 samples per bit at 250 kHz.
        const double phase = t * 25000.0 - std::floor(t * 25000.0 + 1e-9);
        // Byte n carries the value n, sent most significant bit first on bit 3 (MOSI).
        const int mosi = static_cast<int>(bit / 8) & 0xFF;
        const int level = (mosi >> (7 - bit % 8)) & 1;
        return static_cast<std::uint8_t>((phase >= 0.5 ? 0x04 : 0) | (level << 3) | 0x10);
    };
    Capture(lan_test::SampleBusA(busA, 250000.0, 0.03), 250000.0);
    PickLines(2, 3, 4);
    w.spbtDeCodeClick();
    ASSERT_EQ(w.SPIMosiCount, 80);
    EXPECT_EQ(w.ui().strgridResult->rowCount(), 81);
    // Row 80 holds byte 79, which is 0x4F.
    EXPECT_EQ(Cell(80, 4), "4F");
}

TEST_F(SpiWindowTest, PicturesFollowModeAndOrder) {
    const QImage mode0 = w.ui().imInfoSCK->pixmap().toImage();
    // Polarity and phase at index 1 give mode 3, whose clock picture differs from the mode 0 one
    // taken first.
    w.ui().cbPolarity->setCurrentIndex(1);
    w.ui().cbPhase->setCurrentIndex(1);
    EXPECT_NE(w.ui().imInfoSCK->pixmap().toImage(), mode0);
    const QImage msb = w.ui().imInfoData->pixmap().toImage();
    w.ui().cbOrder->setCurrentIndex(1);
    EXPECT_NE(w.ui().imInfoData->pixmap().toImage(), msb);
    EXPECT_FALSE(msb.isNull());
}

TEST_F(SpiWindowTest, TheRateTakesDigitsOnly) {
    // Digits and backspace (8) are accepted and letters refused; the box holds at most three
    // characters.
    EXPECT_TRUE(w.edBaudKeyPress('7'));
    EXPECT_FALSE(w.edBaudKeyPress('k'));
    EXPECT_TRUE(w.edBaudKeyPress(QChar(8)));
    EXPECT_EQ(w.ui().edBaud->maxLength(), 3);
}

TEST_F(SpiWindowTest, EncodingChecksComeInOrder) {
    struct Step {
        int mosi, sck;
        const char* rate;
        M text;
    };
    // Outside generator mode the first check fires, with a message text shared with the UART
    // window.
    w.spbtCodeClick();
    EXPECT_EQ(dialogs.messages.back().text, Text(M::strLanUartNoG));
    GeneratorMode();
    // Each step clears the fault the step before reported, so the next check speaks: MOSI line,
    // SCK line, MOSI equal to SCK, rate range, and finally valid settings with no typed bytes.
    const std::vector<Step> steps = {{2, 9, "100", M::strLanSpiNoGMOSI},
                                     {9, 2, "100", M::strLanSpiNoGSCK},
                                     {9, 9, "100", M::strLanSpiMOSI_SCK},
                                     {9, 8, "4", M::strLanSpiRngBaud},
                                     {9, 8, "100", M::strLanSpiNoDataG}};
    for (const Step& s : steps) {
        Pick(w.ui().cbChMOSI, s.mosi);
        Pick(w.ui().cbChSCK, s.sck);
        w.ui().edBaud->setText(s.rate);
        w.spbtCodeClick();
        EXPECT_EQ(dialogs.messages.back().text, Text(s.text)) << s.mosi << " " << s.sck << " " << s.rate;
    }
}

TEST_F(SpiWindowTest, EncodedBytesDecodeBackFromTheGeneratorsCopy) {
    GeneratorMode();
    const std::vector<int> bytes = {0x9F, 0x00, 0xFF, 0x5A, 0x81};
    SetHexColumn(4, bytes);
    for (int mode = 0; mode < 4; ++mode)
        for (int order = 0; order < 2; ++order) {
            // mode/2 gives the polarity and mode%2 the phase, so all four SPI modes run, each with
            // both bit orders.
            w.ui().cbPolarity->setCurrentIndex(mode / 2);
            w.ui().cbPhase->setCurrentIndex(mode % 2);
            w.ui().cbOrder->setCurrentIndex(order);
            Pick(w.ui().cbChSCK, 9);
            Pick(w.ui().cbChMOSI, 12);
            // Ten generator steps per clock period.
            w.ui().edBaud->setText(QString::number(static_cast<int>(0.001 / (10 * page.LANStepPeriod()))));
            // Encoding starts at time 0 on each pass, so each pass rewrites the same stretch of
            // the generator table.
            page.SetMarkerTime(1, 0.0);
            w.spbtCodeClick();
            ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
            EXPECT_EQ(w.SPIMosiCount, 5);
            const LanChannelView sck = lan_test::GeneratorCopy(page, 1),
                                 mosi = lan_test::GeneratorCopy(page, 4);
            // MOSI is passed as MISO too. Decoding starts at index 0 with the same polarity, phase
            // and LSB-first flag used to encode.
            const SpiDecode d = SpiDecodeLines(sck, mosi, mosi, 0, {mode / 2, mode % 2, order == 1});
            ASSERT_EQ(d.pairs.size(), bytes.size()) << mode << order;
            for (size_t k = 0; k < bytes.size(); ++k)
                EXPECT_EQ(d.pairs[k].mosi, bytes[k]);
        }
}

TEST_F(SpiWindowTest, TheHiddenTerminalButtonClosesTheWindowAndShowsTheTerminalModallyOnItsPage) {
    EXPECT_TRUE(w.ui().sbHard->isHidden());
    lan_test::ExpectTerminalButtonShows(w, "tsSPI");
}

// ---- End to end on the simulated device: captured through the page's run and the device link ------------

using SpiDeviceTest = LanDeviceTest<TfmLAN_SPI>;

// The simulated device runs and captures at 250 kHz, and the bytes are decoded from a clock pause
// found in the capture.
TEST_F(SpiDeviceTest, ACaptureAt250kHzDecodesTheTransfersFromAPause) {
    UseLines(usbkit::SimSignals::Protocols());
    ASSERT_TRUE(SetRate(250000.0));
    ASSERT_TRUE(Run());
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    // Marker 1 where the user would put it: in the first pause of the clock (1 ms low), since bytes are
    // counted from there.
    const LanChannelView sck = page.Store().Channel(2);
    // Counts consecutive low samples of SCK and resets on a high sample. 250 lows at 250 kHz is 1
    // ms, so pause lands 1 ms into the first pause.
    std::int64_t low = 0, pause = -1;
    for (std::int64_t i = 0; i < sck.count && pause < 0; ++i) {
        low = (sck.data[static_cast<size_t>(i)] >> sck.bit) & 1 ? 0 : low + 1;
        if (low == 250) pause = i;
    }
    ASSERT_GT(pause, 0);
    const LanLineFacts f = page.Store().Line(2);
    // Converts the sample index to time from the line's first sample time and step.
    page.SetMarkerTime(1, f.first + static_cast<double>(pause) * f.step);
    Pick(w.ui().cbChSCK, 2);
    Pick(w.ui().cbChMOSI, 3);
    Pick(w.ui().cbChMISO, 4);
    w.spbtDeCodeClick();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    // A transfer every 5 ms for more than 0.2 s: over 40 of three bytes each, numbered one after another.
    ASSERT_GE(w.SPIMosiCount, 120);
    ASSERT_EQ(w.SPIMisoCount, w.SPIMosiCount);
    // The second MOSI byte is read as the first transfer's number, which each later transfer then
    // increments.
    const int first = Hex(2, 4);
    for (int t = 0; 3 * t + 3 <= w.SPIMosiCount; ++t) {
        const auto mosi = usbkit::SimSpiTransfer(first + t, true),
                   miso = usbkit::SimSpiTransfer(first + t, false);
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(Hex(3 * t + k + 1, 4), mosi[static_cast<size_t>(k)]) << t << " " << k;
            ASSERT_EQ(Hex(3 * t + k + 1, 2), miso[static_cast<size_t>(k)]) << t << " " << k;
        }
    }
    // Transfers lie 5 ms apart; a double-click puts marker 1 on a byte.
    EXPECT_NEAR(w.SPIMosiTimes[4] - w.SPIMosiTimes[1], 0.005, 2.0 * page.LANSamplePeriod());
    // Row 7, column 2 selects MISO byte 7, so marker 1 should land on SPIMisoTimes[7].
    w.ui().strgridResult->setCurrentCell(7, 2);
    w.strgridResultDblClick();
    EXPECT_NEAR(page.MarkerTime(1), w.SPIMisoTimes[7] * page.GetLANTimeUnit(),
                page.LANSamplePeriod() * page.GetLANTimeUnit());
}

TEST_F(SpiDeviceTest, BytesEncodedOnB0AndB1ComeBackOnA6AndA7WhenTheGeneratorRuns) {
    ASSERT_TRUE(SetRate(250000.0)); // the generator steps at 250 kHz
    GeneratorMode();
    Pick(w.ui().cbChSCK, 8);  // B.0, looped back to A.6
    Pick(w.ui().cbChMOSI, 9); // B.1, looped back to A.7
    // In kHz as above, 10 gives 25 generator steps per clock period at 250 kHz.
    w.ui().edBaud->setText("10");
    const std::vector<int> bytes = {0x9F, 0x00, 0xFF, 0x5A, 0x81};
    SetHexColumn(4, bytes);
    page.SetMarkerTime(1, 0.0);
    w.spbtCodeClick();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    ASSERT_EQ(w.SPIMosiCount, 5);

    ASSERT_TRUE(Run());
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    Pick(w.ui().cbChSCK, 6);
    Pick(w.ui().cbChMOSI, 7);
    Pick(w.ui().cbChMISO, 7);
    page.SetMarkerTime(1, page.Store().Line(6).first);
    w.spbtDeCodeClick();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
    ASSERT_EQ(w.SPIMosiCount, static_cast<int>(bytes.size()));
    for (size_t k = 0; k < bytes.size(); ++k)
        EXPECT_EQ(Hex(static_cast<int>(k + 1), 4), bytes[k]) << k;
}

TEST(SpiWindowLayout, ItsTextsFit) {
    // A standalone window with fake dialogs is shown and laid out before its texts are checked for
    // fit.
    FakeDialogs dialogs;
    TfmLAN_SPI w;
    w.show();
    QApplication::processEvents();
    layout_check::ExpectLayoutFits(&w);
}

} // namespace

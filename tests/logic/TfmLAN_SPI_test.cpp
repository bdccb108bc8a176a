#include "logic/TfmLAN_SPI.h"

#include "device/usb_decode.h"
#include "device/usb_params.h"
#include "language/message_texts.h"
#include "logic/LANGeneratorEditor.h"
#include "logic/LANInstrumentPage.h"
#include "logic/lan_channels.h"
#include "logic/lan_result_grid.h"
#include "platform/usbkit/sim_signals.h"
#include "support/fake_dialogs.h"
#include "support/layout_check.h"
#include "ui_TfmLAN_SPI.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace quarvel;
using M = MessageTextId;

namespace {

class SpiWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        LANChannelNames.clear();
        for (int k = 0; k < kLANChannels; ++k)
            LANChannelNames << LANDefaultChannelName(k);
        GeneratorTable.fill(0);
        page.SetAcquisition({});
        page.resize(1300, 800);
        page.show();
        w.SetPage(&page);
        QApplication::processEvents();
    }
    void TearDown() override {
        TDataBus().swap(BusAData);
        BusACount = 0;
    }
    void Capture(const std::function<std::uint8_t(double)>& busA, double rate, double seconds) {
        LanParamBlock = {};
        LanParamBlock[0] = 6;
        LanStopCode = 0;
        LANPreTrgCount = 0;
        LANSamplePeriod = 1.0 / rate;
        BusAData.assign(static_cast<size_t>(seconds * rate), 0);
        for (size_t i = 0; i < BusAData.size(); ++i)
            BusAData[i] = busA(static_cast<double>(i) / rate);
        BusACount = static_cast<std::int32_t>(BusAData.size());
        page.LANShowData(true, true, 0.0);
        page.LANMarker1Time = 0.0;
    }
    QString Cell(int row, int col) {
        const QTableWidgetItem* item = w.ui().strgridResult->item(row, col);
        return item ? item->text() : QString();
    }
    void Pick(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    void PickLines(int sck, int mosi, int miso) {
        Pick(w.ui().cbChSCK, sck);
        Pick(w.ui().cbChMOSI, mosi);
        Pick(w.ui().cbChMISO, miso);
    }

    FakeDialogs dialogs;
    LANInstrumentPage page;
    TfmLAN_SPI w;
};

TEST_F(SpiWindowTest, DecodesTheSimulatedTransfers) {
    const usbkit::SimSignals sim = usbkit::SimSignals::Protocols();
    Capture([&](double t) { return usbkit::SimBusValue(sim, 0, t, 0); }, 250000.0, 0.02);
    PickLines(2, 3, 4);
    w.spbtDeCodeClick();
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_EQ(w.SPIMosiCount, 12);
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(Cell(k + 1, 4).toInt(nullptr, 16),
                  usbkit::SimSpiTransfer(k / 3, true)[static_cast<size_t>(k % 3)]);
        EXPECT_EQ(Cell(k + 1, 2).toInt(nullptr, 16),
                  usbkit::SimSpiTransfer(k / 3, false)[static_cast<size_t>(k % 3)]);
    }
    EXPECT_EQ(Cell(1, 3), "10011111");
    EXPECT_EQ(w.ui().strgridResult->rowCount(), 65);
    // A byte starts the mean time between clock changes (pauses included) before its first sampling edge,
    // at 0.55 ms.
    EXPECT_LT(w.SPIMosiTimes[1], 0.00055);
    EXPECT_GT(w.SPIMosiTimes[1], 0.0004);
    w.ui().strgridResult->setCurrentCell(4, 3);
    w.strgridResultDblClick();
    EXPECT_NEAR(page.LANMarker1Time, w.SPIMosiTimes[4] * page.LANTimeUnit, 1e-5 * page.LANTimeUnit);
}

TEST_F(SpiWindowTest, EmptyLinesAreReportedAndAStartPastTheDataChangesNothing) {
    w.spbtDeCodeClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, Text(M::strLanSpiNoDataA));
    const usbkit::SimSignals sim = usbkit::SimSignals::Protocols();
    Capture([&](double t) { return usbkit::SimBusValue(sim, 0, t, 0); }, 250000.0, 0.01);
    PickLines(2, 3, 4);
    w.spbtDeCodeClick();
    const int before = w.SPIMosiCount;
    page.LANMarker1Time = 1e9;
    w.spbtDeCodeClick();
    EXPECT_EQ(w.SPIMosiCount, before);
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(SpiWindowTest, EightyBytesMakeEightyOneRows) {
    // Mode 0 at 25 kHz sampled at 250 kHz: eighty bytes without pauses.
    Capture(
        [](double t) {
            const auto bit = static_cast<std::int64_t>(t * 25000.0 + 1e-9) - 1;
            if (bit < 0 || bit >= 640) return static_cast<std::uint8_t>(0x18);
            const double phase = t * 25000.0 - std::floor(t * 25000.0 + 1e-9);
            const int mosi = static_cast<int>(bit / 8) & 0xFF;
            const int level = (mosi >> (7 - bit % 8)) & 1;
            return static_cast<std::uint8_t>((phase >= 0.5 ? 0x04 : 0) | (level << 3) | 0x10);
        },
        250000.0, 0.03);
    PickLines(2, 3, 4);
    w.spbtDeCodeClick();
    ASSERT_EQ(w.SPIMosiCount, 80);
    EXPECT_EQ(w.ui().strgridResult->rowCount(), 81);
    EXPECT_EQ(Cell(80, 4), "4F");
}

TEST_F(SpiWindowTest, PicturesFollowModeAndOrder) {
    const QImage mode0 = w.ui().imInfoSCK->pixmap().toImage();
    w.ui().cbPolarity->setCurrentIndex(1);
    w.ui().cbPhase->setCurrentIndex(1);
    EXPECT_NE(w.ui().imInfoSCK->pixmap().toImage(), mode0);
    const QImage msb = w.ui().imInfoData->pixmap().toImage();
    w.ui().cbOrder->setCurrentIndex(1);
    EXPECT_NE(w.ui().imInfoData->pixmap().toImage(), msb);
    EXPECT_FALSE(msb.isNull());
}

TEST_F(SpiWindowTest, TheRateTakesDigitsOnly) {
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
    w.spbtCodeClick();
    EXPECT_EQ(dialogs.messages.back().text, Text(M::strLanUartNoG));
    page.Shell().sbLANModeBusG->setChecked(true);
    page.sbLANModeBusGClick();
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
    page.Shell().sbLANModeBusG->setChecked(true);
    page.sbLANModeBusGClick();
    const std::vector<int> bytes = {0x9F, 0x00, 0xFF, 0x5A, 0x81};
    for (size_t k = 0; k < bytes.size(); ++k)
        w.ui().strgridResult->setItem(static_cast<int>(k + 1), 4,
                                      new QTableWidgetItem(QString::number(bytes[k], 16)));
    for (int mode = 0; mode < 4; ++mode)
        for (int order = 0; order < 2; ++order) {
            w.ui().cbPolarity->setCurrentIndex(mode / 2);
            w.ui().cbPhase->setCurrentIndex(mode % 2);
            w.ui().cbOrder->setCurrentIndex(order);
            Pick(w.ui().cbChSCK, 9);
            Pick(w.ui().cbChMOSI, 12);
            // Ten generator steps per clock period.
            w.ui().edBaud->setText(QString::number(static_cast<int>(0.001 / (10 * LANStepPeriod))));
            page.LANMarker1Time = 0.0;
            w.spbtCodeClick();
            ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
            EXPECT_EQ(w.SPIMosiCount, 5);
            LanChannelView sck, mosi;
            sck.data = mosi.data = std::span<const std::uint8_t>(GeneratorBusData.data(), GeneratorTableSize);
            sck.count = mosi.count = GeneratorTableSize - 1;
            sck.period = mosi.period = LANStepPeriod;
            sck.bit = 1;
            mosi.bit = 4;
            const SpiDecode d = SpiDecodeLines(sck, mosi, mosi, 0, {mode / 2, mode % 2, order == 1});
            ASSERT_EQ(d.pairs.size(), bytes.size()) << mode << order;
            for (size_t k = 0; k < bytes.size(); ++k)
                EXPECT_EQ(d.pairs[k].mosi, bytes[k]);
        }
}

TEST(ProtocolWindowLayout, ItsTextsFit) {
    FakeDialogs dialogs;
    TfmLAN_SPI w;
    w.show();
    QApplication::processEvents();
    layout_check::ExpectLayoutFits(&w);
}

} // namespace

/*
 * Tests the LAN page's find panel, which searches bus samples for a value or an edge, forward or
 * back, and shows a message when there is no data or no hit. The fixture sets a 1 µs sample period
 * shown in microseconds, so sample n sits at time n. Capture loads bus A into the page's store and
 * resets the view, marker 1 and the find index to -1. SearchValue types a hex value key by key, so
 * that the panel's edit handlers run as for a user. FindIndex holds the last hit's sample index,
 * and each Forward or Back search starts from it.
 */
#include "logic/LANFindPanel.h"

#include "device/usb_decode.h"
#include "device/usb_params.h"
#include "language/message_texts.h"
#include "logic/LANInstrumentPage.h"
#include "logic/lan_generator.h"
#include "platform/chart/chart.h"
#include "support/fake_dialogs.h"
#include "support/lan_captures.h"
#include "ui_LANInstrumentPage.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace quarvel;
using M = MessageTextId;

namespace {

void Type(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        // Only key presses are sent, with the upper-case letter as the key code and the character
        // itself as the event text.
        QKeyEvent press(QEvent::KeyPress, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
    }
}

void Enter(QWidget* w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(w, &press);
}

class FindTest : public ::testing::Test {
protected:
    void SetUp() override {
        page.SetAcquisition({});
        page.resize(1300, 800);
        page.show();
        QApplication::processEvents();
        page.Store().SetLANSamplePeriod(1e-6);
        page.SetLANTimeUnit(1e6);
    }
    // Bus A as a buffered capture of these samples, one microsecond apart, shown from its start.
    void Capture(std::vector<std::uint8_t> samples) {
        // The samples are copied into busA because the store is handed busA rather than the
        // argument.
        busA.assign(samples.begin(), samples.end());
        page.Store().SetSource(LanSource::BusA, busA, 0.0, 1.0);
        page.SetViewFromStart(true);
        page.LANSetAxes();
        QApplication::processEvents();
        page.LANPutMarker(1, 0.0);
        // -1 means no hit yet, so the first Forward starts at the start of the capture.
        page.SetFindIndex(-1);
    }
    void SearchValue(const QString& hex) {
        c().edLANFindHEX->clear();
        Type(c().edLANFindHEX, hex);
    }
    Ui::LANInstrumentPage& c() { return page.Find().controls(); }
    void Forward() { c().spbtOpenLANFindForward->click(); }
    void Back() { c().spbtOpenLANFindBack->click(); }

    FakeDialogs dialogs;
    LANInstrumentPage page;
    TDataBus busA; // the samples the store shows
};

TEST_F(FindTest, PatternWithGroupSkippingOnAndOff) {
    for (bool skipping : {true, false}) {
        // In 00 05 05 00 05 the first hit is sample 1. With group skipping, samples 1 and 2 form
        // one group and the next hit is 4. Without it, the next hit is 2.
        Capture({0x00, 0x05, 0x05, 0x00, 0x05});
        page.SetPassGroupFind(skipping);
        SearchValue("05");
        Forward();
        EXPECT_EQ(page.FindIndex(), 1);
        // Sample 1 lies at time 1.0 on the axis, so marker 1 moves to the hit.
        EXPECT_NEAR(page.MarkerTime(1), 1.0, 0.5);
        Forward();
        EXPECT_EQ(page.FindIndex(), skipping ? 4 : 2);
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FindTest, NoDataAndNothingFoundSaySo) {
    Forward();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, Text(M::strNoFindDataBusA));
    c().rbLANFindSourceBusB->setChecked(true);
    Back();
    EXPECT_EQ(dialogs.messages.back().text, Text(M::strNoFindDataBusB));
    c().rbLANFindSourceBusA->setChecked(true);
    Capture({0x00, 0x01});
    SearchValue("07");
    Forward();
    // Not finding 07 names the value in binary and in hex, and the find index stays -1.
    EXPECT_EQ(dialogs.messages.back().text, FormatText(M::strNoFindMask, {"00000111", "07"}));
    EXPECT_EQ(page.FindIndex(), -1);
    c().rbLANFindSourceEdgeFailling->setChecked(true);
    Forward();
    EXPECT_EQ(dialogs.messages.back().text, Text(M::strNoFindEdge));
}

TEST_F(FindTest, EditsSynchronise) {
    // edit is a pointer to a member, so each case can pick which of the three edits it types into.
    const struct {
        QLineEdit* Ui::LANInstrumentPage::*edit;
        QString typed;
        QString bin, hex, dec;
    } cases[] = {
        {&Ui::LANInstrumentPage::edLANFindDEC, "255", "11111111", "FF", "255"},
        {&Ui::LANInstrumentPage::edLANFindDEC, "999", "11100111", "E7", "231"},
        {&Ui::LANInstrumentPage::edLANFindHEX, "a5", "10100101", "A5", "165"},
        {&Ui::LANInstrumentPage::edLANFindBIN, "1x21", "00000011", "03", "3"},
    };
    for (const auto& k : cases) {
        QLineEdit* e = c().*k.edit;
        e->clear();
        Type(e, k.typed);
        Enter(e);
        EXPECT_EQ(c().edLANFindBIN->text(), k.bin) << k.typed.toStdString();
        EXPECT_EQ(c().edLANFindHEX->text(), k.hex);
        EXPECT_EQ(c().edLANFindDEC->text(), k.dec);
    }
}

TEST_F(FindTest, RisingEdgeOnA3BothWaysAndB2OnTheGenerator) {
    // Bit 3 (0x08) rises at sample 250 and stays high to the end.
    std::vector<std::uint8_t> s(400, 0x00);
    for (size_t i = 250; i < s.size(); ++i)
        s[i] = 0x08;
    Capture(s);
    c().rbLANFindSourceEdgeRising->setChecked(true);
    c().cbLANFindCh->setCurrentIndex(3);
    Forward();
    EXPECT_EQ(page.FindIndex(), 250);
    page.SetFindIndex(399 + 1); // as if the last hit were past the end: back from the last sample
    Back();
    EXPECT_EQ(page.FindIndex(), 250);

    // Bus B as the generator: B.2 is channel 10, bit 2 of the table.
    page.GeneratorSteps().fill(0);
    for (int k = 700; k < GeneratorTableSize; ++k)
        page.GeneratorSteps()[static_cast<size_t>(k)] = 0x04;
    // Switching bus B to the generator table makes channel 10 search the generator steps from
    // sample 700 on, where bit 2 is set.
    page.ui().sbLANModeBusG->setChecked(true);
    page.sbLANModeBusGClick();
    page.GeneratorRefreshGrid(0, kGeneratorLastStep);
    page.SetFindIndex(-1);
    c().cbLANFindCh->setCurrentIndex(10);
    page.LANPutMarker(1, page.Store().Line(8).first);
    Forward();
    EXPECT_EQ(page.FindIndex(), 700);
    // The generator mode and table are cleared so that the page is left without them.
    page.ui().sbLANModeBusG->setChecked(false);
    page.sbLANModeBusGClick();
    page.GeneratorSteps().fill(0);
}

TEST_F(FindTest, HitsNearEitherEndShowTheWindowFromTheEdge) {
    std::vector<std::uint8_t> s(100000, 0x00);
    s[3] = 0x11;
    s[99990] = 0x11;
    Capture(s);
    const ChartAxis& axis = page.ui().chLAN->BottomAxis();
    const double w = axis.Maximum() - axis.Minimum();
    // The view must be narrower than half the capture, so that a hit near either end cannot be
    // shown centred.
    ASSERT_LT(w, 50000.0);
    SearchValue("11");
    page.SetFindIndex(50000); // as after a hit in the middle
    Forward();
    EXPECT_EQ(page.FindIndex(), 99990);
    // A hit near the end shows the window ending at the last sample, with its width unchanged.
    EXPECT_DOUBLE_EQ(axis.Maximum(), page.Store().Line(0).last);
    EXPECT_NEAR(axis.Maximum() - axis.Minimum(), w, 1e-6);
    Back();
    EXPECT_EQ(page.FindIndex(), 3);
    EXPECT_DOUBLE_EQ(axis.Minimum(), 0.0);
    // The marker tolerance is a five-hundredth of the view width plus one sample.
    EXPECT_NEAR(page.MarkerTime(1), 3.0, w / 500.0 + 1.0);
}

TEST_F(FindTest, StreamCaptureIsSearchedSampleBySample) {
    // One long run: the chart keeps its change points only, the search finds every sample of the run.
    std::vector<std::uint8_t> s(5000, 0x02);
    s[0] = 0x00;
    page.LANShowData(lan_test::MakeCapture(true, s, 1e6), true, true, 0.0);
    QApplication::processEvents();
    page.SetPassGroupFind(false);
    page.LANPutMarker(1, page.Store().Line(0).first);
    page.SetFindIndex(-1);
    SearchValue("02");
    Forward();
    // With group skipping off, each sample of the run is a hit of its own: 1, then 2.
    EXPECT_EQ(page.FindIndex(), 1);
    Forward();
    EXPECT_EQ(page.FindIndex(), 2);
}

} // namespace

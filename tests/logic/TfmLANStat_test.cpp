#include "logic/TfmLANStat.h"

#include "language/message_texts.h"
#include "language/string_section.h"
#include "logic/LANChannelCaptions.h"
#include "platform/text/format.h"
#include "support/lan_window_fixture.h"
#include "ui_LANInstrumentPage.h"
#include "ui_TfmLANStat.h"

#include <QGroupBox>
#include <QLabel>

#include <functional>
#include <vector>

using namespace quarvel;

namespace {

// Bit `line` high for `high` samples and low for `low`, from sample 0 on.
std::function<int(std::int64_t)> Square(std::int64_t high, std::int64_t low) {
    return [high, low](std::int64_t i) { return i % (high + low) < high ? 1 : 0; };
}

// Figures are shown with a decimal point and English units.
void UseEnglishFigures() {
    text::SetDecimalSeparatorChar(u'.');
    ApplyBuiltInEnglishTexts(Messages());
}

// The text of the window's label `name`.
QString LabelText(const TfmLANStat& w, const QString& name) {
    const QLabel* l = w.findChild<QLabel*>(name);
    EXPECT_NE(l, nullptr) << name.toStdString();
    return l ? l->text() : QString("(none)");
}

class StatWindowTest : public LanWindowTest<TfmLANStat> {
protected:
    void SetUp() override {
        UseEnglishFigures();
        LanWindowTest::SetUp();
    }
    void TearDown() override {
        w.hide();
        LanWindowTest::TearDown();
        Messages().resetToDefaults();
    }
    // A buffered capture at 1 MHz as a data file hands it over: line n of each bus from lines[n].
    void Capture(std::int64_t samples, const std::vector<std::function<int(std::int64_t)>>& a,
                 const std::vector<std::function<int(std::int64_t)>>& b = {}) {
        auto fill = [samples](const std::vector<std::function<int(std::int64_t)>>& lines) {
            TDataBus bus(static_cast<size_t>(samples), 0);
            for (std::int64_t i = 0; i < samples; ++i)
                for (size_t n = 0; n < lines.size(); ++n)
                    bus[static_cast<size_t>(i)] |= static_cast<std::uint8_t>(lines[n](i) << n);
            return bus;
        };
        page.LANShowData(lan_test::MakeCapture(false, fill(a), 1e6, 0, b.empty() ? TDataBus() : fill(b)),
                         true, true, 0.0);
    }
    QString Text(const QString& name) const { return LabelText(w, name); }
    void Mode(QToolButton* button, bool down) {
        button->setChecked(down);
        page.sbLANModeBusGClick();
    }
};

TEST_F(StatWindowTest, LabelsShowTheFiguresInTheirUnits) {
    // At 1 MHz: A.0 1 kHz, A.1 50 Hz, A.2 never changes, A.3 one rising edge, A.4 short high pulses with a
    // long pause.
    Capture(100000, {Square(500, 500), Square(10000, 10000), [](std::int64_t) { return 0; },
                     [](std::int64_t i) { return i >= 40000 ? 1 : 0; }, Square(3, 1997)});
    w.show();
    struct Row {
        const char* label;
        const char* text;
    };
    // The figures of a column in one unit take one number of decimals.
    const Row rows[] = {
        {"lbERChA0", "99"},          {"lbEFChA0", "100"},         {"lbTiChA0min", "500.0 us"},
        {"lbTiChA0max", "500.0 us"}, {"lbTiChA0", "500.0 us"},    {"lbTpChA0min", "  500 us"},
        {"lbTpChA0max", "  500 us"}, {"lbTpChA0", "  500 us"},    {"lbFsChA0", " 1.00 kHz"},
        {"lbERChA1", "4"},           {"lbEFChA1", "5"},           {"lbTiChA1min", "10.00 ms"},
        {"lbTiChA1max", "10.00 ms"}, {"lbTiChA1", "10.00 ms"},    {"lbTpChA1", "10.00 ms"},
        {"lbFsChA1", " 50.0 Hz"},    {"lbERChA2", "0"},           {"lbEFChA2", "0"},
        {"lbTiChA2min", "  0.0 us"}, {"lbTpChA2", "    0 us"},    {"lbFsChA2", "  0.0 Hz"},
        {"lbERChA3", "1"},           {"lbEFChA3", "0"},           {"lbTiChA3", "  0.0 us"},
        {"lbFsChA3", "  0.0 Hz"},    {"lbTiChA4min", "  3.0 us"}, {"lbTpChA4max", " 1997 us"},
        {"lbTpChA4", " 1997 us"},    {"lbFsChA4", "500.0 Hz"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Text(r.label), r.text) << r.label;
}

TEST_F(StatWindowTest, FiguresFollowThePageOnlyWhileTheWindowIsShown) {
    Capture(20000, {Square(500, 500)});
    QApplication::processEvents();
    EXPECT_EQ(w.Computations(), 0);
    EXPECT_EQ(Text("lbEFChA0"), "0");

    w.show();
    EXPECT_EQ(w.Computations(), 1);
    EXPECT_EQ(Text("lbEFChA0"), "20");

    // A new capture reaches the store in several steps and is measured once.
    Capture(20000, {Square(250, 250)});
    QApplication::processEvents();
    EXPECT_EQ(w.Computations(), 2);
    EXPECT_EQ(Text("lbEFChA0"), "40");
    EXPECT_EQ(Text("lbTiChA0"), "250.0 us");
    // Moving the samples along the time axis changes no figure and measures nothing.
    page.Store().MoveSource(LanSource::BusA, 5.0);
    QApplication::processEvents();
    EXPECT_EQ(w.Computations(), 2);
    // Another sample period is another measure of the same samples.
    page.Store().SetLANSamplePeriod(2e-6);
    page.Store().MoveSource(LanSource::BusA, 0.0);
    QApplication::processEvents();
    EXPECT_EQ(Text("lbTiChA0"), "500.0 us");

    w.hide();
    Capture(20000, {Square(100, 100)});
    QApplication::processEvents();
    EXPECT_EQ(w.Computations(), 3);
    EXPECT_EQ(Text("lbEFChA0"), "40");
    w.show();
    EXPECT_EQ(Text("lbEFChA0"), "100");
}

TEST_F(StatWindowTest, BusBIsShownWhileItCarriesData) {
    Capture(5000, {Square(500, 500)}, {Square(100, 100)});
    w.show();
    EXPECT_TRUE(w.ui().grboxStatBusB->isHidden());

    Mode(page.ui().sbLANModeBusA, true);
    EXPECT_FALSE(w.ui().grboxStatBusB->isHidden());
    Capture(5000, {Square(500, 500)}, {Square(100, 100)});
    QApplication::processEvents();
    EXPECT_EQ(Text("lbEFChB0"), "25");
    EXPECT_EQ(Text("lbTiChB0"), "100.00 us");

    // The generator: its 1544 steps, B.0 high over the last 544 of them. The padding after the last step
    // adds no falling edge.
    Mode(page.ui().sbLANModeBusA, false);
    for (size_t k = 1000; k < page.GeneratorSteps().size(); ++k)
        page.GeneratorSteps()[k] = 1;
    for (size_t k = 0; k < page.GeneratorSteps().size(); k += 2)
        page.GeneratorSteps()[k] |= 2;
    Mode(page.ui().sbLANModeBusG, true);
    page.GeneratorPlot(0, GeneratorTableSize - 1);
    QApplication::processEvents();
    EXPECT_FALSE(w.ui().grboxStatBusB->isHidden());
    EXPECT_EQ(Text("lbERChB0"), "1");
    EXPECT_EQ(Text("lbEFChB0"), "0");
    EXPECT_EQ(Text("lbERChB1"), "771");
    EXPECT_EQ(Text("lbEFChB1"), "772");
    EXPECT_EQ(Text("lbTiChB1"), QString::asprintf("%5.2f", page.LANStepPeriod() * 1e6) + " us");

    Mode(page.ui().sbLANModeBusG, false);
    EXPECT_TRUE(w.ui().grboxStatBusB->isHidden());
}

TEST_F(StatWindowTest, CaptionsAreThoseOfThePage) {
    w.show();
    LanChannelSetup setup = page.Captions().CurrentSetup();
    setup.names[2] = "SCK";
    setup.colours[2] = QColor(0x12, 0x34, 0x56);
    setup.names[9] = "MOSI";
    page.Captions().ApplySetup(setup);
    for (int i : {2, 9, 0}) {
        const QLabel* from = page.Captions().Caption(i);
        const QLabel* to = w.findChild<QLabel*>(from->objectName());
        ASSERT_NE(to, nullptr);
        EXPECT_EQ(to->text(), from->text());
        EXPECT_EQ(to->palette().color(QPalette::WindowText), from->palette().color(QPalette::WindowText));
        EXPECT_EQ(to->alignment(), from->alignment());
    }
    EXPECT_EQ(Text("lbLANChA2Caption"), "SCK");
    EXPECT_EQ(Text("lbLANChB1Caption"), "MOSI");

    // A hidden window takes the names when it is shown.
    w.hide();
    setup.names[2] = "CLK";
    page.Captions().ApplySetup(setup);
    EXPECT_EQ(Text("lbLANChA2Caption"), "SCK");
    w.show();
    EXPECT_EQ(Text("lbLANChA2Caption"), "CLK");
}

TEST_F(StatWindowTest, LayoutFitsWithBothBusesInEveryLanguage) {
    Mode(page.ui().sbLANModeBusA, true);
    Capture(30000, {Square(10000, 10000)}, {Square(7, 3)});
    for (const char* file : {"English", "German", "French", "Spanish", "Italian", "Portugues"}) {
        SCOPED_TRACE(file);
        const auto language =
            TQvCustomIni::fromFile(QStringLiteral(QUARVEL_SOURCE_DIR "/resources/lang/%1.ini").arg(file));
        ASSERT_TRUE(language);
        ApplyStringSection(Messages(), *language);
        ApplyFormTexts(*language, &w);
        w.show();
        w.RefreshStats();
        QApplication::processEvents();
        layout_check::ExpectLayoutFits(&w);
        w.hide();
    }
}

// ---- End to end on the simulated device ------------------------------------------------------------------

class StatDeviceTest : public LanDeviceTest<TfmLANStat> {
protected:
    void SetUp() override {
        UseEnglishFigures();
        LanDeviceTest::SetUp();
    }
    void TearDown() override {
        w.hide();
        Messages().resetToDefaults();
        LanDeviceTest::TearDown();
    }
    QString Text(const QString& name) const { return LabelText(w, name); }
};

TEST_F(StatDeviceTest, DefaultClocksAfterACapture) {
    // 100 kHz on both buses: B.0-B.3 are clocks of 1, 2, 5 and 10 kHz.
    ASSERT_TRUE(SetRate(100000.0));
    page.ui().sbLANModeBusA->setChecked(true);
    page.sbLANModeBusGClick();
    w.show();
    ASSERT_TRUE(Run());
    QApplication::processEvents();
    ASSERT_NE(page.ShownCapture(), nullptr);
    ASSERT_EQ(page.ShownCapture()->BusBCount, 772);
    struct Row {
        int line;
        const char* half;
        const char* frequency;
    };
    // A column in one unit takes the decimals of its largest figures (B.4-B.7 hold longer pulses).
    const Row rows[] = {
        {0, "  500 us", " 1.00 kHz"},
        {1, "  250 us", " 2.00 kHz"},
        {2, "  100 us", " 5.00 kHz"},
        {3, "   50 us", "10.00 kHz"},
    };
    for (const Row& r : rows) {
        const QString n = QString::number(r.line);
        for (const char* label :
             {"lbTiChB%1min", "lbTiChB%1max", "lbTiChB%1", "lbTpChB%1min", "lbTpChB%1max", "lbTpChB%1"})
            EXPECT_EQ(Text(QString::fromLatin1(label).arg(n)).toStdString(), r.half)
                << label << " " << r.line;
        EXPECT_EQ(Text("lbFsChB" + n).toStdString(), r.frequency) << r.line;
        // 7.72 ms of a clock: as many rising as falling edges, give or take one.
        const int rising = Text("lbERChB" + n).toInt(), falling = Text("lbEFChB" + n).toInt();
        EXPECT_NEAR(rising + falling,
                    772 * 2 /
                        (100 / (r.line == 0   ? 1
                                : r.line == 1 ? 2
                                : r.line == 2 ? 5
                                              : 10)),
                    1)
            << r.line;
        EXPECT_LE(std::abs(rising - falling), 1) << r.line;
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

} // namespace

/*
 * Covers colour settings: integer colour values and their QColor mapping, the table of 23 skins,
 * and the TfmColor window wired to a running main window on a simulated device. Tests fill the ten
 * colour boxes and two width spin boxes, apply them with btOKClick, and read the result back. The
 * result is read from the main window's charts, the session's skin name or the window's settings
 * rows. Cancel, close and startup paths are checked to restore or replace what was applied, with
 * FakeDialogs answering messages and colour requests.
 */
#include "frame/TfmColor.h"

#include "app/program_windows.h"
#include "frame/ColourBox.h"
#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/colour_values.h"
#include "frame/session.h"
#include "frame/skins.h"
#include "frame/startup.h"
#include "frame/tool_window_steps.h"
#include "language/message_texts.h"
#include "language/string_section.h"
#include "platform/chart/chart.h"
#include "support/fake_dialogs.h"
#include "support/main_window_startup.h"
#include "support/sim_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>
#include <set>

using namespace quarvel;

namespace {

// Red sits in the low byte and blue in the third, so 255 is red, 0xFF0000 is blue, and QColor(1,
// 2, 3) gives 0x030201. The negative value maps to the active palette's button colour, and the
// other four listed values map to no colour.
TEST(ColourValues, IntegersNameColoursOrNothing) {
    EXPECT_EQ(ColourOfValue(255), QColor(255, 0, 0));
    EXPECT_EQ(ColourOfValue(16711680), QColor(0, 0, 255));
    EXPECT_EQ(ColourOfValue(0x008000), QColor(0, 128, 0));
    EXPECT_EQ(ColourOfValue(-16777201), QApplication::palette().color(QPalette::Active, QPalette::Button));
    EXPECT_FALSE(ColourOfValue(static_cast<int>(0xFF0000FFu)));
    EXPECT_FALSE(ColourOfValue(0x12345678));
    EXPECT_FALSE(ColourOfValue(SystemColourValue(25)));
    EXPECT_FALSE(ColourOfValue(SystemColourValue(31)));
    EXPECT_EQ(ValueOfColour(QColor(1, 2, 3)), 0x030201);
    for (const NamedColour& c : NamedColours())
        EXPECT_TRUE(ColourOfValue(c.value)) << c.name;
}

// Each name carries a two-digit index and loads with a valid button face. No two skins share both
// window and highlight colours, and text differs from its background by over 100 in lightness.
TEST(Skins, TwentyThreeDistinctLooksWithAButtonFace) {
    const QStringList names = SkinNames();
    ASSERT_EQ(names.size(), 23);
    std::set<std::pair<QRgb, QRgb>> looks;
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i], QStringLiteral("QuarvelSkin%1").arg(i, 2, 10, QLatin1Char('0')));
        const std::optional<Skin> skin = LoadSkin(names[i]);
        ASSERT_TRUE(skin) << names[i].toStdString();
        EXPECT_TRUE(skin->buttonFace.isValid());
        const QPalette& p = skin->palette;
        looks.insert({p.color(QPalette::Window).rgb(), p.color(QPalette::Highlight).rgb()});
        // Readable: text and its background differ clearly in lightness.
        EXPECT_GT(std::abs(p.color(QPalette::WindowText).lightness() - p.color(QPalette::Window).lightness()),
                  100)
            << names[i].toStdString();
        EXPECT_GT(std::abs(p.color(QPalette::Text).lightness() - p.color(QPalette::Base).lightness()), 100)
            << names[i].toStdString();
    }
    EXPECT_EQ(looks.size(), 23u);
    // The name skin loads the same look as QuarvelSkin22. Lookup ignores letter case, and index 23
    // or a longer name fails.
    const std::optional<Skin> builtIn = LoadSkin(QStringLiteral("skin"));
    const std::optional<Skin> last = LoadSkin(QStringLiteral("QuarvelSkin22"));
    ASSERT_TRUE(builtIn && last);
    EXPECT_EQ(builtIn->palette, last->palette);
    EXPECT_EQ(builtIn->buttonFace, last->buttonFace);
    const std::optional<Skin> anyCase = LoadSkin(QStringLiteral("qUARVELsKIN05"));
    ASSERT_TRUE(anyCase);
    EXPECT_EQ(anyCase->palette, LoadSkin(QStringLiteral("QuarvelSkin05"))->palette);
    EXPECT_FALSE(LoadSkin(QStringLiteral("QuarvelSkin23")));
    EXPECT_FALSE(LoadSkin(QStringLiteral("skins")));
}

class ColourWindowTest : public ::testing::Test {
protected:
    // Texts and session are reset before the simulated device opens. The main window is shown and
    // its startup finished before the colour window is created, and then both are wired as one
    // window set.
    void SetUp() override {
        ApplyBuiltInEnglishTexts(Messages());
        ResetSession();
        ASSERT_TRUE(device.Open());
        main = std::make_unique<TfmMain>(CreateModePage);
        main->resize(1200, 800);
        main->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
        window = std::make_unique<TfmColor>();
        WireProgramWindows(WindowSetOf({main.get(), window.get()}));
    }
    // The colour window is released first, the reverse of creation, and the session is reset again
    // so the next test does not inherit it.
    void TearDown() override {
        window.reset();
        main.reset();
        ResetSession();
    }
    Chart& C(const char* name) const { return *main->findChild<Chart*>(QLatin1String(name)); }
    ColourBox* Box(int i) const { return window->Boxes()[static_cast<size_t>(i)]; }
    // Distinct colours for the ten boxes.
    void ChooseDistinctColours() {
        const int values[10] = {0xF0FBFF, 0x000080, 0x008080, 0x800000, 0x800080,
                                0x808000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0xC0DCC0};
        for (int i = 0; i < 10; ++i)
            Box(i)->SetValue(values[i]);
        window->findChild<QSpinBox*>("udWidth")->setValue(3);
        window->findChild<QSpinBox*>("udWidthAB")->setValue(4);
    }
    void Mode(const char* button) {
        main->tsOsc()->findChild<QAbstractButton*>(QLatin1String(button))->click();
        QApplication::processEvents();
    }
    // What the settings file would get from section color.
    std::vector<std::pair<QString, int>> ColorSection() {
        std::vector<std::pair<QString, int>> keys;
        for (const SettingsRow& row : window->SettingsRows())
            keys.emplace_back(row.key, std::get<int>(row.get()));
        return keys;
    }

    SimDeviceSetup device;
    FakeDialogs dialogs;
    std::unique_ptr<TfmMain> main;
    std::unique_ptr<TfmColor> window;
};

// Values that applying must leave alone are recorded first: the LAN chart's left labels and
// series, and each chart's right-axis grid.
TEST_F(ColourWindowTest, EachSettingReachesItsElementOnEveryChart) {
    ChooseDistinctColours();
    const QColor lanLeftLabels = C("chLAN").LeftAxis().LabelsColor();
    const QColor lanSeries = C("chLAN").Series(0)->Color();
    const int lanWidth = C("chLAN").Series(0)->Width();
    std::map<std::string, QColor> rightGrid;
    for (const char* name : {"chOsc", "chFFT", "chRec", "chLAN"})
        rightGrid[name] = C(name).RightAxis().GridColor();
    window->btOKClick(nullptr);
    const ChartColours c = window->BoxColours();
    const struct {
        const char* chart;
        const char* a;
        const char* b;
    } analog[] = {{"chOsc", "srOsc_Ch1", "srOsc_Ch2"},
                  {"chFFT", "srFFT_Ch1", "srFFT_Ch2"},
                  {"chRec", "srRec_Ch1", "srRec_Ch2"}};
    // On every analog chart, these take box colours: the background, both channel series at
    // udWidth's 3, axis labels, grids, ticks, axis lines, the frame and the bottom-axis title.
    for (const auto& a : analog) {
        Chart& ch = C(a.chart);
        SCOPED_TRACE(a.chart);
        EXPECT_EQ(ch.BackColor(), c.fon);
        EXPECT_EQ(ch.FindSeries(a.a)->Color(), c.chA);
        EXPECT_EQ(ch.FindSeries(a.b)->Color(), c.chB);
        EXPECT_EQ(ch.FindSeries(a.a)->Width(), 3);
        EXPECT_EQ(ch.FindSeries(a.b)->Width(), 3);
        EXPECT_EQ(ch.LeftAxis().LabelsColor(), c.scaleChA);
        EXPECT_EQ(ch.RightAxis().LabelsColor(), c.scaleChB);
        EXPECT_EQ(ch.LeftAxis().GridColor(), c.grid);
        EXPECT_EQ(ch.BottomAxis().GridColor(), c.grid);
        EXPECT_EQ(ch.RightAxis().GridColor(), rightGrid[a.chart]);
        for (const ChartAxis* axis : {&ch.LeftAxis(), &ch.RightAxis(), &ch.BottomAxis()}) {
            EXPECT_EQ(axis->TicksColor(), c.grid);
            EXPECT_EQ(axis->AxisLineColor(), c.outLineGrid);
        }
        EXPECT_EQ(ch.FrameColor(), c.outLineGrid);
        EXPECT_EQ(ch.BottomAxis().TitleColor(), c.x);
        EXPECT_EQ(ch.BottomAxis().LabelsColor(), c.scaleX);
    }
    // Only the oscilloscope's AB series takes the AB colour and udWidthAB's width of 4.
    EXPECT_EQ(C("chOsc").FindSeries("srAB")->Color(), c.colorAB);
    EXPECT_EQ(C("chOsc").FindSeries("srAB")->Width(), 4);
    Chart& lan = C("chLAN");
    EXPECT_EQ(lan.BackColor(), c.fon);
    EXPECT_EQ(lan.LeftAxis().GridColor(), c.grid);
    EXPECT_EQ(lan.RightAxis().GridColor(), rightGrid["chLAN"]);
    EXPECT_EQ(lan.FrameColor(), c.outLineGrid);
    EXPECT_EQ(lan.BottomAxis().TitleColor(), c.x);
    EXPECT_EQ(lan.BottomAxis().LabelsColor(), c.scaleX);
    EXPECT_EQ(lan.LeftAxis().LabelsColor(), lanLeftLabels);
    EXPECT_EQ(lan.Series(0)->Color(), lanSeries);
    EXPECT_EQ(lan.Series(0)->Width(), lanWidth);
}

// In A-to-B mode the bottom axis takes channel B's scale colour while the left keeps A's. B-to-A
// swaps them, and Y-to-T gives the bottom axis the X colours again.
TEST_F(ColourWindowTest, DisplayModesTakeTheirAxisColoursFromTheBoxes) {
    ChooseDistinctColours();
    window->btOKClick(nullptr);
    const ChartColours c = window->BoxColours();
    Chart& osc = C("chOsc");
    Mode("sbAToB");
    EXPECT_EQ(osc.BottomAxis().TitleColor(), c.scaleChB);
    EXPECT_EQ(osc.BottomAxis().LabelsColor(), c.scaleChB);
    EXPECT_EQ(osc.LeftAxis().LabelsColor(), c.scaleChA);
    Mode("sbBToA");
    EXPECT_EQ(osc.BottomAxis().TitleColor(), c.scaleChA);
    EXPECT_EQ(osc.LeftAxis().TitleColor(), c.scaleChB);
    EXPECT_EQ(osc.LeftAxis().LabelsColor(), c.scaleChB);
    // Applied without a sender (start-up, setup files), the colours respect the mode shown.
    window->btOKClick(nullptr);
    EXPECT_EQ(osc.BottomAxis().TitleColor(), c.scaleChA);
    EXPECT_EQ(osc.LeftAxis().TitleColor(), c.scaleChB);
    EXPECT_EQ(osc.LeftAxis().LabelsColor(), c.scaleChB);
    Mode("sbYToT");
    EXPECT_EQ(osc.BottomAxis().TitleColor(), c.x);
    EXPECT_EQ(osc.BottomAxis().LabelsColor(), c.scaleX);
    EXPECT_EQ(osc.LeftAxis().TitleColor(), c.scaleChA);
}

// Only a click with the OK button as sender re-runs the display mode, which moves a bottom axis
// range shifted by a quarter again; a null sender leaves the shift as it is.
TEST_F(ColourWindowTest, OkButtonReRunsTheDisplayModeACallWithoutSenderDoesNot) {
    Mode("sbAToB");
    ChartAxis& bottom = C("chOsc").BottomAxis();
    const double lo = bottom.Minimum(), hi = bottom.Maximum();
    bottom.SetMinMax(lo + 0.25 * (hi - lo), hi + 0.25 * (hi - lo));
    const double movedLo = bottom.Minimum();
    window->btOKClick(nullptr);
    EXPECT_DOUBLE_EQ(bottom.Minimum(), movedLo);
    window->btOKClick(window->findChild<QPushButton*>("btOK"));
    EXPECT_NE(bottom.Minimum(), movedLo);
}

// In all three modes, via Cancel and via close, edits to two boxes and the AB width are dropped,
// and the settings rows return to the applied values.
TEST_F(ColourWindowTest, CancelAndCloseRestoreTheBoxesInEveryMode) {
    ChooseDistinctColours();
    window->btOKClick(nullptr);
    const auto applied = ColorSection();
    for (const char* mode : {"sbYToT", "sbAToB", "sbBToA"}) {
        for (bool viaClose : {false, true}) {
            SCOPED_TRACE(std::string(mode) + (viaClose ? " close" : " cancel"));
            Mode(mode);
            window->show();
            Box(7)->SetValue(0x0000FF);
            Box(9)->SetValue(0x123456);
            window->findChild<QSpinBox*>("udWidthAB")->setValue(1);
            if (viaClose)
                window->close();
            else
                window->findChild<QPushButton*>("btCancel")->click();
            EXPECT_FALSE(window->isVisible());
            EXPECT_EQ(ColorSection(), applied);
        }
    }
}

// Spin steps only start timerChangeWidth, so after two steps the preview still has width 1 and
// takes 3 once the timer fires. The loop waits at most 2 seconds.
TEST_F(ColourWindowTest, WidthStepsGiveOnePreviewAfterTheInterval) {
    auto* ud = window->findChild<QSpinBox*>("udWidth");
    ud->stepUp();
    ud->stepUp();
    EXPECT_TRUE(window->timerChangeWidth->isActive());
    EXPECT_EQ(window->srColorChA->Width(), 1);
    QElapsedTimer clock;
    clock.start();
    while (window->timerChangeWidth->isActive() && clock.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(window->timerChangeWidth->isActive());
    EXPECT_EQ(window->srColorChA->Width(), 3);
    EXPECT_EQ(window->srColorChB->Width(), 3);
}

// Showing again must not append points: there are 101 per channel curve and 361 for the AB curve,
// whose point 90 lies at (50, 10).
TEST_F(ColourWindowTest, PreviewCurvesAreFilledOnce) {
    window->show();
    window->hide();
    window->show();
    EXPECT_EQ(window->srColorChA->Count(), 101);
    EXPECT_EQ(window->srColorChB->Count(), 101);
    ASSERT_EQ(window->srColorAB->Count(), 361);
    EXPECT_NEAR(window->srColorAB->XValue(90), 50.0, 1e-9);
    EXPECT_NEAR(window->srColorAB->YValue(90), 10.0, 1e-9);
    window->hide();
}

// A clicked row applies its skin at once to the application palette, the session name and every
// knob, which takes the skin's button face. Cancel brings back the skin that was active before.
TEST_F(ColourWindowTest, ClickedSkinAppliesAndCancelTakesItBack) {
    Session().frame.CurrentSkinName = QStringLiteral("QuarvelSkin10");
    ASSERT_TRUE(ApplySkin(QStringLiteral("QuarvelSkin10"), main.get()));
    window->show();
    auto* list = window->findChild<QListWidget*>("tntSkinListBox");
    ASSERT_EQ(list->count(), 23);
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("QuarvelSkin10"));
    list->setCurrentRow(18);
    window->tntSkinListBoxClick();
    EXPECT_EQ(Session().frame.CurrentSkinName, QStringLiteral("QuarvelSkin18"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              LoadSkin("QuarvelSkin18")->palette.color(QPalette::Window));
    const QColor face = LoadSkin("QuarvelSkin18")->buttonFace;
    for (TOscKnob* knob : main->findChildren<TOscKnob*>())
        EXPECT_EQ(knob->Color(), face);
    // A name that is no skin changes nothing.
    list->addItem(QStringLiteral("NoSuchSkin"));
    list->setCurrentRow(list->count() - 1);
    window->tntSkinListBoxClick();
    EXPECT_EQ(Session().frame.CurrentSkinName, QStringLiteral("QuarvelSkin18"));
    window->findChild<QPushButton*>("btCancel")->click();
    EXPECT_EQ(Session().frame.CurrentSkinName, QStringLiteral("QuarvelSkin10"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              LoadSkin("QuarvelSkin10")->palette.color(QPalette::Window));
}

// No list entry matches the stored name in its letter case, so ApplySkin succeeds yet nothing is
// selected when the window is shown.
TEST_F(ColourWindowTest, NameInOtherLetterCaseAppliesButSelectsNoItem) {
    Session().frame.CurrentSkinName = QStringLiteral("quarvelskin03");
    EXPECT_TRUE(window->ApplySkin(Session().frame.CurrentSkinName));
    window->show();
    EXPECT_EQ(window->findChild<QListWidget*>("tntSkinListBox")->currentItem(), nullptr);
    window->hide();
}

// The startup steps report an unknown stored skin once and store QuarvelSkin22 in its place.
TEST_F(ColourWindowTest, UnknownStoredSkinIsReportedOnceAndReplaced) {
    Session().frame.CurrentSkinName = QStringLiteral("NoSuchSkin");
    StartupSequence sequence;
    AddToolWindowSteps(sequence, main.get());
    sequence.run();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Skin not found!"));
    EXPECT_EQ(Session().frame.CurrentSkinName, QStringLiteral("QuarvelSkin22"));
}

TEST_F(ColourWindowTest, StoredColoursThatNameNoColourKeepTheBox) {
    // Boxes 0 and 1 get the red and blue worked out above, and the negative value comes back as
    // the button-face system value. The grid and X rows hold values ColourOfValue rejects, so
    // their boxes keep what they had, and a width of 9 reads back as 5.
    IniFile ini;
    ini.loadFromBytes("[color]\r\ncbFon=255\r\ncbChA=16711680\r\ncbChB=-16777201\r\ncbGrid=4278190335\r\n"
                      "cbX=305419896\r\nudWidth=9\r\n");
    const int gridBefore = Box(5)->Value();
    const int xBefore = Box(7)->Value();
    for (const SettingsRow& row : window->SettingsRows())
        ReadSettingsRow(ini, row);
    EXPECT_EQ(Box(0)->Colour(), QColor(255, 0, 0));
    EXPECT_EQ(Box(1)->Colour(), QColor(0, 0, 255));
    EXPECT_EQ(Box(3)->Value(), SystemColourValue(kButtonFaceNumber));
    EXPECT_EQ(Box(5)->Value(), gridBefore);
    EXPECT_EQ(Box(7)->Value(), xBefore);
    EXPECT_EQ(window->findChild<QSpinBox*>("udWidth")->value(), 5);
}

// Choosing the box's last entry asks FakeDialogs for a colour, and the queued QColor(1, 2, 3) is
// stored as 0x030201.
TEST_F(ColourWindowTest, CustomColourComesFromTheColourRequest) {
    ColourBox* box = Box(0);
    dialogs.colors.push_back(QColor(1, 2, 3));
    emit box->activated(box->count() - 1);
    EXPECT_EQ(box->Value(), 0x030201);
}

} // namespace

#include "app/program_windows.h"
#include "frame/TfmMain.h"
#include "frame/logic_window_calls.h"
#include "language/message_texts.h"
#include "language/string_section.h"
#include "support/menu_items.h"
#include "support/null_splash.h"
#include "ui_LANInstrumentPage.h"

#include <QAction>
#include <QApplication>
#include <QLabel>

#include <algorithm>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// The program's windows as main() makes and wires them.
class WireLogicTest : public ::testing::Test {
protected:
    void SetUp() override {
        ApplyBuiltInEnglishTexts(Messages());
        windows = CreateWiredProgramWindows(splash);
        set = WindowSetOf(windows);
        ASSERT_NE(set.tsLAN, nullptr);
    }
    void TearDown() override {
        for (QWidget* w : windows)
            delete w;
    }
    // Deletes one window ahead of the others, as a test or the program's end may.
    template <typename T> void DeleteEarly(T*& window) {
        windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
        delete window;
        window = nullptr;
    }

    NullSplash splash;
    std::vector<QWidget*> windows;
    ProgramWindowSet set;
};

TEST_F(WireLogicTest, TheLogicWindowsWorkOnTheMainWindowsPage) {
    for (LanProtocolWindow* w : std::initializer_list<LanProtocolWindow*>{set.fmLAN_UART, set.fmLAN_SPI,
                                                                          set.fmLAN_I2C, set.fmLAN_1Wire})
        EXPECT_EQ(w->Page(), set.tsLAN) << w->objectName().toStdString();
    EXPECT_EQ(set.fmLANStat->Page(), set.tsLAN);
    EXPECT_EQ(LogicPageOf(set.fmMain), static_cast<LogicPageCalls*>(set.tsLAN));
    EXPECT_EQ(LogicWindows().statisticsWindow(), set.fmLANStat);

    // The generator window names its channels by the page's captions.
    set.tsLAN->ui().lbLANChB2Caption->setText("clock");
    set.fmConfigPCA->show();
    EXPECT_TRUE(set.fmConfigPCA->Channel(2).connect->text().contains("clock"));
    set.fmConfigPCA->hide();
}

TEST_F(WireLogicTest, TheStatisticsWindowTakesTheMainWindowsOnTopItem) {
    MenuItemNamed(*set.fmMain, "miLANStatOnTop")->setChecked(true);
    set.fmLANStat->show();
    EXPECT_TRUE(set.fmLANStat->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    set.fmLANStat->hide();
}

// The windows shown now.
QStringList VisibleWindows() {
    QStringList shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) shown << w->objectName();
    return shown;
}

// Once a window is deleted ahead of the others, the calls that reached it do nothing, and the windows left
// keep working. A call that still reached the deleted window would use freed memory, which shows here only
// by luck: the sanitizer run (QUARVEL_SANITIZE_TESTS) runs this test as well.
TEST_F(WireLogicTest, AWindowDeletedFirstIsLeftAloneByTheCalls) {
    // While it is there, the menu item shows the statistics window.
    QAction* statistics = MenuItemNamed(*set.fmMain, "miLANStat");
    statistics->trigger();
    EXPECT_EQ(VisibleWindows(), QStringList{set.fmLANStat->objectName()});
    set.fmLANStat->hide();

    DeleteEarly(set.fmLANStat);
    DeleteEarly(set.fmTerminal);
    DeleteEarly(set.fmConfigPCA);
    EXPECT_EQ(LogicWindows().statisticsWindow(), nullptr);
    statistics->trigger();
    InitTerminalGrids();
    AbortTerminalTransaction();
    ApplyGeneratorOffAll();
    EXPECT_EQ(VisibleWindows(), QStringList());

    // The terminal's status window, its terminal gone, still resets: it hides and asks for the reset.
    int resets = 0;
    QObject::connect(set.fmTerminalStatus, &TfmTerminalStatus::resetRequested, [&] { ++resets; });
    set.fmTerminalStatus->show();
    set.fmTerminalStatus->btResetClick();
    EXPECT_FALSE(set.fmTerminalStatus->isVisible());
    EXPECT_EQ(resets, 1);
}

} // namespace

#include "app/program_windows.h"
#include "frame/TfmMain.h"
#include "frame/logic_window_calls.h"
#include "language/message_texts.h"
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

TEST_F(WireLogicTest, AWindowDeletedFirstIsLeftAloneByTheCalls) {
    DeleteEarly(set.fmLANStat);
    DeleteEarly(set.fmTerminal);
    DeleteEarly(set.fmConfigPCA);
    EXPECT_EQ(LogicWindows().statisticsWindow(), nullptr);
    MenuItemNamed(*set.fmMain, "miLANStat")->trigger();
    InitTerminalGrids();
    AbortTerminalTransaction();
    ApplyGeneratorOffAll();
    set.fmTerminalStatus->btResetClick();
}

} // namespace

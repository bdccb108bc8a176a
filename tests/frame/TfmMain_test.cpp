/*
 * Builds the real main window on a simulated USB device and checks it from outside: named pages,
 * charts, series and knobs, the menus and timers, and the run lock that pins a running page and
 * disables a fixed list of items. Other tests cover the per-page captions and status hints, the
 * export submenu, the coupling buttons and the bytes they send, keyboard handling, repainting and
 * settings round trips. The fixture opens the simulated device before building the window and
 * finishing its start-up, so every test begins with a live link and the page the start-up
 * restored. Coupling checks pair each 8-byte setup packet in the simulator's log with the data
 * packet that follows it.
 */
#include "app/program_windows.h"
#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/export_formats.h"
#include "frame/frame_windows.h"
#include "frame/settings.h"
#include "language/message_texts.h"
#include "logic/LANInstrumentPage.h"
#include "platform/chart/chart.h"
#include "support/fake_dialogs.h"
#include "support/file_bytes.h"
#include "support/lan_captures.h"
#include "support/main_window_startup.h"
#include "support/menu_items.h"
#include "support/sim_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>
#include <thread>

using namespace quarvel;
using Bytes = std::vector<uint8_t>;

namespace {

// Indexed by page index, so kPageNames[kPageRec] is "tsRec"; the order Osc, FFT, Rec, LAN matches
// the page control.
const char* const kPageNames[kModePageCount] = {"tsOsc", "tsFFT", "tsRec", "tsLAN"};

// The items the run lock disables, in order.
const char* const kLockedItems[] = {
    "miFileOpen",  "miFileSaveData", "miFileSavePCM",  "miFileSaveEMF",  "miFileSaveBMP", "miFilePreView",
    "miFilePrint", "miFileQuit",     "miEditCopyEMF",  "miEditCopyBMP",  "miEditClear",   "miEditRem",
    "miLANPatch",  "miLANKeepOUT",   "miLANCG",        "miLAN_PCA",      "miLAN_UART",    "miLAN_SPI",
    "miLAN_I2C",   "miLAN_1Wire",    "miLAN_Terminal", "miServiceSetup", "miServiceLang", "miFileExport",
};

// Each test gets a newly built main window on an open simulated device, plus a dialog recorder for
// the messages it shows.
class MainWindowTest : public ::testing::Test {
protected:
    // The device is opened before the window is built; a failed open stops the test here instead
    // of letting every check fail later.
    void SetUp() override {
        ASSERT_TRUE(device.Open());
        window = std::make_unique<TfmMain>(CreateModePage);
        window->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
    }
    // The window goes first, while the device and the dialog recorder it may use still exist.
    void TearDown() override { window.reset(); }

    usbkit::SimKit& sim() { return *device.sim; }
    // Channel 1 is A and channel 2 is B; only the Osc, FFT and Rec pages have coupling buttons.
    QAbstractButton* Coupling(int page, int channel) const {
        return window->Page(page)->CouplingButton(channel);
    }
    QAbstractButton* Run(int page) const { return window->Page(page)->CyclicRunButton(); }
    // Processing events lets the page-switch handlers run before the test reads the result.
    void ShowPage(int page) {
        window->pgcntrMain()->setCurrentIndex(page);
        QApplication::processEvents();
    }
    // The logic analyser shows a buffered capture (merge mode has something to merge with) or a stream.
    void ShowLANCapture(bool buffered) {
        auto* lan = static_cast<LANInstrumentPage*>(window->tsLAN());
        lan->LANShowData(lan_test::MakeCapture(!buffered, TDataBus(100, 0x01), 1e6), true, true, 0.0);
    }
    // The data bytes of the coupling requests the device received since the log was cleared.
    std::vector<Bytes> CouplingRequests() {
        // Any 8-byte setup packet in the log must be the coupling request; its byte is the DataOut
        // entry right after it, or an empty vector when none follows.
        std::vector<Bytes> out;
        const auto log = sim().Log();
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i].kind != usbkit::SimLogEntry::Kind::Setup || log[i].bytes.size() != 8) continue;
            EXPECT_EQ(log[i].bytes, (Bytes{0x40, 0x11, 0, 0, 0, 0, 1, 0}));
            out.push_back(i + 1 < log.size() && log[i + 1].kind == usbkit::SimLogEntry::Kind::DataOut
                              ? log[i + 1].bytes
                              : Bytes{});
        }
        return out;
    }
    // Order: Osc A, Osc B, FFT A, FFT B, Rec A, Rec B; true means the button is down.
    std::array<bool, 6> CouplingStates() const {
        return {Coupling(0, 1)->isChecked(), Coupling(0, 2)->isChecked(), Coupling(1, 1)->isChecked(),
                Coupling(1, 2)->isChecked(), Coupling(2, 1)->isChecked(), Coupling(2, 2)->isChecked()};
    }
    // A space press carries " " as text so a focused line edit inserts a blank, as a real keyboard
    // would.
    void SendKey(QWidget* to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers,
                        key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        // Keys reach the focused control first, as the keyboard delivers them.
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : to, &press);
    }

    SimDeviceSetup device;
    FakeDialogs dialogs;
    std::unique_ptr<TfmMain> window;
};

// Checks the page order, the series each chart holds by name, and that the controls the frame
// reaches exist under their names.
TEST_F(MainWindowTest, PagesHoldTheirNamedControlsChartsAndSeries) {
    for (int i = 0; i < kModePageCount; ++i) {
        EXPECT_EQ(window->Page(i)->objectName(), kPageNames[i]);
        EXPECT_EQ(window->pgcntrMain()->widget(i), window->Page(i));
    }
    const std::vector<std::pair<const char*, std::vector<const char*>>> charts = {
        {"chOsc", {"srOsc_Ch1", "srOsc_Ch2", "srAB"}},
        {"chFFT", {"srFFT_Ch1", "srFFT_Ch2"}},
        {"chRec", {"srRec_Ch1", "srRec_Ch2"}},
    };
    for (const auto& [chartName, series] : charts) {
        auto* chart = window->findChild<Chart*>(chartName);
        ASSERT_NE(chart, nullptr) << chartName;
        ASSERT_EQ(chart->SeriesCount(), int(series.size()));
        for (size_t i = 0; i < series.size(); ++i)
            EXPECT_EQ(chart->Series(int(i))->Name(), series[i]);
    }
    auto* osc = static_cast<OscInstrumentPage*>(window->tsOsc());
    EXPECT_EQ(osc->ChannelSeries(2)->VerticalAxis(), AxisSide::Right);

    auto* chLAN = window->findChild<Chart*>("chLAN");
    // The logic chart holds 32 logic series: Ch00 to Ch15 and then ChAdd00 to ChAdd15.
    ASSERT_EQ(chLAN->SeriesCount(), 32);
    EXPECT_EQ(chLAN->Series(0)->Name(), "srLAN_Ch00");
    EXPECT_EQ(chLAN->Series(15)->Name(), "srLAN_Ch15");
    EXPECT_EQ(chLAN->Series(16)->Name(), "srLAN_ChAdd00");
    EXPECT_EQ(chLAN->Series(31)->Name(), "srLAN_ChAdd15");
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(chLAN->Series(i)->Kind(), SeriesKind::Logic);
    // Each half of the logic series counts down from 15: the level is 15 minus the series number
    // modulo 16, so series 24 gives 15 - 8 = 7.
    for (const auto& [series, level] :
         {std::pair{0, 15}, {7, 8}, {8, 7}, {15, 0}, {16, 15}, {24, 7}, {31, 0}})
        EXPECT_EQ(LANSeriesBaseLevel(series), level) << series;

    // Knobs carry their main-window presets; every control the frame reaches exists under its name.
    // The knob asks for the room its scale labels take, at least the preset's size.
    const auto* lanKnob = window->findChild<TOscKnob*>("knLANFrecDiv");
    // The knob's size hint is its scale extent plus 2 pixels each way.
    EXPECT_TRUE(lanKnob->FitsScale());
    EXPECT_EQ(lanKnob->sizeHint(), lanKnob->ScaleExtent().size() + QSize(2, 2));
    EXPECT_EQ(window->findChild<TOscKnob*>("knOscCh2")->ColorCursor(), QColor(0, 0, 255));
    for (const char* name :
         {"pnOscSetup", "pnOscSetupIn", "pnOscViewReadType", "pnOscSetupShow", "lbOscUcCh2", "imOscZeroChAB",
          "sbOscRunSingle", "pnFFTSetupShow", "lbFFTKNI3Ch2", "sgRecMarker", "lbRecUmaxCh2",
          "grboxLANGenerator", "strgridLANGenerator", "lbLANChB7Caption", "pnlWireClr16", "lbPCAInfoCh4",
          "spbtPatchShiftRight", "imLANFindSourceEdgeFailling"})
        EXPECT_NE(window->findChild<QWidget*>(name), nullptr) << name;
    // The LAN setup panel starts hidden, and the named speed button is not visible even within the
    // window.
    EXPECT_FALSE(window->findChild<QWidget*>("pnLANSetupShow")->isVisible());
    EXPECT_FALSE(window->findChild<QWidget*>("PngSpeedButton1")->isVisibleTo(window.get()));
}

// Checks the top menus, the lock list against kLockedItems, the timers' intervals, and the
// window's minimum and actual size.
TEST_F(MainWindowTest, MenusTimersAndWindowSize) {
    for (const char* menu : {"miFile", "miEdit", "miAnalog", "miLan", "miService", "miUpdateMain", "miInfo"})
        EXPECT_NE(MenuItemNamed(*window, menu), nullptr) << menu;
    // LockedMenuItems returns the items in the same order as kLockedItems, each one the menu item
    // of that name.
    const std::array<QAction*, 24> locked = window->LockedMenuItems();
    ASSERT_EQ(std::size(kLockedItems), locked.size());
    for (size_t i = 0; i < locked.size(); ++i) {
        EXPECT_NE(locked[i], nullptr) << kLockedItems[i];
        EXPECT_EQ(locked[i], MenuItemNamed(*window, kLockedItems[i])) << kLockedItems[i];
    }
    // At rest these items are enabled, while miFile1 is hidden.
    EXPECT_TRUE(MenuItemNamed(*window, "miServiceLang")->isEnabled());
    EXPECT_TRUE(MenuItemNamed(*window, "miFileOpen")->isEnabled());
    EXPECT_TRUE(MenuItemNamed(*window, "miFileQuit")->isEnabled());
    EXPECT_FALSE(MenuItemNamed(*window, "miFile1")->isVisible());
    for (const char* popup :
         {"pmOscZeroCh1", "pmOscZeroCh2", "pmRecZeroCh1", "pmRecZeroCh2", "pmRecMarker", "pmMarker"})
        EXPECT_NE(window->findChild<QMenu*>(popup), nullptr) << popup;

    // Intervals are in milliseconds; no timer is running once the start-up has finished.
    const std::vector<std::pair<const QTimer*, int>> timers = {
        {static_cast<OscInstrumentPage*>(window->tsOsc())->RunOscTimer(), 50},
        {static_cast<OscInstrumentPage*>(window->tsOsc())->ResetOscTriggerTimer(), 300},
        {static_cast<FFTInstrumentPage*>(window->tsFFT())->RunFFTTimer(), 50},
        {static_cast<RecInstrumentPage*>(window->tsRec())->RunRecTimer(), 250},
        {static_cast<RecInstrumentPage*>(window->tsRec())->RecStallPosTimer(), 10000},
        {window->timerClbrShow, 300},
        {window->tmrAutoUpdate, 1000},
    };
    for (const auto& [timer, interval] : timers) {
        EXPECT_EQ(timer->interval(), interval) << timer->objectName().toStdString();
        EXPECT_FALSE(timer->isActive());
    }

    // At least the designed minimum; more where the pages' layouts need it.
    EXPECT_GE(window->minimumSize().width(), 781);
    EXPECT_GE(window->minimumSize().height(), 602);
    // The oscilloscope's setup panel is laid out from its captions: the client is never narrower than it
    // plus 50 pixels.
    const int least = window->findChild<QWidget*>("pnOscSetupIn")->minimumSizeHint().width() + 50;
    EXPECT_EQ(window->MinimumClientWidth(), least);
    // A request for 800 pixels of width still yields at least that minimum, while the height is
    // taken as asked.
    window->resize(800, 650);
    QApplication::processEvents();
    EXPECT_GE(window->width(), least);
    EXPECT_EQ(window->height(), 650);
}

TEST_F(MainWindowTest, OneShotTimersOpenTheirWindowOnceAndDebugButtonsStayHidden) {
    QWidget fmClbr;
    FrameWindows wired;
    wired.fmClbr = &fmClbr;
    SetFrameWindows(wired);
    // The handler stops its own timer and shows the window, so it does not fire a second time.
    window->timerClbrShow->start();
    window->timerClbrShowTimer();
    EXPECT_FALSE(window->timerClbrShow->isActive());
    EXPECT_TRUE(fmClbr.isVisible());
    // The debug buttons are built but kept hidden.
    for (const char* name :
         {"btGetID", "btMnToBl", "btLedOn", "btLedOff", "btReset", "btBildLangFile", "btRuToEn"}) {
        ASSERT_NE(window->findChild<QWidget*>(name), nullptr) << name;
        EXPECT_FALSE(window->findChild<QWidget*>(name)->isVisible()) << name;
    }
}

// No action may be left pending after the build, so every menu item has its command.
TEST_F(MainWindowTest, EveryMenuCommandIsBuilt) {
    for (QAction* item : window->findChildren<QAction*>())
        EXPECT_FALSE(window->CommandPending(item)) << item->objectName().toStdString();
}

// Locks each page in turn and checks tabs, pages and every menu item, then unlocks with and
// without buffered logic-analyser data.
TEST_F(MainWindowTest, RunLockDisablesTheOtherPagesAndExactlyTheTwentyThreeItems) {
    const QList<QAction*> all = window->findChildren<QAction*>();
    // With nothing pending, an item's enabled state depends only on the lock.
    for (QAction* item : all)
        window->SetCommandPending(item, false);
    const QSet<QString> locked = [] {
        QSet<QString> s;
        for (const char* name : kLockedItems)
            s.insert(name);
        return s;
    }();
    for (int page = 0; page < kModePageCount; ++page) {
        SCOPED_TRACE(kPageNames[page]);
        ASSERT_TRUE(window->NoModeRunning());
        // Showed first, since a Run handler locks the page that is shown.
        ShowPage(page); // a Run handler locks the shown page
        // Items outside the lock list must keep exactly the state they had before the lock.
        std::map<QAction*, bool> before;
        for (QAction* item : all)
            before[item] = item->isEnabled();
        window->LockUiForRun(window->Page(page));
        EXPECT_EQ(window->RunningPage(), window->Page(page));
        for (int tab = 0; tab < kModePageCount; ++tab) {
            // Only the running page's tab and page stay enabled.
            EXPECT_EQ(window->pgcntrMain()->isTabEnabled(tab), tab == page) << tab;
            EXPECT_EQ(window->Page(tab)->isEnabled(), tab == page) << tab;
        }
        for (QAction* item : all) {
            // A submenu's action has no object name of its own, so it is named after its menu, as
            // miFileExport is.
            const QString name = item->objectName().isEmpty() && item->menu() ? item->menu()->objectName()
                                                                              : item->objectName();
            if (locked.contains(name))
                EXPECT_FALSE(item->isEnabled()) << name.toStdString();
            else
                EXPECT_EQ(item->isEnabled(), before[item]) << name.toStdString();
        }
        // The unlock re-enables every visible locked item except miLANPatch, which comes back only
        // when the logic analyser holds buffered data to merge with.
        for (bool hasData : {false, true}) {
            ShowLANCapture(hasData);
            window->LockUiForRun(window->Page(page));
            window->UnlockUiAfterRun();
            EXPECT_TRUE(window->NoModeRunning());
            for (int tab = 0; tab < kModePageCount; ++tab)
                EXPECT_TRUE(window->pgcntrMain()->isTabEnabled(tab));
            for (const char* name : kLockedItems)
                if (MenuItemNamed(*window, name)->isVisible()) { // a hidden item reads as disabled
                    EXPECT_EQ(MenuItemNamed(*window, name)->isEnabled(),
                              QString(name) != "miLANPatch" || hasData)
                        << name << " with data " << hasData;
                }
        }
        // Each page's pass ends unlocked and with buffered data, the state the next pass's
        // snapshot starts from.
        ShowLANCapture(true);
        window->UnlockUiAfterRun();
    }
}

// Creates every program window whose variable starts with fmLAN_ and wires them to the main
// window.
TEST_F(MainWindowTest, ProtocolItemsShowTheirWindowsOnTopWithoutTakingTheFocus) {
    std::vector<std::unique_ptr<QWidget>> windows;
    for (const ProgramWindow& entry : ProgramWindows())
        if (QString(entry.variable).startsWith("fmLAN_")) windows.emplace_back(entry.create());
    // Four such windows are expected; the test triggers the I2C and 1-Wire items.
    ASSERT_EQ(windows.size(), 4u);
    std::vector<QWidget*> wired = {window.get()};
    for (const auto& w : windows)
        wired.push_back(w.get());
    WireProgramWindows(WindowSetOf(wired));
    // Each protocol item is built, not pending and enabled.
    for (const char* item : {"miLAN_UART", "miLAN_SPI", "miLAN_I2C", "miLAN_1Wire"}) {
        QAction* action = MenuItemNamed(*window, item);
        ASSERT_NE(action, nullptr) << item;
        EXPECT_FALSE(window->CommandPending(action)) << item;
        EXPECT_TRUE(action->isEnabled()) << item;
    }
    for (const char* name : {"fmLAN_I2C", "fmLAN_1Wire"}) {
        QWidget* w = WiredWindowNamed(name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_FALSE(w->isVisible());
        // Triggering the item shows its window non-modal, on top of the others and without taking
        // the focus from the main window.
        MenuItemNamed(*window, QString("miLAN_") + (QString(name) == "fmLAN_I2C" ? "I2C" : "1Wire"))
            ->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(w->isVisible()) << name;
        EXPECT_FALSE(w->isModal()) << name;
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << name;
        EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating)) << name;
    }
}

// An item is enabled only while it is neither pending nor locked.
TEST_F(MainWindowTest, PendingCommandStaysDisabledThroughARun) {
    QAction* open = MenuItemNamed(*window, "miServiceLang");
    window->SetCommandPending(open, true);
    // A lock and unlock does not re-enable an item that is still pending.
    window->LockUiForRun(window->tsOsc());
    window->UnlockUiAfterRun();
    EXPECT_FALSE(open->isEnabled());
    window->LockUiForRun(window->tsOsc());
    // Clearing the pending mark during a lock leaves the item disabled until the unlock.
    window->SetCommandPending(open, false);
    EXPECT_FALSE(open->isEnabled()); // still locked
    window->UnlockUiAfterRun();
    EXPECT_TRUE(open->isEnabled());
}

// A running index of -1 means no run; the checks cover every pair of running page and clicked tab.
TEST_F(MainWindowTest, RunningPageStaysShownWhateverTabIsClicked) {
    // Running page (or none) x clicked tab. The run buttons decide, with or without the lock.
    for (int running = -1; running < kModePageCount; ++running) {
        for (int clicked = 0; clicked < kModePageCount; ++clicked) {
            SCOPED_TRACE(::testing::Message() << "running " << running << " clicked " << clicked);
            // With no run, the starting page is one other than the one clicked, so the click is a
            // real switch.
            const int start = running >= 0 ? running : (clicked + 1) % kModePageCount;
            ShowPage(start);
            const QString caption = window->windowTitle();
            const QString openHint = MenuItemNamed(*window, "miFileOpen")->statusTip();
            // Only the Run button is set here, with no lock, and that alone must pin the page.
            if (running >= 0) Run(running)->setChecked(true);
            ShowPage(clicked);
            const int expected = running >= 0 ? running : clicked;
            EXPECT_EQ(window->pgcntrMain()->currentIndex(), expected);
            // The active chart follows the page that is actually shown.
            EXPECT_EQ(window->activeChart(), window->Page(expected)->PageChart());
            if (running >= 0) {
                // A refused switch leaves the caption and the Open hint as they were.
                EXPECT_EQ(window->windowTitle(), caption);
                EXPECT_EQ(MenuItemNamed(*window, "miFileOpen")->statusTip(), openHint);
                Run(running)->setChecked(false);
            }
        }
    }
    // The single-shot Run buttons pin their page too.
    ShowPage(kPageOsc);
    // The single-shot button of the oscilloscope pins its page as well.
    window->findChild<QAbstractButton*>("sbOscRunSingle")->setChecked(true);
    ShowPage(kPageLAN);
    EXPECT_EQ(window->pgcntrMain()->currentIndex(), kPageOsc);
    window->findChild<QAbstractButton*>("sbOscRunSingle")->setChecked(false);
}

// A Run or Single button whose page has nothing it can start springs back at once: no page stays locked.
TEST_F(MainWindowTest, ARunButtonThatStartsNothingDoesNotLatch) {
    // Empty acquisitions leave each page nothing to start.
    static_cast<OscInstrumentPage*>(window->Page(kPageOsc))->SetAcquisition({});
    static_cast<FFTInstrumentPage*>(window->Page(kPageFFT))->SetAcquisition({});
    static_cast<RecInstrumentPage*>(window->Page(kPageRec))->SetAcquisition({});
    static_cast<LANInstrumentPage*>(window->Page(kPageLAN))->SetAcquisition({});
    const std::pair<int, const char*> buttons[] = {{kPageOsc, "sbOscRun"}, {kPageOsc, "sbOscRunSingle"},
                                                   {kPageFFT, "sbFFTRun"}, {kPageFFT, "sbFFTRunSingle"},
                                                   {kPageRec, "sbRecRun"}, {kPageLAN, "sbLANRun"}};
    for (const auto& [page, name] : buttons) {
        SCOPED_TRACE(name);
        ShowPage(page);
        auto* button = window->findChild<QAbstractButton*>(name);
        // The click reaches the Run handler, which finds nothing to start and releases the button
        // at once.
        button->click();
        QApplication::processEvents();
        EXPECT_FALSE(button->isChecked());
        EXPECT_FALSE(window->Page(page)->RunButtonDown());
        EXPECT_TRUE(window->NoModeRunning());
        // With no lock left, the next page can be shown.
        const int other = (page + 1) % kModePageCount;
        ShowPage(other);
        EXPECT_EQ(window->pgcntrMain()->currentIndex(), other);
    }
}

// A tab the run holds back, clicked or chosen by code or key, says in the status bar which run holds the
// page; nothing is said while no run holds it.
TEST_F(MainWindowTest, ARefusedTabSwitchSaysWhichRunHoldsThePage) {
    // Clicks a tab with a real press and release at its centre, as the mouse would.
    QTabBar* tabs = window->pgcntrMain()->tabBar();
    const auto clickTab = [&](int index) {
        const QPoint at = tabs->tabRect(index).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, tabs->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(tabs, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, tabs->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tabs, &release);
        QApplication::processEvents();
    };
    for (int running = 0; running < kModePageCount; ++running) {
        SCOPED_TRACE(kPageNames[running]);
        ShowPage(running);
        const QString caption = window->pgcntrMain()->tabText(running);
        // Two pages on from the running page, so it always differs from it.
        const int other = (running + 2) % kModePageCount;
        window->SetStatusText(QString());
        clickTab(other);
        // With no run the switch is made and the status bar stays empty.
        EXPECT_EQ(window->pgcntrMain()->currentIndex(), other); // no run: the switch is made, silently
        EXPECT_EQ(window->StatusBarText(), QString());
        ShowPage(running);

        Run(running)->setChecked(true);
        window->LockUiForRun(window->Page(running));
        window->SetStatusText(QString());
        clickTab(other);
        EXPECT_EQ(window->pgcntrMain()->currentIndex(), running);
        // The refused switch names the running page's tab caption at the start of the status text.
        EXPECT_TRUE(window->StatusBarText().startsWith(caption)) << window->StatusBarText().toStdString();

        window->SetStatusText(QString());
        // Ctrl+Tab is refused in the same way.
        SendKey(window.get(), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(window->pgcntrMain()->currentIndex(), running);
        EXPECT_TRUE(window->StatusBarText().startsWith(caption)) << window->StatusBarText().toStdString();

        // A switch asked for in code while the button is down but the lock is not yet set.
        window->UnlockUiAfterRun();
        window->SetStatusText(QString());
        ShowPage(other);
        EXPECT_EQ(window->pgcntrMain()->currentIndex(), running);
        EXPECT_TRUE(window->StatusBarText().startsWith(caption)) << window->StatusBarText().toStdString();
        // The button is released so the next pass starts with no run.
        Run(running)->setChecked(false);
    }
}

// Checks, per page and with or without a file name, the window title, the status hints of the
// page-dependent items and the PCM item.
TEST_F(MainWindowTest, CaptionHintsAndSaveItemPerPage) {
    using M = MessageTextId;
    struct Case {
        int page;
        M open, save, emf, bmp, print, copyEmf, copyBmp, clear;
        bool pcmShown;
    };
    const std::vector<Case> cases = {
        {kPageOsc, M::strOscFileOpenHint, M::strOscFileSaveDataHint, M::strOscFileSaveEMFHint,
         M::strOscFileSaveBMPHint, M::strOscFilePrintHint, M::strOscEditCopyEMFHint, M::strOscEditCopyBMPHint,
         M::strOscEditClearHint, true},
        {kPageFFT, M::strFftFileOpenHint, M::strFftFileSaveDataHint, M::strFftFileSaveEMFHint,
         M::strFftFileSaveBMPHint, M::strFftFilePrintHint, M::strFftEditCopyEMFHint, M::strFftEditCopyBMPHint,
         M::strFftEditClearHint, false},
        {kPageRec, M::strRecFileOpenHint, M::strRecFileSaveDataHint, M::strRecFileSaveEMFHint,
         M::strRecFileSaveBMPHint, M::strRecFilePrintHint, M::strRecEditCopyEMFHint, M::strRecEditCopyBMPHint,
         M::strRecEditClearHint, true},
        {kPageLAN, M::strLanFileOpenHint, M::strLanFileSaveDataHint, M::strLanFileSaveEMFHint,
         M::strLanFileSaveBMPHint, M::strLanFilePrintHint, M::strLanEditCopyEMFHint, M::strLanEditCopyBMPHint,
         M::strLanEditClearHint, false},
    };
    for (const QString& file : {QString(), QStringLiteral("meas 1.dat")}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << kPageNames[c.page] << " file '" << file.toStdString() << "'");
            // Only the page under test has a file name, so the title must come from the shown
            // page.
            window->PageFileNames = {};
            window->PageFileNames[size_t(c.page)] = file;
            // The page before is shown first so switching to the page under test runs its switch
            // handlers.
            ShowPage((c.page + 1) % kModePageCount);
            // The PCM hint of a page without PCM export stays what the previous page set.
            const QString pcmHintBefore = MenuItemNamed(*window, "miFileSavePCM")->statusTip();
            ShowPage(c.page);
            // The file name, when set, follows the program name after " - ".
            EXPECT_EQ(window->windowTitle(),
                      file.isEmpty() ? QString("Quarvel basic 3.82") : "Quarvel basic 3.82 - " + file);
            const std::vector<std::pair<const char*, M>> hints = {
                {"miFileOpen", c.open},       {"miFileSaveData", c.save}, {"miFileSaveEMF", c.emf},
                {"miFileSaveBMP", c.bmp},     {"miFilePrint", c.print},   {"miEditCopyEMF", c.copyEmf},
                {"miEditCopyBMP", c.copyBmp}, {"miEditClear", c.clear},
            };
            for (const auto& [item, text] : hints)
                EXPECT_EQ(MenuItemNamed(*window, item)->statusTip(), Text(text)) << item;
            // PCM export is shown only on the oscilloscope and recorder pages.
            EXPECT_EQ(MenuItemNamed(*window, "miFileSavePCM")->isVisible(), c.pcmShown);
            if (c.pcmShown)
                EXPECT_EQ(MenuItemNamed(*window, "miFileSavePCM")->statusTip(),
                          Text(c.page == kPageOsc ? M::strOscFileSavePCMHint : M::strRecFileSavePCMHint));
            else
                EXPECT_EQ(MenuItemNamed(*window, "miFileSavePCM")->statusTip(), pcmHintBefore);
            EXPECT_EQ(window->activeChart(), window->Page(c.page)->PageChart());
        }
    }
}

// Each format fits a fixed set of pages; page numbers out of range never fit.
TEST(ExportFormats, EachPageIsOfferedTheFormatsThatFitItsData) {
    using formats::FormatKind;
    const struct {
        FormatKind kind;
        std::array<bool, kModePageCount> fits; // oscilloscope, spectrum, recorder, logic analyser
    } cases[] = {
        {FormatKind::Csv, {true, true, true, true}},
        {FormatKind::Wav, {true, false, true, false}},
        {FormatKind::Vcd, {false, false, false, true}},
        {FormatKind::SigrokSession, {false, false, false, true}},
        {FormatKind::Unknown, {false, false, false, false}},
    };
    for (const auto& c : cases) {
        for (int page = 0; page < kModePageCount; ++page)
            EXPECT_EQ(ExportFits(c.kind, page), c.fits[size_t(page)]) << int(c.kind) << " on " << page;
        EXPECT_FALSE(ExportFits(c.kind, -1));
        EXPECT_FALSE(ExportFits(c.kind, kModePageCount));
    }
}

// File > Export sits after the pictures and shows, on each page, the items of the formats that fit it and
// whose commands are there; without any the submenu is hidden.
TEST_F(MainWindowTest, ExportShowsTheItemsThatFitThePageShown) {
    using formats::FormatKind;
    // Each format has one menu item; Unknown has none.
    const std::pair<FormatKind, const char*> items[] = {{FormatKind::Csv, "miFileExportCSV"},
                                                        {FormatKind::Wav, "miFileExportWAV"},
                                                        {FormatKind::Vcd, "miFileExportVCD"},
                                                        {FormatKind::SigrokSession, "miFileExportSR"}};
    for (const auto& [kind, name] : items)
        EXPECT_EQ(window->ExportItem(kind), MenuItemNamed(*window, name)) << name;
    EXPECT_EQ(window->ExportItem(FormatKind::Unknown), nullptr);
    auto* file = window->findChild<QMenu*>("miFile");
    auto* exportMenu = window->findChild<QMenu*>("miFileExport");
    ASSERT_TRUE(file && exportMenu);
    const QList<QAction*> fileItems = file->actions();
    // The Export submenu sits directly after Save BMP in the File menu.
    const qsizetype at = fileItems.indexOf(exportMenu->menuAction());
    ASSERT_GT(at, 0);
    EXPECT_EQ(fileItems[at - 1], MenuItemNamed(*window, "miFileSaveBMP"));
    for (int page = 0; page < kModePageCount; ++page) {
        SCOPED_TRACE(kPageNames[page]);
        // The test switches away and back so the page's switch handler sets the export items.
        ShowPage((page + 1) % kModePageCount);
        ShowPage(page);
        bool any = false;
        for (const auto& [kind, name] : items) {
            QAction* item = MenuItemNamed(*window, name);
            // An item is shown only when its format fits the page and its command is built.
            const bool shown = ExportFits(kind, page) && window->ExportCommandBuilt(kind);
            EXPECT_EQ(item->isVisible(), shown) << name;
            any = any || shown;
        }
        // The submenu is hidden when none of its items are shown.
        EXPECT_EQ(exportMenu->menuAction()->isVisible(), any);
    }
}

// After the start-up the logic-analyser page is shown and its chart is the active one.
TEST_F(MainWindowTest, ActiveChartIsTheOscilloscopeUntilTheFirstSwitchAndXYTitlesAreBold) {
    // The start-up restored the shown page (the logic analyser by default) through the page switch.
    EXPECT_EQ(window->pgcntrMain()->currentIndex(), kPageLAN);
    EXPECT_EQ(window->activeChart(), window->tsLAN()->PageChart());
    auto* osc = static_cast<OscInstrumentPage*>(window->tsOsc());
    // Display mode 0 leaves the axis titles plain, while modes 1 and 2 make them bold; the switch
    // away and back applies the mode.
    for (const auto& [mode, bold] : {std::pair{0, false}, {1, true}, {2, true}}) {
        osc->SetDisplayMode(mode);
        ShowPage(kPageFFT);
        ShowPage(kPageOsc);
        EXPECT_EQ(osc->PageChart()->BottomAxis().TitleBold(), bold) << mode;
        EXPECT_EQ(osc->PageChart()->LeftAxis().TitleBold(), bold) << mode;
    }
}

// Checks the order in which status texts and control hints replace one another in the status bar.
TEST_F(MainWindowTest, StatusBarShowsTheHintElseTheStatusText) {
    window->SetStatusText("Waiting");
    EXPECT_EQ(window->StatusBarText(), "Waiting");
    QStatusTipEvent hint("Open a file");
    QApplication::sendEvent(window.get(), &hint);
    EXPECT_EQ(window->StatusBarText(), "Open a file");
    // A new status text is news: it replaces the hint of the control under the pointer (a run that ends
    // with the pointer on its button says why), until the next hint.
    window->SetStatusText("Running");
    EXPECT_EQ(window->StatusBarText(), "Running");
    QApplication::sendEvent(window.get(), &hint);
    EXPECT_EQ(window->StatusBarText(), "Open a file");
    // Clearing the status text says nothing new: the hint stays.
    window->SetStatusText(QString());
    EXPECT_EQ(window->StatusBarText(), "Open a file");
    window->SetStatusText("Running");
    // An empty hint, as when the pointer leaves a control, shows the status text again.
    QStatusTipEvent none{QString()};
    QApplication::sendEvent(window.get(), &none);
    EXPECT_EQ(window->StatusBarText(), "Running");
}

// Each case sets the before-states on all three pages, clicks one button and checks the single
// byte sent and the states every page then shows.
TEST_F(MainWindowTest, CouplingButtonsSendTheirByteAndShowOneStateOnEveryPage) {
    struct Case {
        int page;
        int channel;       // the button clicked
        bool downA, downB; // states before the click
        uint8_t byte;      // sent after the click
        std::array<bool, 6> shown;
    };
    // From the cases, a checked button is down; 0x40 is set while A is up and 0x20 while B is up,
    // so both up sends 0x60, A down with B up sends 0x20 and both down sends 0x00.
    const std::vector<Case> cases = {
        {kPageOsc, 1, false, false, 0x20, {true, false, true, false, true, false}},
        {kPageFFT, 2, true, false, 0x00, {true, true, true, true, true, true}},
        {kPageRec, 1, true, true, 0x40, {false, true, false, true, false, true}},
        {kPageRec, 2, false, true, 0x60, {false, false, false, false, false, false}},
        {kPageOsc, 2, true, false, 0x00, {true, true, true, true, true, true}},
        // Channel B down on the recorder page: bit 5 clear, 0x40 while A is up.
        {kPageRec, 2, false, false, 0x40, {false, true, false, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << kPageNames[c.page] << " channel " << c.channel);
        // Only the Osc, FFT and Rec pages have coupling buttons.
        for (int page = kPageOsc; page <= kPageRec; ++page) {
            Coupling(page, 1)->setChecked(c.downA);
            Coupling(page, 2)->setChecked(c.downB);
        }
        ShowPage(c.page);
        // The log is cleared so only this click's request is read.
        sim().ClearLog();
        Coupling(c.page, c.channel)->click();
        EXPECT_EQ(CouplingRequests(), std::vector<Bytes>{Bytes{c.byte}});
        // The simulated device now holds the same byte that was sent.
        EXPECT_EQ(sim().Device().State().coupling, c.byte);
        EXPECT_EQ(CouplingStates(), c.shown);
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

// While the recorder runs, the click changes the buttons on every page but sends nothing.
TEST_F(MainWindowTest, CouplingIsNotSentWhileAModeRunsButIsSentWhateverMiFileOpenShows) {
    window->LockUiForRun(window->tsRec());
    ShowPage(kPageRec);
    sim().ClearLog();
    Coupling(kPageRec, 1)->click();
    EXPECT_TRUE(sim().SetupPackets().empty());
    EXPECT_EQ(CouplingStates(), (std::array<bool, 6>{true, false, true, false, true, false}));
    window->UnlockUiAfterRun();

    // No mode runs: the byte goes out.
    ASSERT_TRUE(window->NoModeRunning());
    // After the unlock another click raises A again; with B up as well that sends 0x60.
    Coupling(kPageRec, 1)->click();
    EXPECT_EQ(CouplingRequests(), std::vector<Bytes>{Bytes{0x60}});
}

// Runs with the link's exchange-error flag off and on; the refused coupling is reported in both.
TEST_F(MainWindowTest, RefusedCouplingIsReportedAndTheButtonsShowTheDeviceState) {
    for (bool linkReports : {false, true}) {
        SCOPED_TRACE(linkReports ? "with exchange errors shown" : "without exchange errors shown");
        dialogs.messages.clear();
        DeviceLink().show_exchange_error = linkReports;
        ShowPage(kPageFFT);
        // B goes down with A up, which the device accepts as 0x40.
        Coupling(kPageFFT, 2)->click();
        ASSERT_EQ(sim().Device().State().coupling, 0x40);
        const auto accepted = CouplingStates();

        // The next write to the device fails with an error status.
        sim().InjectFault(usbkit::SimFault::ErrorStatus, usbkit::SimDirection::Write);
        Coupling(kPageFFT, 1)->click();
        // A refused byte puts the buttons back to the state the device still holds.
        EXPECT_EQ(CouplingStates(), accepted);
        EXPECT_EQ(sim().Device().State().coupling, 0x40);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        // The message carries the stall status number and its text from the USB library.
        EXPECT_EQ(dialogs.messages[0].text,
                  FormatText(MessageTextId::strExchangeError,
                             {uint32_t(usbkit::kStatusStall),
                              QString::fromStdString(UsbKit().StatusText(usbkit::kStatusStall))}));
        EXPECT_TRUE(dialogs.messages[0].text.contains("20000004"));
        // This click raises B again, so the next pass starts with both buttons up.
        Coupling(kPageFFT, 2)->click(); // back to both up
    }
}

TEST_F(MainWindowTest, WithoutADeviceTheCouplingChoiceIsKeptSilently) {
    // With the device closed, a click still changes the buttons and no message is shown.
    UsbClose();
    Coupling(kPageOsc, 1)->click();
    EXPECT_EQ(CouplingStates(), (std::array<bool, 6>{true, false, true, false, true, false}));
    EXPECT_TRUE(dialogs.messages.empty());
}

// A write from another thread that fails must have its error shown on the main thread.
TEST_F(MainWindowTest, ExchangeErrorOfAWorkerIsShownOnTheMainThread) {
    DeviceLink().show_exchange_error = true;
    // The fault is in place before the worker starts: its write must meet it.
    sim().InjectFault(usbkit::SimFault::ErrorStatus, usbkit::SimDirection::Write);
    std::thread worker([] {
        uint8_t byte = 0;
        // The request is set on the shared setup packet before the write.
        DeviceLink().SetupPacket.request = cmdSetAnalogParams;
        UsbWrite(&byte, 1);
    });
    worker.join();
    // Until the main thread processes events the message is not shown, so the error is queued
    // rather than shown from the worker.
    EXPECT_TRUE(dialogs.messages.empty());
    QApplication::processEvents();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains("20000004"));
}

// Space toggles the shown page's cyclic Run and reports the window as the sender.
TEST_F(MainWindowTest, SpaceTogglesTheShownPagesCyclicRunUnlessAFieldOrButtonHasTheFocus) {
    ShowPage(kPageFFT);
    std::vector<QObject*> clicks;
    QObject::connect(window->tsFFT(), &ModePage::CyclicRunClicked, window.get(),
                     [&clicks](QObject* sender) { clicks.push_back(sender); });
    SendKey(window.get(), Qt::Key_Space);
    EXPECT_TRUE(Run(kPageFFT)->isChecked());
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0], window.get());
    SendKey(window.get(), Qt::Key_Space);
    EXPECT_FALSE(Run(kPageFFT)->isChecked());
    EXPECT_EQ(clicks.size(), 2);

    // A line edit and a focusable button are added to the page to take the focus.
    auto* edit = new QLineEdit(window->tsFFT());
    auto* button = new QToolButton(window->tsFFT());
    button->setFocusPolicy(Qt::StrongFocus);
    edit->show();
    button->show();
    window->activateWindow();
    for (QWidget* focused : std::initializer_list<QWidget*>{edit, button}) {
        focused->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), focused);
        // With either focused, space goes to that control and the Run button is left alone.
        SendKey(focused, Qt::Key_Space);
        EXPECT_FALSE(Run(kPageFFT)->isChecked());
        EXPECT_EQ(clicks.size(), 2);
    }
    // The edit got the blank, so the key was delivered to it, not swallowed.
    EXPECT_EQ(edit->text(), " "); // the field still receives the blank
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    // Filters the widget's events to count paints.
    explicit PaintCounter(QWidget& w) { w.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // Returning false lets every event through, so counting does not change what the widget
        // does.
        return false;
    }
};

// A read-out changing on a page repaints the page's own area: the page control around it is neither laid
// out nor painted again, the window's layout is not asked. A change in what the tab bar needs still lays the
// page control out.
TEST_F(MainWindowTest, ReadoutsChangingRepaintThePageNotThePageControl) {
    ShowPage(kPageRec);
    // The recorder's run-time read-out is changed through texts of growing length.
    auto* readout = window->tsRec()->findChild<QLabel*>("lbRecRunTime");
    ASSERT_NE(readout, nullptr);
    // Pending paints are flushed before the counters are installed, so only paints the read-out
    // causes are counted.
    QApplication::processEvents();
    PaintCounter control(*window->pgcntrMain());
    PaintCounter page(*window->tsRec());
    for (const char* text : {"00:00:00:001", "00:00:01:000", "00:10:00:000", "01:00:00:000"}) {
        readout->setText(QString::fromLatin1(text));
        QApplication::processEvents();
    }
    // The page control is never repainted, while the page is.
    EXPECT_EQ(control.paints, 0);
    EXPECT_GT(page.paints, 0);

    QTabBar* bar = window->pgcntrMain()->tabBar();
    const int before = bar->width();
    // A much longer tab caption must still widen the tab bar, so the page control is laid out
    // again when its tabs need it.
    window->pgcntrMain()->setTabText(kPageRec, QStringLiteral("A MUCH LONGER RECORDER CAPTION THAN BEFORE"));
    QApplication::processEvents();
    EXPECT_GT(bar->width(), before);
}

// The page paints the colour the page control shows behind it, and follows it when the colours change.
TEST_F(MainWindowTest, PagesPaintThePaneColourOfThePageControl) {
    ShowPage(kPageRec);
    // Renders only the page control's background at the point, giving the colour it paints behind
    // the page.
    const auto paneAt = [this](QPoint at) {
        QImage probe(1, 1, QImage::Format_RGB32);
        window->pgcntrMain()->render(
            &probe, QPoint(), QRegion(QRect(window->tsRec()->mapTo(window->pgcntrMain(), at), QSize(1, 1))),
            QWidget::DrawWindowBackground);
        return probe.pixelColor(0, 0);
    };
    // A point of the page no control covers.
    QPoint corner;
    // Scans every third pixel for a point of the page that no child covers.
    for (int y = 0; y < window->tsRec()->height() && corner.isNull(); y += 3)
        for (int x = 0; x < window->tsRec()->width(); x += 3)
            if (!window->tsRec()->childAt(x, y)) {
                corner = QPoint(x, y);
                break;
            }
    ASSERT_FALSE(corner.isNull());
    // The page paints the same colour there as the page control behind it.
    EXPECT_EQ(window->tsRec()->grab(QRect(corner, QSize(1, 1))).toImage().pixelColor(0, 0), paneAt(corner));

    // Window and Button are both changed, so the test holds whichever role the pane colour comes
    // from.
    QPalette palette = window->pgcntrMain()->palette();
    palette.setColor(QPalette::Window, QColor(40, 90, 160));
    palette.setColor(QPalette::Button, QColor(40, 90, 160));
    window->pgcntrMain()->setPalette(palette);
    QApplication::processEvents();
    const QColor pane = paneAt(corner);
    // After the palette change the page follows the new pane colour.
    EXPECT_EQ(window->tsRec()->grab(QRect(corner, QSize(1, 1))).toImage().pixelColor(0, 0), pane);
}

TEST_F(MainWindowTest, ControlKeysOfTheGeneratorGrid) {
    ShowPage(kPageLAN);
    // The generator's group works while bus B is the generator.
    window->findChild<QAbstractButton*>("sbLANModeBusG")->click();
    auto* edit = window->findChild<QAbstractButton*>("spbtLANGeneratorSelectEdit");
    auto* grid = window->findChild<QTableWidget*>("strgridLANGenerator");
    auto* selection = window->findChild<QLabel*>("lbLANGeneratorSelectCell");
    std::vector<bool> editClicks;
    QObject::connect(edit, &QAbstractButton::clicked, window.get(),
                     [&editClicks](bool down) { editClicks.push_back(down); });

    // Ctrl+D does nothing while the edit button is up.
    SendKey(window.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(editClicks.size(), 0); // not in edit mode: nothing

    edit->setChecked(true);
    // In edit mode Ctrl+A leaves edit mode through one click of the edit button and selects rows 1
    // to 1544 in columns 1 and 2.
    SendKey(window.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(edit->isChecked());
    EXPECT_EQ(editClicks.size(), 1);
    const auto ranges = grid->selectedRanges();
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(ranges[0].topRow(), 1);
    EXPECT_EQ(ranges[0].bottomRow(), 1544);
    EXPECT_EQ(ranges[0].leftColumn(), 1);
    EXPECT_EQ(ranges[0].rightColumn(), 2);
    // The selection label names the first and last selected rows.
    EXPECT_EQ(selection->text(), FormatText(MessageTextId::strSelectBy, {1, 1544}));

    edit->setChecked(true);
    // Ctrl+D in edit mode also leaves it through a click.
    SendKey(window.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(edit->isChecked());
    EXPECT_EQ(editClicks.size(), 2);
}

class MainWindowSettingsTest : public MainWindowTest {
protected:
    // The settings file is opened and its table bound to the frame settings and this window after
    // the window is built.
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(settings.open());
        settings.setTable(SettingsTable(frame, window.get()));
    }
    FrameSettings frame;
    SettingsIni settings;
};

// Writes geometry, page and coupling, then reads them into a new window.
TEST_F(MainWindowSettingsTest, GeometryShownPageAndCouplingRoundTrip) {
    window->move(40, 30);
    // A size the window can take: its layouts may need more than 1000 pixels of width.
    const QSize size = QSize(1000, 700).expandedTo(window->minimumSize());
    window->resize(size);
    ShowPage(kPageRec);
    // Pressing B on the oscilloscope lowers B on every page, so every Ch2 mode key is stored true
    // and every Ch1 key false.
    Coupling(kPageOsc, 2)->click();
    QApplication::processEvents();
    ASSERT_TRUE(settings.writeAll());
    IniFile& ini = settings.file();
    EXPECT_EQ(ini.readInteger(u"pos", u"fmMainLeft", 0), 40);
    EXPECT_EQ(ini.readInteger(u"pos", u"fmMainTop", 0), 30);
    EXPECT_EQ(ini.readInteger(u"pos", u"fmMainHeight", 0), size.height());
    EXPECT_EQ(ini.readInteger(u"pos", u"fmMainWidth", 0), size.width());
    // The shown page is stored as its index, 2 for the recorder.
    EXPECT_EQ(ini.readInteger(u"misc", u"ActivePageIndex", -1), 2);
    for (const char* key : {"sbOscModeCh1", "sbFFTModeCh1", "sbRecModeCh1"})
        EXPECT_FALSE(ini.readBool(u"main", QString(key), true)) << key;
    for (const char* key : {"sbOscModeCh2", "sbFFTModeCh2", "sbRecModeCh2"})
        EXPECT_TRUE(ini.readBool(u"main", QString(key), false)) << key;
    // The section and key lists are compared in order, so a new key or a reordering changes the
    // stored file.
    EXPECT_EQ(ini.readSections(), QStringList({"system", "dir", "pos", "opt", "main", "misc", "Skins"}));
    EXPECT_EQ(ini.readSection(u"main"), QStringList({"knOscCh1IndexSelectData",
                                                     "knOscCh2IndexSelectData",
                                                     "knFFTCh1IndexSelectData",
                                                     "knFFTCh2IndexSelectData",
                                                     "knRecCh1IndexSelectData",
                                                     "knRecCh2IndexSelectData",
                                                     "chOscLeftAxisMinimum",
                                                     "chOscLeftAxisMaximum",
                                                     "chOscRightAxisMinimum",
                                                     "chOscRightAxisMaximum",
                                                     "chOscBottomAxisMinimum",
                                                     "chOscBottomAxisMaximum",
                                                     "chRecLeftAxisMinimum",
                                                     "chRecLeftAxisMaximum",
                                                     "chRecRightAxisMinimum",
                                                     "chRecRightAxisMaximum",
                                                     "trigger_level_ch1",
                                                     "trigger_level_ch2",
                                                     "sbOscOnCh1",
                                                     "sbOscOnCh2",
                                                     "sbFFTOnCh1",
                                                     "sbFFTOnCh2",
                                                     "sbRecOnCh1",
                                                     "sbRecOnCh2",
                                                     "sbYToT",
                                                     "sbAToB",
                                                     "sbBToA",
                                                     "sbOscModeCh1",
                                                     "sbOscModeCh2",
                                                     "sbFFTModeCh1",
                                                     "sbFFTModeCh2",
                                                     "sbRecModeCh1",
                                                     "sbRecModeCh2",
                                                     "sbLANModeBusG",
                                                     "sbLANModeBusA",
                                                     "sbOscAvtoRangeCh1",
                                                     "sbOscAvtoZeroCh1",
                                                     "sbOscAvtoRangeCh2",
                                                     "sbOscAvtoZeroCh2",
                                                     "spbtFFTCh1dB",
                                                     "spbtFFTCh10dB",
                                                     "spbtFFTCh2dB",
                                                     "spbtFFTCh20dB",
                                                     "cbFFTKNIMax",
                                                     "knOscTimeDivIndexSelectData",
                                                     "knFFTFrecDivIndexSelectData",
                                                     "knRecTimeDivIndexSelectData",
                                                     "knLANFrecDivIndexSelectData"}));

    // A new window reads the file back.
    window.reset();
    window = std::make_unique<TfmMain>(CreateModePage);
    window->show();
    FinishMainWindowStartup();
    QApplication::processEvents();
    FrameSettings loadedFrame;
    SettingsIni loaded;
    ASSERT_TRUE(loaded.open());
    loaded.setTable(SettingsTable(loadedFrame, window.get()));
    // The log is cleared first so the check below sees only packets sent during the restore.
    sim().ClearLog();
    loaded.readAll();
    QApplication::processEvents();
    EXPECT_TRUE(loadedFrame.placementStored);
    EXPECT_EQ(window->pos(), QPoint(40, 30));
    // A stored size larger than the screen (the test screen is 800x600) is refused: the window keeps its
    // own size, fitted to the screen as far as its minimum allows.
    const QSize screen = window->screen()->availableGeometry().size();
    // The stored size is kept only if it fits the available screen.
    if (QSize(1000, 700).boundedTo(screen) == QSize(1000, 700))
        EXPECT_EQ(window->size(), QSize(1000, 700));
    else
        EXPECT_NE(window->size(), QSize(1000, 700));
    EXPECT_EQ(window->pgcntrMain()->currentIndex(), kPageRec);
    EXPECT_EQ(window->activeChart(), window->tsRec()->PageChart());
    // B is down on every page again, restored without a packet to the device.
    EXPECT_EQ(CouplingStates(), (std::array<bool, 6>{false, true, false, true, false, true}));
    EXPECT_TRUE(sim().SetupPackets().empty()); // restoring the buttons sends nothing
}

TEST_F(MainWindowSettingsTest, WithoutStoredGeometryTheWindowIsCentred) {
    // A left edge of -9999 is not a valid placement, so the stored geometry is not used; the
    // stored page 3 is still read.
    WriteFileBytes(SettingsIni::DefaultPath(),
                   "[pos]\r\nfmMainLeft=-9999\r\nfmMainTop=5\r\n[misc]\r\nActivePageIndex=3\r\n");
    ASSERT_TRUE(settings.open());
    window->resize(1000, 700);
    ShowPage(kPageOsc);
    settings.readAll();
    EXPECT_FALSE(frame.placementStored);
    const QSize screen = window->screen()->geometry().size();
    // Centred, fitted to the screen; a window larger than the screen keeps its title on it.
    EXPECT_LE(window->height(), std::max(screen.height(), window->minimumSizeHint().height()));
    // Centred on the screen and clamped at 0, so a window wider than the screen keeps its left
    // edge at 0.
    EXPECT_EQ(window->pos(), QPoint(std::max(0, (screen.width() - window->width()) / 2),
                                    std::max(0, (screen.height() - window->height()) / 2)));
    EXPECT_EQ(window->pgcntrMain()->currentIndex(), kPageLAN);
    // The page stored is the one shown already: its page switch runs all the same.
    window->setWindowTitle("x");
    settings.readStep(SettingsStep::MiscPage);
    EXPECT_EQ(window->windowTitle(), "Quarvel basic 3.82");
}

} // namespace

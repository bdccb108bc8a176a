/*
 * Tests the main window's start-up and shutdown against a simulated device, fake dialogs and the
 * settings file at SettingsIni::DefaultPath(). Some tests run the start-up on NamedWindow, a bare
 * window holding only the named controls plus a MainWindowParts pointing at them. Others build the
 * real TfmMain with CreateModePage and drive it through show, FinishMainWindowStartup and close.
 * The fixture can set the simulated calibration record's device-type byte before start-up reads
 * it, and its destructor resets the shared Session and the message texts. The tests check the
 * messages the fake dialogs recorded, visibility, timers and standard error captured around
 * shutdown.
 */
#include "app/program_windows.h"
#include "frame/TfmMain.h"
#include "frame/TfmUpDateSoft.h"
#include "frame/device_startup.h"
#include "frame/main_window_session.h"
#include "frame/session.h"
#include "frame/startup.h"
#include "frame/startup_window_steps.h"
#include "frame/termination_signals.h"
#include "language/file_refusal.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "platform/ini/ini_file.h"
#include "support/fake_dialogs.h"
#include "support/main_window_startup.h"
#include "support/sim_fixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>

#include <functional>

using namespace quarvel;

namespace {

// A window with the controls start-up and shutdown reach by name, laid out as the frame lays them out.
class NamedWindow : public QMainWindow {
public:
    // Tabs are added in the order Osc, FFT, Rec, LAN, so index 3 is the LAN page, the one the
    // logic-analyser-only layout expects to be current.
    NamedWindow() {
        pages = new QTabWidget(this);
        pages->setObjectName("pgcntrMain");
        for (const char* name : {"tsOsc", "tsFFT", "tsRec", "tsLAN"}) {
            auto* page = new QWidget;
            page->setObjectName(name);
            pages->addTab(page, name);
        }
        setCentralWidget(pages);
        const char* prefixes[] = {"Osc", "FFT", "Rec"};
        for (int p = 0; p < 3; ++p) {
            for (int ch = 1; ch <= 2; ++ch) {
                // Coupling buttons start down and On buttons start up at 88 wide, so a test can
                // see whether start-up releases the former or resizes the latter.
                Button(QString("sb%1ModeCh%2").arg(prefixes[p]).arg(ch), pages->widget(p), true);
                Button(QString("sb%1OnCh%2").arg(prefixes[p]).arg(ch), pages->widget(p), false)
                    ->resize(88, 22);
            }
        }
        for (const char* name :
             {"sbOscRun", "sbOscRunSingle", "sbFFTRun", "sbFFTRunSingle", "sbRecRun", "sbLANRun"})
            Button(name, this, false);
        // Hidden at first, so a shown debug tool can only be the start-up's doing.
        parts.debugTools.push_back(Button("btGetID", this, false));
        parts.debugTools.back()->setVisible(false);
        for (const char* name : {"miClbr", "miAnalog", "miFile1", "miFile2", "miFile3", "miFile4", "miFile5",
                                 "miFileSeparator3"}) {
            auto* action = new QAction(name, this);
            action->setObjectName(name);
            // Only miAnalog starts visible; every other item is visible afterwards only if the
            // start-up shows it.
            action->setVisible(QString(name) == "miAnalog");
            const QString n(name);
            if (n == "miClbr") parts.miClbr = action;
            if (n == "miAnalog") parts.miAnalog = action;
            if (n == "miFileSeparator3") parts.fileSeparator = action;
            // Only "miFile1" to "miFile5" are seven characters long; the last digit minus one is
            // the slot, so "miFile3" goes to fileItems[2], while "miFileSeparator3" is too long
            // and goes to fileSeparator instead.
            if (n.startsWith("miFile") && n.size() == 7) parts.fileItems[n.back().digitValue() - 1] = action;
        }
        // The recorder page gets its chart with one series and its marker grid, both found later
        // by object name.
        auto* chart = new Chart(pages->widget(2));
        chart->setObjectName("chRec");
        chart->AddSeries(SeriesKind::FastLine, "srRec_Ch1");
        auto* grid = new QTableWidget(100, 2, pages->widget(2));
        grid->setObjectName("sgRecMarker");
        auto* line = new QLabel(pages->widget(0));
        line->setObjectName("imOscMarkerLine_1");
        // A tall, thin marker label and a wide, flat trigger label, with sizes set so any picture
        // drawn for them has a shape to fit.
        line->setGeometry(0, 0, 2, 1024);
        auto* trigger = new QLabel(pages->widget(0));
        trigger->setObjectName("imOscTriggerMarkerLineCh2");
        trigger->setGeometry(0, 0, 1280, 2);
        for (const char* name : {"timerClbrShow", "tmrAutoUpdate"}) {
            auto* timer = new QTimer(this);
            timer->setObjectName(name);
            timer->setSingleShot(true);
            // A long single-shot interval keeps the timers from firing during a test, so isActive
            // shows only whether the start-up started them.
            timer->setInterval(100000);
            (QString(name) == "timerClbrShow" ? parts.timerClbrShow : parts.tmrAutoUpdate) = timer;
        }
        parts.pages = pages;
    }
    // Makes a checkable button owned by its parent and returns it, so callers can resize it or
    // keep it in the parts.
    QToolButton* Button(const QString& name, QWidget* parent, bool down) {
        auto* b = new QToolButton(parent);
        b->setObjectName(name);
        b->setCheckable(true);
        b->setChecked(down);
        return b;
    }
    // findChild searches recursively by object name and gives null when nothing of that type has
    // the name.
    template <typename T> T* Get(const char* name) { return findChild<T*>(name); }

    QTabWidget* pages;
    // What the start-up reaches of the window's own parts.
    MainWindowParts parts;
};

// Members are built in the order device, dialogs, window, so the simulated device and the fake
// dialogs exist before any window does.
class MainWindowSession : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the next test starts with an empty session and the
    // default message texts.
    ~MainWindowSession() override {
        ResetSession();
        Messages().resetToDefaults();
    }
    // Starts again from the simulator's default record before setting one byte, so a type set by
    // an earlier call does not carry over.
    void SetDeviceType(uint8_t type) {
        device.sim->Device().State().calibration = usbkit::SimDefaultCalibration();
        device.sim->Device().State().calibration[kCalibDeviceTypeOffset] = type;
    }

    SimDeviceSetup device;
    FakeDialogs dialogs;
    NamedWindow window;
};

// Type 0 hides the first three tabs, leaves only LAN (index 3) visible and current, and hides the
// analog menu without any message; the On buttons keep their width.
TEST_F(MainWindowSession, DeviceTypeZeroGivesTheLogicAnalyserOnlyLayout) {
    SetDeviceType(0);
    RunMainWindowStartup(window, window.parts, {});
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(window.pages->currentIndex(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(window.pages->isTabVisible(i)) << i;
    EXPECT_TRUE(window.pages->isTabVisible(3));
    EXPECT_FALSE(window.Get<QAction>("miAnalog")->isVisible());
    EXPECT_EQ(window.Get<QWidget>("sbOscOnCh1")->width(), 88);
    EXPECT_EQ(window.Get<QWidget>("sbRecOnCh2")->width(), 88);
}

// Needs the real TfmMain, because the chart, grid and marker pictures are prepared by the pages'
// own start-up steps.
TEST_F(MainWindowSession, ChartGridPicturesAndWiresArePrepared) {
    // The pages prepare their own parts in the start-up: the real main window, shown as the program shows it.
    // The parts are looked at as the start-up leaves them, before the event loop lays the pages out.
    TfmMain main(CreateModePage);
    main.show();
    auto* chart = main.findChild<Chart*>("chRec");
    EXPECT_FALSE(chart->BottomAxis().Automatic());
    EXPECT_FALSE(chart->FindSeries("srRec_Ch1")->DrawAllPoints());
    EXPECT_FALSE(chart->FindSeries("srRec_Ch2")->DrawAllPoints());
    // The recorder chart's own step alone (the time knob's step later sets the span it shows).
    StartupSequence recorder;
    main.tsRec()->AddStartupSteps(recorder);
    // The filter lets only the RecorderChart step run, so the axis maximum checked next is the one
    // that step sets by itself.
    recorder.run([](StartupStepId id) { return id == StartupStepId::RecorderChart; });
    EXPECT_DOUBLE_EQ(chart->BottomAxis().Maximum(), 1.1574074074074074e-06);

    auto* grid = main.findChild<QTableWidget*>("sgRecMarker");
    // The headers are filled with the texts in force: the built-in English from the start of start-up.
    EXPECT_EQ(grid->item(0, 0)->text(), "#");
    EXPECT_EQ(grid->item(0, 1)->text(), Text(MessageTextId::strMarkerTime));
    EXPECT_EQ(grid->item(1, 0)->text(), "1");
    // Row 0 holds the headers and each later row holds its own index, so the last of the 100 rows
    // reads "99".
    EXPECT_EQ(grid->item(grid->rowCount() - 1, 0)->text(), QString::number(grid->rowCount() - 1));

    for (const char* page : {"Osc", "FFT", "Rec", "LAN"})
        for (const auto& [line, colour] :
             {std::pair{1, QColor(128, 0, 128)}, std::pair{2, QColor(0, 128, 0)}}) {
            const QString name = QString("im%1MarkerLine_%2").arg(page).arg(line);
            auto* label = main.findChild<QLabel*>(name);
            const QImage marker = label->pixmap().toImage();
            ASSERT_EQ(marker.size(), label->size()) << name.toStdString();
            // Column 1 is painted and column 0 left transparent, so the picture holds a drawn line
            // with a clear edge.
            EXPECT_EQ(marker.pixelColor(1, marker.height() / 2), colour) << name.toStdString();
            EXPECT_EQ(marker.pixelColor(0, marker.height() / 2).alpha(), 0) << name.toStdString();
        }
    const QImage trigger = main.findChild<QLabel*>("imOscTriggerMarkerLineCh2")->pixmap().toImage();
    EXPECT_EQ(trigger.pixelColor(0, 0), QColor(0, 0, 255));
    // Only the top pixel row of the trigger marker is drawn.
    EXPECT_EQ(trigger.pixelColor(0, 1).alpha(), 0);

    // The logic-analyser page colours its wire panels from these (its own start-up steps).
    EXPECT_EQ(WireColours()[0], QColor(255, 0, 0));
    EXPECT_EQ(WireColours()[8], QColor(255, 255, 255));
    EXPECT_EQ(WireColours()[15], QColor(255, 0, 0));
}

// The device type no longer resizes the On buttons over the coupling buttons: the pages' layouts keep
// both in sight (the layout test checks the real pages), whatever the calibration record says.
TEST_F(MainWindowSession, OnButtonsKeepTheirLaidOutWidthForEveryDeviceType) {
    // Checks that every On button is still 88 wide and that the full layout is shown, with tab 0
    // and the analog menu visible.
    const auto expectLaidOut = [this] {
        for (const char* name :
             {"sbOscOnCh1", "sbOscOnCh2", "sbFFTOnCh1", "sbFFTOnCh2", "sbRecOnCh1", "sbRecOnCh2"})
            EXPECT_EQ(window.Get<QWidget>(name)->width(), 88) << name;
        EXPECT_TRUE(window.pages->isTabVisible(0));
        EXPECT_TRUE(window.Get<QAction>("miAnalog")->isVisible());
    };
    SetDeviceType(4);
    RunMainWindowStartup(window, window.parts, {});
    expectLaidOut();
    // Second run with no calibration record at all, which must leave the same layout as type 4.
    device.sim->Device().EraseCalibration();
    RunMainWindowStartup(window, window.parts, {});
    expectLaidOut();
}

TEST_F(MainWindowSession, CalibrationAndDebugSwitches) {
    SetDeviceType(0);
    TfmMain main(CreateModePage);
    // Set down beforehand so the test can show that start-up with these switches releases them.
    const char* const coupling[] = {"sbOscModeCh1", "sbOscModeCh2", "sbFFTModeCh1",
                                    "sbFFTModeCh2", "sbRecModeCh1", "sbRecModeCh2"};
    for (const char* name : coupling)
        main.findChild<QToolButton*>(name)->setChecked(true);
    const MainWindowParts parts = PartsOf(main);
    // "-clbr" shows the calibration item and starts its timer; "-Debug" shows the debug tools; the
    // type-0 layout is not applied in calibration mode.
    RunMainWindowStartup(main, parts, {"-clbr", "-Debug"});
    for (const char* name : coupling)
        EXPECT_FALSE(main.findChild<QToolButton*>(name)->isChecked()) << name;
    EXPECT_TRUE(parts.miClbr->isVisible());
    EXPECT_TRUE(parts.timerClbrShow->isActive());
    EXPECT_FALSE(parts.tmrAutoUpdate->isActive());
    EXPECT_FALSE(main.findChild<QWidget*>("btGetID")->isHidden());
    EXPECT_TRUE(parts.pages->isTabVisible(0)); // type 0 in calibration mode: full window
    EXPECT_TRUE(parts.miAnalog->isVisible());
    // Stopped so the calibration timer cannot fire once the test has ended.
    parts.timerClbrShow->stop();
}

TEST_F(MainWindowSession, FirmwareSwitchWithoutDeviceStillArmsTheUpdate) {
    // With no device, the absence message is the only one shown, yet the firmware switch still
    // starts the update timer.
    device.sim->Unplug();
    RunMainWindowStartup(window, window.parts, {"-FIRMWARE"});
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, DeviceAbsentMessage());
    EXPECT_TRUE(window.Get<QTimer>("tmrAutoUpdate")->isActive());
}

TEST_F(MainWindowSession, FirmwareSwitchSetsTheUpdateWindowUploadingByItself) {
    TfmUpDateSoft update;
    // Makes this update window the one the start-up reaches, so its AutoUpdate flag can be
    // checked.
    WireProgramWindows(WindowSetOf({&update}));
    RunMainWindowStartup(window, window.parts, {"-FIRMWARE"});
    EXPECT_TRUE(update.AutoUpdate);
    EXPECT_TRUE(window.Get<QTimer>("tmrAutoUpdate")->isActive());
}

TEST_F(MainWindowSession, AnOlderDeviceFirmwareIsOfferedTheCarriedImage) {
    // The first version is offered the carried image and the second is not; "Yes" is queued each
    // time so an offer dialog has its answer ready.
    for (const auto& [version, offered] :
         {std::pair<std::array<uint8_t, 5>, bool>{{3, 5, 7, 1, 9}, true}, {{3, 8, 15, 3, 10}, false}}) {
        device.sim->Device().State().firmwareVersion = version;
        dialogs.messages.clear();
        dialogs.answers = {dialogs::Answer::Yes};
        RunMainWindowStartup(window, window.parts, {});
        EXPECT_EQ(Session().device.updateOffered, offered);
        EXPECT_EQ(window.Get<QTimer>("tmrAutoUpdate")->isActive(), offered);
        // Stopped so the next pass starts with the timer inactive and its isActive shows only that
        // pass.
        window.Get<QTimer>("tmrAutoUpdate")->stop();
    }
}

TEST_F(MainWindowSession, RecentFilesFillTheMenu) {
    {
        // The block ends the IniFile's life before start-up opens the same path.
        IniFile ini;
        ASSERT_TRUE(ini.open(SettingsIni::DefaultPath()));
        ini.writeInteger(u"UseFiles", u"Count", 2);
        ini.writeString(u"UseFiles", u"0", u"/d/a&b.dat");
        ini.writeString(u"UseFiles", u"1", u"/d/c.dat");
    }
    RunMainWindowStartup(window, window.parts, {});
    // The "&1 " prefix makes the digit the accelerator, and the path's own "&" is doubled so the
    // menu shows it literally instead of as a mnemonic.
    EXPECT_EQ(window.Get<QAction>("miFile1")->text(), "&1 /d/a&&b.dat");
    EXPECT_TRUE(window.Get<QAction>("miFile2")->isVisible());
    EXPECT_FALSE(window.Get<QAction>("miFile3")->isVisible());
    EXPECT_TRUE(window.Get<QAction>("miFileSeparator3")->isVisible());

    // A recent file that has gone: its message, and the item goes.
    window.Get<QAction>("miFile2")->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, FormatText(MessageTextId::strNoFindRecentFile, {"/d/c.dat"}));
    EXPECT_FALSE(window.Get<QAction>("miFile2")->isVisible());
}

TEST_F(MainWindowSession, ShutdownStopsRunningModesAndReportsAFailedWriteOnce) {
    TfmMain main(CreateModePage);
    RunMainWindowStartup(main, PartsOf(main), {});
    QStringList stopped;
    for (const char* name : {"sbOscRunSingle", "sbLANRun"}) {
        QToolButton* b = main.findChild<QToolButton*>(name);
        b->setChecked(true);
        QObject::connect(b, &QToolButton::clicked, [&stopped, b, name] {
            stopped.append(QString("%1 %2").arg(name).arg(b->isChecked()));
        });
    }
    // A directory takes the settings file's place, so writing the settings at shutdown fails with
    // "Is a directory".
    ASSERT_TRUE(QFile::remove(SettingsIni::DefaultPath()));
    ASSERT_TRUE(QDir(device.home.path()).mkdir("Quarvel.ini"));

    // The failure is printed to standard error as well as returned, so the output is captured
    // around the shutdown.
    testing::internal::CaptureStderr();
    const std::optional<QString> failure = RunMainWindowShutdown(main);
    const std::string printed = testing::internal::GetCapturedStderr();

    // Each button's click handler saw it already unchecked ("0"), in the order Osc then LAN.
    EXPECT_EQ(stopped, QStringList({"sbOscRunSingle 0", "sbLANRun 0"}));
    const QString text = "Unable to write to " + SettingsIni::DefaultPath() + "\nIs a directory";
    EXPECT_EQ(failure, text);
    EXPECT_EQ(printed, text.toStdString() + "\n");
    // Shown by the caller, from the event loop after the close: once.
    EXPECT_TRUE(dialogs.messages.empty());
    // The message is queued rather than shown at once, so it appears only when the events are
    // processed.
    ShowShutdownFailureThenQuit(*failure);
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, text);
    // The settings object is gone after the shutdown.
    EXPECT_EQ(Session().settings, nullptr);

    // Closed by a termination signal: standard error alone says it, no box waits for an answer.
    dialogs.messages.clear();
    QWidget closed;
    // SIGTERM is caught and turned into a close handled by the event loop, which processEvents
    // delivers.
    CloseOnTerminationSignals(&closed);
    std::raise(SIGTERM);
    QCoreApplication::processEvents();
    ASSERT_TRUE(TerminationRequested());
    // Once termination has been requested, the same failure goes to standard error only and no
    // dialog is shown.
    ShowShutdownFailureThenQuit(*failure);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.messages.empty());
    // The signal handlers are put back so later tests see the usual behaviour.
    RestoreTerminationSignals();
}

// The parts the start-up reaches are the main window's items, menus and timers of those names.
TEST_F(MainWindowSession, StartupPartsOfTheMainWindowAreTheNamedOnes) {
    TfmMain main(CreateModePage);
    const MainWindowParts parts = PartsOf(main);
    // For miAnalog the named object is its menu, not the menu's action.
    const std::pair<QObject*, QString> named[] = {
        {parts.pages, "pgcntrMain"},
        {parts.miClbr, "miClbr"},
        {parts.miAnalog ? parts.miAnalog->menu() : nullptr, "miAnalog"},
        {parts.fileSeparator, "miFileSeparator3"},
        {parts.timerClbrShow, "timerClbrShow"},
        {parts.tmrAutoUpdate, "tmrAutoUpdate"},
    };
    for (const auto& [part, name] : named) {
        ASSERT_NE(part, nullptr) << name.toStdString();
        EXPECT_EQ(part->objectName(), name);
    }
    for (size_t i = 0; i < parts.fileItems.size(); ++i) {
        ASSERT_NE(parts.fileItems[i], nullptr) << i;
        EXPECT_EQ(parts.fileItems[i]->objectName(), QStringLiteral("miFile%1").arg(i + 1));
    }
    QStringList tools;
    for (const QWidget* tool : parts.debugTools)
        tools << (tool ? tool->objectName() : QString());
    // The debug tools are reached in this fixed order, with btGetID first.
    EXPECT_EQ(tools, QStringList({"btGetID", "btMnToBl", "btLedOn", "btLedOff", "btReset", "btBildLangFile",
                                  "btRuToEn"}));
}

// Closing the main window when the settings cannot be written: the window goes at once, the message comes
// from the event loop afterwards (not from inside the close event) and stays until answered.
TEST_F(MainWindowSession, AFailedWriteAtCloseIsShownAfterTheWindowHasGone) {
    TfmMain main(CreateModePage);
    main.show();
    FinishMainWindowStartup();
    ASSERT_TRUE(QFile::remove(SettingsIni::DefaultPath()));
    ASSERT_TRUE(QDir(device.home.path()).mkdir("Quarvel.ini"));
    dialogs.messages.clear();
    bool visibleWhenShown = true;
    // The Probe records whether the window was still visible at the moment the message was shown;
    // the test expects the message here and not in dialogs.
    struct Probe : FakeDialogs {
        std::function<void()> onMessage;
        quarvel::dialogs::Answer message(const quarvel::dialogs::MessageRequest& r) override {
            if (onMessage) onMessage();
            return FakeDialogs::message(r);
        }
    } probe;
    probe.onMessage = [&] { visibleWhenShown = main.isVisible(); };

    testing::internal::CaptureStderr();
    // close succeeds and hides the window straight away while the failure is only printed; the
    // message waits for the event loop.
    EXPECT_TRUE(main.close());
    const std::string printed = testing::internal::GetCapturedStderr();
    const QString text = "Unable to write to " + SettingsIni::DefaultPath() + "\nIs a directory";
    EXPECT_EQ(printed, text.toStdString() + "\n");
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(probe.messages.empty());

    QCoreApplication::processEvents();
    ASSERT_EQ(probe.messages.size(), 1u);
    EXPECT_EQ(probe.messages[0].text, text);
    EXPECT_FALSE(visibleWhenShown);
    // A second close does not write or report again.
    main.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(probe.messages.size(), 1u);
}

// The same on the program's main window.
TEST_F(MainWindowSession, TheMainWindowTakesTheLogicAnalyserOnlyLayout) {
    SetDeviceType(0);
    TfmMain main(CreateModePage);
    main.show();
    FinishMainWindowStartup();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(main.pgcntrMain()->currentIndex(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(main.pgcntrMain()->isTabVisible(i)) << i;
    EXPECT_FALSE(main.findChild<QMenu*>("miAnalog")->menuAction()->isVisible());
    // With only the LAN page visible, the active chart is the LAN page's chart.
    EXPECT_EQ(main.activeChart(), main.tsLAN()->PageChart());
    main.close();
}

// The main window comes on screen before the program talks to the device: the splash has gone and the
// window is shown when the device steps start, and their outcome (here a logic-analyser-only device) follows.
TEST_F(MainWindowSession, TheDeviceIsTalkedToOnceTheWindowIsOnScreen) {
    SetDeviceType(0);
    TfmMain main(CreateModePage);
    bool shownWhenOpened = false;
    // The start-up's transfers are made on this thread.
    device.sim->SetTransferHook([&] {
        if (!shownWhenOpened) shownWhenOpened = main.isVisible() && main.windowHandle()->isExposed();
    });
    main.show();
    // Right after show the device steps are still pending, the device is not yet open and the full
    // layout still stands.
    EXPECT_TRUE(MainWindowDeviceStepsPending());
    EXPECT_FALSE(Session().device.opened);
    EXPECT_TRUE(main.pgcntrMain()->isTabVisible(0));

    FinishMainWindowStartup();
    EXPECT_FALSE(MainWindowDeviceStepsPending());
    EXPECT_TRUE(Session().device.opened);
    EXPECT_EQ(Session().device.calibration, CalibrationReadStatus::Taken);
    device.sim->SetTransferHook(nullptr);
    EXPECT_TRUE(shownWhenOpened);
    EXPECT_EQ(main.pgcntrMain()->currentIndex(), 3);
    EXPECT_FALSE(main.pgcntrMain()->isTabVisible(0));
    main.close();
}

TEST_F(MainWindowSession, ClosingTheMainWindowStopsTheRunningModeThroughItsPage) {
    TfmMain main(CreateModePage);
    main.show();
    FinishMainWindowStartup();
    QStringList stopped;
    // Both pages are connected but only LAN is running, so only LAN reports, already unchecked.
    for (ModePage* page : {main.tsOsc(), main.tsLAN()}) {
        QObject::connect(page, &ModePage::CyclicRunClicked, [&stopped, page] {
            stopped.append(
                QString("%1 %2").arg(page->objectName()).arg(page->CyclicRunButton()->isChecked()));
        });
    }
    main.tsLAN()->CyclicRunButton()->setChecked(true);
    main.close();
    EXPECT_EQ(stopped, QStringList({"tsLAN 0"}));
    EXPECT_TRUE(dialogs.messages.empty());
    // A normal close writes the settings file and shows nothing.
    EXPECT_TRUE(QFile::exists(SettingsIni::DefaultPath()));
}

} // namespace

// A settings file that is no file (a folder, a pipe, a device) or far too large for one is refused with its
// reason, and the program starts with its defaults; what is there stays as it was, and the close writes
// nothing to it and says nothing more.
TEST_F(MainWindowSession, ASettingsFileThatIsNoFileIsRefusedAndTheStartGoesOn) {
    // Each kind makes a different non-regular or oversized object at the settings path, gives the
    // reason it must be refused for, and says how to check that it was left as it was.
    const QString path = SettingsIni::DefaultPath();
    const QByteArray name = QFile::encodeName(path);
    // The texts as the start-up shows them, in the language it has loaded by then.
    const auto notRegular = [] { return Text(MessageTextId::strFileNotRegular); };
    const auto tooLarge = [] {
        return FormatText(MessageTextId::strFileTooLarge, {QString::number(kIniFileLimit)});
    };
    struct Kind {
        const char* name;
        std::function<bool()> make;
        std::function<QString()> why;
        std::function<bool()> stays;
    };
    const Kind kinds[] = {
        {"a folder", [&] { return QDir().mkdir(path); }, notRegular, [&] { return QFileInfo(path).isDir(); }},
        {"a pipe", [&] { return ::mkfifo(name.constData(), 0600) == 0; }, notRegular,
         [&] {
             // A pipe exists but is neither a regular file nor a folder.
             return QFileInfo(path).isFile() == false && QFileInfo(path).exists() && !QFileInfo(path).isDir();
         }},
        {"a link to /dev/zero", [&] { return QFile::link("/dev/zero", path); }, notRegular,
         [&] { return QFileInfo(path).symLinkTarget() == "/dev/zero"; }},
        {"a link to /dev/full", [&] { return QFile::link("/dev/full", path); }, notRegular,
         [&] { return QFileInfo(path).symLinkTarget() == "/dev/full"; }},
        {"far too large",
         [&] {
             QFile f(path);
             // One byte over kIniFileLimit is the smallest size that must be refused as too large.
             return f.open(QIODevice::WriteOnly) && f.resize(kIniFileLimit + 1);
         },
         tooLarge, [&] { return QFileInfo(path).size() == kIniFileLimit + 1; }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Clears what the previous kind left, except a folder, which rmdir at the end of each pass
        // removes.
        QFile::remove(path);
        ASSERT_TRUE(kind.make());
        dialogs.messages.clear();
        {
            // The window lives in its own block so it is destroyed before the leftover object is
            // checked.
            TfmMain main(CreateModePage);
            main.show();
            FinishMainWindowStartup();
            EXPECT_TRUE(main.isVisible());
            EXPECT_TRUE(Session().device.opened);
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].text.toStdString(),
                      FileRefusalMessage(path, kind.why()).toStdString());
            main.close();
            QCoreApplication::processEvents();
        }
        // Still one message after the close: nothing was written to the refused path and nothing
        // more was said.
        EXPECT_EQ(dialogs.messages.size(), 1u);
        EXPECT_TRUE(kind.stays());
        // The shared state is reset by hand, because the fixture's destructor runs only once,
        // after every kind.
        ResetSession();
        Messages().resetToDefaults();
        QDir().rmdir(path);
    }
    // Removes the last kind's leftover, the oversized file.
    QFile::remove(path);
}

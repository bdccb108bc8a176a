/*
 * Checks that SIGTERM, SIGINT and SIGHUP each end a running acquisition through the main window's
 * normal close. For each signal the test starts the window on a simulated device, changes a knob,
 * starts a cyclic run and installs the handlers. It then raises the signal, waits for the window
 * to hide and for the acquisition workers to finish, and reads the settings file. Each round
 * restores the handlers and resets USB, the session and the texts, so the next signal starts from
 * a fresh program.
 */
#include "frame/termination_signals.h"

#include "app/program_windows.h"
#include "device/usb.h"
#include "device/usb_workers.h"
#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/session.h"
#include "language/message_texts.h"
#include "platform/ini/ini_file.h"
#include "support/fake_dialogs.h"
#include "support/main_window_startup.h"
#include "support/sim_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <csignal>

#include <gtest/gtest.h>

using namespace quarvel;

// A termination signal during a cyclic run ends the program through its normal close: the run stops and
// the settings file holds the knob the user changed.
TEST(TerminationSignals, CloseTheMainWindowAndSaveTheSettings) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        SimDeviceSetup device;
        FakeDialogs dialogs;
        {
            TfmMain main(CreateModePage);
            main.show();
            FinishMainWindowStartup();
            QApplication::processEvents();
            CloseOnTerminationSignals(&main);
            auto* knob = main.findChild<TOscKnob*>("knOscTimeDiv");
            ASSERT_NE(knob, nullptr);
            knob->SetIndexSelectData(30);
            main.findChild<QAbstractButton*>("sbOscRun")->click();
            ASSERT_FALSE(main.NoModeRunning());
            // The window closes only while events are processed, so the loop below pumps them
            // until it hides or the ten-second deadline passes.
            std::raise(signal);
            QDeadlineTimer deadline(10000);
            while (main.isVisible() && !deadline.hasExpired())
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            EXPECT_FALSE(main.isVisible());
            // The shutdown released the run through its button.
            EXPECT_FALSE(main.findChild<QAbstractButton*>("sbOscRun")->isChecked());
            // This shares the same deadline and waits for the acquisition workers to finish before
            // the window is destroyed at the closing brace.
            while (AcqWorker::Count() > 0 && !deadline.hasExpired())
                QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        RestoreTerminationSignals();
        IniFile ini;
        ASSERT_TRUE(ini.open(QDir(device.home.path()).filePath("Quarvel.ini"), IniFile::OpenMode::MustExist));
        EXPECT_EQ(ini.readInteger(u"main", u"knOscTimeDivIndexSelectData", -1), 30);
        UsbClose();
        ResetSession();
        Messages().resetToDefaults();
    }
}

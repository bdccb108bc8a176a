#include "app/program_windows.h"
#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/logo.h"
#include "frame/session.h"
#include "frame/skins.h"
#include "language/message_texts.h"
#include "support/fake_dialogs.h"
#include "support/file_bytes.h"
#include "support/folder_refusing_files.h"
#include "support/main_window_startup.h"
#include "support/null_splash.h"
#include "support/sim_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

TEST(ProgramWindows, MainWindowFirstAndGroupsInOrder) {
    const std::vector<ProgramWindow>& windows = ProgramWindows();
    ASSERT_FALSE(windows.empty());
    EXPECT_STREQ(windows.front().variable, "fmMain");
    EXPECT_EQ(windows.front().group, 1);
    QSet<QString> seen;
    int group = 1;
    for (const ProgramWindow& w : windows) {
        EXPECT_FALSE(seen.contains(w.variable)) << w.variable;
        seen.insert(w.variable);
        EXPECT_GE(w.group, group) << w.variable; // the list is the creation order
        EXPECT_LE(w.group, 4) << w.variable;
        group = w.group;
    }
}

TEST(ProgramWindows, AllAreCreatedHiddenAndTheMainWindowIsKnown) {
    NullSplash splash;
    const std::vector<QWidget*> created = CreateWiredProgramWindows(splash);
    ASSERT_EQ(created.size(), ProgramWindows().size());
    EXPECT_EQ(created.front(), fmMain);
    EXPECT_EQ(fmMain->windowTitle(), "Quarvel basic 3.82");
    for (QWidget* w : created)
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    for (QWidget* w : created)
        delete w;
    EXPECT_EQ(fmMain, nullptr);
}

// The program's one calibration: the start-up reads into the main window's, the analog pages build their runs
// with it and the calibration window changes it, so all of them hold the object the program made.
TEST(ProgramWindows, TheCalibrationHandedInIsTheOneEveryWindowUses) {
    NullSplash splash;
    auto calibration = std::make_shared<TRCalibration>();
    const std::vector<QWidget*> created = CreateWiredProgramWindows(splash, calibration);
    const ProgramWindowSet set = WindowSetOf(created);
    ASSERT_NE(set.fmMain, nullptr);
    ASSERT_NE(set.fmClbr, nullptr);
    EXPECT_EQ(&set.fmMain->calibration(), calibration.get());
    EXPECT_EQ(&set.fmClbr->calibration(), calibration.get());
    for (int page = kPageOsc; page <= kPageLAN; ++page)
        EXPECT_EQ(&set.fmMain->Page(page)->Calibration(), calibration.get()) << page;
    for (QWidget* w : created)
        delete w;
}

// A dark desktop theme hands the program a dark palette before any window exists; the controls that take
// their colours as they are built still show the program's skin.
TEST(ProgramWindows, TheSkinHoldsUnderADarkDesktopPalette) {
    const QPalette desktop = QApplication::palette();
    QPalette dark = desktop;
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base, QPalette::Dark})
        dark.setColor(role, QColor(40, 40, 40));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        dark.setColor(role, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    NullSplash splash;
    const std::vector<QWidget*> created = CreateWiredProgramWindows(splash);
    const QColor face = ActiveSkinButtonFace();
    ASSERT_NE(face, QColor(40, 40, 40));
    for (TOscKnob* knob : fmMain->findChildren<TOscKnob*>()) {
        EXPECT_EQ(knob->Color1CirUp(), face) << knob->objectName().toStdString();
        EXPECT_EQ(knob->Color2CirUp(), face) << knob->objectName().toStdString();
    }
    // The search panel's edge pictures are drawn in the skin's text colour.
    const QLabel* edge = fmMain->findChild<QLabel*>("imLANFindSourceEdgeRising");
    ASSERT_NE(edge, nullptr);
    const QImage picture = edge->pixmap().toImage();
    EXPECT_EQ(picture.pixelColor(0, 11).rgb(), QApplication::palette().color(QPalette::WindowText).rgb());
    EXPECT_NE(picture.pixelColor(0, 11).rgb(), QColor(230, 230, 230).rgb());
    for (QWidget* w : created)
        delete w;
    QApplication::setPalette(desktop);
}

TEST(MainWindow, ActivationReachesTheMainWindowOnlyWhileItExists) {
    BindApplicationActivate(*static_cast<QGuiApplication*>(QCoreApplication::instance()));
    ASSERT_EQ(fmMain, nullptr);
    EXPECT_FALSE(HandleApplicationActivate());
    emit static_cast<QGuiApplication*>(QCoreApplication::instance())
        ->applicationStateChanged(Qt::ApplicationActive);
    {
        TfmMain main(CreateModePage);
        EXPECT_TRUE(HandleApplicationActivate());
        emit static_cast<QGuiApplication*>(QCoreApplication::instance())
            ->applicationStateChanged(Qt::ApplicationActive);
    }
    EXPECT_FALSE(HandleApplicationActivate());
}

TEST(MainWindow, FirstShowFreesTheSplashAndAppliesEnglish) {
    Messages().resetToDefaults();
    SimDeviceSetup device; // start-up opens the device and the settings file in a temporary folder
    FakeDialogs dialogs;
    QPointer<TfmLogo> splash = ShowSplash();
    {
        TfmMain main(CreateModePage);
        main.show();
        FinishMainWindowStartup();
        EXPECT_EQ(fmLogo, nullptr);
        EXPECT_TRUE(splash.isNull());
        EXPECT_EQ(Text(MessageTextId::strChOn), "On");
        EXPECT_EQ(Text(MessageTextId::strLangPreView), "EN");
    }
    Messages().resetToDefaults();
}

// A settings file that cannot be read: opening it fails and the start-up ends there, before its splash step.
// The splash must not stay on screen over the program.
TEST(MainWindow, AStartUpEndedEarlyStillFreesTheSplash) {
    Messages().resetToDefaults();
    SimDeviceSetup device;
    FakeDialogs dialogs;
    const QString settings = QDir(device.home.path()).filePath("Quarvel.ini");
    WriteFileBytes(settings, "[main]\r\n");
    ASSERT_TRUE(QFile::setPermissions(settings, {}));
    const PermissionOverrideGivenUp unprivileged; // root reads what no permission allows
    QPointer<TfmLogo> splash = ShowSplash();
    {
        TfmMain main(CreateModePage);
        main.show();
        FinishMainWindowStartup();
        EXPECT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(Session().settings, nullptr);
        EXPECT_EQ(fmLogo, nullptr);
        EXPECT_TRUE(splash.isNull());
    }
    FreeSplash();
    ResetSession();
    Messages().resetToDefaults();
}

TEST(MainWindow, ClosingItEndsTheEventLoop) {
    SimDeviceSetup device;
    FakeDialogs dialogs;
    TfmMain main(CreateModePage);
    main.show();
    FinishMainWindowStartup();
    QTimer::singleShot(0, &main, [&main] { main.close(); });
    QTimer guard; // ends a loop that the close failed to end
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(main.isVisible());
}

} // namespace

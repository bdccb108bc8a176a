/*
 * Checks window placement in two ways. First it calls PlaceWindow directly with stored geometries
 * against two side-by-side screens. Then it starts and closes the real main window on a settings
 * file, using StartAndClose, to check that the written [pos] keys stay stable over repeated
 * starts. It also checks that hostile stored values are neither applied nor saved back.
 */
#include "frame/window_placement.h"

#include "app/program_windows.h"
#include "device/usb.h"
#include "frame/TfmMain.h"
#include "frame/main_window_session.h"
#include "frame/session.h"
#include "language/message_texts.h"
#include "platform/ini/ini_file.h"
#include "support/fake_dialogs.h"
#include "support/file_bytes.h"
#include "support/main_window_startup.h"
#include "support/sim_fixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <climits>
#include <gtest/gtest.h>

using namespace quarvel;

TEST(PlaceWindow, StoredGeometryIsKeptOnlyWhereTheTitleCanBeReached) {
    // Two screens side by side; the primary on the left.
    const QRect primary(0, 0, 1600, 1000);
    const std::vector<QRect> screens = {primary, QRect(1600, 0, 1280, 1024)};
    const QSize current(900, 600), minimum(640, 480);
    // With a 900×600 client on the 1600×1000 primary, the centred position is (350, 200).
    const QPoint centred((1600 - 900) / 2, (1000 - 600) / 2);
    struct Case {
        const char* name;
        PlacementRequest stored;
        bool positionKept;
        bool sizeKept;
    } cases[] = {
        {"inside the primary screen", {100, 80, 800, 500}, true, true},
        {"on the second screen", {1700, 10, 800, 500}, true, true},
        {"title strip crosses the screens' border", {1500, 0, 800, 500}, true, true},
        {"top above every screen", {100, -119, 800, 500}, false, true},
        {"top at the very bottom", {100, 990, 800, 500}, false, true},
        {"left far beyond the screens", {2147483000, 100, 800, 500}, false, true},
        {"most negative position", {INT_MIN, INT_MIN, 800, 500}, false, true},
        {"only a sliver of the title strip shows", {-790, 100, 800, 500}, false, true},
        {"width of the integer limit", {100, 80, INT_MAX, 500}, true, false},
        {"height larger than the screen", {100, 80, 800, 1001}, true, false},
        {"size below the window's minimum", {100, 80, 200, 100}, true, false},
        {"negative size", {100, 80, -5, -5}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlacementResult r = PlaceWindow(c.stored, current, minimum, screens, primary);
        EXPECT_EQ(r.positionKept, c.positionKept);
        EXPECT_EQ(r.sizeKept, c.sizeKept);
        // When the stored size is rejected, the current size is kept.
        EXPECT_EQ(r.clientSize, c.sizeKept ? QSize(c.stored.width, c.stored.height) : current);
        if (c.positionKept) {
            EXPECT_EQ(r.framePosition, QPoint(c.stored.left, c.stored.top));
        } else {
            const QSize s = r.clientSize;
            // A rejected position is replaced by centring the resulting client size on the primary
            // screen.
            EXPECT_EQ(r.framePosition, QPoint((1600 - s.width()) / 2, (1000 - s.height()) / 2));
        }
    }
    // A current size larger than the screen is fitted to it.
    const PlacementResult big = PlaceWindow({0, 0, 0, 0}, QSize(3000, 2000), minimum, screens, primary);
    // A current size of 3000×2000 exceeds the 1600×1000 primary, so it is clamped to the primary's
    // size.
    EXPECT_EQ(big.clientSize, QSize(1600, 1000));
    EXPECT_EQ(centred, QPoint(350, 200));
}

namespace {

// Starts the program's main window on the given settings file, closes it, and returns the [pos] keys the
// close wrote.
struct StoredPos {
    int left, top, height, width;
};

// The inner scope destroys the window before the file is read. Missing keys read as -1.
StoredPos StartAndClose(const QString& home) {
    {
        TfmMain main(CreateModePage);
        main.show();
        FinishMainWindowStartup();
        QGuiApplication::processEvents();
        EXPECT_TRUE(main.close());
    }
    UsbClose(); // the program has ended: the next one finds the device free
    // ... and starts with the built-in texts, which its language step then replaces.
    Messages().resetToDefaults();
    IniFile ini;
    EXPECT_TRUE(ini.open(QDir(home).filePath("Quarvel.ini"), IniFile::OpenMode::MustExist));
    return {ini.readInteger(u"pos", u"fmMainLeft", -1), ini.readInteger(u"pos", u"fmMainTop", -1),
            ini.readInteger(u"pos", u"fmMainHeight", -1), ini.readInteger(u"pos", u"fmMainWidth", -1)};
}

} // namespace

TEST(MainWindowPlacement, TenStartsAndClosesLeaveTheWindowWhereItWas) {
    SimDeviceSetup device;
    FakeDialogs dialogs;
    const QString ini = QDir(device.home.path()).filePath("Quarvel.ini");
    // The file starts with only left and top, so the first close also writes the size the window
    // chose.
    WriteFileBytes(ini, "[pos]\r\nfmMainLeft=30\r\nfmMainTop=40\r\n");
    const StoredPos first = StartAndClose(device.home.path());
    EXPECT_EQ(first.left, 30);
    EXPECT_EQ(first.top, 40);
    // Ten further rounds must each reproduce the first round's four values, so saving and
    // reapplying them makes the window neither move nor resize.
    for (int i = 0; i < 10; ++i) {
        const StoredPos again = StartAndClose(device.home.path());
        EXPECT_EQ(again.left, first.left) << i;
        EXPECT_EQ(again.top, first.top) << i;
        EXPECT_EQ(again.height, first.height) << i;
        EXPECT_EQ(again.width, first.width) << i;
    }
    ResetSession();
    Messages().resetToDefaults();
}

TEST(MainWindowPlacement, HostileGeometryIsNeitherAppliedNorWrittenBack) {
    const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* keys;
        bool centred;
    } cases[] = {
        {"fmMainLeft=100\r\nfmMainTop=-119\r\n", true},
        {"fmMainLeft=2147483000\r\nfmMainTop=10\r\n", true},
        {"fmMainLeft=10\r\nfmMainTop=10\r\nfmMainWidth=2147483647\r\nfmMainHeight=2147483647\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        SimDeviceSetup device;
        FakeDialogs dialogs;
        WriteFileBytes(QDir(device.home.path()).filePath("Quarvel.ini"), QByteArray("[pos]\r\n") + c.keys);
        const StoredPos p = StartAndClose(device.home.path());
        // Within the screen, or at the window's own minimum where the screen is smaller (the test screen).
        EXPECT_LE(p.width, std::max(primary.width(), 1200));
        EXPECT_LE(p.height, std::max(primary.height(), 900));
        EXPECT_GE(p.top, primary.top());
        // The top may be no lower than the title strip's height above the screen's bottom, so the
        // title stays reachable.
        EXPECT_LE(p.top, primary.bottom() - kTitleStripHeight);
        // At most half the window's width may lie left of the screen.
        EXPECT_GE(p.left, primary.left() - p.width / 2);
        EXPECT_LE(p.left, primary.right());
        if (c.centred) {
            // Four pixels of tolerance on the centring checks.
            EXPECT_NEAR(p.left, primary.left() + (primary.width() - std::min(p.width, primary.width())) / 2,
                        4);
            EXPECT_NEAR(p.top, primary.top() + (primary.height() - std::min(p.height, primary.height())) / 2,
                        4);
        }
        ResetSession();
        Messages().resetToDefaults();
    }
}

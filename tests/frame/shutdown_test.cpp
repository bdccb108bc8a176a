/*
 * Tests RunShutdown, which stops a running page, writes the settings file and runs cleanup hooks
 * in a fixed order, and a full start, close and start of the main window. The fixture builds a
 * SessionState whose SettingsIni table is the session's own rows plus extra rows that only log
 * their writes. Hooks also append to the same log, so one QStringList records the whole order of
 * events. The other tests cover the UTF-16 output with its byte order mark, a session without
 * settings, the -SETUP start that keeps stored recent files, and a write that fails.
 */
#include "app/program_windows.h"
#include "frame/TfmMain.h"
#include "frame/session.h"
#include "frame/shutdown.h"
#include "frame/startup.h"
#include "language/message_texts.h"
#include "support/fake_dialogs.h"
#include "support/file_bytes.h"
#include "support/main_window_startup.h"
#include "support/sim_fixture.h"

#include <QDir>
#include <QFile>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// A session over the settings file of a temporary program folder, with rows that log their writes.
class ShutdownTest : public ::testing::Test {
protected:
    // Extra rows go after the session's own rows, and the table must be set before open is called.
    void OpenSettings(std::vector<SettingsRow> extra = {}) {
        session.settings = std::make_unique<SettingsIni>();
        std::vector<SettingsRow> rows = session.settingsTable();
        for (SettingsRow& row : extra)
            rows.push_back(std::move(row));
        session.settings->setTable(std::move(rows));
        ASSERT_TRUE(session.settings->open());
    }
    // Builds a custom row whose read does nothing and whose write appends what to the log and
    // reports success.
    SettingsRow Logged(SettingsStep step, const QString& section, const QString& what) {
        return CustomKeys(
            step, section, [](IniFile&) {},
            [this, what](IniFile&) {
                log.append(what);
                return true;
            });
    }

    TempHome home;
    FakeDialogs dialogs;
    SessionState session;
    QStringList log;
};

TEST_F(ShutdownTest, OrderWithEachRunButtonDown) {
    for (const char* down : kRunButtonNames) {
        log.clear();
        // Each pass starts from a fresh session and an empty log, so passes cannot see each
        // other's state.
        session = {};
        bool offAll = true;
        OpenSettings({Logged(SettingsStep::System, "system", "write system"),
                      BooleanKey(SettingsStep::Pca, "PCA", "cbOffAllCh", offAll),
                      Logged(SettingsStep::Pca, "PCA", "write PCA channels"),
                      Logged(SettingsStep::Clbr, "Clbr", "write Clbr"),
                      Logged(SettingsStep::Skins, "Skins", "write skin").writtenLast()});
        session.recentFiles.LoadRecentFiles(session.settings->file());

        std::vector<std::unique_ptr<QToolButton>> buttons;
        ShutdownHooks hooks;
        for (const char* name : kRunButtonNames) {
            buttons.push_back(std::make_unique<QToolButton>());
            QToolButton* b = buttons.back().get();
            b->setCheckable(true);
            // Only the button named down starts checked.
            b->setChecked(QString(name) == down);
            const QString n = name;
            hooks.runButtons.push_back(
                {n, b, [this, b, n] { log.append(QString("stop %1 %2").arg(n).arg(b->isChecked())); }});
        }
        // A run-button entry with no button must never have its hook called.
        hooks.runButtons.push_back({"sbMissingPage", nullptr, [this] { log.append("missing page"); }});
        hooks.gatherSettings = [this] { log.append("gather"); };
        hooks.applyGeneratorOffAll = [this] { log.append("generator off"); };
        hooks.deleteRecorderMarkers = [this] { log.append("markers"); };
        hooks.freeChannelNames = [this] { log.append("channel names"); };

        EXPECT_EQ(RunShutdown(session, hooks), std::nullopt);

        // Only the checked button's stop runs, and it logs 0, so its button has been unchecked by
        // the time its hook runs. The order is fixed: gather before any write, generator off
        // between the system and PCA writes, and markers and channel names before the skin.
        EXPECT_EQ(log,
                  QStringList({QString("stop %1 0").arg(down), "gather", "write system", "generator off",
                               "write PCA channels", "write Clbr", "markers", "channel names", "write skin"}))
            << down;
        // Settings are released and recent files unloaded once the run ends.
        EXPECT_EQ(session.settings, nullptr);
        EXPECT_FALSE(session.recentFiles.loaded());
    }
}

TEST_F(ShutdownTest, RecentFilesAndSkinNameAreWrittenAsUtf16WithByteOrderMark) {
    OpenSettings();
    session.recentFiles.LoadRecentFiles(session.settings->file());
    session.recentFiles.AddRecentFile("/d/a.dat");
    session.frame.CurrentSkinName = "Other";
    ASSERT_EQ(RunShutdown(session, {}), std::nullopt);
    const QByteArray bytes = ReadFileIfAny(SettingsIni::DefaultPath());
    ASSERT_GE(bytes.size(), 2);
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE", 2));
    // Skips the two mark bytes and reads the rest as (size - 2) / 2 UTF-16 code units.
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    // Lines end in CRLF. The Skins section must come last in the file.
    EXPECT_TRUE(text.contains("[UseFiles]\r\nCount=1\r\n0=/d/a.dat\r\n")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("[Skins]\r\nSkinName=Other\r\n")) << text.toStdString();
}

// Stored as UTF-8 text, so any rewrite in UTF-16 would change the bytes.
const QByteArray kStoredList =
    QString("[UseFiles]\r\nCount=2\r\n0=/keep/a.dat\r\n1=/keep/b.dat\r\n").toUtf8();

TEST_F(ShutdownTest, WithoutSettingsNothingIsWrittenAndNothingBreaks) {
    // With no settings opened, RunShutdown still returns no failure. The file keeps its bytes, and
    // only the hook that was set runs.
    WriteFileBytes(SettingsIni::DefaultPath(), kStoredList);
    ShutdownHooks hooks;
    hooks.deleteRecorderMarkers = [this] { log.append("markers"); };
    EXPECT_EQ(RunShutdown(session, hooks), std::nullopt);
    EXPECT_EQ(ReadFileIfAny(SettingsIni::DefaultPath()), kStoredList);
    EXPECT_EQ(log, QStringList({"markers"}));
}

// A command-line host whose installer reports kInstallerCloses and that records the request to
// close the main window.
class InstallerCloses : public CommandLineHost {
public:
    int showInstaller() override { return kInstallerCloses; }
    void closeMainWindow() override { closed = true; }
    bool closed = false;
};

TEST_F(ShutdownTest, SetupSwitchEndingStartUpKeepsTheStoredRecentFiles) {
    WriteFileBytes(SettingsIni::DefaultPath(), kStoredList);
    InstallerCloses commandLine;
    DeviceStartupHost device;
    StartupSequence sequence;
    // The -SETUP switch makes the sequence stop at the CommandLine step with settings open but
    // recent files not loaded.
    AddSessionSteps(sequence, session, {"-SETUP"}, commandLine, device);
    const auto trace = sequence.run();
    EXPECT_EQ(trace.back().id, StartupStepId::CommandLine);
    EXPECT_TRUE(commandLine.closed);
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_NE(session.settings, nullptr);
    EXPECT_FALSE(session.recentFiles.loaded());

    EXPECT_EQ(RunShutdown(session, {}), std::nullopt);
    IniFile written;
    ASSERT_TRUE(written.open(SettingsIni::DefaultPath(), IniFile::OpenMode::MustExist));
    // The two stored entries survive the shutdown write because the unloaded list is not written
    // over them. The other sections, such as system's usb_rd_timeout, are still written.
    EXPECT_EQ(written.readInteger(u"UseFiles", u"Count", 0), 2);
    EXPECT_EQ(written.readString(u"UseFiles", u"1", {}), "/keep/b.dat");
    EXPECT_TRUE(written.keyExists(u"system", u"usb_rd_timeout")); // the rest was written
}

TEST_F(ShutdownTest, AFailedWriteIsReportedOnceAndCleanupFinishes) {
    OpenSettings();
    session.recentFiles.LoadRecentFiles(session.settings->file());
    // The file's place taken by a folder: replacing it fails, whoever runs the test.
    ASSERT_TRUE(QFile::remove(SettingsIni::DefaultPath()));
    // A folder named Quarvel.ini in the home folder stands where the settings file should be, so
    // replacing it fails whatever the user's rights.
    ASSERT_TRUE(QDir(home.path()).mkdir("Quarvel.ini"));
    ShutdownHooks hooks;
    hooks.deleteRecorderMarkers = [this] { log.append("markers"); };
    hooks.freeChannelNames = [this] { log.append("channel names"); };
    const std::optional<QString> failure = RunShutdown(session, hooks);
    ASSERT_TRUE(failure.has_value());
    // The failure text is the write message followed by the system's reason, and the cleanup hooks
    // still run afterwards.
    EXPECT_EQ(*failure, "Unable to write to " + SettingsIni::DefaultPath() + "\nIs a directory");
    EXPECT_EQ(log, QStringList({"markers", "channel names"}));
    EXPECT_EQ(session.settings, nullptr);
}

// Start, close, start: the second start reads back what the first close wrote.
TEST(StartCloseStart, SettingsComeBackTheSame) {
    SimDeviceSetup device;
    FakeDialogs dialogs;
    // A path with a space checks that recent file names come back whole.
    const QString recent = QDir(device.home.path()).filePath("data/run 1.dat");
    {
        TfmMain main(CreateModePage);
        main.show();
        FinishMainWindowStartup();
        ASSERT_NE(Session().settings, nullptr);
        EXPECT_TRUE(Session().recentFiles.loaded());
        EXPECT_TRUE(Session().device.opened);
        // Each change below is saved to a different place (skin, shown page, dialog folder, recent
        // files, device link), and each must be read back by the second start.
        Session().frame.CurrentSkinName = "QuarvelSkin03";
        main.pgcntrMain()->setCurrentIndex(2);
        Session().frame.dialogFolders.setFolder("odOpenFileData", "/somewhere/else/");
        Session().recentFiles.AddRecentFile(recent);
        DeviceLink().usb_rd_timeout = 77;
        ASSERT_TRUE(main.close());
    }
    EXPECT_TRUE(dialogs.messages.empty());
    const QByteArray bytes = ReadFileIfAny(QDir(device.home.path()).filePath("Quarvel.ini"));
    // The file written on close starts with the UTF-16 little-endian mark.
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE", 2));

    UsbClose(); // the program has ended: the next one finds the device free, with a link of its own
    TRDeviceLink secondLink;
    ScopedDeviceLink secondLinkInstalled(secondLink);
    // The second start uses a fresh device link on the same simulated device.
    SetUsbKit(device.sim);
    // ... and starts with the built-in texts, which its language step then replaces.
    Messages().resetToDefaults();
    {
        TfmMain main(CreateModePage);
        main.show();
        FinishMainWindowStartup();
        EXPECT_EQ(Session().frame.CurrentSkinName, "QuarvelSkin03");
        EXPECT_EQ(main.pgcntrMain()->currentIndex(), 2);
        EXPECT_EQ(Session().frame.dialogFolders.folder("odOpenFileData"), "/somewhere/else/");
        EXPECT_EQ(Session().recentFiles.entries(), QStringList({recent}));
        EXPECT_EQ(DeviceLink().usb_rd_timeout, 77);
        EXPECT_TRUE(Session().device.opened);
        ASSERT_TRUE(main.close());
    }
    // Closing again without changes must write the same bytes as the first close.
    EXPECT_EQ(ReadFileIfAny(QDir(device.home.path()).filePath("Quarvel.ini")), bytes);
    EXPECT_TRUE(dialogs.messages.empty());
    // Resets the shared session and message texts so that later tests start from defaults.
    ResetSession();
    Messages().resetToDefaults();
}

} // namespace

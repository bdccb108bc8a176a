/*
 * Drives the install window and the rules-file window through their handlers, with the fixture's
 * places pointed at temporary folders, a fake privileged runner and recorded message boxes. Each
 * test sets the places and the runner's mode, builds a window, ticks boxes or types into children
 * found by object name, and calls the click handler directly. It then checks which files appeared,
 * the runner's recorded arguments, the message texts and icons in order, and the window's result.
 * The last two tests run the whole main-window start-up with -SETUP or -INF to see how the install
 * result or a termination signal ends or continues it.
 */
#include "app/program_windows.h"
#include "frame/TfmInstall.h"
#include "frame/linux_install.h"
#include "frame/main_window_session.h"
#include "frame/program_end.h"
#include "frame/session.h"
#include "frame/termination_signals.h"
#include "language/message_texts.h"
#include "support/install_fixture.h"
#include "support/main_window_startup.h"
#include "support/sim_fixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include <csignal>

#include <gtest/gtest.h>

using namespace quarvel;
using namespace install_support;

namespace {

// Fixture for both windows; it shares the fixture's places, runner and dialog recorder, and every
// test resets the recorded calls it reads.
class InstallWindow : public InstallFixture {
protected:
    // Expected texts come from Text and FormatText, so the message table is put back to its
    // defaults before each test, whatever an earlier test changed.
    InstallWindow() { Messages().resetToDefaults(); }
    // Looks a child up by object name; findChild gives null for an unknown name, and the tests
    // dereference the result, so a renamed control breaks the test at once.
    template <typename T> T* Get(TfmInstall& w, const char* name) { return w.findChild<T*>(name); }
};

// The whole Install button over rule state x runner x the two check boxes.
TEST_F(InstallWindow, InstallTable) {
    // Absent means no rule file in any rule folder. Identical puts the exact rule bytes in the
    // second rule folder, not the target, which must still count as installed. Different leaves a
    // stale rule in the target itself, which must be replaced.
    enum class Rule { Absent, Identical, Different };
    for (Rule rule : {Rule::Absent, Rule::Identical, Rule::Different}) {
        // Succeeds, Refuses and Missing are the runner outcomes that reach the window's success,
        // refusal and not-started messages.
        for (auto mode : {FakeRunner::Mode::Succeeds, FakeRunner::Mode::Refuses, FakeRunner::Mode::Missing}) {
            // The two low bits choose the boxes: 0 ticks neither, 1 only the shortcut, 2 only the
            // group, 3 both.
            for (int boxes = 0; boxes < 4; ++boxes) {
                const bool shortcut = boxes & 1, group = boxes & 2;
                SCOPED_TRACE(testing::Message() << "rule " << int(rule) << " mode " << int(mode)
                                                << " shortcut " << shortcut << " group " << group);
                // Each of the 3 x 3 x 4 = 36 passes gets a folder of its own, so a file left by
                // one pass cannot satisfy the checks of the next.
                QTemporaryDir fresh;
                places.desktopFolder = fresh.filePath("Desktop");
                places.dataHome = fresh.filePath("data");
                places.configHome = fresh.filePath("config");
                places.ruleTarget = fresh.filePath("etc");
                // The target comes first and a second folder follows; the Identical case writes
                // only to the second, so finding it proves the window looks beyond the target.
                places.ruleFolders = {places.ruleTarget, fresh.filePath("lib")};
                // The Desktop folder is made here so a ticked shortcut can be written; the next
                // test covers a missing one.
                for (const QString& f : places.ruleFolders + QStringList{places.desktopFolder})
                    QDir().mkpath(f);
                if (rule == Rule::Identical)
                    Write(places.ruleFolders.at(1) + "/60-quarvel.rules", DeviceRuleBytes());
                if (rule == Rule::Different) Write(places.ruleTarget + "/60-quarvel.rules", "old rule\n");
                // The runner and dialog recorder are fixture members that outlive each pass, so
                // their logs are cleared before every window.
                runner.mode = mode;
                runner.calls.clear();
                dialogs.messages.clear();

                TfmInstall window;
                // The help path names a file that is never written, so the group checked below
                // holds no Help entry.
                window.setDocumentPaths("/opt/q/README.md", fresh.filePath("Quarvel.html"));
                QString shownWhileRunning;
                // Runs inside the runner's call, so it records what the info label showed while
                // the privileged command was running, not after it.
                runner.onRun = [&] { shownWhileRunning = Get<QLabel>(window, "lbInfo")->text(); };
                Get<QCheckBox>(window, "cbCreateShortcut")->setChecked(shortcut);
                Get<QCheckBox>(window, "cbCreateGroup")->setChecked(group);
                // The handler is called directly; everything it writes and says happens before it
                // returns.
                window.sbInstallClick();

                // Whatever the outcome, both buttons are disabled once the install has run.
                EXPECT_FALSE(Get<QPushButton>(window, "sbInstall")->isEnabled());
                EXPECT_FALSE(Get<QPushButton>(window, "sbCancel")->isEnabled());
                // The shortcut file exists exactly when its box is ticked, and then it must be
                // executable and a valid desktop entry.
                EXPECT_EQ(QFile::exists(places.desktopFolder + "/Quarvel.desktop"), shortcut);
                if (shortcut) {
                    EXPECT_TRUE(QFileInfo(places.desktopFolder + "/Quarvel.desktop").isExecutable());
                    ExpectValidEntry(places.desktopFolder + "/Quarvel.desktop");
                }
                // FilesBelow gives paths relative to the folder passed to it, so the group's files
                // from the data tree and the menu file from the config tree appear in one list.
                const QStringList groupFiles = FilesBelow(places.dataHome) + FilesBelow(places.configHome);
                // The entries name "Icon=quarvel": the icon goes with them.
                const QString icon = "icons/hicolor/scalable/apps/quarvel.svg";
                if (group) {
                    EXPECT_EQ(groupFiles, QStringList({"applications/Quarvel/Quarvel.desktop",
                                                       "applications/Quarvel/ReadMe.desktop",
                                                       "desktop-directories/quarvel-Quarvel.directory", icon,
                                                       "menus/applications-merged/quarvel-Quarvel.menu"}));
                } else {
                    // A shortcut alone still brings the icon its entry names; with neither box
                    // ticked nothing at all is written below either tree.
                    EXPECT_EQ(groupFiles, shortcut ? QStringList{icon} : QStringList{});
                }
                if (shortcut || group) {
                    // The icon is an SVG, so the written file begins with an XML declaration.
                    EXPECT_EQ(ReadAll(places.dataHome + "/" + icon).left(5), QByteArray("<?xml"));
                }

                QStringList texts;
                for (const auto& m : dialogs.messages)
                    texts << m.text;
                // A rule already in place: only the success text, no runner call and the continue
                // result; continue skips the runner checks, which do not apply.
                if (rule == Rule::Identical) {
                    EXPECT_EQ(texts, QStringList({Text(MessageTextId::strInstallOk)}));
                    EXPECT_TRUE(runner.calls.isEmpty());
                    EXPECT_EQ(window.result(), TfmInstall::kResultContinue);
                    continue;
                }
                // Absent and Different both call the runner exactly once, and argument 5 of that
                // call is the target path of the rule.
                ASSERT_EQ(runner.calls.size(), 1);
                EXPECT_EQ(runner.calls.first().at(5), places.ruleTarget + "/60-quarvel.rules");
                EXPECT_EQ(shownWhileRunning, Text(MessageTextId::strInstallWait));
                // Two messages when the runner runs: the plug-in-the-device text first, then the
                // outcome.
                ASSERT_EQ(texts.size(), 2);
                EXPECT_EQ(texts.at(0), Text(MessageTextId::strInstallPlagDivice));
                // Success ends with the restart result and the target holding the rule bytes,
                // replacing the stale rule of the Different case.
                if (mode == FakeRunner::Mode::Succeeds) {
                    EXPECT_EQ(texts.at(1), Text(MessageTextId::strInstallByWin));
                    EXPECT_EQ(window.result(), TfmInstall::kResultRestart);
                    EXPECT_EQ(ReadAll(places.ruleTarget + "/60-quarvel.rules"), DeviceRuleBytes());
                } else {
                    // Why it failed comes first: pkexec missing, or refused.
                    EXPECT_TRUE(texts.at(1).startsWith(Text(mode == FakeRunner::Mode::Missing
                                                                ? MessageTextId::strInfNotStarted
                                                                : MessageTextId::strInfRefused)))
                        << texts.at(1).toStdString();
                    // The failure message carries the commands to install the rule and reload udev
                    // by hand, with an error icon and the continue result.
                    EXPECT_TRUE(texts.at(1).contains("sudo install -m 0644 '"));
                    EXPECT_TRUE(texts.at(1).contains("sudo udevadm control --reload-rules"));
                    EXPECT_EQ(dialogs.messages.at(1).icon, dialogs::Icon::Error);
                    EXPECT_EQ(window.result(), TfmInstall::kResultContinue);
                    // The commands name a copy of the rule that exists.
                    EXPECT_EQ(ReadAll(QDir(home.path()).filePath("60-quarvel.rules")), DeviceRuleBytes());
                }
            }
        }
    }
}

// A ticked shortcut without a Desktop folder is said, and the folder is not made for it.
TEST_F(InstallWindow, AShortcutWithoutADesktopFolderIsSaid) {
    // Same layout as above, but the Desktop folder is never created.
    QTemporaryDir fresh;
    places.desktopFolder = fresh.filePath("Desktop");
    places.dataHome = fresh.filePath("data");
    places.configHome = fresh.filePath("config");
    places.ruleTarget = fresh.filePath("etc");
    // Only the target is a rule folder, and the rule written into it next is already current, so
    // the runner plays no part and the install ends with the success text.
    places.ruleFolders = {places.ruleTarget};
    QDir().mkpath(places.ruleTarget);
    Write(places.ruleTarget + "/60-quarvel.rules", DeviceRuleBytes());
    TfmInstall window;
    Get<QCheckBox>(window, "cbCreateShortcut")->setChecked(true);
    Get<QCheckBox>(window, "cbCreateGroup")->setChecked(false);
    window.sbInstallClick();
    // Two messages: the warning naming the missing folder, then success; the missing Desktop does
    // not stop the rest.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].text, FormatText(MessageTextId::strSetupNoDesktop, {places.desktopFolder}));
    EXPECT_EQ(dialogs.messages[0].icon, dialogs::Icon::Warning);
    EXPECT_EQ(dialogs.messages[1].text, Text(MessageTextId::strInstallOk));
    // The Desktop folder is still absent: the window says so rather than making it.
    EXPECT_FALSE(QFileInfo::exists(places.desktopFolder));
}

// Each case blocks one writer by putting a directory where its file goes, then checks that the
// error names that path with a reason and the install still finishes.
TEST_F(InstallWindow, AShortcutOrMenuEntryThatCannotBeWrittenIsSaid) {
    // A folder standing where the file goes refuses the write, for any user.
    const struct {
        bool shortcut;
        const char* blocked; // below the temporary folder
    } cases[] = {
        {true, "Desktop/Quarvel.desktop"},
        {false, "data/applications/Quarvel/ReadMe.desktop"},
        {false, "config/menus/applications-merged/quarvel-Quarvel.menu"},
    };
    // A fresh temporary folder per case keeps one case's blocking directory out of the next.
    for (const auto& c : cases) {
        QTemporaryDir fresh;
        places.desktopFolder = fresh.filePath("Desktop");
        places.dataHome = fresh.filePath("data");
        places.configHome = fresh.filePath("config");
        // No system application folders, so no packaged entry on the machine can make the window
        // skip the menu group this test needs written.
        places.systemApplicationFolders = {};
        places.ruleTarget = fresh.filePath("etc");
        places.ruleFolders = {places.ruleTarget};
        QDir().mkpath(places.ruleTarget);
        QDir().mkpath(places.desktopFolder);
        Write(places.ruleTarget + "/60-quarvel.rules", DeviceRuleBytes());
        const QString blocked = fresh.filePath(c.blocked);
        // mkpath on the file's own path creates a directory of that name, which no write can
        // replace.
        QDir().mkpath(blocked);
        dialogs.messages.clear();
        TfmInstall window;
        Get<QCheckBox>(window, "cbCreateShortcut")->setChecked(c.shortcut);
        // The group is ticked exactly when the shortcut is not, so each case exercises one writer
        // alone.
        Get<QCheckBox>(window, "cbCreateGroup")->setChecked(!c.shortcut);
        window.sbInstallClick();
        ASSERT_EQ(dialogs.messages.size(), 2u) << c.blocked;
        // FormatText with an empty reason gives the message's fixed part; the real text must begin
        // with it, trimmed so a trailing separator does not matter.
        EXPECT_TRUE(dialogs.messages[0].text.startsWith(
            FormatText(MessageTextId::strErrDataToSave, {blocked, QString()}).trimmed()))
            << c.blocked << ": " << dialogs.messages[0].text.toStdString();
        // Longer than the fixed part means a reason follows the path.
        EXPECT_GT(dialogs.messages[0].text.size(),
                  FormatText(MessageTextId::strErrDataToSave, {blocked, QString()}).size())
            << c.blocked; // with the reason
        EXPECT_EQ(dialogs.messages[0].icon, dialogs::Icon::Error) << c.blocked;
        EXPECT_EQ(dialogs.messages[1].text, Text(MessageTextId::strInstallOk)) << c.blocked;
        // The blocking directory is left as it was, not removed to make room.
        EXPECT_TRUE(QFileInfo(blocked).isDir()) << c.blocked;
    }
}

// Pairs a typed group name with the name the edit then shows and whether the group is written.
TEST_F(InstallWindow, GroupNameTable) {
    const struct {
        const char* typed;
        const char* shown;
        bool written;
    } cases[] = {
        {"", "Quarvel", true}, {"My Tools", "My Tools", true}, {"a/b", "a/b", false},
        {"..", "..", false},   {".hidden", ".hidden", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QTemporaryDir fresh;
        // Only the data, config and Desktop places are redirected here; the rule places stay as
        // the fixture set them.
        places.dataHome = fresh.filePath("data");
        places.configHome = fresh.filePath("config");
        places.desktopFolder = fresh.filePath("Desktop");
        QDir().mkpath(places.desktopFolder);
        dialogs.messages.clear();
        runner.calls.clear();
        TfmInstall window;
        Get<QLineEdit>(window, "edGroupName")->setText(QString::fromUtf8(c.typed));
        window.sbInstallClick();
        // After the click the edit holds the name actually used, so an empty entry now reads the
        // default.
        EXPECT_EQ(Get<QLineEdit>(window, "edGroupName")->text(), QString::fromUtf8(c.shown));
        if (c.written) {
            EXPECT_TRUE(QFile::exists(places.dataHome + "/applications/" + c.shown + "/Quarvel.desktop"));
            ExpectValidEntry(places.dataHome + "/applications/" + c.shown + "/Quarvel.desktop");
            ExpectValidEntry(places.dataHome + "/applications/" + c.shown + "/ReadMe.desktop");
            ExpectValidEntry(places.dataHome + "/desktop-directories/quarvel-" + c.shown + ".directory");
        } else {
            // Refused before anything is written: no group, no desktop entry, no rule, and the user may fix
            // it.
            ASSERT_EQ(dialogs.messages.size(), 1u);
            // A refused name gives a single warning, and nothing below the temporary folder ends
            // in .desktop.
            EXPECT_EQ(dialogs.messages.at(0).icon, dialogs::Icon::Warning);
            EXPECT_TRUE(FilesBelow(fresh.path()).filter(".desktop").isEmpty());
            EXPECT_TRUE(runner.calls.isEmpty());
            // The Install button stays enabled after a refusal so the user can correct the name
            // and try again.
            EXPECT_TRUE(Get<QPushButton>(window, "sbInstall")->isEnabled());
        }
    }
}

// Two windows in turn: one with a help file and folders, one with no data or config folder.
TEST_F(InstallWindow, HelpEntryOnlyWithAHelpFileAndNoGroupWithoutADataFolder) {
    // The help file now exists, unlike in the table test, so a Help entry is expected in the
    // group.
    Write(root.filePath("Quarvel.html"), "<html></html>");
    {
        TfmInstall window;
        // The first window sits in its own scope so it is destroyed before the places change
        // below.
        window.setDocumentPaths("/opt/q/README.md", root.filePath("Quarvel.html"));
        window.sbInstallClick();
        // The help entry is Help.desktop on disk, while the merged menu names it with the group
        // prefix, Quarvel-Help.desktop.
        EXPECT_TRUE(QFile::exists(places.dataHome + "/applications/Quarvel/Help.desktop"));
        EXPECT_TRUE(ReadAll(places.configHome + "/menus/applications-merged/quarvel-Quarvel.menu")
                        .contains("<Filename>Quarvel-Help.desktop</Filename>"));
    }
    // Empty data and config places leave the group nowhere to go, which the window must warn
    // about.
    places.dataHome.clear();
    places.configHome.clear();
    dialogs.messages.clear();
    // Removing the rule makes the runner run, so this window also shows the rule's two messages
    // and, with the fixture's default runner mode, ends with the restart result.
    QFile::remove(places.ruleTarget + "/60-quarvel.rules");
    TfmInstall window;
    window.sbInstallClick();
    // Three messages: the missing-folder warning first, then the rule's two.
    ASSERT_EQ(dialogs.messages.size(), 3u); // no folder, then the rule's two messages
    EXPECT_EQ(dialogs.messages.at(0).icon, dialogs::Icon::Warning);
    EXPECT_EQ(window.result(), TfmInstall::kResultRestart);
}

// A program entry already in the system application folders must stop the window adding a menu
// group of its own.
TEST_F(InstallWindow, NoSecondMenuEntryBesideThePackagesOwn) {
    // The entry sits only in the second of the two system folders, so the search has to look past
    // the first.
    QTemporaryDir system;
    places.systemApplicationFolders = {system.filePath("local/applications"),
                                       system.filePath("applications")};
    Write(system.filePath("applications/quarvel.desktop"), ProgramEntryBytes("/usr/bin/quarvel"));
    // The rule is current, so the only other message is success.
    Write(places.ruleTarget + "/60-quarvel.rules", DeviceRuleBytes());
    TfmInstall window;
    window.sbInstallClick();
    // Nothing is written under the user's applications folder or config tree when the packaged
    // entry exists.
    EXPECT_TRUE(FilesBelow(places.dataHome + "/applications").isEmpty());
    EXPECT_TRUE(FilesBelow(places.configHome).isEmpty());
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages.at(0).text, Text(MessageTextId::strSetupMenuEntryThere));
    EXPECT_EQ(dialogs.messages.at(1).text, Text(MessageTextId::strInstallOk));
}

// The group box starts ticked: the first click disables the name edit and its caption, the second
// enables the edit again.
TEST_F(InstallWindow, GroupCheckBoxEnablesTheName) {
    TfmInstall window;
    Get<QCheckBox>(window, "cbCreateGroup")->click();
    EXPECT_FALSE(Get<QLineEdit>(window, "edGroupName")->isEnabled());
    EXPECT_FALSE(Get<QLabel>(window, "lbGroupNameCaption")->isEnabled());
    Get<QCheckBox>(window, "cbCreateGroup")->click();
    EXPECT_TRUE(Get<QLineEdit>(window, "edGroupName")->isEnabled());
}

// Cancel leaves the continue result, runs nothing and writes no desktop entry anywhere below the
// fixture root.
TEST_F(InstallWindow, CancelInstallsNothing) {
    TfmInstall window;
    window.sbCancelClick();
    EXPECT_EQ(window.result(), TfmInstall::kResultContinue);
    EXPECT_TRUE(runner.calls.isEmpty());
    EXPECT_TRUE(FilesBelow(root.path()).filter(".desktop").isEmpty());
}

// Runs one rules file through the rules-file window per case, checking whether the runner is
// called, the single message, and whether the manual commands follow the reason.
TEST_F(InstallWindow, InfWindowInstallsAPickedRulesFileOnlyWhenItIsInPlaceAndSaysWhyNot) {
    const QString picked = root.filePath("61-my-probe.rules");
    // A plain, well-named rules file that every check accepts.
    Write(picked, "SUBSYSTEM==\"usb\", TAG+=\"uaccess\"\n");
    const QString badName = root.filePath("bad name.rules");
    // A space in the name is enough to refuse the file before the runner is called.
    Write(badName, "x\n");
    const QString large = root.filePath("62-large.rules");
    // A file of exactly kMaxRuleFileSize bytes is refused as too large, so the limit is exclusive.
    Write(large, QByteArray(kMaxRuleFileSize, '#'));
    // A directory with a .rules name is refused as not a plain file.
    QDir().mkpath(root.filePath("63-folder.rules"));
    using M = MessageTextId;
    // A path to nothing; the table expects no commands, since there is no file to copy by hand.
    const QString missing = root.filePath("missing.rules");
    // ClaimsButInstallsNothing reports success yet leaves the target empty, so the window must
    // check the target after the run and say the file is not in place.
    const struct {
        QString path;
        FakeRunner::Mode mode;
        QString reason; // empty: installed
        bool runs;
        bool commands; // the commands to run by hand follow the reason
    } cases[] = {
        {picked, FakeRunner::Mode::Succeeds, {}, true, false},
        {picked, FakeRunner::Mode::ClaimsButInstallsNothing, Text(M::strInfNotInPlace), true, true},
        {picked, FakeRunner::Mode::Refuses, Text(M::strInfRefused), true, true},
        {picked, FakeRunner::Mode::Missing, Text(M::strInfNotStarted), true, true},
        {badName, FakeRunner::Mode::Succeeds, FormatText(M::strInfNameRefused, {"bad name.rules"}), false,
         true},
        {large, FakeRunner::Mode::Succeeds, FormatText(M::strInfTooLarge, {large}), false, true},
        {root.filePath("63-folder.rules"), FakeRunner::Mode::Succeeds,
         FormatText(M::strInfNotPlainFile, {root.filePath("63-folder.rules")}), false, true},
        {missing, FakeRunner::Mode::Succeeds, FormatText(M::strInfFileMissing, {missing}), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " " + std::to_string(int(c.mode)));
        // The target is removed between cases so an earlier success cannot make the
        // ClaimsButInstallsNothing case look installed.
        QFile::remove(places.ruleTarget + "/61-my-probe.rules");
        dialogs.messages.clear();
        runner.calls.clear();
        runner.mode = c.mode;
        TfrmInstallInf window;
        window.findChild<QLineEdit*>("editPath")->setText(c.path);
        window.btnInstallClick();
        // Checks that end in a refusal stop before the runner, so those cases record no call.
        EXPECT_EQ(runner.calls.size(), c.runs ? 1 : 0);
        if (c.runs) {
            // Argument 5 is the destination, which keeps the picked file's own name inside the
            // rule target.
            EXPECT_EQ(runner.calls.first().at(5), places.ruleTarget + "/61-my-probe.rules");
        }
        ASSERT_EQ(dialogs.messages.size(), 1u);
        const QString text = dialogs.messages.at(0).text;
        if (c.reason.isEmpty()) {
            // The success text is compared as literal English, not through the message table.
            EXPECT_EQ(text, "Succesfully installed!");
            continue;
        }
        // Every failure starts with the failure heading, a blank line and then the case's reason.
        EXPECT_TRUE(text.startsWith("Failed to install!\n\n" + c.reason)) << text.toStdString();
        const QString name = QFileInfo(c.path).fileName();
        // The manual commands quote both paths in single quotes; whether they appear is decided by
        // the case's commands flag.
        EXPECT_EQ(text.contains(Text(M::strInstallByHand) + "\nsudo install -m 0644 '" + c.path + "' '" +
                                places.ruleTarget + "/" + name + "'\nsudo udevadm control --reload-rules"),
                  c.commands)
            << text.toStdString();
    }
}

// The explanation names the rule target, and Install with an empty path asks for a file without
// running anything.
TEST_F(InstallWindow, InfWindowExplainsItselfAndAsksForAFileWhenNoneIsGiven) {
    TfrmInstallInf window;
    EXPECT_EQ(window.windowTitle(), Text(MessageTextId::strInfTitle));
    EXPECT_TRUE(window.findChild<QLabel*>("lbExplain")->text().contains(places.ruleTarget));
    window.btnInstallClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages.at(0).text, Text(MessageTextId::strInfNoPath));
    EXPECT_TRUE(runner.calls.isEmpty());
}

// Search takes the name the fake open dialog returns and asks with a rules-file filter; FormClose
// called twice still announces the close once.
TEST_F(InstallWindow, InfWindowSearchTakesThePickedNameAndClosingEndsTheProgram) {
    TfrmInstallInf window;
    dialogs.openFiles.push_back(QString("/tmp/x.rules"));
    window.btnSearchClick();
    EXPECT_EQ(window.findChild<QLineEdit*>("editPath")->text(), "/tmp/x.rules");
    ASSERT_EQ(dialogs.openRequests.size(), 1u);
    EXPECT_EQ(dialogs.openRequests.at(0).filter, "udev rules|*.rules");
    window.FormClose();
    window.FormClose();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages.at(0).text, "Application will now close!");
    // The close requests the program end; the request is cleared so later tests do not see it.
    EXPECT_TRUE(ProgramEndRequested());
    ClearProgramEndRequest();
}

// "-SETUP" during the start-up: a new rule (result 4) closes the main window and ends the start-up before
// the device is opened; an existing rule (result 1) lets the start-up go on to the device.
TEST_F(InstallWindow, SetupSwitchEndsTheStartUpOnlyWhenANewRuleWasInstalled) {
    // Runs the start-up once without and once with the rule already in place.
    for (bool ruleThere : {false, true}) {
        SCOPED_TRACE(ruleThere);
        SimDeviceSetup device;
        // The target is cleared first so the pass without a rule really installs one.
        QFile::remove(places.ruleTarget + "/60-quarvel.rules");
        if (ruleThere) Write(places.ruleTarget + "/60-quarvel.rules", DeviceRuleBytes());
        QMainWindow main;
        main.setObjectName("fmMainTest");
        TfmInstall install;
        install.setObjectName("fmInstall");
        // The install window is wired into the program windows under its object name so the -SETUP
        // start-up finds it.
        WireProgramWindows(WindowSetOf({&install}));
        // Queued with a zero delay, the click fires from the event loop while the start-up's
        // install window waits, as a user's click would.
        QTimer::singleShot(0, &install, &TfmInstall::sbInstallClick);
        main.show();
        FinishMainWindowStartup();
        RunMainWindowStartup(main, {}, {"-SETUP"});
        QCoreApplication::processEvents();
        // No rule yields the restart result, a hidden main window and no setup packets to the
        // device; an existing rule continues to the device and shows the main window.
        EXPECT_EQ(install.result(), ruleThere ? TfmInstall::kResultContinue : TfmInstall::kResultRestart);
        EXPECT_EQ(main.isVisible(), ruleThere);
        EXPECT_EQ(device.sim->SetupPackets().empty(), !ruleThere);
        // The session is reset so the next pass starts its start-up from scratch.
        ResetSession();
    }
}

// SIGTERM while the window of -SETUP or -INF waits for the user: the window closes without a question and the
// program ends, without going on to the device.
TEST_F(InstallWindow, TerminationSignalClosesTheInstallWindowsAndEndsTheStartUp) {
    // Each switch opens its own install window; both windows are wired so either can be the one
    // showing.
    for (const char* which : {"-SETUP", "-INF"}) {
        SCOPED_TRACE(which);
        SimDeviceSetup device;
        QMainWindow main;
        main.setObjectName("fmMainTest");
        TfmInstall install;
        install.setObjectName("fmInstall");
        TfrmInstallInf inf;
        WireProgramWindows(WindowSetOf({&install, &inf}));
        // A termination signal closes the main window rather than ending the process at once.
        CloseOnTerminationSignals(&main);
        // The signal is raised 20 ms into the event loop, while the install window is waiting.
        QTimer::singleShot(20, [] { std::raise(SIGTERM); });
        main.show();
        FinishMainWindowStartup();
        RunMainWindowStartup(main, {}, {which, "-DEBUG"});
        QCoreApplication::processEvents();
        EXPECT_FALSE(install.isVisible());
        EXPECT_FALSE(inf.isVisible());
        // No question is asked on the way out, and the device never receives a setup packet.
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_TRUE(device.sim->SetupPackets().empty());
        if (QLatin1String(which) == QLatin1String("-INF")) {
            // That window's close ends the program without the main window's shutdown, as always.
            EXPECT_TRUE(ProgramEndRequested());
            ClearProgramEndRequest();
        } else {
            EXPECT_FALSE(main.isVisible());
        }
        // The handlers are restored so the next pass and later tests see the default behaviour.
        RestoreTerminationSignals();
        ResetSession();
    }
}

} // namespace

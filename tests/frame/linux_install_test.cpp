/*
 * Tests the Linux desktop-integration helpers: the device rule text, the desktop entry and menu
 * file bytes, the quoting of executable paths for Exec lines, the group-name and rule-file checks,
 * and installing a rule through a command runner. The pure builders are compared byte for byte.
 * The install tests use InstallFixture's fake runner and temporary folders, so they can check both
 * the argument list the runner recorded and the files left in the target folder. Installing counts
 * as successful only by the content actually present at the target, not by what the runner
 * reports.
 */
#include "frame/linux_install.h"
#include "support/install_fixture.h"

#include <gtest/gtest.h>

using namespace quarvel;
using namespace install_support;

namespace {

// The rule is compared whole, so any change in wording, spacing or the final newline fails the
// test.
TEST(DeviceRule, ExactBytes) {
    EXPECT_EQ(DeviceRuleBytes(), QByteArray("# Quarvel basic: the user at the seat may use the device.\n"
                                            "SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"10c4\", "
                                            "ATTRS{idProduct}==\"ea67\", TAG+=\"uaccess\"\n"));
}

// Each expected Exec value shows the entry quoting. A path with a space or a reserved character is
// wrapped in double quotes. A quote, dollar, backtick or backslash gets a backslash, and that
// backslash is itself doubled by the entry's string escaping. Percent becomes double percent
// whether or not the path is quoted. For example, "/x/a b%/q" is quoted for its space and its
// percent becomes "%%". A plain path stays bare, and an apostrophe causes quoting but is not
// escaped.
TEST(DesktopExec, ArgumentsAreQuotedAndEscapedAsEntriesWantThem) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/quarvel", "/usr/bin/quarvel"},
        {"/home/a b/quarvel", "\"/home/a b/quarvel\""},
        {"/x/\"q\"", "\"/x/\\\\\"q\\\\\"\""},
        {"/x/$HOME/q", "\"/x/\\\\$HOME/q\""},
        {"/x/100%/q", "/x/100%%/q"},
        {"/x/a b%/q", "\"/x/a b%%/q\""},
        {"/x/a\\b", "\"/x/a\\\\\\\\b\""},
        {"/x/`id`", "\"/x/\\\\`id\\\\`\""},
        {"/x/it's", "\"/x/it's\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExecArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
}

// The program entry carries the quoted Exec, the link entry turns a local path into a file URL,
// and the menu file escapes "&" as "&amp;" in the menu name and in every directory and file name
// it refers to.
TEST(DesktopEntries, ExactBytes) {
    EXPECT_EQ(ProgramEntryBytes("/opt/my q/quarvel"),
              QByteArray("[Desktop Entry]\nType=Application\nName=Quarvel\n"
                         "Comment=Oscilloscope, spectrum analyser, recorder and logic analyser\n"
                         "Exec=\"/opt/my q/quarvel\"\nIcon=quarvel\nTerminal=false\n"
                         "Categories=Science;Electronics;\n"));
    EXPECT_EQ(LinkEntryBytes("ReadMe", "/opt/q/README.md"),
              QByteArray("[Desktop Entry]\nType=Link\nName=ReadMe\nURL=file:///opt/q/README.md\n"));
    EXPECT_EQ(DirectoryEntryBytes("My Tools"),
              QByteArray("[Desktop Entry]\nType=Directory\nName=My Tools\nIcon=quarvel\n"));
    EXPECT_EQ(MergedMenuBytes("A&B", {"A&B-Quarvel.desktop"}),
              QByteArray("<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
                         "<Menu>\n  <Name>Applications</Name>\n  <Menu>\n    <Name>A&amp;B</Name>\n"
                         "    <Directory>quarvel-A&amp;B.directory</Directory>\n    <Include>\n"
                         "      <Filename>A&amp;B-Quarvel.desktop</Filename>\n    </Include>\n"
                         "  </Menu>\n</Menu>\n"));
}

// The paths carry spaces, quotes, dollar, percent and backslash, so each written entry must still
// pass ExpectValidEntry after quoting. The counter n gives every entry its own file.
TEST(DesktopEntries, OddExecutablePathsStillValidate) {
    QTemporaryDir dir;
    int n = 0;
    for (const char* path : {"/opt/quarvel/quarvel", "/home/a b/q\"x\"/quarvel", "/x/$y/100%/quarvel",
                             "/x/back\\slash/quarvel"}) {
        const QString file = dir.filePath(QStringLiteral("e%1.desktop").arg(n++));
        ASSERT_TRUE(WriteWholeFile(file, ProgramEntryBytes(QString::fromUtf8(path))));
        ExpectValidEntry(file);
    }
}

// A group name must be one folder name. Empty has its own result, while names with a path
// separator, names starting with a dot, a lone slash and names with a line break are refused.
TEST(GroupName, OneFolderNameOnly) {
    EXPECT_EQ(CheckGroupName(""), GroupNameCheck::Empty);
    EXPECT_EQ(CheckGroupName("My Tools"), GroupNameCheck::Ok);
    EXPECT_EQ(CheckGroupName("Quarvel"), GroupNameCheck::Ok);
    for (const char* bad : {"a/b", "..", ".hidden", "/", "x\ny"})
        EXPECT_EQ(CheckGroupName(QString::fromUtf8(bad)), GroupNameCheck::Refused) << bad;
}

// The cases mark a size limit of 64 KiB: one byte below passes, exactly 64 KiB fails. Names with a
// space or shell characters are refused, as are another extension or an upper-case ".RULES".
// Folders, symbolic links and missing paths are refused too.
TEST(RuleFile, ThePickedFileMustBeAPlainSmallRulesFile) {
    QTemporaryDir dir;
    // Writes a file of the given size filled with 'x' and returns its full path, so each check
    // runs on a real file.
    auto make = [&](const QString& name, qsizetype size) {
        Write(dir.filePath(name), QByteArray(size, 'x'));
        return dir.filePath(name);
    };
    EXPECT_TRUE(IsInstallableRuleFile(make("61-my_dev.rules", 100)));
    EXPECT_TRUE(IsInstallableRuleFile(make("almost.rules", 64 * 1024 - 1)));
    EXPECT_FALSE(IsInstallableRuleFile(make("large.rules", 64 * 1024)));
    EXPECT_FALSE(IsInstallableRuleFile(make("a b.rules", 10)));
    EXPECT_FALSE(IsInstallableRuleFile(make("x.rules.txt", 10)));
    EXPECT_FALSE(IsInstallableRuleFile(make("x.RULES", 10)));
    EXPECT_FALSE(IsInstallableRuleFile(make("$(id).rules", 10)));
    QDir().mkpath(dir.filePath("folder.rules"));
    EXPECT_FALSE(IsInstallableRuleFile(dir.filePath("folder.rules")));
    // The link points at a file that passes on its own, so only the link itself can cause the
    // refusal.
    QFile::link(dir.filePath("61-my_dev.rules"), dir.filePath("link.rules"));
    EXPECT_FALSE(IsInstallableRuleFile(dir.filePath("link.rules")));
    EXPECT_FALSE(IsInstallableRuleFile(dir.filePath("missing.rules")));
}

// The fake runner's onRun hook runs while the command runs, when the source copy still exists. It
// records the group and other read bits of the folder that holds that copy.
TEST_F(InstallFixture, RuleIsInstalledThroughSeparateArgumentsFromAPrivateFolder) {
    QString sourceFolderMode;
    runner.onRun = [&] {
        // Argument 4 is the one the script sees as "$1", the source copy.
        const QFileInfo source(runner.calls.last().value(4));
        sourceFolderMode = QString::number(static_cast<int>(QFileInfo(source.absolutePath()).permissions() &
                                                            (QFile::ReadGroup | QFile::ReadOther)));
    };
    const QByteArray bytes = DeviceRuleBytes();
    ASSERT_TRUE(InstallRule(runner, places.ruleTarget, "60-quarvel.rules", bytes));
    ASSERT_EQ(runner.calls.size(), 1);
    const QStringList call = runner.calls.first();
    // The script text is fixed, and the paths travel as separate arguments after "sh", which
    // becomes $0, so no path is ever spliced into the shell text. A failed reload of the rules
    // does not fail the install.
    EXPECT_EQ(call.mid(0, 4),
              QStringList({"/bin/sh", "-c",
                           "install -m 0644 -- \"$1\" \"$2\" && { udevadm control --reload-rules || true; }",
                           "sh"}));
    EXPECT_TRUE(call.at(4).endsWith("/60-quarvel.rules"));
    EXPECT_EQ(call.at(5), places.ruleTarget + "/60-quarvel.rules");
    EXPECT_EQ(sourceFolderMode, "0"); // nobody but the owner reads the private folder
    // The fake runner really copies, so the target must hold exactly the rule bytes.
    EXPECT_EQ(ReadAll(places.ruleTarget + "/60-quarvel.rules"), bytes);
}

TEST_F(InstallFixture, SuccessOnlyWhenTheRuleIsReallyInPlace) {
    // Each mode fails in its own way: the run is refused, the command is missing, or success is
    // claimed with nothing copied. Every one must give false.
    for (auto mode :
         {FakeRunner::Mode::Refuses, FakeRunner::Mode::Missing, FakeRunner::Mode::ClaimsButInstallsNothing}) {
        runner.mode = mode;
        EXPECT_FALSE(InstallRule(runner, places.ruleTarget, "60-quarvel.rules", DeviceRuleBytes()));
    }
    // A stale different file in place, and a runner that claims success without replacing it.
    Write(places.ruleTarget + "/60-quarvel.rules", "old");
    // The stale "old" content differs from the rule, so the target's bytes decide the result, not
    // the mere presence of the file.
    EXPECT_FALSE(InstallRule(runner, places.ruleTarget, "60-quarvel.rules", DeviceRuleBytes()));
}

// A differing file in folder 0 gives Different. An identical copy added in folder 2 then gives
// Identical, so a match in any folder wins over a mismatch in another.
TEST_F(InstallFixture, FindRuleLooksInEveryFolder) {
    const QByteArray bytes = DeviceRuleBytes();
    EXPECT_EQ(FindRule(places.ruleFolders, "60-quarvel.rules", bytes), RuleState::Absent);
    Write(places.ruleFolders.at(0) + "/60-quarvel.rules", "other");
    EXPECT_EQ(FindRule(places.ruleFolders, "60-quarvel.rules", bytes), RuleState::Different);
    Write(places.ruleFolders.at(2) + "/60-quarvel.rules", bytes);
    EXPECT_EQ(FindRule(places.ruleFolders, "60-quarvel.rules", bytes), RuleState::Identical);
}

} // namespace

namespace {
// Only checks that the icon is not null and renders at 32 by 32 pixels.
TEST(ProgramIconTest, DrawsTheMenuEntrysPicture) {
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(32).size(), QSize(32, 32));
}
} // namespace

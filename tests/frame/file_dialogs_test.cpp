/*
 * Tests two file-dialog helpers. FileDialogRequest picks a dialog's starting folder from the
 * session's DialogFolders, falls back to that dialog's default folder under the temporary home,
 * and makes the folder if it is missing. CommandTitle turns a menu action's or button's text into
 * a dialog caption. Session() is shared by the whole process, so the fixture puts DialogFolders
 * back after each test.
 */
#include "frame/file_dialogs.h"

#include "frame/session.h"
#include "support/temp_home.h"

#include <QAction>
#include <QDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// Points every dialog's default folder at a fresh temporary home before each test, then restores
// an empty DialogFolders so later tests never see this home.
class FileDialogFolders : public testing::Test {
protected:
    void SetUp() override { Session().frame.dialogFolders.setDefaults(home.path()); }
    void TearDown() override { Session().frame.dialogFolders = DialogFolders(); }
    TempHome home;
};

// A folder that does not exist yet is made, so that the dialog does not open in the process's working folder.
TEST_F(FileDialogFolders, MissingFolderIsMadeAndUnmakeableFallsBackToTheWorkingFolder) {
    DialogFolders& folders = Session().frame.dialogFolders;
    const QString elsewhere = QDir(home.path()).filePath(QStringLiteral("chosen/earlier/"));
    // The three stored folders cover three cases: one that does not exist yet, one under /proc
    // that cannot be made, and an empty one.
    folders.setFolder(QStringLiteral("odOpenSetup"), elsewhere);
    folders.setFolder(QStringLiteral("sdSaveRem"), QStringLiteral("/proc/quarvel-none/rem/"));
    folders.setFolder(QStringLiteral("odOpenClbr"), QString());
    const struct {
        const char* dialog;
        QString folder;
    } cases[] = {
        {"sdSaveFlt", QDir(home.path()).filePath(QStringLiteral("flt")) + QDir::separator()},
        {"sdSaveGeneratorData", QDir(home.path()).filePath(QStringLiteral("gen")) + QDir::separator()},
        {"odOpenSetup", elsewhere},
        {"sdSaveRem", QDir(home.path()).filePath(QStringLiteral("rem"))},
        {"odOpenClbr", QDir(home.path()).filePath(QStringLiteral("koef"))},
    };
    for (const auto& c : cases) {
        const dialogs::FileRequest request =
            FileDialogRequest(folders, QLatin1String(c.dialog), QStringLiteral("T"));
        // cleanPath drops trailing separators, so "rem" and "rem/" compare equal.
        EXPECT_EQ(QDir::cleanPath(request.initialFolder), QDir::cleanPath(c.folder)) << c.dialog;
        EXPECT_TRUE(QDir(request.initialFolder).exists()) << c.dialog;
        EXPECT_EQ(request.caption, QStringLiteral("T"));
        // Every dialog also gets a non-empty file filter from its name, even though the request
        // passes only a caption.
        EXPECT_FALSE(request.filter.isEmpty()) << c.dialog;
    }
}

// A button's tooltip wins over its text. Otherwise single & marks go, && becomes &, and a trailing
// "..." or ellipsis is dropped. A null object gives an empty title.
TEST(FileDialogTitles, TheCommandsWordsWithoutMarksAndDots) {
    QAction item(QStringLiteral("&Save data..."));
    QAction ampersand(QStringLiteral("R&&D &notes\u2026"));
    QToolButton hinted;
    hinted.setText(QStringLiteral("Save..."));
    hinted.setToolTip(QStringLiteral("Save the curve to a file"));
    QToolButton plain;
    plain.setText(QStringLiteral("&Open..."));
    EXPECT_EQ(CommandTitle(&item), QStringLiteral("Save data"));
    EXPECT_EQ(CommandTitle(&ampersand), QStringLiteral("R&D notes"));
    EXPECT_EQ(CommandTitle(&hinted), QStringLiteral("Save the curve to a file"));
    EXPECT_EQ(CommandTitle(&plain), QStringLiteral("Open"));
    EXPECT_EQ(CommandTitle(nullptr), QString());
}

} // namespace

/*
 * Checks the comments window, which holds one memo per mode page and keeps each memo and its page
 * remark equal in both directions. New clears, Save writes and Open reads the memo of the shown
 * tab only. Saved files are UTF-16 little-endian with a byte-order mark and CRLF line ends.
 * Reading drops the final line end that saving adds, so text makes a round trip unchanged. The
 * fixture clears the session and every remark, points the save and open folders at a temporary
 * folder, and hands the window the session's folder store. The fake dialogs supply queued file
 * names and Yes or No answers.
 */
#include "frame/TfmRemark.h"

#include "app/program_windows.h"
#include "frame/TfmMain.h"
#include "frame/remarks.h"
#include "frame/session.h"
#include "language/message_texts.h"
#include "language/string_section.h"
#include "support/damaged_text_files.h"
#include "support/fake_dialogs.h"
#include "support/file_bytes.h"
#include "support/menu_items.h"
#include "support/sim_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

class RemarkWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ApplyBuiltInEnglishTexts(Messages());
        ResetSession();
        // Remarks are cleared page by page so that no memo starts with text from an earlier test.
        for (int page = 0; page < kModePageCount; ++page)
            PageRemark(page).clear();
        // Folders carry a trailing slash, and tests compare against that form.
        Session().frame.dialogFolders.setFolder(QStringLiteral("sdSaveRem"), dir.path() + "/");
        Session().frame.dialogFolders.setFolder(QStringLiteral("odOpenRem"), dir.path() + "/");
        window = std::make_unique<TfmRemark>();
        // The window uses the session's folder store, so tests can read the folders it moves.
        window->SetDialogFolders(&Session().frame.dialogFolders);
    }
    void TearDown() override {
        window.reset();
        ResetSession();
    }
    QString Path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    void ShowTab(int page) { window->SelectPage(page); }

    QTemporaryDir dir;
    FakeDialogs dialogs;
    std::unique_ptr<TfmRemark> window;
};

TEST_F(RemarkWindowTest, WindowHasItsNameCaptionAndLeastSize) {
    EXPECT_EQ(window->objectName(), QStringLiteral("fmRemark"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Comments"));
    // The least size is 420 by 200, and the window is not modal, so the main window stays usable.
    EXPECT_EQ(window->minimumSize(), QSize(420, 200));
    EXPECT_FALSE(window->isModal());
}

TEST_F(RemarkWindowTest, ActiveMemoFollowsTheShownTab) {
    // Memo names in page index order.
    const char* const memos[] = {"mmOsc", "mmFFT", "mmRec", "mmLAN"};
    for (int page = 0; page < kModePageCount; ++page) {
        ShowTab(page);
        EXPECT_EQ(window->ActiveMemo()->objectName(), QLatin1String(memos[page]));
    }
}

TEST_F(RemarkWindowTest, MemosAreThePagesRemarks) {
    // Typing in a memo updates the page remark at once.
    window->Memo(kPageRec)->setPlainText(QStringLiteral("typed\nhere"));
    EXPECT_EQ(PageRemark(kPageRec), QStringLiteral("typed\nhere"));
    // Setting the remark, as loading a data file does, updates the memo.
    SetPageRemark(kPageOsc, QStringLiteral("from a data file"));
    EXPECT_EQ(window->Memo(kPageOsc)->toPlainText(), QStringLiteral("from a data file"));
}

TEST_F(RemarkWindowTest, ClearActsOnTheShownTabOnly) {
    window->Memo(kPageOsc)->setPlainText(QStringLiteral("osc"));
    window->Memo(kPageFFT)->setPlainText(QStringLiteral("fft"));
    ShowTab(kPageFFT);
    // New clears only the memo of the shown tab.
    window->spbtNewClick();
    EXPECT_EQ(window->Memo(kPageFFT)->toPlainText(), QString());
    EXPECT_EQ(window->Memo(kPageOsc)->toPlainText(), QStringLiteral("osc"));
}

TEST_F(RemarkWindowTest, SaveAppendsTxtAndWritesExactBytes) {
    ShowTab(kPageLAN);
    window->Memo(kPageLAN)->setPlainText(QStringLiteral("ab\nc"));
    dialogs.saveFiles.push_back(Path("notes"));
    window->spbtSaveClick();
    // "ab\nc" becomes the mark FF FE and seven two-byte characters, a b CR LF c CR LF, 16 bytes in
    // all. Each \n becomes CRLF and a final line end is added.
    EXPECT_EQ(ReadFileBytes(Path("notes.txt")), QByteArray("\xFF\xFE"
                                                           "a\0b\0\r\0\n\0c\0\r\0\n\0",
                                                           16));
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    // The filter lists pipe-separated description and pattern pairs.
    EXPECT_EQ(dialogs.saveRequests[0].filter, QStringLiteral("Text files (*.txt)|*.TXT|All files (*.*)|*.*"));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(RemarkWindowTest, EmptyMemoSavesTheMarkAlone) {
    dialogs.saveFiles.push_back(Path("my.txt.bak"));
    window->spbtSaveClick();
    // An empty memo gives only the two-byte mark with no line end, and the name "my.txt.bak" is
    // used as given.
    EXPECT_EQ(ReadFileBytes(Path("my.txt.bak")), QByteArray("\xFF\xFE", 2));
}

TEST_F(RemarkWindowTest, NoToReplaceTouchesNothing) {
    WriteFileBytes(Path("old.txt"), "keep me");
    QDir().mkpath(Path("other"));
    // The save folder points elsewhere, so a move to the file's folder would show.
    Session().frame.dialogFolders.setFolder(QStringLiteral("sdSaveRem"), Path("other") + "/");
    window->Memo(kPageOsc)->setPlainText(QStringLiteral("new"));
    ShowTab(kPageOsc);
    dialogs.saveFiles.push_back(Path("old.txt"));
    dialogs.answers.push_back(dialogs::Answer::No);
    window->spbtSaveClick();
    EXPECT_EQ(ReadFileBytes(Path("old.txt")), QByteArray("keep me"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(Path("old.txt")));
    // The question names the file and offers Yes and No; with No the file and the start folder are
    // left alone.
    EXPECT_EQ(dialogs.messages[0].buttons, dialogs::Yes | dialogs::No);
    EXPECT_EQ(Session().frame.dialogFolders.folder(QStringLiteral("sdSaveRem")), Path("other") + "/");
}

TEST_F(RemarkWindowTest, YesReplacesAndMovesTheStartFolder) {
    WriteFileBytes(Path("old.txt"), "old");
    window->Memo(kPageOsc)->setPlainText(QStringLiteral("x"));
    ShowTab(kPageOsc);
    dialogs.saveFiles.push_back(Path("old.txt"));
    dialogs.answers.push_back(dialogs::Answer::Yes);
    window->spbtSaveClick();
    // With Yes, "x" replaces the old bytes as the mark, x and CRLF in 8 bytes.
    EXPECT_EQ(ReadFileBytes(Path("old.txt")), QByteArray("\xFF\xFEx\0\r\0\n\0", 8));
    // The start folder moves to the folder of the file written.
    EXPECT_EQ(Session().frame.dialogFolders.folder(QStringLiteral("sdSaveRem")), dir.path() + "/");
}

TEST_F(RemarkWindowTest, FailedSaveIsShown) {
    // The subfolder does not exist, so writing fails and an error box is shown.
    dialogs.saveFiles.push_back(Path("missing/notes"));
    window->spbtSaveClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, dialogs::Icon::Error);
}

TEST_F(RemarkWindowTest, OpenReplacesTheShownMemoAndMovesTheStartFolder) {
    // The file holds "one\r\ntwo\r\n"; reading turns CRLF into \n and drops the final line end.
    WriteFileBytes(Path("in.txt"), Utf16LeWithBom(QStringLiteral("one\r\ntwo\r\n")));
    window->Memo(kPageRec)->setPlainText(QStringLiteral("before"));
    ShowTab(kPageRec);
    dialogs.openFiles.push_back(Path("in.txt"));
    window->spbtOpenClick();
    EXPECT_EQ(window->Memo(kPageRec)->toPlainText(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(PageRemark(kPageRec), QStringLiteral("one\ntwo"));
    // A successful open moves the open folder to the file's folder.
    EXPECT_EQ(Session().frame.dialogFolders.folder(QStringLiteral("odOpenRem")), dir.path() + "/");
}

TEST_F(RemarkWindowTest, FailedOpenKeepsTheMemo) {
    window->Memo(kPageOsc)->setPlainText(QStringLiteral("kept"));
    ShowTab(kPageOsc);
    dialogs.openFiles.push_back(Path("absent.txt"));
    window->spbtOpenClick();
    EXPECT_EQ(window->Memo(kPageOsc)->toPlainText(), QStringLiteral("kept"));
    // Opening a missing file shows one message and leaves the memo as it was.
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

// A file that holds no text, or text its mark does not fit, is refused with its reason, once, and the memo
// keeps its text.
TEST_F(RemarkWindowTest, DamagedFilesAreRefused) {
    window->Memo(kPageFFT)->setPlainText(QStringLiteral("kept"));
    ShowTab(kPageFFT);
    // Each case holds the file bytes, a label for failure output and the refusal reason. Messages
    // are cleared per case, so each file must raise exactly one.
    for (const DamagedTextFile& c : DamagedTextFiles(kRemarkFileLimit, "first line\r\nsecond line\r\n")) {
        WriteFileBytes(Path("in.txt"), c.bytes);
        dialogs.messages.clear();
        dialogs.openFiles.push_back(Path("in.txt"));
        window->spbtOpenClick();
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.what;
        EXPECT_EQ(dialogs.messages[0].text, FileRefusalMessage(Path("in.txt"), c.why)) << c.what;
        EXPECT_EQ(dialogs.messages[0].icon, dialogs::Icon::Error) << c.what;
        EXPECT_EQ(window->Memo(kPageFFT)->toPlainText(), QStringLiteral("kept")) << c.what;
        EXPECT_EQ(PageRemark(kPageFFT), QStringLiteral("kept")) << c.what;
    }
}

TEST_F(RemarkWindowTest, SavedRemarkOpensAgainUnchanged) {
    // Accented Latin, Cyrillic, CJK and an emoji outside the basic plane, which UTF-16 stores as a
    // surrogate pair.
    const QString text =
        QStringLiteral("Gr\u00F6\u00DFe \u041A\u043E\u0434 \u65E5\u672C ") + QString::fromUtf8("😀");
    window->Memo(kPageOsc)->setPlainText(text);
    ShowTab(kPageOsc);
    // Saved as "round", so the file written is round.txt, opened below into another tab.
    dialogs.saveFiles.push_back(Path("round"));
    window->spbtSaveClick();
    ShowTab(kPageFFT);
    dialogs.openFiles.push_back(Path("round.txt"));
    window->spbtOpenClick();
    EXPECT_EQ(window->Memo(kPageFFT)->toPlainText(), text);
}

TEST_F(RemarkWindowTest, CommentsCommandShowsTheTabOfTheShownMode) {
    SimDeviceSetup device;
    ASSERT_TRUE(device.Open());
    // The fixture's window is dropped so that only the wired window below exists.
    window.reset();
    auto main = std::make_unique<TfmMain>(CreateModePage);
    auto remarks = std::make_unique<TfmRemark>();
    WireProgramWindows(WindowSetOf({main.get(), remarks.get()}));
    QAction* item = MenuItemNamed(*main, QStringLiteral("miEditRem"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    // The comments command keeps the Ctrl+R shortcut.
    EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    main->pgcntrMain()->setCurrentIndex(kPageRec);
    item->trigger();
    EXPECT_TRUE(remarks->isVisible());
    // The command opens the window on the memo of the page the main window shows.
    EXPECT_EQ(remarks->ActiveMemo(), remarks->Memo(kPageRec));
    // Hidden before the local windows are destroyed at scope end.
    remarks->hide();
}

} // namespace

/*
 * Tests the dialog front end: free functions such as ShowMessage, SaveFile, OpenFile, InputBox and
 * ChooseColor go to the provider in use, which is a QtDialogs when nothing else is installed. A
 * FakeDialogs takes over the calls while it lives. It records every request and answers from its
 * scripted lists in order, then reports a cancel once a list runs dry. Fakes nest, and when the
 * inner one goes, calls return to the outer one. ToQtFilter is checked case by case, and a real Qt
 * file dialog is driven from a timer while inotify shows whether listing a folder opens its files.
 */
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/qt_dialogs.h"
#include "support/fake_dialogs.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

using namespace quarvel::dialogs;

namespace {

TEST(Dialogs, QtDialogsServeWhenNothingIsInstalled) {
    // Dialogs() hands back the provider in use; with no fake alive it must be the Qt one.
    EXPECT_NE(dynamic_cast<QtDialogs*>(&Dialogs()), nullptr);
}

TEST(Dialogs, FakeRecordsRequestsAndAnswersFromItsScript) {
    FakeDialogs fake;
    // The script: the first message is answered No and the first save dialog gives this path.
    fake.answers = {Answer::No};
    fake.saveFiles = {QString("/tmp/a.dat")};

    EXPECT_EQ(ShowMessage("Replace?", "Quarvel", Icon::Question, Yes | No), Answer::No);
    EXPECT_EQ(ShowMessage("Done", "Quarvel"), Answer::None); // script ran dry
    EXPECT_EQ(SaveFile({"Save", "Data files (*.dat)|*.DAT", "/tmp", "", "dat"}), QString("/tmp/a.dat"));
    EXPECT_EQ(OpenFile({"Open", "", "", "", ""}), std::nullopt); // no script: cancelled

    // The message answered None is recorded too: a request is kept whether or not the script had
    // an answer for it.
    ASSERT_EQ(fake.messages.size(), 2u);
    EXPECT_EQ(fake.messages[0].text, "Replace?");
    EXPECT_EQ(fake.messages[0].icon, Icon::Question);
    EXPECT_EQ(fake.messages[0].buttons, Buttons(Yes | No));
    ASSERT_EQ(fake.saveRequests.size(), 1u);
    EXPECT_EQ(fake.saveRequests[0].defaultExtension, "dat");
    EXPECT_EQ(fake.openRequests.size(), 1u);
}

TEST(Dialogs, InputBoxGivesItsDefaultOnCancelAndColourDialogNothing) {
    FakeDialogs fake;
    // A nullopt entry scripts a cancel.
    fake.inputs = {QString("typed"), std::nullopt};
    fake.colors = {QColor(1, 2, 3)};

    EXPECT_EQ(InputBox("Caption", "Prompt:", "old"), "typed");
    // InputBox turns the scripted cancel into its third argument rather than an empty string.
    EXPECT_EQ(InputBox("Caption", "Prompt:", "old"), "old"); // cancelled
    EXPECT_EQ(ChooseColor(QColor(255, 128, 0)), QColor(1, 2, 3));
    EXPECT_EQ(ChooseColor(QColor(0, 0, 0)), std::nullopt); // script ran dry: cancelled

    ASSERT_EQ(fake.inputRequests.size(), 2u);
    EXPECT_EQ(fake.inputRequests[0].prompt, "Prompt:");
    EXPECT_EQ(fake.inputRequests[1].defaultText, "old");
    // The second colour request is recorded although the script held only one colour.
    ASSERT_EQ(fake.colorRequests.size(), 2u);
    EXPECT_EQ(fake.colorRequests[0], QColor(255, 128, 0));
}

TEST(Dialogs, FakesNestAndRestoreThePreviousProvider) {
    FakeDialogs outer;
    {
        // The inner fake takes over from the outer one for the length of this block.
        FakeDialogs inner;
        ShowMessage("inner", "");
        EXPECT_EQ(inner.messages.size(), 1u);
    }
    // With the inner fake gone this reaches the outer one, which never saw "inner": its count is
    // 1.
    ShowMessage("outer", "");
    EXPECT_EQ(outer.messages.size(), 1u);
}

TEST(Dialogs, FiltersTakeQtForm) {
    // Expected forms: pattern sets that differ only in case are merged into the description's one
    // bracket pair, unrelated patterns get their own pair after it, a description already matching
    // its patterns stays as written, and text without a "|" gives an empty filter.
    const std::pair<QString, QString> cases[] = {
        // The description's own brackets take the other cases: one pair, not two.
        {"Text files (*.txt)|*.TXT|All files (*.*)|*.*", "Text files (*.txt *.TXT);;All files (*.*)"},
        {"Settings files (*.ini)|*.INI|All files (*.*)|*.*", "Settings files (*.ini *.INI);;All files (*.*)"},
        {"Data (*.dat;*.bin)|*.dat;*.BIN", "Data (*.dat *.bin *.BIN)"},
        {"Pictures (*.png)|*.bmp", "Pictures (*.png) (*.bmp)"},
        {"Text files (*.txt)|*.txt", "Text files (*.txt)"},
        {"Vector graphic files(*.emf)|*.emf", "Vector graphic files(*.emf)"},
        {"Data (*.dat;*.bin)|*.dat;*.bin", "Data (*.dat;*.bin)"},
        {"", ""},
        {"Missing patterns", ""},
    };
    // A failure prints the input filter.
    for (const auto& [vcl, qt] : cases)
        EXPECT_EQ(ToQtFilter(vcl), qt) << vcl.toStdString();
}

// The file dialog names the kind of every file it lists from the file's name: it never opens one to look
// inside, as a file of /proc (/proc/kmsg) would keep that read, and the dialog, waiting.
TEST(Dialogs, TheFileDialogNeverOpensTheFilesItLists) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The file's name and contents copy a kernel log line, yet it is an ordinary file in a
    // temporary folder.
    const QString file = QDir(folder.path()).filePath("kmsg");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<6>[    0.000000] Linux version\n");
    }
    // Non-blocking, so the read at the end returns at once with -1 when no open happened. The
    // watch is made after the file is written and closed, so the test's own open is not counted.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(file).constData(), IN_OPEN), 0);

    QString type;
    bool opened = false;
    // openFile runs a modal loop and does not return until the dialog closes: the timer is the
    // only way for the test to act while it is up.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
        if (!dialog) return;
        // Stopped first, so the timeout does not run again from inside the processEvents loop
        // below.
        poll.stop();
        // The kind is known once the dialog's worker has looked at the file.
        auto* model = dialog->findChild<QFileSystemModel*>();
        // Up to 10 seconds, handing events to the dialog in 20 ms slices so the model's results
        // arrive.
        QDeadlineTimer deadline(10000);
        while (model && type.isEmpty() && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            type = model->type(model->index(file));
        }
        char buffer[4096];
        // Any queued IN_OPEN event makes the read return more than zero.
        opened = ::read(watch, buffer, sizeof buffer) > 0;
        // Rejecting the dialog ends the modal loop, so openFile returns nullopt.
        dialog->reject();
    });
    poll.start();
    QtDialogs dialogs;
    EXPECT_EQ(dialogs.openFile({"Open", "", folder.path(), "", ""}), std::nullopt);
    ::close(watch);
    // A known type shows the dialog did examine the file, so "not opened" means something.
    EXPECT_FALSE(type.isEmpty());
    EXPECT_FALSE(opened);
}

} // namespace

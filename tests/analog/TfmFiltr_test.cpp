/*
 * Tests the filter-curve editor window by driving it the way a user would: mouse events sent to
 * its chart, Return pressed in its line edits, and direct calls to its button handlers. The
 * fixture binds the window to a curve, a check box and a callback before each test. Because the
 * curve starts out never edited, every test begins from the default three-point curve. FakeDialogs
 * stands in for message boxes and file dialogs. Tests queue the file names the dialogs should
 * return and afterwards inspect each message and request that was made.
 */
#include "analog/TfmFiltr.h"
#include "analog/filtation.h"
#include "frame/session.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "support/fake_dialogs.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>

#include <QDir>
#include <gtest/gtest.h>

using namespace quarvel;

namespace {

class FilterEditorWindow : public ::testing::Test {
protected:
    FilterEditorWindow() {
        window.resize(800, 400);
        // The lambda captures this, so the window reads autoOn each time it asks rather than once.
        // That lets a test change the option between two exits.
        window.EditCurve(&curve, &box, [this] { return autoOn; });
        // Handles the resize and any queued events before a test maps curve values to chart
        // pixels.
        QApplication::processEvents();
    }
    // Maps a frequency and a gain to chart coordinates through the axes as they stand now. Tests
    // recompute it after an edit that moves points or limits.
    QPoint PixelOf(double f, double k) {
        Chart& c = *window.chFiltr();
        return {c.BottomAxis().PixelOf(f), c.LeftAxis().PixelOf(k)};
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // A press or move reports the left button held, while a release reports no button held, as
        // a real click would. The global position is mapped from the chart's own coordinates.
        QMouseEvent e(type, QPointF(at), window.chFiltr()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
        QApplication::sendEvent(window.chFiltr(), &e);
    }
    // Finds the edit by object name, puts in the text and presses Return, which is what makes the
    // editor apply the value.
    void Enter(const char* edit, const QString& text) {
        auto* e = window.findChild<QLineEdit*>(edit);
        e->setText(text);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(e, &key);
    }

    // Members are built in declaration order and destroyed in reverse. With the window declared
    // last, the curve, box, fake dialogs and temporary home exist for its whole life.
    TempHome home;
    FakeDialogs dialogs;
    TRFilterCurve curve;
    QCheckBox box;
    bool autoOn = false; // the page's option that ticks the box on leaving
    TfmFiltr window;
};

TEST_F(FilterEditorWindow, ANeverEditedChannelShowsTheDefaultCurve) {
    EXPECT_EQ(curve.CountPoint, 3);
    EXPECT_EQ(window.srFiltr()->Count(), 3);
    // The default limits: gain up to 2 and frequencies up to 10000 Hz. The axis title shows the
    // linear unit because decibels are off.
    EXPECT_EQ(window.findChild<QLineEdit*>("edKmax")->text(), "2");
    EXPECT_EQ(window.findChild<QLineEdit*>("edFmax")->text(), "10000");
    EXPECT_EQ(window.chFiltr()->LeftAxis().Title(), Text(MessageTextId::strKpUnit));
}

TEST_F(FilterEditorWindow, ClickOnASegmentInsertsCtrlClickDeletesDragStaysWithinNeighbours) {
    // A click on the line between point 1 (5000 Hz) and point 2 (10000 Hz).
    const QPoint onLine = PixelOf(7500, 1.0);
    Mouse(QEvent::MouseButtonPress, onLine);
    Mouse(QEvent::MouseButtonRelease, onLine);
    // ASSERT rather than EXPECT, because the lines below index Points[2], which exists only once a
    // point has been inserted.
    ASSERT_EQ(curve.CountPoint, 4);
    // 30 Hz of slack covers the rounding between pixels and frequency.
    EXPECT_NEAR(curve.Points[2].F, 7500, 30);
    EXPECT_TRUE(curve.IsUsable());
    // Dragging the new point far left stops 1 Hz right of its neighbour; down lowers its gain.
    Mouse(QEvent::MouseButtonPress, PixelOf(curve.Points[2].F, 1.0));
    Mouse(QEvent::MouseMove, PixelOf(1000, 0.5));
    // A status text is shown while the drag is under way and is cleared on release.
    EXPECT_FALSE(window.FiltrStatusText.isEmpty());
    Mouse(QEvent::MouseButtonRelease, PixelOf(1000, 0.5));
    // Point 1 sits at 5000 Hz, so the drag is clamped to 5000 + 1 = 5001 Hz, whatever pixel the
    // mouse reached.
    EXPECT_EQ(curve.Points[2].F, 5001.0);
    EXPECT_NEAR(curve.Points[2].K, 0.5, 0.02);
    EXPECT_TRUE(window.FiltrStatusText.isEmpty());
    EXPECT_TRUE(curve.IsUsable());
    // Ctrl+click deletes an inner point, not the ends.
    Mouse(QEvent::MouseButtonPress, PixelOf(curve.Points[2].F, curve.Points[2].K), Qt::ControlModifier);
    EXPECT_EQ(curve.CountPoint, 3);
    // 10000 Hz is the last point, so the same gesture leaves the count at 3.
    Mouse(QEvent::MouseButtonPress, PixelOf(10000, 1.0), Qt::ControlModifier);
    EXPECT_EQ(curve.CountPoint, 3);
}

TEST_F(FilterEditorWindow, EnterAppliesLimitsAndRefusalsRestoreTheEdit) {
    // A new Fmax moves the last point and also sets the chart's bottom axis maximum.
    Enter("edFmax", "20000");
    EXPECT_EQ(curve.Points[2].F, 20000.0);
    EXPECT_EQ(window.chFiltr()->BottomAxis().Maximum(), 20000.0);
    // A Kmax of 0 is not above Kmin 0, so it is refused with one message and the edit goes back to
    // the old "2".
    Enter("edKmax", "0");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, Text(MessageTextId::strKmaxMoreKmin));
    EXPECT_EQ(window.findChild<QLineEdit*>("edKmax")->text(), "2");
    // Switching to decibels converts the limit 2 to 6.021 dB, shown with the locale's decimal
    // separator, and retitles the axis.
    window.findChild<QToolButton*>("spbtKdB")->click();
    EXPECT_EQ(window.findChild<QLineEdit*>("edKmax")->text(), QLocale().toString(6.021));
    EXPECT_EQ(window.chFiltr()->LeftAxis().Title(), Text(MessageTextId::strKpdB));
}

// The box keeps the state it had unless the option is on at the moment of exit.
TEST_F(FilterEditorWindow, ExitTicksTheBoxOnlyWhenTheOptionSaysSo) {
    autoOn = false;
    window.spbtExitClick();
    EXPECT_FALSE(box.isChecked());
    autoOn = true;
    window.spbtExitClick();
    EXPECT_TRUE(box.isChecked());
}

TEST_F(FilterEditorWindow, SaveAppendsTheExtensionAndARefusedOpenKeepsTheCurve) {
    QTemporaryDir dir;
    // The name is given without an extension; the save must add ".txt".
    dialogs.saveFiles.push_back(dir.filePath("curve"));
    window.spbtSaveClick();
    EXPECT_TRUE(QFile::exists(dir.filePath("curve.txt")));
    QFile bad(dir.filePath("bad.txt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // A point count of 300 makes the loader refuse the file, so the open must leave the current
    // curve as it was and show one message.
    bad.write("[main]\nCountPoint=300\n");
    bad.close();
    const TRFilterCurve before = curve;
    dialogs.openFiles.push_back(dir.filePath("bad.txt"));
    window.spbtOpenClick();
    EXPECT_EQ(curve.CountPoint, before.CountPoint);
    ASSERT_EQ(dialogs.messages.size(), 1u);
}

// The curve's dialogs belong to this window (which stays above the main window and would hide them), start
// in the program folder's own folder for curves, made when missing, and say what they do.
TEST_F(FilterEditorWindow, DialogsBelongToTheWindowAndStartInTheCurveFolder) {
    // The folder defaults are taken from the temporary home. The "flt" folder does not exist yet
    // and must be made by the dialogs themselves.
    Session().frame.dialogFolders.setDefaults(home.path());
    window.SetDialogFolders(&Session().frame.dialogFolders);
    const QString folder = QDir(home.path()).filePath(QStringLiteral("flt"));
    ASSERT_FALSE(QDir(folder).exists());
    window.spbtSaveClick();
    window.spbtOpenClick();
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    ASSERT_EQ(dialogs.openRequests.size(), 1u);
    for (const dialogs::FileRequest& r : {dialogs.saveRequests[0], dialogs.openRequests[0]}) {
        EXPECT_EQ(r.owner, &window);
        EXPECT_EQ(QDir::cleanPath(r.initialFolder), folder);
    }
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(dialogs.saveRequests[0].caption, QStringLiteral("Save the curve to a file"));
    EXPECT_EQ(dialogs.openRequests[0].caption, QStringLiteral("Open a curve file"));
    // Resets the session's shared folders so later tests do not see this temporary home.
    Session().frame.dialogFolders = DialogFolders();
}

} // namespace

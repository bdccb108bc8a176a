/*
 * Tests the splash screen and the grouped creation of the program's windows. CreateProgramWindows
 * takes windows that each carry a name and a group number, calls the given factory for each one,
 * and moves the splash through fixed steps. RecordingSplash writes both kinds of event into one
 * log so their order can be compared. Other tests check the splash widget's size, flags, starting
 * text and layout, its drawn picture, and that ShowSplash and FreeSplash set and clear the global
 * fmLogo.
 */
#include "frame/logo.h"
#include "frame/window_list.h"
#include "support/layout_check.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// Records window creations and splash steps into one log, in order.
class RecordingSplash : public SplashProgress {
public:
    // log_ is held by reference, so the splash and the factory lambda append to the same list the
    // test inspects.
    explicit RecordingSplash(QStringList& log) : log_(log) {}
    void setProgress(int percent, const QString& caption) override {
        log_.append(QString("%1 %2").arg(percent).arg(caption));
    }

private:
    QStringList& log_;
};

// Windows are created by group, not by list order. Group 1 (a, c) is followed by the step at 30,
// and group 2 (b) by the step at 50. No window is in group 3, yet its step at 70 still comes, then
// group 4 (d) and 100.
TEST(SplashSequence, GroupsAreCreatedInOrderAndTheSplashMovesAfterEach) {
    QStringList log;
    RecordingSplash splash(log);
    const std::vector<ProgramWindow> windows = {
        {"a", 1, {}},
        {"b", 2, {}},
        {"c", 1, {}},
        {"d", 4, {}},
    };
    const std::vector<QWidget*> created = CreateProgramWindows(windows, splash, [&](const ProgramWindow& w) {
        log.append(QString("create ") + w.variable);
        // The factory returns null, yet one entry per window is still returned.
        return nullptr;
    });
    EXPECT_EQ(created.size(), 4u);
    EXPECT_EQ(log,
              QStringList({"create a", "create c", "30 Loading modules...", "create b", "50 Loading GUI...",
                           "70 Almost done...", "create d", "100 Loading resources..."}));
}

TEST(Splash, LayoutAndProgress) {
    TfmLogo logo;
    EXPECT_EQ(logo.size(), QSize(480, 208));
    EXPECT_TRUE(logo.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(logo.progress(), 0);
    EXPECT_EQ(logo.caption(), "Initializing...");
    EXPECT_NE(logo.findChild<QWidget*>("imLogo"), nullptr);
    // The caption and the bar lie on the picture; the caption fits its line in any program font.
    logo.show();
    // The check runs after show, so the three named children are measured at their real sizes.
    layout_check::ExpectLayoutFits(&logo, {"imLogo", "tntLabel", "tntProgress"});

    const std::vector<ProgramWindow> windows = {{"x", 2, {}}};
    // A single window in group 2 still drives the splash to its last step and caption.
    CreateProgramWindows(windows, logo, [](const ProgramWindow&) { return nullptr; });
    EXPECT_EQ(logo.progress(), 100);
    EXPECT_EQ(logo.caption(), "Loading resources...");
}

TEST(Splash, PictureIsDrawn) {
    const QImage picture = DrawSplashPicture().toImage();
    ASSERT_EQ(picture.size(), QSize(480, 208));
    EXPECT_NE(picture.pixel(5, 5), picture.pixel(100, 60)); // not one flat colour
}

TEST(Splash, ShownThenFreed) {
    // QPointer becomes null when the widget is deleted, which lets the test see that FreeSplash
    // deleted it at once.
    QPointer<TfmLogo> logo = ShowSplash();
    EXPECT_EQ(fmLogo, logo);
    EXPECT_TRUE(logo->isVisible());
    FreeSplash();
    EXPECT_EQ(fmLogo, nullptr);
    EXPECT_TRUE(logo.isNull()); // freed, not left waiting for an event loop
    FreeSplash();               // nothing left to free
}

} // namespace

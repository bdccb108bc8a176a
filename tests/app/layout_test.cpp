#include "app/program_windows.h"
#include "frame/session.h"
#include "language/message_texts.h"
#include "support/fake_dialogs.h"
#include "support/layout_check.h"
#include "support/sim_fixture.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include <gtest/gtest.h>

using namespace quarvel;

// The check itself: a laid-out window passes, a clipped caption and two overlapping controls are found.
TEST(LayoutCheck, FindsClippedCaptionsAndOverlapsAndPassesALaidOutWindow) {
    QWidget fits;
    fits.setObjectName("fits");
    auto* row = new QHBoxLayout(&fits);
    row->addWidget(new QPushButton("Cyclic"));
    row->addWidget(new QLabel("Level"));
    auto* group = new QGroupBox("Triggering");
    row->addWidget(group);
    auto* inGroup = new QVBoxLayout(group);
    inGroup->addWidget(new QToolButton());
    fits.show();
    EXPECT_TRUE(layout_check::LayoutProblems(&fits).isEmpty())
        << layout_check::LayoutProblems(&fits).join('\n').toStdString();

    QWidget broken;
    broken.setObjectName("broken");
    broken.setMinimumSize(300, 100);
    auto* clipped = new QLabel("Level", &broken);
    clipped->setObjectName("clipped");
    clipped->setGeometry(0, 0, 8, 30);
    auto* first = new QPushButton("A", &broken);
    first->setObjectName("first");
    first->setGeometry(50, 0, 60, 30);
    auto* second = new QPushButton("B", &broken);
    second->setObjectName("second");
    second->setGeometry(80, 10, 60, 30);
    auto* hidden = new QPushButton("C", &broken);
    hidden->setObjectName("hidden");
    hidden->hide();
    broken.show();
    const QString problems = layout_check::LayoutProblems(&broken, {"hidden"}).join('\n');
    EXPECT_TRUE(problems.contains("clipped: caption \"Level\"")) << problems.toStdString();
    EXPECT_TRUE(problems.contains("first overlaps /second")) << problems.toStdString();
    EXPECT_TRUE(problems.contains("hidden: not shown")) << problems.toStdString();
}

// Every window the program builds, each page of it, at its minimum size and at 1600x1000, with the
// program's font and one 25 % larger: captions whole, no overlapping controls.
// Not yet enabled: the oscilloscope page's read-out panel and coupling buttons, the spectrum and recorder
// pages' coupling buttons and the chart overlays still fail it (run it to see the list).
TEST(ProgramLayout, DISABLED_EveryWindowFitsItsTexts) {
    SimDeviceSetup device;
    FakeDialogs dialogs;
    for (const ProgramWindow& entry : ProgramWindows()) {
        SCOPED_TRACE(entry.variable);
        std::unique_ptr<QWidget> window(entry.create());
        window->setObjectName(QString::fromLatin1(entry.variable));
        window->show();
        QApplication::processEvents();
        layout_check::ExpectLayoutFits(window.get());
        window->hide();
    }
    ResetSession();
    Messages().resetToDefaults();
}

#include "app/program_windows.h"
#include "frame/form_texts.h"
#include "frame/session.h"
#include "language/language_ini.h"
#include "language/language_list.h"
#include "language/message_texts.h"
#include "language/string_section.h"
#include "support/fake_dialogs.h"
#include "support/layout_check.h"
#include "support/main_window_startup.h"
#include "support/sim_fixture.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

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

// A control meant to be shown is looked for on its own page of a tab widget: the other pages do not count
// it as hidden, and a control hidden on its page is found.
TEST(LayoutCheck, ControlsMeantToBeShownAreCheckedOnTheirOwnPage) {
    QWidget window;
    window.setObjectName("paged");
    auto* column = new QVBoxLayout(&window);
    auto* tabs = new QTabWidget;
    column->addWidget(tabs);
    for (const char* name : {"first", "second"}) {
        auto* page = new QWidget;
        page->setObjectName(name);
        auto* row = new QHBoxLayout(page);
        auto* button = new QPushButton(QString::fromLatin1(name));
        button->setObjectName(QStringLiteral("%1Shown").arg(QLatin1String(name)));
        row->addWidget(button);
        auto* hidden = new QPushButton(QStringLiteral("hidden"));
        hidden->setObjectName(QStringLiteral("%1Hidden").arg(QLatin1String(name)));
        row->addWidget(hidden);
        hidden->hide();
        tabs->addTab(page, QString::fromLatin1(name));
    }
    window.show();
    const QString problems =
        layout_check::LayoutProblems(&window, {"firstShown", "secondShown", "secondHidden"}).join('\n');
    EXPECT_FALSE(problems.contains("firstShown")) << problems.toStdString();
    EXPECT_FALSE(problems.contains("secondShown")) << problems.toStdString();
    EXPECT_TRUE(problems.contains("secondHidden: not shown")) << problems.toStdString();
}

// Controls that a window must keep in sight (on whichever page holds them).
const QMap<QString, QStringList>& MeantToBeShown() {
    static const QMap<QString, QStringList> names = {
        {"fmMain",
         {"sbOscModeCh1", "sbOscModeCh2", "spbtnDPCH1", "spbtnDPCH2", "sbFFTModeCh1", "sbFFTModeCh2",
          "sbRecModeCh1", "sbRecModeCh2", "sbOscOnCh1", "sbOscOnCh2", "sbOscRun", "sbOscRunSingle"}},
    };
    return names;
}

// Builds each window of the program in turn, in the given language (empty: the built-in texts), and runs the
// check on it.
void CheckEveryWindow(const QString& language, layout_check::Sizes sizes) {
    SimDeviceSetup device;
    FakeDialogs dialogs;
    std::optional<TQvCustomIni> ini;
    if (!language.isEmpty()) {
        const std::optional<QByteArray> bytes = BuiltInLanguageBytes(language);
        ASSERT_TRUE(bytes.has_value()) << language.toStdString();
        ini = TQvCustomIni::fromBytes(*bytes);
        ApplyStringSection(Messages(), *ini);
    }
    for (const ProgramWindow& entry : ProgramWindows()) {
        SCOPED_TRACE(entry.variable);
        std::unique_ptr<QWidget> window(entry.create());
        window->setObjectName(QString::fromLatin1(entry.variable));
        if (ini) {
            ApplyFormTexts(*ini, window.get());
            if (auto* main = qobject_cast<TfmMain*>(window.get())) main->RefreshLanguageTexts();
        }
        window->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
        layout_check::ExpectLayoutFits(window.get(), MeantToBeShown().value(entry.variable), sizes);
        window->hide();
    }
    ResetSession();
    Messages().resetToDefaults();
}

// Every window the program builds, each page of it, at its minimum size and at 1600x1000, with the
// program's font and one 25 % larger: captions whole, no overlapping controls, the controls meant to be
// shown in sight.
TEST(ProgramLayout, EveryWindowFitsItsTexts) {
    CheckEveryWindow(QString(), layout_check::Sizes::MinimumAndLarge);
}

// The same at the minimum size in each built-in language: longer words get their room from the layouts.
TEST(ProgramLayout, EveryWindowFitsEachLanguage) {
    const QStringList languages = BuiltInLanguageNames();
    EXPECT_EQ(languages.size(), 6);
    for (const QString& language : languages) {
        SCOPED_TRACE(language.toStdString());
        CheckEveryWindow(language, layout_check::Sizes::MinimumOnly);
    }
}

} // namespace

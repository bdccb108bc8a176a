// The panel on each mode page that shows how the page reads the device: a double click on it (or on its text)
// opens the options window on that page's tab, and hiding it hides nothing else.
#include "app/program_windows.h"
#include "frame/TfmMain.h"
#include "frame/TfmOptions.h"
#include "language/message_texts.h"
#include "support/fake_dialogs.h"
#include "support/main_window_startup.h"
#include "support/null_splash.h"
#include "support/sim_fixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

struct ReadingModePanelRow {
    const char* page;
    const char* panel;
    const char* options; // the options window's tab
};

const ReadingModePanelRow kReadingModePanels[] = {
    {"tsOsc", "pnOscViewReadType", "tsOsc"},
    {"tsFFT", "pnFFTViewReadType", "tsFFT"},
    {"tsRec", "pnRecShowSignal", "tsRec"},
    {"tsLAN", "pnLANViewReadType", "tsLAN"},
};

class ReadingModePanel : public testing::Test {
protected:
    void SetUp() override {
        windows = CreateWiredProgramWindows(splash);
        ASSERT_NE(fmMain, nullptr);
        options = WindowSetOf(windows).fmOptions;
        ASSERT_NE(options, nullptr);
        fmMain->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
    }
    void TearDown() override {
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            delete *it;
        Messages().resetToDefaults();
    }
    QWidget* page(const char* name) const { return fmMain->findChild<QWidget*>(QLatin1String(name)); }

    // Double-clicks the widget; the name of the options tab shown modally, empty when none came up.
    QString DoubleClickShowsTab(QWidget* target) {
        QString shown;
        QTimer::singleShot(0, options, [this, &shown] {
            if (QApplication::activeModalWidget() != options) return;
            shown = options->pgcntrOptions()->currentWidget()->objectName();
            options->reject();
        });
        const QPointF at(2, 2);
        QMouseEvent click(QEvent::MouseButtonDblClick, at, target->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &click);
        QApplication::processEvents();
        return shown;
    }

    SimDeviceSetup device; // the start-up opens the device and the settings file in a temporary folder
    NullSplash splash;
    FakeDialogs dialogs;
    std::vector<QWidget*> windows;
    TfmOptions* options = nullptr;
};

TEST_F(ReadingModePanel, DoubleClickOpensTheOptionsOnThePagesTab) {
    for (const ReadingModePanelRow& row : kReadingModePanels) {
        fmMain->pgcntrMain()->setCurrentWidget(page(row.page));
        auto* panel = page(row.page)->findChild<QWidget*>(QLatin1String(row.panel));
        ASSERT_NE(panel, nullptr) << row.panel;
        // On the panel itself, and on the text it shows.
        QList<QWidget*> targets{panel};
        for (QWidget* child : panel->findChildren<QWidget*>())
            targets << child;
        for (QWidget* target : targets)
            EXPECT_EQ(DoubleClickShowsTab(target), QLatin1String(row.options))
                << row.panel << " " << target->objectName().toStdString();
    }
}

TEST_F(ReadingModePanel, HidingTheOscilloscopesPanelKeepsItsMarkerReadOuts) {
    QWidget* osc = page("tsOsc");
    auto* panel = osc->findChild<QWidget*>(QStringLiteral("pnOscViewReadType"));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->findChild<QWidget*>(QStringLiteral("lbOscViewReadType")), nullptr);
    panel->hide();
    for (const char* name :
         {"lbOscMarker1Time", "lbOscMarker1VoltA", "lbOscMarker2Time", "lbOscMarker2Sub1VoltB"})
        EXPECT_TRUE(osc->findChild<QWidget*>(QLatin1String(name))->isVisibleTo(osc)) << name;
}

} // namespace

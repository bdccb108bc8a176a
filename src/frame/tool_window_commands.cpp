// The main window's commands that open the remarks, options and colours windows.

#include "frame/TfmColor.h"
#include "frame/TfmMain.h"
#include "frame/TfmOptions.h"
#include "frame/TfmRemark.h"
#include "frame/frame_windows.h"
#include "ui_TfmMain.h"

#include <QAction>
#include <QTabWidget>

namespace quarvel {

// Each menu action calls its handler through a lambda whose context is this window, so the
// connections end with it.
void TfmMain::ConnectToolWindowCommands() {
    connect(ui_->miEditRem, &QAction::triggered, this, [this] { miEditRemClick(); });
    connect(ui_->miServiceSetup, &QAction::triggered, this, [this] { miServiceSetupClick(); });
    connect(ui_->miServiceColor, &QAction::triggered, this, [this] { miServiceColorClick(); });
}

void TfmMain::miEditRemClick() {
    // Without a wired remarks window the command does nothing. Otherwise the window opens on the
    // main window's current tab and is brought to the front, even if it is already shown.
    TfmRemark* remarks = WiredFrameWindows().fmRemark;
    if (!remarks) return;
    remarks->SelectPage(pgcntrMain()->currentIndex());
    remarks->show();
    remarks->raise();
    remarks->activateWindow();
}

void TfmMain::miServiceSetupClick() {
    ShowOptions(pgcntrMain()->currentIndex());
}

// The options window runs modally. Once it closes, whatever the button, every non-null page
// reapplies its option limits.
void TfmMain::ShowOptions(int page) {
    TfmOptions* options = WiredFrameWindows().fmOptions;
    if (!options) return;
    options->SelectPage(page);
    options->exec();
    for (ModePage* shown : pages_)
        if (shown) shown->ApplyOptionLimits();
}

void TfmMain::miServiceColorClick() {
    if (TfmColor* colours = WiredFrameWindows().fmColor) colours->exec();
}

} // namespace quarvel

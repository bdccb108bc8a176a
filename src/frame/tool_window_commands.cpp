// The main window's commands that open the remarks, options and colours windows.

#include "frame/TfmColor.h"
#include "frame/TfmMain.h"
#include "frame/TfmOptions.h"
#include "frame/TfmRemark.h"
#include "ui_TfmMain.h"

#include <QAction>
#include <QMetaObject>
#include <QTabWidget>

namespace quarvel {

void TfmMain::ConnectToolWindowCommands() {
    connect(ui_->miEditRem, &QAction::triggered, this, [this] { miEditRemClick(); });
    connect(ui_->miServiceSetup, &QAction::triggered, this, [this] { miServiceSetupClick(); });
    connect(ui_->miServiceColor, &QAction::triggered, this, [this] { miServiceColorClick(); });
}

void TfmMain::miEditRemClick() {
    auto* remarks = qobject_cast<TfmRemark*>(FindProgramWindow(QStringLiteral("fmRemark")));
    if (!remarks) return;
    remarks->SelectPage(pgcntrMain()->currentIndex());
    remarks->show();
    remarks->raise();
    remarks->activateWindow();
}

void TfmMain::miServiceSetupClick() {
    ShowOptions(pgcntrMain()->currentIndex());
}

void TfmMain::ShowOptions(int page) {
    auto* options = qobject_cast<TfmOptions*>(FindProgramWindow(QStringLiteral("fmOptions")));
    if (!options) return;
    options->SelectPage(page);
    options->exec();
    const char* const handlers[kModePageCount] = {"knOscTimeDivChange", "knFFTFrecDivChange",
                                                  "knRecTimeDivChange", "knLANFrecDivChange"};
    for (int i = 0; i < kModePageCount; ++i) {
        ModePage* p = Page(i);
        if (p && p->metaObject()->indexOfMethod((QByteArray(handlers[i]) + "()").constData()) >= 0)
            QMetaObject::invokeMethod(p, handlers[i], Qt::DirectConnection);
    }
}

void TfmMain::miServiceColorClick() {
    if (auto* colours = qobject_cast<TfmColor*>(FindProgramWindow(QStringLiteral("fmColor"))))
        colours->exec();
}

} // namespace quarvel

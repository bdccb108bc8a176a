#include "frame/TfmMain.h"

#include "frame/main_window_session.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>

namespace quarvel {

TfmMain* fmMain = nullptr;

TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent) {
    fmMain = this;
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QString::fromLatin1(kProgramTitle));
    resize(1000, 700);
}

TfmMain::~TfmMain() {
    if (fmMain == this) fmMain = nullptr;
}

void TfmMain::ApplicationActivate() {
    // The knobs are children of the window; repainting it repaints them.
    update();
}

void TfmMain::showEvent(QShowEvent* event) {
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
    QMainWindow::showEvent(event);
}

void TfmMain::FormShow() {
    RunMainWindowStartup(*this, QCoreApplication::arguments().mid(1));
}

void TfmMain::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (!event->isAccepted()) return;
    if (!shutDown_) {
        shutDown_ = true;
        RunMainWindowShutdown(*this);
    }
    QCoreApplication::quit();
}

void BindApplicationActivate(QGuiApplication& app) {
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &app, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) HandleApplicationActivate();
    });
}

bool HandleApplicationActivate() {
    if (!fmMain) return false;
    fmMain->ApplicationActivate();
    return true;
}

} // namespace quarvel

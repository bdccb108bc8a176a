#include "frame/TfmMain.h"

#include "frame/logo.h"
#include "language/message_texts.h"
#include "language/string_section.h"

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
    // Until the language selection exists the program speaks the built-in English.
    ApplyBuiltInEnglishTexts(Messages());
    FreeSplash();
}

void TfmMain::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) QCoreApplication::quit();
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

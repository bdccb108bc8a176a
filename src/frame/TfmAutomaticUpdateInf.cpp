/*
 * A notice dialog whose showing starts a 2000 ms timer; when it fires, the handler asks the
 * program to end and quits Qt's event loop, so the window needs no user action.
 */
#include "frame/TfmAutomaticUpdateInf.h"

#include "frame/program_end.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace quarvel {

TfmAutomaticUpdateInf::TfmAutomaticUpdateInf(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmAutomaticUpdateInf"));
    setWindowTitle(QStringLiteral("Info"));
    auto* layout = new QVBoxLayout(this);
    lbInfo = new QLabel(QStringLiteral("Succesfully uploaded! Quarvel will shutdown."), this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setAlignment(Qt::AlignCenter);
    layout->addWidget(lbInfo);
    tmrShutDown = new QTimer(this);
    tmrShutDown->setObjectName(QStringLiteral("tmrShutDown"));
    // Once shown, the window stays 2000 ms before the program ends.
    tmrShutDown->setInterval(2000);
    connect(tmrShutDown, &QTimer::timeout, this, &TfmAutomaticUpdateInf::tmrShutDownTimer);
}

void TfmAutomaticUpdateInf::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The base handler runs first, so the countdown starts only once the dialog is on screen.
    FormShow();
}

void TfmAutomaticUpdateInf::FormShow() {
    tmrShutDown->start();
}

void TfmAutomaticUpdateInf::tmrShutDownTimer() {
    // Stopping first makes the handler run once, since a QTimer otherwise repeats every interval.
    tmrShutDown->stop();
    RequestProgramEnd();
    QCoreApplication::quit();
}

} // namespace quarvel

/*
 * Builds the terminal's status window, which stays on top of other windows, and turns each way the
 * user can end the wait (the Reset button, Escape, or an accepted close) into the resetRequested
 * signal. Reset and Escape also hide the window, hand the focus back to the terminal while it
 * still exists, and beep.
 */
#include "logic/TfmTerminalStatus.h"

#include "frame/TfmMain.h"
#include "ui_TfmTerminalStatus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

namespace quarvel {

TfmTerminalStatus::TfmTerminalStatus(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TfmTerminalStatus>()) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    // The window is shown without being activated, so the keyboard focus stays on the terminal
    // while a transaction runs.
    setAttribute(Qt::WA_ShowWithoutActivating);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(ui_->btReset, &QPushButton::clicked, this, [this] { btResetClick(); });
}

TfmTerminalStatus::~TfmTerminalStatus() = default;

void TfmTerminalStatus::btResetClick() {
    hide();
    if (terminal_) terminal_->activateWindow();
    QApplication::beep();
    emit resetRequested();
}

void TfmTerminalStatus::SetTexts(const QString& writing, const QString& reading) {
    ui_->lbStatusWr->setText(writing);
    ui_->lbStatusRd->setText(reading);
}

void TfmTerminalStatus::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
    // Only an accepted close counts as a reset; a close the base class refuses leaves the wait
    // running.
    if (event->isAccepted()) emit resetRequested();
}

void TfmTerminalStatus::keyPressEvent(QKeyEvent* event) {
    // Escape would close the window behind the transaction's back: it resets, as the button does.
    if (event->key() == Qt::Key_Escape) {
        btResetClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace quarvel

#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfmTerminalStatus;
}

namespace quarvel {

// The terminal's status window: shown on top of every window, without taking the focus, while a transaction
// waits for the device. Reset (or closing it) aborts the transaction.
class TfmTerminalStatus : public QDialog {
    Q_OBJECT
public:
    explicit TfmTerminalStatus(QWidget* parent = nullptr);
    ~TfmTerminalStatus() override;

    Ui::TfmTerminalStatus& ui() const { return *ui_; }

    // Closes the window, gives the focus back to the terminal and beeps; the transaction sees the window
    // gone.
    void btResetClick();
    // What the transaction writes and what it reads.
    void SetTexts(const QString& writing, const QString& reading);
    // The terminal the focus goes back to.
    void SetTerminal(QWidget* terminal) { terminal_ = terminal; }

signals:
    // The user ended the wait (Reset, or the window's close box).
    void resetRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::TfmTerminalStatus> ui_;
    QPointer<QWidget> terminal_;
};

} // namespace quarvel

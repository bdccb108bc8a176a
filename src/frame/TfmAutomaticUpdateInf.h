#pragma once

#include <QDialog>

class QLabel;
class QTimer;

namespace quarvel {

// The notice after a successful firmware upload: once shown it ends the program two seconds later. Created
// at start-up with the other windows; the program itself does not show it.
class TfmAutomaticUpdateInf : public QDialog {
    Q_OBJECT

public:
    explicit TfmAutomaticUpdateInf(QWidget* parent = nullptr);

    void FormShow();
    void tmrShutDownTimer();

    QLabel* lbInfo;
    QTimer* tmrShutDown;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace quarvel

#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfmInstall;
class TfrmInstallInf;
} // namespace Ui

namespace quarvel {

// "-SETUP": puts the program into the desktop and the applications menu and installs the udev rule that
// gives the user at the seat access to the device. Ends with 1 (nothing more to do) or 4 (a new rule is in
// place: the user reconnects the device and starts the program again).
class TfmInstall : public QDialog {
    Q_OBJECT

public:
    explicit TfmInstall(QWidget* parent = nullptr);
    ~TfmInstall() override;

    static constexpr int kResultContinue = 1;
    static constexpr int kResultRestart = 4;

    void sbInstallClick();
    void sbCancelClick();
    void cbCreateGroupClick();

    // Where the README and the help file are looked for (beside the program unless set).
    void setDocumentPaths(const QString& readme, const QString& help);

private:
    std::unique_ptr<Ui::TfmInstall> ui;
    QString readmePath_;
    QString helpPath_;
};

// "-INF": installs a udev rules file the user picks, under its own name. Closing it ends the program once
// the start-up is over.
class TfrmInstallInf : public QDialog {
    Q_OBJECT

public:
    explicit TfrmInstallInf(QWidget* parent = nullptr);
    ~TfrmInstallInf() override;

    void btnSearchClick();
    void btnInstallClick();
    void FormClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    std::unique_ptr<Ui::TfrmInstallInf> ui;
    bool closing_ = false;
};

} // namespace quarvel

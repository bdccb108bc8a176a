#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QTimer;

namespace Ui {
class TfmUpDateSoft;
}

namespace quarvel {

// The firmware window: the device's firmware version, the carried image's size and version, and the upload
// through the device's boot loader ("Upgrade"). Shown modally from the menu, or by the main window's timer
// after "-FIRMWARE" or an accepted update offer.
class TfmUpDateSoft : public QDialog {
    Q_OBJECT

public:
    explicit TfmUpDateSoft(QWidget* parent = nullptr);
    ~TfmUpDateSoft() override;

    Ui::TfmUpDateSoft& ui() const { return *ui_; }

    // Upload by itself once shown, and end the program after a successful upload ("-FIRMWARE").
    bool AutoUpdate = false;

    void FormShow();
    void spOpenFileUpDataClick();
    void spStartUpDataClick();
    void tmrUpdateSoftTimer();
    void lbUpDateInfoWWWEngClick();

    // The maker's web page; an empty address hides the link. Defaults to the build's setting.
    void setWebAddress(const QString& address);
    QString webAddress() const { return webAddress_; }

    QTimer* tmrUpdateSoft;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setStatus(const QString& text);

    std::unique_ptr<Ui::TfmUpDateSoft> ui_;
    QString webAddress_;
};

} // namespace quarvel

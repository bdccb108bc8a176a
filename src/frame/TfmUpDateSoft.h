#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QTimer;

namespace quarvel {
class TFirmwareUploadThread;
}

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
    // Starts the upload on its own thread; the window goes on painting and answering, and the upload's end
    // reports as the upload always has.
    void spStartUpDataClick();
    bool Uploading() const { return upload_ != nullptr; }
    void tmrUpdateSoftTimer();
    void lbUpDateInfoWWWEngClick();

    // The maker's web page; an empty address hides the link. Defaults to the build's setting.
    void setWebAddress(const QString& address);
    QString webAddress() const { return webAddress_; }

    QTimer* tmrUpdateSoft;

    // Escape and the close box: ignored while uploading (a half-written device would stay in its boot
    // loader), except on a termination request, which stops the upload first.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setStatus(const QString& text);
    void UploadEnded(int result);
    // Stops a running upload and waits for its thread; the device stays in its boot loader.
    void StopUpload();

    std::unique_ptr<TFirmwareUploadThread> upload_;
    // Whether the running upload ends the program ("-FIRMWARE").
    bool endAfterUpload_ = false;

    std::unique_ptr<Ui::TfmUpDateSoft> ui_;
    QString webAddress_;
};

} // namespace quarvel

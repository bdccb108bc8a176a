/*
 * Runs the firmware window, which shows the device's current firmware version and the size and
 * version of the loaded image, and uploads that image on a TFirmwareUploadThread. The thread's
 * signals drive the progress bar and the status text, and its uploaded signal reaches UploadEnded
 * only for the upload still held in upload_. With AutoUpdate set, showing the window starts a
 * one-second timer that begins the upload, and a successful upload then quits the program.
 */
#include "frame/TfmUpDateSoft.h"

#include "device/firmware_upload.h"
#include "device/usb_cmd.h"
#include "frame/program_end.h"
#include "frame/termination_signals.h"
#include "language/message_texts.h"
#include "platform/clock.h"
#include "platform/dialogs/dialogs.h"
#include "ui_TfmUpDateSoft.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>
#include <QUrl>

#ifndef QUARVEL_WEB_ADDRESS
#define QUARVEL_WEB_ADDRESS ""
#endif

namespace quarvel {

namespace {

QString TwoDigits(int value) {
    // Example: 7 gives "07" and 12 gives "12".
    return value < 10 ? QStringLiteral("0%1").arg(value) : QString::number(value);
}

QPixmap UpdatePicture() {
    QSvgRenderer renderer(QStringLiteral(":/linux/quarvel.svg"));
    QPixmap picture(96, 96);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // If the picture resource cannot be read, the pixmap stays transparent and the label simply
    // shows nothing.
    if (renderer.isValid()) renderer.render(&painter);
    return picture;
}

void ShowError(MessageTextId id) {
    dialogs::ShowMessage(Text(id), QString(), dialogs::Icon::Error, dialogs::Ok);
}

} // namespace

TfmUpDateSoft::TfmUpDateSoft(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TfmUpDateSoft>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("fmUpDateSoft"));
    ui_->imUpDate->setPixmap(UpdatePicture());
    tmrUpdateSoft = new QTimer(this);
    tmrUpdateSoft->setObjectName(QStringLiteral("tmrUpdateSoft"));
    // The timer is one second long, and its handler stops it on the first timeout, so it fires
    // only once per start.
    tmrUpdateSoft->setInterval(1000);
    connect(tmrUpdateSoft, &QTimer::timeout, this, [this] { tmrUpdateSoftTimer(); });
    connect(ui_->spStartUpData, &QPushButton::clicked, this, [this] { spStartUpDataClick(); });
    connect(ui_->lbUpDateInfoWWWEng, &QLabel::linkActivated, this, [this] { lbUpDateInfoWWWEngClick(); });
    setWebAddress(QStringLiteral(QUARVEL_WEB_ADDRESS));
}

TfmUpDateSoft::~TfmUpDateSoft() {
    StopUpload();
}

void TfmUpDateSoft::setWebAddress(const QString& address) {
    webAddress_ = address.trimmed();
    QLabel* link = ui_->lbUpDateInfoWWWEng;
    link->setVisible(!webAddress_.isEmpty());
    // The caption stays the language's; the label turns it into a link to the address.
    const QString caption =
        link->text().contains(QLatin1String("<a ")) ? link->property("caption").toString() : link->text();
    link->setProperty("caption", caption);
    link->setTextFormat(Qt::RichText);
    // The caption is escaped, so markup characters in the language text show as text. The href is
    // a placeholder, and the click is handled by lbUpDateInfoWWWEngClick.
    link->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(caption.toHtmlEscaped()));
}

void TfmUpDateSoft::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TfmUpDateSoft::setStatus(const QString& text) {
    ui_->stpnSatusUpDate->showMessage(text);
    // The status bar is repainted at once, so the new text shows even before the event loop runs
    // again.
    ui_->stpnSatusUpDate->repaint();
}

void TfmUpDateSoft::FormShow() {
    setStatus(Text(MessageTextId::strUpDateShPn));
    ui_->lbUpDateFileSize->setText(Text(MessageTextId::strUpDateShFS));
    ui_->lbUpDateFileVer->setText(Text(MessageTextId::strUpDateShVer));
    // The button stays disabled until spOpenFileUpDataClick finds an image.
    ui_->spStartUpData->setEnabled(false);
    ui_->progbarUpDate->setValue(0);
    if (Identify() != kIdApplication) {
        ui_->lbCurFileVer->setText(Text(MessageTextId::strUpDateShCurVer) +
                                   Text(MessageTextId::strUpDateNoVer));
    } else {
        TRFirmwareVersion version;
        // Only a return of 5 shows the version. Any other return shows the no-version text.
        if (ReadFirmwareVersion(version) == 5)
            ui_->lbCurFileVer->setText(
                Text(MessageTextId::strUpDateShCurVer) +
                QStringLiteral("%1.%2 (%3/%4/%5)")
                    .arg(version.major)
                    .arg(version.minor)
                    .arg(TwoDigits(version.day), TwoDigits(version.month), TwoDigits(version.year)));
        else
            ui_->lbCurFileVer->setText(Text(MessageTextId::strUpDateShCurVer) +
                                       Text(MessageTextId::strUpDateNoVer));
    }
    spOpenFileUpDataClick();
    if (AutoUpdate) tmrUpdateSoft->start();
}

void TfmUpDateSoft::spOpenFileUpDataClick() {
    const std::optional<FirmwareImageInfo> image = LoadFirmwareImage();
    // Without an image for this device (the real one) the window only shows its version.
    if (!image) {
        // The error is shown only when the program carries an image that fails to load. A missing
        // image is not reported.
        if (FirmwareImageCarried()) ShowError(MessageTextId::strUpDateErrOF);
        return;
    }
    setStatus(Text(MessageTextId::strUpDateOpPn));
    ui_->lbUpDateFileSize->setText(Text(MessageTextId::strUpDateShFS) + QString::number(image->size));
    ui_->lbUpDateFileVer->setText(Text(MessageTextId::strUpDateShVer) +
                                  QStringLiteral("%1.%2").arg(image->major).arg(image->minor));
    ui_->spStartUpData->setEnabled(true);
}

void TfmUpDateSoft::tmrUpdateSoftTimer() {
    // The timer is stopped first, so a slow start cannot run the upload a second time.
    tmrUpdateSoft->stop();
    repaint();
    spStartUpDataClick();
    // AutoUpdate is cleared only after spStartUpDataClick has copied it into endAfterUpload_, so
    // this upload still ends the program while a later manual one does not.
    AutoUpdate = false;
}

void TfmUpDateSoft::spStartUpDataClick() {
    // A second click during an upload, or a click with an image smaller than 2, does nothing.
    if (upload_ || DeviceLink().FirmwareSize < 2) return; // uploading, or no image loaded
    ui_->spStartUpData->setEnabled(false);
    endAfterUpload_ = AutoUpdate;
    upload_ = std::make_unique<TFirmwareUploadThread>();
    TFirmwareUploadThread* upload = upload_.get();
    QProgressBar* bar = ui_->progbarUpDate;
    // The thread's signals arrive on the window's thread, so the progress bar and status bar are
    // only touched there.
    connect(upload, &TFirmwareUploadThread::progressed, this, [bar](int position, int maximum) {
        bar->setMaximum(maximum);
        bar->setValue(position);
    });
    connect(upload, &TFirmwareUploadThread::staged, this, [this](int stage) {
        setStatus(Text(static_cast<FirmwareUploadProgress::Stage>(stage) ==
                               FirmwareUploadProgress::Stage::EnteringBootLoader
                           ? MessageTextId::strUpDateOpBL
                           : MessageTextId::strUpDateDlFW));
    });
    // A stopped upload's last signals may still be queued: only the running upload's end counts.
    connect(upload, &TFirmwareUploadThread::uploaded, this, [this, upload](int result) {
        if (upload == upload_.get()) UploadEnded(result);
    });
    upload->start();
}

void TfmUpDateSoft::UploadEnded(int result) {
    // The thread is waited for before it is destroyed, so it is not deleted while its run is still
    // returning.
    upload_->wait();
    upload_.reset();
    ui_->spStartUpData->setEnabled(true);
    QProgressBar* bar = ui_->progbarUpDate;
    switch (static_cast<FirmwareUploadResult>(result)) {
    // The button is enabled again, but the status and the progress bar keep what the upload last
    // showed.
    case FirmwareUploadResult::NoBootLoader:
        ShowError(MessageTextId::strUpDateErrOpBL);
        return;
    case FirmwareUploadResult::PageFailed:
    case FirmwareUploadResult::NotStarted:
        setStatus(Text(MessageTextId::strUpDateOpPn));
        bar->setValue(0);
        ShowError(MessageTextId::strUpDateErrDlFW);
        return;
    // A stop that was asked for ends quietly, with no message.
    case FirmwareUploadResult::Stopped:
        return;
    case FirmwareUploadResult::Done:
        break;
    }
    QApplication::beep();
    setStatus(Text(MessageTextId::strUpDateOkDlFW));
    if (endAfterUpload_) {
        // The program ends without the main window's shutdown: nothing runs, and the settings stay as read.
        RequestProgramEnd();
        QCoreApplication::quit();
        return;
    }
    dialogs::ShowMessage(Text(MessageTextId::strUpDateOkDlFW), QString(), dialogs::Icon::Information,
                         dialogs::Ok);
    // Closing goes through reject, and since upload_ is already reset the window closes.
    close();
}

void TfmUpDateSoft::StopUpload() {
    if (!upload_) return;
    upload_->RequestStop();
    upload_->wait();
    upload_.reset();
    // The button is enabled again only when an image of at least 2 is loaded.
    ui_->spStartUpData->setEnabled(DeviceLink().FirmwareSize >= 2);
}

void TfmUpDateSoft::reject() {
    if (upload_) {
        // While an upload runs, the window stays open unless the program is terminating, in which
        // case the upload is stopped before closing.
        if (!TerminationRequested()) return;
        StopUpload();
    }
    QDialog::reject();
}

void TfmUpDateSoft::lbUpDateInfoWWWEngClick() {
    // The stored address is opened in the system's default handler.
    if (!webAddress_.isEmpty()) QDesktopServices::openUrl(QUrl(webAddress_));
}

} // namespace quarvel

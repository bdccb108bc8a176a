/*
 * Runs the about dialog: OK accepts it, ShowFor fills the title and device number, and the link
 * label shows the web address and opens it when clicked.
 */
#include "frame/TfmAbout.h"

#include "ui_TfmAbout.h"

#include <QDesktopServices>
#include <QUrl>

#ifndef QUARVEL_WEB_ADDRESS
// With no address given at build time the link stays hidden.
#define QUARVEL_WEB_ADDRESS ""
#endif

namespace quarvel {

TfmAbout::TfmAbout(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TfmAbout>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("fmAbout"));
    connect(ui_->btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->lbWebPage, &QLabel::linkActivated, this, [this] { lbWebPageClick(); });
    setWebAddress(QStringLiteral(QUARVEL_WEB_ADDRESS));
}

TfmAbout::~TfmAbout() = default;

void TfmAbout::ShowFor(const QString& title, uint16_t deviceNumber) {
    ui_->lbVersion->setText(title);
    ui_->lblSerialNumber->setText(QString::number(deviceNumber));
}

void TfmAbout::setWebAddress(const QString& address) {
    webAddress_ = address;
    // The address is HTML-escaped so quotes or ampersands cannot break the anchor markup.
    ui_->lbWebPage->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(address.toHtmlEscaped()));
    ui_->lbWebPage->setVisible(!address.isEmpty());
}

void TfmAbout::lbWebPageClick() {
    if (!webAddress_.isEmpty()) QDesktopServices::openUrl(QUrl(webAddress_));
}

} // namespace quarvel

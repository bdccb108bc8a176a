/*
 * Lists the skin names, and a click applies the clicked skin to the program and the main window.
 * Only a skin that applies is written into the handed-over skin name.
 */
#include "frame/TfmSkins.h"

#include "frame/skins.h"
#include "ui_TfmSkins.h"

#include <QListWidget>
#include <QPushButton>

namespace quarvel {

TfmSkins::TfmSkins(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TfmSkins>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("fmSkins"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui_->lbSkins->addItems(SkinNames());
    connect(ui_->lbSkins, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // An unknown name leaves the stored skin name unchanged.
        if (ApplySkin(item->text())) *skinName_ = item->text();
    });
    connect(ui_->btClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfmSkins::~TfmSkins() = default;

bool TfmSkins::ApplySkin(const QString& name) {
    return quarvel::ApplySkin(name, main_);
}

} // namespace quarvel

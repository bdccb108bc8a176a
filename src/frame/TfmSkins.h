#pragma once

#include "frame/handed_value.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfmSkins;
}

namespace quarvel {

// The skins window: the skin list without pictures. No menu opens it; the start-up applies the stored skin
// through it.
class TfmSkins : public QDialog {
    Q_OBJECT

public:
    explicit TfmSkins(QWidget* parent = nullptr);
    ~TfmSkins() override;

    // Applies a skin program-wide (letter case ignored) and gives the main window's knobs its button face;
    // false when there is no skin of that name.
    bool ApplySkin(const QString& name);
    // The main window whose knobs take the skin (the wiring hands it).
    void SetMainWindow(QWidget* main) { main_ = main; }
    // The program's name of the skin in use, which a click in the list sets (the wiring hands it over).
    void SetSkinName(QString* name) { skinName_.Set(name); }

private:
    std::unique_ptr<Ui::TfmSkins> ui_;
    QPointer<QWidget> main_;
    HandedValue<QString> skinName_;
};

} // namespace quarvel

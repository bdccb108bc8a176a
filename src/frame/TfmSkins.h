#pragma once

#include <QDialog>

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

    // Applies a skin program-wide (letter case ignored); false when there is no skin of that name.
    bool ApplySkin(const QString& name);

private:
    std::unique_ptr<Ui::TfmSkins> ui_;
};

} // namespace quarvel

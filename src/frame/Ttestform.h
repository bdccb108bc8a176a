#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class Ttestform;
}

namespace quarvel {

// The developers' look into the built-in English language: its lines, the keys of the main window's
// section, the section names and one filter. Created with the other windows; nothing in the program shows
// it.
class Ttestform : public QDialog {
    Q_OBJECT

public:
    explicit Ttestform(QWidget* parent = nullptr);
    ~Ttestform() override;

    void Button1Click();

private:
    std::unique_ptr<Ui::Ttestform> ui_;
};

} // namespace quarvel

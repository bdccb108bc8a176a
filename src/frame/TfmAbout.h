#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TfmAbout;
}

namespace quarvel {

// The about window: the program's title and version, the device number from the calibration record and a
// link to the maker's web page (hidden when the build has no address for it).
class TfmAbout : public QDialog {
    Q_OBJECT

public:
    explicit TfmAbout(QWidget* parent = nullptr);
    ~TfmAbout() override;

    Ui::TfmAbout& ui() const { return *ui_; }

    // Fills the version and device number before the window is shown.
    void ShowFor(const QString& title, uint16_t deviceNumber);
    void lbWebPageClick();

    // Defaults to the build's setting; empty hides the link.
    void setWebAddress(const QString& address);
    QString webAddress() const { return webAddress_; }

private:
    std::unique_ptr<Ui::TfmAbout> ui_;
    QString webAddress_;
};

} // namespace quarvel

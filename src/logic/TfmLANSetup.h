#pragma once

#include <QColor>
#include <QDialog>
#include <memory>

namespace Ui {
class TfmLANSetup;
}

namespace quarvel {

// The small dialog that edits one logic line's name and colour, with a preview of both.
class TfmLANSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfmLANSetup(QWidget* parent = nullptr);
    ~TfmLANSetup() override;

    Ui::TfmLANSetup& ui() const { return *ui_; }
    void SetChannel(const QString& name, const QColor& colour);
    QString Name() const;
    QColor Colour() const;
    void SetColour(const QColor& colour);

    // Name and colour changes refresh the preview.
    void FormShow();
    // OK only while the name is not empty.
    void edNameKeyUp();
    void pnboxLinePaint(QPainter& painter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ColourChosen(int index);

    std::unique_ptr<Ui::TfmLANSetup> ui_;
    int lastIndex_ = 0;
};

} // namespace quarvel

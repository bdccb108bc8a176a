#pragma once

#include <QLineEdit>

namespace quarvel {

// A line edit as wide as the widest text it is meant to hold (its fitText, e.g. the longest number the
// field takes), in whatever font it has now: layouts give it that width at the window's smallest size
// and keep it there. Without a fitText it is a plain QLineEdit.
class FitLineEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString fitText READ FitText WRITE SetFitText)
public:
    using QLineEdit::QLineEdit;

    QString FitText() const { return fitText_; }
    void SetFitText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int FitWidth() const;

    QString fitText_;
};

} // namespace quarvel

#pragma once

#include <QLabel>

#include <algorithm>

namespace quarvel {

// A word-wrapped label that keeps room for all its lines at the window's smallest size. A window's
// smallest size leaves height-for-width aside, so a plain wrapped label gets the height of one line
// there and its other lines are cut. This one asks for the height its text takes at its smallest width
// (its minimumWidth, when set), in its current font and language.
class WrapLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override {
        const QSize plain = QLabel::minimumSizeHint();
        if (!wordWrap()) return plain;
        const int width = std::max(plain.width(), minimumWidth());
        return {width, std::max(plain.height(), heightForWidth(width))};
    }
};

} // namespace quarvel

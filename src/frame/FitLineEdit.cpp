#include "frame/FitLineEdit.h"

#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace quarvel {

void FitLineEdit::SetFitText(const QString& text) {
    fitText_ = text;
    updateGeometry();
}

// The room the style wants around a text of that width, as QLineEdit works out its own size hint (which
// keeps a 2-pixel margin on each side of the text).
int FitLineEdit::FitWidth() const {
    ensurePolished();
    const QMargins text = textMargins();
    const QMargins contents = contentsMargins();
    const int inner = fontMetrics().horizontalAdvance(fitText_) + 2 * 2 + text.left() + text.right() +
                      contents.left() + contents.right();
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QSize plain = QLineEdit::minimumSizeHint();
    return style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, plain.height()), this)
        .width();
}

QSize FitLineEdit::sizeHint() const {
    if (fitText_.isEmpty()) return QLineEdit::sizeHint();
    return {FitWidth(), QLineEdit::sizeHint().height()};
}

QSize FitLineEdit::minimumSizeHint() const {
    const QSize plain = QLineEdit::minimumSizeHint();
    if (fitText_.isEmpty()) return plain;
    return {std::max(plain.width(), FitWidth()), plain.height()};
}

} // namespace quarvel

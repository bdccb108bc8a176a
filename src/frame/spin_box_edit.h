#pragma once

#include <QAbstractSpinBox>
#include <QLineEdit>

namespace quarvel {

// The edit inside an up-down control (Qt keeps its accessor protected).
class SpinBoxEdit : public QAbstractSpinBox {
public:
    static QLineEdit* Of(const QAbstractSpinBox& box) { return (box.*(&SpinBoxEdit::lineEdit))(); }
};

} // namespace quarvel

#pragma once

#include <QComboBox>

namespace quarvel {

// A drop-down list that a layout never makes narrower than its longest item. QComboBox works out its
// smallest size once and keeps it through a change of font or of item texts (a language), so a layout
// could squeeze the box below its items; with AdjustToContents the box then grows back over its
// neighbours. Its size hint is worked out afresh on such changes, so that is the smallest size here.
class FitComboBox : public QComboBox {
    Q_OBJECT
public:
    // Follows its items (AdjustToContents), so that new item texts give it a new size hint too.
    explicit FitComboBox(QWidget* parent = nullptr) : QComboBox(parent) {
        setSizeAdjustPolicy(AdjustToContents);
    }

    QSize minimumSizeHint() const override { return sizeHint(); }
};

} // namespace quarvel

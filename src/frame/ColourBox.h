#pragma once

#include "frame/FitComboBox.h"
#include <QColor>

namespace quarvel {

// A drop-down list of colours: the standard, extended and system colours by name, and "Custom..." which
// asks for any colour through the dialog seam. Its value is a colour integer (see colour_values.h).
class ColourBox : public FitComboBox {
    Q_OBJECT
public:
    explicit ColourBox(QWidget* parent = nullptr);

    int Value() const;
    QColor Colour() const;
    // Selects the colour (a colour not in the list becomes the custom entry); an integer that names no
    // colour changes nothing and gives false.
    bool SetValue(int value);

signals:
    // The user chose a colour.
    void Changed();

private:
    void Activated(int index);
    int CustomRequestIndex() const { return count() - 1; }

    int customIndex_ = -1; // the entry holding a custom colour, once there is one
    int lastIndex_ = 0;
};

} // namespace quarvel

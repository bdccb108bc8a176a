/*
 * Fills a combo box with the named colours, each item carrying its colour integer as data and a
 * swatch icon, and ends it with a "Custom..." item that has no data and opens the colour dialog.
 * SetValue selects the item whose data matches, or writes the colour into one custom item kept
 * just before "Custom...". lastIndex_ keeps the last real selection so Activated can return to it
 * after "Custom..." is picked.
 */
#include "frame/ColourBox.h"

#include "frame/colour_values.h"
#include "platform/dialogs/dialogs.h"

#include <QPainter>
#include <QPixmap>

namespace quarvel {

namespace {

QIcon Swatch(const QColor& colour) {
    QPixmap p(16, 12);
    p.fill(colour);
    QPainter painter(&p);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, p.width() - 1, p.height() - 1);
    return QIcon(p);
}

} // namespace

ColourBox::ColourBox(QWidget* parent) : FitComboBox(parent) {
    for (const NamedColour& c : NamedColours())
        addItem(Swatch(ColourOfValue(c.value).value_or(Qt::black)), QString::fromLatin1(c.name), c.value);
    addItem(QStringLiteral("Custom..."));
    setCurrentIndex(0);
    setMaxVisibleItems(20);
    connect(this, &QComboBox::activated, this, [this](int index) { Activated(index); });
}

int ColourBox::Value() const {
    // The "Custom..." item holds no data, so while it is current the value is 0.
    return currentData().isValid() ? currentData().toInt() : 0;
}

QColor ColourBox::Colour() const {
    return ColourOfValue(Value()).value_or(Qt::black);
}

bool ColourBox::SetValue(int value) {
    const std::optional<QColor> colour = ColourOfValue(value);
    if (!colour) return false;
    int index = findData(value);
    if (index < 0) {
        if (customIndex_ < 0) {
            // Inserted at count() - 1, the custom item goes before "Custom...", which stays last;
            // later custom colours reuse this item.
            customIndex_ = CustomRequestIndex();
            insertItem(customIndex_, QString(), value);
        }
        setItemData(customIndex_, value);
        setItemText(customIndex_, colour->name(QColor::HexRgb).toUpper());
        setItemIcon(customIndex_, Swatch(*colour));
        index = customIndex_;
    }
    setCurrentIndex(index);
    lastIndex_ = index;
    return true;
}

void ColourBox::Activated(int index) {
    if (index == CustomRequestIndex()) {
        const std::optional<QColor> chosen = dialogs::ChooseColor(Colour());
        // "Custom..." must not stay selected, so the previous item comes back before the result is
        // looked at; a cancelled dialog ends here without Changed.
        setCurrentIndex(lastIndex_);
        if (!chosen) return;
        SetValue(ValueOfColour(*chosen));
    } else {
        lastIndex_ = index;
    }
    emit Changed();
}

} // namespace quarvel

/*
 * Builds the options window's shared pieces: the row for a shown panel, the item lists of the size
 * and clock drop-downs, and conversions between eight check boxes and a bit mask.
 */
#include "frame/options_table.h"

#include <QCheckBox>
#include <QWidget>

namespace quarvel {

// Uses the panel's own hidden flag, so the value holds even while the page is not on screen.
OptionRow PanelShownOption(OptionControl control, const char* key, QWidget* panel) {
    return {control, OptionKind::PanelShown, key, [panel] { return panel->isHidden() ? 0 : 1; },
            [panel](int shown) { panel->setVisible(shown != 0); }};
}

QStringList PipeSizeItems() {
    return {"2048", "4096", "8192", "16384", "32768", "65536"};
}

QStringList LanPipeSizeItems() {
    QStringList items;
    for (int i = 0; i < 17; ++i) {
        // For example, i = 0 gives "4 K", i = 8 gives 1048576, shown as "1 M", and i = 16 gives
        // "256 M".
        const long long size = 4096LL << i;
        items << (size < (1LL << 20) ? QStringLiteral("%1 K").arg(size >> 10)
                                     : QStringLiteral("%1 M").arg(size >> 20));
    }
    return items;
}

QStringList ExternalClockItems() {
    QStringList items;
    for (int i = 0; i < 8; ++i)
        items << QStringLiteral("B.%1").arg(i);
    return items;
}

unsigned char CheckBoxesToMask(const std::array<QCheckBox*, 8>& boxes) {
    unsigned mask = 0;
    // A null box counts as unchecked. For example, boxes 0 and 3 checked give 0x09.
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i] && boxes[i]->isChecked()) mask |= 1u << i;
    return static_cast<unsigned char>(mask);
}

void MaskToCheckBoxes(const std::array<QCheckBox*, 8>& boxes, unsigned mask) {
    // Only bits 0 to 7 are read; higher bits are ignored and null boxes are skipped.
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i]) boxes[i]->setChecked((mask >> i) & 1u);
}

} // namespace quarvel

#include "frame/options_table.h"

#include <QAbstractButton>
#include <QWidget>

namespace quarvel {

OptionRow PanelShownOption(const char* control, const char* key, QWidget* panel) {
    return {control, OptionKind::PanelShown, key, [panel] { return panel->isHidden() ? 0 : 1; },
            [panel](int shown) { panel->setVisible(shown != 0); }};
}

QStringList PipeSizeItems() {
    return {"2048", "4096", "8192", "16384", "32768", "65536"};
}

QStringList LanPipeSizeItems() {
    QStringList items;
    for (int i = 0; i < 17; ++i) {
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

QWidget* OptionNamedWidget(const QWidget& root, const QString& name) {
    return root.findChild<QWidget*>(name);
}

unsigned char CheckBoxesToMask(const QWidget& window, const QString& prefix) {
    unsigned mask = 0;
    for (int i = 0; i < 8; ++i)
        if (auto* box = window.findChild<QAbstractButton*>(prefix + QString::number(i));
            box && box->isChecked())
            mask |= 1u << i;
    return static_cast<unsigned char>(mask);
}

void MaskToCheckBoxes(QWidget& window, const QString& prefix, unsigned mask) {
    for (int i = 0; i < 8; ++i)
        if (auto* box = window.findChild<QAbstractButton*>(prefix + QString::number(i)))
            box->setChecked((mask >> i) & 1u);
}

} // namespace quarvel

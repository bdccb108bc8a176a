#include "frame/lan_channel_settings.h"

#include "frame/TfmMain.h"
#include "frame/colour_value.h"

#include <QLabel>

namespace quarvel {

std::vector<SettingsRow> LanChannelSettingsRows(TfmMain* window) {
    std::vector<SettingsRow> rows;
    ModePage* lan = window ? window->tsLAN() : nullptr;
    if (lan == nullptr) return rows;
    QLabel* captions[16] = {};
    QString suffix[16];
    for (int i = 0; i < 16; ++i) {
        const QChar bus(i < 8 ? u'A' : u'B');
        captions[i] = lan->findChild<QLabel*>(QStringLiteral("lbLANCh%1%2Caption").arg(bus).arg(i % 8));
        suffix[i] = QStringLiteral("%1%2").arg(bus.toLower()).arg(i % 8);
        if (captions[i] == nullptr) return {};
    }
    for (int i = 0; i < 16; ++i) {
        QLabel* label = captions[i];
        rows.push_back(StringKey(
            SettingsStep::Ch, "ch", "name_" + suffix[i], [label] { return label->text(); },
            [label](const QString& name) { label->setText(LANNameFromFile(name)); }));
    }
    for (int i = 0; i < 16; ++i) {
        QLabel* label = captions[i];
        rows.push_back(IntegerKey(
            SettingsStep::Ch, "ch", "color_" + suffix[i],
            [label] { return ColourValue(label->palette().color(QPalette::WindowText)); },
            [label](int value) {
                // A value that names no colour leaves the line's colour.
                const std::optional<QColor> colour = ColourFromValue(value);
                if (!colour) return;
                QPalette p = label->palette();
                p.setColor(QPalette::WindowText, *colour);
                label->setPalette(p);
            }));
    }
    return rows;
}

} // namespace quarvel

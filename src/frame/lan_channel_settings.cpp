/*
 * Builds the settings rows of section ch from the logic page's 16 caption labels: sixteen name
 * rows, then sixteen colour rows. Each row's getter and setter read and write its label directly,
 * so the label itself holds the value between a read and a save.
 */
#include "frame/lan_channel_settings.h"

#include "frame/TfmMain.h"
#include "frame/colour_value.h"
#include "frame/logic_window_calls.h"

#include <QLabel>

namespace quarvel {

std::vector<SettingsRow> LanChannelSettingsRows(TfmMain* window) {
    std::vector<SettingsRow> rows;
    const LogicPageCalls* lan = LogicPageOf(window);
    if (lan == nullptr) return rows;
    const std::array<QLabel*, 16>& captions = lan->CaptionLabels();
    QString suffix[16];
    // Labels 0 to 7 get suffixes a0 to a7 and labels 8 to 15 get b0 to b7; for example, i = 10
    // gives "b2", so the keys are name_b2 and color_b2.
    for (int i = 0; i < 16; ++i)
        suffix[i] = QStringLiteral("%1%2").arg(QChar(i < 8 ? u'a' : u'b')).arg(i % 8);
    for (int i = 0; i < 16; ++i) {
        QLabel* label = captions[static_cast<size_t>(i)];
        // A name read from a file passes through LANNameFromFile, so it is trimmed and cut to
        // kLANNameLongest characters before it reaches the caption.
        rows.push_back(StringKey(
            SettingsStep::Ch, "ch", "name_" + suffix[i], [label] { return label->text(); },
            [label](const QString& name) { label->setText(LANNameFromFile(name)); }));
    }
    for (int i = 0; i < 16; ++i) {
        QLabel* label = captions[static_cast<size_t>(i)];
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

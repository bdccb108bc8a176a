#include "frame/colour_value.h"

#include <QApplication>
#include <QPalette>
#include <array>

namespace quarvel {

namespace {

// The system colour indexes 0..30 and the palette roles nearest to them.
constexpr int kSystemColourCount = 31;

QColor SystemPaletteColour(int index) {
    const QPalette p = QApplication::palette();
    switch (index) {
    case 1:  // desktop
    case 2:  // active caption
    case 13: // highlight
    case 27: // gradient active caption
        return p.color(QPalette::Highlight);
    case 5: // window
        return p.color(QPalette::Base);
    case 6: // window frame
    case 7: // menu text
    case 8: // window text
    case 9: // caption text
        return p.color(QPalette::WindowText);
    case 14: // highlight text
        return p.color(QPalette::HighlightedText);
    case 17: // grey text
        return p.color(QPalette::Disabled, QPalette::Text);
    case 18: // button text
        return p.color(QPalette::ButtonText);
    case 20: // 3D highlight
        return p.color(QPalette::Light);
    case 16: // button shadow
        return p.color(QPalette::Mid);
    case 21: // 3D dark shadow
        return p.color(QPalette::Shadow);
    case 23: // info text
        return p.color(QPalette::ToolTipText);
    case 24: // info background
        return p.color(QPalette::ToolTipBase);
    default:
        return p.color(QPalette::Button);
    }
}

} // namespace

std::int32_t ColourValue(const QColor& colour) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(colour.red()) |
                                     static_cast<std::uint32_t>(colour.green()) << 8 |
                                     static_cast<std::uint32_t>(colour.blue()) << 16);
}

std::optional<QColor> ColourFromValue(std::int64_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    if (value < INT32_MIN || value > UINT32_MAX) return std::nullopt;
    const std::uint32_t top = v >> 24;
    if (top == 0)
        return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                      static_cast<int>((v >> 16) & 0xFF));
    if (top == 0xFF && (v & 0xFFFFFF) < kSystemColourCount)
        return SystemPaletteColour(static_cast<int>(v & 0xFFFFFF));
    return std::nullopt;
}

} // namespace quarvel

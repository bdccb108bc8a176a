/*
 * Converts the program's stored colour integers to colours and back, and lists the named colours a
 * colour box offers. A value with a zero top byte carries red, green and blue in its three low
 * bytes. A value with top byte 0xFF and bits 8 to 23 clear picks a row of kSystemColours. That
 * row's palette group and role are read from the application's palette at the time of the call, so
 * the colour follows the current palette. ColourOfValue and IsColourValue apply the same
 * acceptance test, and NamedColours builds its system entries from the same table.
 */
#include "frame/colour_values.h"

#include <QApplication>
#include <QPalette>

#include <array>

namespace quarvel {

namespace {

// One row of the system colour table: the readable name shown in colour boxes and the palette
// group and role the number maps to.
struct SystemColour {
    const char* name;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// By system colour number; a null name is a number without a colour.
constexpr std::array<SystemColour, 31> kSystemColours = {{
    {"Scroll bar", QPalette::Active, QPalette::Button},
    {"Background", QPalette::Active, QPalette::Dark},
    {"Active caption", QPalette::Active, QPalette::Highlight},
    {"Inactive caption", QPalette::Active, QPalette::Mid},
    {"Menu", QPalette::Active, QPalette::Window},
    {"Window", QPalette::Active, QPalette::Base},
    {"Window frame", QPalette::Active, QPalette::Shadow},
    {"Menu text", QPalette::Active, QPalette::WindowText},
    {"Window text", QPalette::Active, QPalette::Text},
    {"Caption text", QPalette::Active, QPalette::HighlightedText},
    {"Active border", QPalette::Active, QPalette::Window},
    {"Inactive border", QPalette::Active, QPalette::Window},
    {"Application workspace", QPalette::Active, QPalette::Mid},
    {"Highlight", QPalette::Active, QPalette::Highlight},
    {"Highlight text", QPalette::Active, QPalette::HighlightedText},
    {"Button face", QPalette::Active, QPalette::Button},
    {"Button shadow", QPalette::Active, QPalette::Mid},
    {"Gray text", QPalette::Disabled, QPalette::Text},
    {"Button text", QPalette::Active, QPalette::ButtonText},
    {"Inactive caption text", QPalette::Active, QPalette::WindowText},
    {"Button highlight", QPalette::Active, QPalette::Light},
    {"3D dark shadow", QPalette::Active, QPalette::Shadow},
    {"3D light", QPalette::Active, QPalette::Midlight},
    {"Info text", QPalette::Active, QPalette::ToolTipText},
    {"Info background", QPalette::Active, QPalette::ToolTipBase},
    {nullptr, QPalette::Active, QPalette::Window},
    {"Hot light", QPalette::Active, QPalette::Link},
    {"Gradient active caption", QPalette::Active, QPalette::Highlight},
    {"Gradient inactive caption", QPalette::Active, QPalette::Mid},
    {"Menu highlight", QPalette::Active, QPalette::Highlight},
    {"Menu bar", QPalette::Active, QPalette::Window},
}};

} // namespace

std::optional<QColor> ColourOfValue(int value) {
    const auto v = static_cast<unsigned>(value);
    const unsigned top = v >> 24;
    if (top == 0)
        return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                      static_cast<int>((v >> 16) & 0xFF));
    // Only 0xFF in the top byte with the middle two bytes clear counts as a system value, so
    // 0xFF000105 is refused rather than read as number 5.
    if (top != 0xFF || (v & 0x00FFFF00u) != 0) return std::nullopt;
    const unsigned number = v & 0xFF;
    // Numbers 31 and up give no colour, and so does number 25, whose row has no name.
    if (number >= kSystemColours.size() || kSystemColours[number].name == nullptr) return std::nullopt;
    const SystemColour& s = kSystemColours[number];
    return QApplication::palette().color(s.group, s.role);
}

// Mirrors ColourOfValue's acceptance test without building a colour.
bool IsColourValue(int value) {
    const auto v = static_cast<unsigned>(value);
    if ((v >> 24) == 0) return true;
    return (v >> 24) == 0xFF && (v & 0x00FFFF00u) == 0 && (v & 0xFF) < kSystemColours.size() &&
           kSystemColours[v & 0xFF].name != nullptr;
}

int ValueOfColour(const QColor& colour) {
    // Alpha is dropped and the top byte stays zero, so the result always reads back as an RGB
    // value.
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

const std::vector<NamedColour>& NamedColours() {
    // Built once, on the first call: the standard and extended colours come first, then each named
    // system colour in number order, with number 25 skipped.
    static const std::vector<NamedColour> colours = [] {
        std::vector<NamedColour> list = {
            {0x000000, "Black"},       {0x000080, "Maroon"},   {0x008000, "Green"}, {0x008080, "Olive"},
            {0x800000, "Navy"},        {0x800080, "Purple"},   {0x808000, "Teal"},  {0x808080, "Gray"},
            {0xC0C0C0, "Silver"},      {0x0000FF, "Red"},      {0x00FF00, "Lime"},  {0x00FFFF, "Yellow"},
            {0xFF0000, "Blue"},        {0xFF00FF, "Fuchsia"},  {0xFFFF00, "Aqua"},  {0xFFFFFF, "White"},
            {0xC0DCC0, "Money green"}, {0xF0CAA6, "Sky blue"}, {0xF0FBFF, "Cream"}, {0xA4A0A0, "Medium gray"},
        };
        for (size_t n = 0; n < kSystemColours.size(); ++n)
            if (kSystemColours[n].name)
                list.push_back({SystemColourValue(static_cast<int>(n)), kSystemColours[n].name});
        return list;
    }();
    return colours;
}

} // namespace quarvel

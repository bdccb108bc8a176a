#pragma once

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace quarvel {

// The program's colour integers: red in the low byte, then green and blue; a top byte of 0xFF names a
// system colour by its number in the low byte (mapped to the application's palette). Any other top byte,
// and a system colour number the program does not know, name no colour.
std::optional<QColor> ColourOfValue(int value);
int ValueOfColour(const QColor& colour);
bool IsColourValue(int value);

// The system colour value of a number (0xFF000000 | number).
constexpr int SystemColourValue(int number) {
    return static_cast<int>(0xFF000000u | static_cast<unsigned>(number));
}
inline constexpr int kButtonFaceNumber = 15;

// The colours a colour box offers, in order: the standard, the extended and the system colours, each with a
// readable name.
struct NamedColour {
    int value;
    const char* name;
};
const std::vector<NamedColour>& NamedColours();

} // namespace quarvel

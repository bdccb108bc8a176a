#pragma once
// Colours as the files keep them: a 32-bit integer with red in the lowest byte, then green, then blue. A
// value whose top byte is 0xFF names one of the system's colours by its index in the low byte.

#include <QColor>
#include <cstdint>
#include <optional>

namespace quarvel {

std::int32_t ColourValue(const QColor& colour);
// The colour a stored value names; nullopt for a value that names none (an unknown top byte or system index).
std::optional<QColor> ColourFromValue(std::int64_t value);

} // namespace quarvel

#pragma once
// The generator's pattern file without a window: the table's bytes in step order, read as the logic page
// reads it, for every program that plays a pattern.

#include "device/usb_params.h"

#include <QString>
#include <cstdint>
#include <span>

namespace quarvel {

// Reading leaves the table untouched on any failure; a short file leaves the remaining steps 0, bytes beyond
// the table are ignored. An empty file is no pattern (empty set, no error text: the caller words it);
// otherwise the error is the system's reason.
struct GeneratorBytesRead {
    bool ok = false;
    bool empty = false;
    QString error;
};
GeneratorBytesRead GeneratorReadBytes(const QString& path, std::span<std::uint8_t, GeneratorTableSize> table);

} // namespace quarvel

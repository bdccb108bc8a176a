#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace quarvel {

// Conversion between Unicode and the ANSI code page that 8-bit INI files are written in. The INI classes
// take the pair as a value so that the program's code-page choice can be swapped in one place.
struct AnsiCodec {
    QString (*decode)(QByteArrayView bytes) = nullptr;
    // Appends the encoded text to out; false when a character has no byte in the code page.
    bool (*encode)(QStringView text, QByteArray& out) = nullptr;
};

// Windows-1251, the default ANSI code page of the program.
AnsiCodec DefaultAnsiCodec();

} // namespace quarvel

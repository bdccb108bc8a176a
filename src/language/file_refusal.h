#pragma once
// The words of a file a reader refuses: the file's name and why, in the program's language.

#include "platform/text/text_file.h"

#include <QString>

namespace quarvel {

// "Unable to open selected file:", the file's name and the reason.
QString FileRefusalMessage(const QString& fileName, const QString& why);

// Why a text file cannot be used; `limit` is the reader's largest size in bytes.
QString FileFaultText(const text::FileBytes& read, qint64 limit);

// Why an INI text cannot be read by a reader that takes UTF-16LE text after its mark, UTF-8 and 8-bit text,
// and as said UTF-16BE after its mark and UTF-16LE without one: no byte, bytes that are no text, a broken
// encoding, or an encoding it does not read, named. Empty when the reader takes it.
QString IniTextRefusal(const QByteArray& bytes, bool takesUtf16Be, bool takesUnmarkedUtf16);

} // namespace quarvel

#pragma once
// The words of a file a reader refuses: the file's name and why, in the program's language.

#include "platform/text/text_file.h"

#include <QString>

namespace quarvel {

// "Unable to open selected file:", the file's name and the reason.
QString FileRefusalMessage(const QString& fileName, const QString& why);

// Why a text file cannot be used; `limit` is the reader's largest size in bytes.
QString FileFaultText(const text::FileBytes& read, qint64 limit);

} // namespace quarvel

#pragma once

#include <QString>

namespace quarvel {

// Message texts in language files are escaped: "$13$" is a carriage return, "$10$" a line feed, and a "$"
// as the first character is one blank (so leading blanks survive editors and readers that trim).

// File form -> memory form. The value passes through the ANSI code page first, as the files are 8-bit
// texts: a character the code page lacks comes back as "?". The codes are replaced before the leading "$"
// is looked at, so "$13$x" begins with a carriage return.
QString DecodeIniText(const QString& value);

// Memory form -> file form: carriage returns, then line feeds, then a leading blank.
QString EncodeIniText(const QString& text);

} // namespace quarvel

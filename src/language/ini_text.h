#pragma once

#include <QString>

namespace quarvel {

// Message texts in language files are escaped: "$13$" is a carriage return, "$10$" a line feed, "$36$" a
// "$", and a "$" as the first character is one blank (so leading blanks survive editors and readers that
// trim). Any other "$" is itself. The texts are Unicode throughout; no code page is involved.

// File form -> memory form, read from left to right: a code is replaced before the leading "$" is looked
// at, so "$13$x" begins with a carriage return.
QString DecodeIniText(const QString& value);

// Memory form -> file form: carriage returns and line feeds become codes, a leading blank a "$". A "$"
// becomes "$36$" only where it would otherwise be read as something else (first place, or before "13$" and
// the like), so DecodeIniText(EncodeIniText(t)) == t for every text t.
QString EncodeIniText(const QString& text);

} // namespace quarvel

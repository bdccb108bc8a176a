#pragma once

#include <QString>

namespace quarvel {

// The name a save command writes to: the chosen name, with ".<extension>" appended when the name without
// its folder does not already hold it (letter case ignored). Only the name counts, so a folder such as
// "my.data" does not make "trace" look as if it had ".dat". Every save command of the program uses it.
QString WithDefaultExtension(const QString& path, const QString& extension);

} // namespace quarvel

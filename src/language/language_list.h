#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace quarvel {

// The built-in languages, in menu order: the lines of the LANGLIST resource ("English", ..., "Portugues").
QStringList BuiltInLanguageNames();

// The bytes of a built-in language by its name, whatever the case of its letters ("ENGLISH" finds
// English); nothing when the program carries no such language.
std::optional<QByteArray> BuiltInLanguageBytes(const QString& name);

// The language files of a folder: names ending in ".ini" in any case, sorted (case ignored, then exact, so
// "Russian.ini" and "russian.ini" both come, always in the same order). An absent folder has none.
QStringList LanguageFileNames(const QString& folder);
// The same over several folders: a name found in more than one folder is listed once.
QStringList LanguageFileNames(const QStringList& folders);

} // namespace quarvel

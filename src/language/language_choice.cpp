/*
 * Chooses and loads the interface language. LanguageTable numbers the built-in names and the
 * language files from 1. The folder helpers look for files in the program's lang folder and the
 * executable's. ApplyStoredLanguageTexts sends the stored choice through ResolveStoredLanguage and
 * the table before loading its strings into the message texts. A choice that cannot be found or
 * loaded leaves the texts unchanged.
 */
#include "language/language_choice.h"

#include "language/language_ini.h"
#include "language/language_list.h"
#include "language/string_section.h"
#include "platform/ini/ini_file.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>

namespace quarvel {

bool LanguageTable::add(const QString& entry, bool isBuiltIn) {
    // Once kMaxEntries names are held, further names are refused and false is returned.
    if (LanguageCount() >= kMaxEntries) return false;
    LanguageNames.append(entry);
    builtIn.push_back(isBuiltIn);
    return true;
}

void LanguageTable::clear() {
    LanguageNames.clear();
    builtIn.clear();
}

QString LanguageTable::name(int index) const {
    return index >= 1 && index <= LanguageCount() ? LanguageNames.at(index - 1) : QString();
}

bool LanguageTable::isBuiltIn(int index) const {
    return index >= 1 && index <= LanguageCount() && builtIn[static_cast<size_t>(index - 1)];
}

// Returns a 1-based index, or 0 for an empty or unknown name. An exact match anywhere beats a
// case-insensitive one, so of "German" and "german" the exact spelling wins.
int LanguageTable::find(const QString& wanted) const {
    if (wanted.isEmpty()) return 0;
    for (int i = 0; i < LanguageCount(); ++i)
        if (LanguageNames.at(i) == wanted) return i + 1;
    for (int i = 0; i < LanguageCount(); ++i)
        if (LanguageNames.at(i).compare(wanted, Qt::CaseInsensitive) == 0) return i + 1;
    return 0;
}

QString LanguageFolder() {
    return QDir(ProgramFolder()).filePath(QStringLiteral("lang"));
}

QStringList LanguageFolders() {
    QStringList folders = {QDir::cleanPath(LanguageFolder())};
    const QString beside = QDir::cleanPath(QDir(ExecutableFolder()).filePath(QStringLiteral("lang")));
    // Both folders are compared as cleaned paths, so the same folder is not listed twice.
    if (beside != folders.front()) folders.append(beside);
    return folders;
}

namespace {

QString FindLanguageFile(const QString& name, const QStringList& folders) {
    if (name.isEmpty()) return {};
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

} // namespace

QString LanguageFilePath(const QString& name) {
    const QStringList folders = LanguageFolders();
    const QString found = FindLanguageFile(name, folders);
    // A missing file still yields a path, placed in the first folder.
    return found.isEmpty() ? QDir(folders.front()).filePath(name) : found;
}

StoredLanguage ResolveStoredLanguage(const QString& name, bool internal, const QStringList& folders) {
    // A name counts as a file when it is not internal or ends in .ini, and a file found in no
    // folder falls back to built-in English. Example: ("de.ini", internal), when found, becomes
    // ("de.ini", not internal).
    const bool file = !internal || name.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive);
    if (file && FindLanguageFile(name, folders).isEmpty()) return {QStringLiteral("English"), true};
    return {name, internal && !file};
}

StoredLanguage ReadStoredLanguage(const QString& settingsPath) {
    StoredLanguage stored{QStringLiteral("English"), true};
    if (!QFileInfo(settingsPath).isFile()) return stored;
    IniFile ini;
    // An absent or unopenable settings file, or a missing key, keeps built-in English.
    if (!ini.open(settingsPath, IniFile::OpenMode::MustExist)) return stored;
    const QString misc = QStringLiteral("misc");
    stored.name = ini.readString(misc, u"lang", stored.name);
    stored.internal = ini.readBool(misc, u"lang_internal", stored.internal);
    return stored;
}

bool ApplyStoredLanguageTexts(MessageTexts& texts, const StoredLanguage& stored) {
    const QStringList folders = LanguageFolders();
    LanguageTable table;
    for (const QString& name : BuiltInLanguageNames())
        table.add(name, true);
    // Built-ins come first and so win exact-name ties. Files are added until the table is full.
    for (const QString& name : LanguageFileNames(folders))
        if (!table.add(name, false)) break;
    const StoredLanguage resolved = ResolveStoredLanguage(stored.name, stored.internal, folders);
    const int index = table.find(resolved.name);
    if (index <= 0) return false;
    const std::optional<TQvCustomIni> language =
        table.isBuiltIn(index) ? BuiltInLanguage(table.name(index))
                               : TQvCustomIni::fromFile(LanguageFilePath(table.name(index)));
    if (!language) return false;
    ApplyStringSection(texts, *language);
    return true;
}

} // namespace quarvel

#pragma once
// The language the user chose, found as the window finds it: the built-in languages, then the files of the
// `lang` folders, the stored name and kind from the settings file. The window and quarvel-cli use it alike.

#include <QString>
#include <QStringList>

#include <vector>

namespace quarvel {

class MessageTexts;

// The languages the menu offers: first the built-in ones, then the files of the `lang` folder. Entries are
// numbered 1..LanguageCount(); LanguageIndex 0 means that no language is selected.
struct LanguageTable {
    static constexpr int kMaxEntries = 20;

    QStringList LanguageNames; // entry i at [i - 1]
    std::vector<bool> builtIn; // entry kind, by the same position
    int LanguageIndex = 0;     // the applied language, or 0
    bool LangInternal = true;  // the selected entry is a built-in language

    int LanguageCount() const { return static_cast<int>(LanguageNames.size()); }
    // Adds an entry; false when the table is full.
    bool add(const QString& name, bool isBuiltIn);
    void clear();
    QString name(int index) const;   // empty outside 1..LanguageCount()
    bool isBuiltIn(int index) const; // false outside 1..LanguageCount()
    // The first entry named exactly so, else the first whose name equals it with case ignored, else 0.
    int find(const QString& name) const;
};

// The language folder of the program folder: where the developer buttons write and read.
QString LanguageFolder();
// The folders whose language files the menu lists: the program folder's, then the one beside the
// executable when the program folder is elsewhere (QUARVEL_HOME).
QStringList LanguageFolders();
// A language file by its name: in the first of those folders that holds it, else in the first folder.
QString LanguageFilePath(const QString& name);

// The stored choice as start-up takes it: a file language (stored as such, or with its ".ini" name) whose
// file has gone falls back to the built-in English.
struct StoredLanguage {
    QString name;
    bool internal = true;
};
StoredLanguage ResolveStoredLanguage(const QString& name, bool internal, const QStringList& folders);

// The choice as the settings file holds it ([misc] lang and lang_internal): English, built in, when the file
// or its keys are absent. Only reads.
StoredLanguage ReadStoredLanguage(const QString& settingsPath);

// Lays the message texts of the stored choice over texts, which hold the built-in English: the table the
// window's menu would list, the entry it would select and its [string] section. A choice that names no entry,
// or a file that cannot be read, leaves the texts as they are (false).
bool ApplyStoredLanguageTexts(MessageTexts& texts, const StoredLanguage& stored);

} // namespace quarvel

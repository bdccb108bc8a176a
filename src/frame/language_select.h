#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace quarvel {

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

// Qt's own translation of its dialogs for a chart language code, as the file name "qtbase_<x>.qm"; empty
// for codes that keep them English (EN, DE, small letters, anything else).
QString ChartTranslationFile(const QString& code);
// Installs the translation of that code from the folder (replacing the one installed before); without a
// file for the code the dialogs speak English. Returns the file loaded, or empty.
QString InstallChartTranslation(const QString& code, const QString& folder);
// Where Qt keeps its translations on this system.
QString QtTranslationsFolder();

} // namespace quarvel

namespace quarvel {

class StartupSequence;
struct SessionState;

// The language steps of the main window's start-up: the chart language from the stored code, then the
// language list, the stored choice and its load.
void AddLanguageSteps(StartupSequence& sequence, SessionState& session);

} // namespace quarvel

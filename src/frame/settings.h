#pragma once

#include "platform/ini/ini_file.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <concepts>
#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace quarvel {

// The start-up steps that read the settings file, in the order they run. Each table row belongs to one.
enum class SettingsStep {
    Skins,
    System,
    Dir,
    Pos,
    Menu,
    Ch,
    Opt,
    MainFirst,       // channel knobs, axes, trigger levels, page buttons
    MainSecond,      // time-base and frequency knobs, after the page handlers ran
    MiscLangPreView, // chart dialog language
    MiscPage,        // shown page
    MiscLanguage,    // interface language
    Terminal,
    Color,
    Pca,
    Clbr,
    UseFiles,
};

enum class SettingsType { Integer, Boolean, Real, String, Custom };

using SettingsValue = std::variant<int, bool, double, QString>;

// One key of the settings file: where it lives, how it is read and written, and what it binds to.
// Rows are listed in read order; the write order follows from the same list (sections in order of first
// appearance, keys in list order), moved only where a row says so.
struct SettingsRow {
    SettingsStep step = SettingsStep::System;
    QString section;
    QString key;
    SettingsType type = SettingsType::Integer;
    std::function<SettingsValue()> get;            // current value: the default and what is written
    std::function<void(const SettingsValue&)> set; // takes the value read
    std::optional<SettingsValue> fixedDefault;     // none: the current value is the default
    int bits = 32;                                 // 16 or 8: only the low bits are kept (unsigned)
    std::optional<std::pair<int, int>> limits;     // integers read are clamped into this range
    bool readOnly = false;                         // read but never written
    bool gate = false;                             // reading the fixed default ends the step here
    bool last = false;                             // written after every other key
    QString before;                                // written right before this key of its section
    std::function<bool()> writeIf;                 // written only while this holds
    std::function<bool()> readIf;                  // read only while this holds
    std::function<void(IniFile&)> customRead;      // rows whose keys are not one fixed name
    std::function<bool(IniFile&)> customWrite;
    // Integers (after keeping the low bits) and reals read outside these ranges leave the default.
    std::optional<std::pair<int, int>> valid;
    std::optional<std::pair<double, double>> validReal;
    // Reals not finite or further from zero than this are refused by name (see ReadSettingsRow).
    std::optional<double> largest;

    // Modifiers, so that a row stays one line of the table.
    SettingsRow& fixed(int v) {
        fixedDefault.emplace(std::in_place_type<int>, v);
        return *this;
    }
    SettingsRow& fixed(bool v) {
        fixedDefault.emplace(std::in_place_type<bool>, v);
        return *this;
    }
    SettingsRow& fixed(double v) {
        fixedDefault.emplace(std::in_place_type<double>, v);
        return *this;
    }
    SettingsRow& fixed(const QString& v) {
        fixedDefault.emplace(std::in_place_type<QString>, v);
        return *this;
    }
    SettingsRow& range(int lo, int hi) {
        limits = {lo, hi};
        return *this;
    }
    // The file is outside input: a value outside the row's range (after keeping the low bits; for a range
    // from 0 up also any negative value) leaves the default.
    SettingsRow& accept(int lo, int hi) {
        valid = {lo, hi};
        return *this;
    }
    SettingsRow& accept(double lo, double hi) {
        validReal = {lo, hi};
        return *this;
    }
    // A figure a page shows (an axis limit, a level, a time): beyond `most` either way, or not finite, it
    // would break the page, so it leaves the default and is named to the user.
    SettingsRow& figure(double most) {
        largest = most;
        return *this;
    }
    SettingsRow& lowBits(int n) {
        bits = n;
        return *this;
    }
    SettingsRow& neverWritten() {
        readOnly = true;
        return *this;
    }
    // The fixed default marks an absent key: when it is read, the step reads no further keys.
    SettingsRow& markerEndsStep(int marker) {
        fixed(marker);
        gate = true;
        return *this;
    }
    SettingsRow& writtenLast() {
        last = true;
        return *this;
    }
    SettingsRow& writtenBefore(const QString& k) {
        before = k;
        return *this;
    }
    // For an older key that stands in for a newer one only when the newer one is absent.
    SettingsRow& readWhen(std::function<bool()> f) {
        readIf = std::move(f);
        return *this;
    }
    SettingsRow& writtenWhen(std::function<bool()> f) {
        writeIf = std::move(f);
        return *this;
    }
};

SettingsRow IntegerKey(SettingsStep step, const QString& section, const QString& key,
                       std::function<int()> get, std::function<void(int)> set);
SettingsRow BooleanKey(SettingsStep step, const QString& section, const QString& key,
                       std::function<bool()> get, std::function<void(bool)> set);
SettingsRow RealKey(SettingsStep step, const QString& section, const QString& key,
                    std::function<double()> get, std::function<void(double)> set);
SettingsRow StringKey(SettingsStep step, const QString& section, const QString& key,
                      std::function<QString()> get, std::function<void(const QString&)> set);
// A group of keys read and written by its own code (numbered keys such as the recent files).
SettingsRow CustomKeys(SettingsStep step, const QString& section, std::function<void(IniFile&)> read,
                       std::function<bool(IniFile&)> write);

// Rows bound straight to a variable. An 8- or 16-bit variable keeps only the low bits of what is read.
template <std::integral T>
requires(!std::same_as<T, bool> && sizeof(T) <= sizeof(int)) SettingsRow
    IntegerKey(SettingsStep step, const QString& section, const QString& key, T& var) {
    return IntegerKey(
               step, section, key, [&var] { return static_cast<int>(var); },
               [&var](int v) { var = static_cast<T>(v); })
        .lowBits(sizeof(T) < sizeof(int) ? static_cast<int>(sizeof(T) * 8) : 32);
}
inline SettingsRow BooleanKey(SettingsStep step, const QString& section, const QString& key, bool& var) {
    return BooleanKey(
        step, section, key, [&var] { return var; }, [&var](bool v) { var = v; });
}
inline SettingsRow RealKey(SettingsStep step, const QString& section, const QString& key, double& var) {
    return RealKey(
        step, section, key, [&var] { return var; }, [&var](double v) { var = v; });
}
inline SettingsRow StringKey(SettingsStep step, const QString& section, const QString& key, QString& var) {
    return StringKey(
        step, section, key, [&var] { return var; }, [&var](const QString& v) { var = v; });
}

// Reads one row from an INI file into what it binds (the settings file, or a user setup file that shares
// keys with it); false when the row ends its step. A figure the row refuses is added to `refused` as
// "key = value".
bool ReadSettingsRow(IniFile& ini, const SettingsRow& row, QStringList* refused = nullptr);
// The message naming the figures a file's rows refused (`refused` not empty).
QString RefusedFiguresText(const QString& fileName, const QStringList& refused);
// Shows it, once for all of them; nothing when none was refused.
void ShowRefusedFigures(const QString& fileName, const QStringList& refused);
// Writes one row from what it binds; false when the file refuses it.
bool WriteSettingsRow(IniFile& ini, const SettingsRow& row);

// The start folders of the program's file dialogs, by dialog name. Each starts in a working folder beside
// the program and is kept in section `dir` of the settings file.
class DialogFolders {
public:
    struct Entry {
        const char* dialog;
        const char* workingFolder;
    };
    // Every dialog, in the order of section `dir`.
    static const std::vector<Entry>& Dialogs();

    // Each dialog's folder := the program folder's working folder for it (the folders are not created).
    void setDefaults(const QString& programFolder);
    QString folder(const QString& dialog) const { return folders_.value(dialog); }
    void setFolder(const QString& dialog, const QString& folder) { folders_.insert(dialog, folder); }
    // The dialog opens next time in the folder of the file just chosen in it.
    void rememberFileFolder(const QString& dialog, const QString& file);

private:
    QHash<QString, QString> folders_;
};

struct WindowPlacement {
    int left = 0;
    int top = 0;
    int height = 0; // client height
    int width = 0;  // client width
};

// Values the frame keeps in the settings file: window geometry, language and page choice, the skin name and
// the dialog folders.
struct FrameSettings {
    DialogFolders dialogFolders;

    static constexpr int kNoPlacement = -9999; // stored left edge of the main window meaning "centre"
    bool placementStored = false;              // false: the windows are to be centred
    WindowPlacement fmMain, fmFiltr, fmClbr, fmRemark;

    int ActivePageIndex = 3;
    QString lang = QStringLiteral("English");
    bool lang_internal = true;
    int LanguageIndex = 0; // the chosen language; `lang` is written only when one is chosen (above 0)

    QString CurrentSkinName = QStringLiteral("QuarvelSkin10");
};

class TfmMain;
struct TRCalibration;

// The settings file's keys, in read order. With the main window, its geometry, shown page and coupling
// buttons are read into and written from the window itself. The kind of device (`old`) goes into the given
// calibration, else the window's; without either it is not read.
std::vector<SettingsRow> SettingsTable(FrameSettings& frame, TfmMain* window = nullptr,
                                       TRCalibration* calibration = nullptr);

// The settings file "Quarvel.ini" beside the program, open from start-up to shutdown, with the table that
// binds its keys.
class SettingsIni {
public:
    static QString DefaultPath();

    // Opens the file, creating it empty when it is missing; false (see lastError) when that fails.
    bool open(const QString& path = DefaultPath());
    QString lastError() const { return file_.lastError(); }
    IniFile& file() { return file_; }

    void setTable(std::vector<SettingsRow> rows) { table_ = std::move(rows); }
    const std::vector<SettingsRow>& table() const { return table_; }

    // Reads the keys of one step into their variables and controls.
    void readStep(SettingsStep step);
    void readAll();
    // The figures refused by the reads so far ("key = value"), until taken.
    QStringList takeRefusedFigures() { return std::exchange(refused_, {}); }

    // Writes every key in write order. The file is replaced once, at the end: false (see lastError) when
    // the file system refuses it, and then the file keeps its earlier contents.
    bool writeAll();

    // The rows in the order writeAll() writes them (read-only rows and rows whose condition fails included).
    std::vector<const SettingsRow*> writeOrder() const;

private:
    IniFile file_;
    std::vector<SettingsRow> table_;
    QStringList refused_;
};

} // namespace quarvel

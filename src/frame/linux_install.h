#pragma once

#include "platform/shell/system_setup.h"

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <optional>

namespace quarvel {

// The program's icon (the one its menu entry shows), for every window of it.
QIcon ProgramIcon();

// The device access rule as installed: the user at the seat gets the device (tag "uaccess").
inline constexpr const char* kRuleFileName = "60-quarvel.rules";
QByteArray DeviceRuleBytes();

// ---- Desktop entries -------------------------------------------------------------------------------------

// One argument of an Exec key, quoted where the desktop entry format needs it, with "%" doubled and the
// string escapes applied, ready to be written after "Exec=".
QString DesktopExecArgument(const QString& argument);
// A value of type string or localestring: backslash, line breaks and tabs escaped.
QString DesktopStringValue(const QString& value);

struct ApplicationEntry {
    QString name;
    QString comment;
    QString exec; // already an Exec value (see DesktopExecArgument)
    QString icon;
    QString categories; // e.g. "Science;Electronics;"
};
QByteArray DesktopEntryBytes(const ApplicationEntry& entry);
// A link entry that opens a document (the README, the help file).
QByteArray LinkEntryBytes(const QString& name, const QString& filePath);
QByteArray DirectoryEntryBytes(const QString& name);
// The menu file that shows the group's entries as a submenu of the applications menu.
QByteArray MergedMenuBytes(const QString& group, const QStringList& desktopFileIds);

// ---- The group name --------------------------------------------------------------------------------------

enum class GroupNameCheck { Ok, Empty, Refused };
// "" is Empty (the caller shows "Quarvel"); a name with "/", starting with "." or holding a control character
// is Refused: it must be one folder name of its own.
GroupNameCheck CheckGroupName(const QString& name);
inline constexpr const char* kDefaultGroupName = "Quarvel";

// ---- Writing the entries ---------------------------------------------------------------------------------

// Writes a file completely (through a temporary file renamed over it); false on any failure, whose reason
// goes to *failure when given.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, bool executable = false,
                    QString* failure = nullptr);

// The program's desktop entry (name "Quarvel") for the given executable.
QByteArray ProgramEntryBytes(const QString& programPath);

// The program's icon where the desktop finds "Icon=quarvel" for the user
// (dataHome/icons/hicolor/scalable/apps/ quarvel.svg): a program started from its build folder has no
// installed icon of its own. Its path, or empty when it could not be written.
QString WriteProgramIcon(const QString& dataHome);

// The files that make up a menu group, as written below dataHome and configHome.
struct GroupFiles {
    QStringList written; // paths in the order written
    bool ok = true;
    QString failedPath; // the first file that could not be written, and why
    QString failure;
};
// Entries "Quarvel", "ReadMe" and (when helpPath is a file) "Help" in dataHome/applications/<group>/, the
// group's .directory file, the applications-merged menu file and the icon they name.
GroupFiles WriteMenuGroup(const shell::SetupPlaces& places, const QString& group, const QString& readmePath,
                          const QString& helpPath);

// The installed package's own menu entry ("quarvel.desktop") in one of the folders, or empty.
QString PackageMenuEntry(const QStringList& applicationFolders);

// ---- The device rule -------------------------------------------------------------------------------------

enum class RuleState { Absent, Identical, Different };
// Whether a rule file of that name with exactly these bytes lies in one of the folders.
RuleState FindRule(const QStringList& folders, const QString& name, const QByteArray& bytes);

// The command line given to the privileged runner to install `source` as `target` (mode 0644) and reload
// udev's rules. The paths travel as separate arguments, never inside the script text.
struct PrivilegedCommand {
    QString program;
    QStringList arguments;
};
PrivilegedCommand RuleInstallCommand(const QString& source, const QString& target);

// How installing a rule ended.
enum class RuleInstall {
    Installed,
    NoTemporaryFolder, // the private copy could not be written
    NotStarted,        // the administrator's step (pkexec) is missing or could not start
    Refused,           // it ran and failed, or the user refused the password
    NotInPlace,        // it claimed success but the file is not there with these bytes
};

// Installs the rule bytes as <ruleTarget>/<name> through the runner, from a private temporary folder, and
// reports success only when the installed file is there with exactly these bytes.
RuleInstall InstallRuleFile(shell::PrivilegedRunner& runner, const QString& ruleTarget, const QString& name,
                            const QByteArray& bytes);
inline bool InstallRule(shell::PrivilegedRunner& runner, const QString& ruleTarget, const QString& name,
                        const QByteArray& bytes) {
    return InstallRuleFile(runner, ruleTarget, name, bytes) == RuleInstall::Installed;
}

// The two commands a user can run by hand when the installation failed (the device rule's name unless one
// is given).
QString ManualRuleCommands(const QString& ruleCopyPath, const QString& ruleTarget,
                           const QString& ruleName = QString());

// Whether a rules file the user picked may be installed: a plain name of letters, digits, ".", "_" or "-"
// ending in ".rules", a regular file (no link), below 64 KiB.
enum class RuleFileCheck { Ok, Missing, NameRefused, NotPlainFile, TooLarge };
inline constexpr qint64 kMaxRuleFileSize = 64 * 1024;
RuleFileCheck CheckRuleFile(const QString& path);
inline bool IsInstallableRuleFile(const QString& path) {
    return CheckRuleFile(path) == RuleFileCheck::Ok;
}

} // namespace quarvel

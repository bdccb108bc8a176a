#pragma once

#include <QString>
#include <QStringList>

namespace quarvel::shell {

// Where the installer puts the program's menu and desktop entries and where udev looks for its rules.
struct SetupPlaces {
    QString desktopFolder;   // the user's desktop folder (XDG), whether or not it exists
    QString dataHome;        // XDG_DATA_HOME, else $HOME/.local/share; empty without either
    QString configHome;      // XDG_CONFIG_HOME, else $HOME/.config; empty without either
    QString ruleTarget;      // where a rule is installed: /etc/udev/rules.d
    QStringList ruleFolders; // where an installed rule is looked for, the target first
    QString programPath;     // the command that starts the program (see ProgramCommand)
    // The system's application entry folders (XDG_DATA_DIRS), where an installed package puts its entry.
    QStringList systemApplicationFolders;
};

// What menu and desktop entries start: installed (<prefix>/lib/quarvel/quarvel), the launcher
// <prefix>/bin/quarvel that the installed menu entry starts too; else the executable itself (a build tree).
QString ProgramCommand(const QString& executable);

// The places of this machine and user.
SetupPlaces SystemSetupPlaces();

struct RunResult {
    bool started = false; // false: the program is missing or could not be started
    int exitCode = -1;
};

// Runs one program with administrator rights (pkexec), waiting for it while the window stays painted.
// The arguments reach the program as they are: nothing is parsed by a shell on the way.
class PrivilegedRunner {
public:
    virtual ~PrivilegedRunner() = default;
    virtual RunResult run(const QString& program, const QStringList& arguments) = 0;
};

// The runner in use: pkexec unless one was installed.
PrivilegedRunner& Privileged();
// Installs a runner (not owned); nullptr restores pkexec. Returns the previously installed one.
PrivilegedRunner* InstallPrivilegedRunner(PrivilegedRunner* runner);

// The places in use: the system's unless some were installed (tests).
SetupPlaces CurrentSetupPlaces();
// Installs places for tests; nullptr restores the system's. Returns the previous ones.
const SetupPlaces* InstallSetupPlaces(const SetupPlaces* places);

} // namespace quarvel::shell

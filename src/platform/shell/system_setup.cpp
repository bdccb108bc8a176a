/*
 * Gathers this machine's install places (desktop, XDG data and config, udev rule folders,
 * application entry folders) and runs programs with administrator rights through pkexec. Both are
 * reached through process-wide pointers that tests can replace: Privileged and CurrentSetupPlaces
 * use the installed object when one is set, else the pkexec runner or freshly computed system
 * places. The install functions swap the pointer and return the previous one so the caller can put
 * it back; ownership stays with the caller.
 */
#include "platform/shell/system_setup.h"

#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace quarvel::shell {

namespace {

class PkexecRunner final : public PrivilegedRunner {
public:
    // pkexec gets the program as its first argument, so the arguments pass as a list and not
    // through a shell. A nested event loop waits for either the end of the process or a failure to
    // start; output goes to our own standard channels.
    RunResult run(const QString& program, const QStringList& arguments) override {
        QProcess process;
        process.setProgram(QStringLiteral("pkexec"));
        process.setArguments(QStringList{program} + arguments);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        QEventLoop loop;
        bool failed = false;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        // Only FailedToStart ends the wait here; a crash still ends it through finished.
        QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                failed = true;
                loop.quit();
            }
        });
        process.start();
        // The password prompt is another program's window: ours keeps painting meanwhile, but takes no
        // input from the user.
        if (!failed && process.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
        // Worked cases: pkexec missing gives {false, -1}; a crash gives {true, -1}; a normal exit
        // gives {true, exit code}.
        if (failed || process.exitStatus() != QProcess::NormalExit) return {!failed, -1};
        return {true, process.exitCode()};
    }
};

PkexecRunner& DefaultRunner() {
    static PkexecRunner runner;
    return runner;
}

PrivilegedRunner* g_runner = nullptr;
const SetupPlaces* g_places = nullptr;

} // namespace

SetupPlaces SystemSetupPlaces() {
    SetupPlaces places;
    places.desktopFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    places.dataHome = XdgBaseFolder("XDG_DATA_HOME", ".local/share");
    places.configHome = XdgBaseFolder("XDG_CONFIG_HOME", ".config");
    places.ruleTarget = QStringLiteral("/etc/udev/rules.d");
    places.ruleFolders = {places.ruleTarget, QStringLiteral("/usr/lib/udev/rules.d"),
                          QStringLiteral("/lib/udev/rules.d")};
    places.programPath = ProgramCommand(QCoreApplication::applicationFilePath());
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // The fallback list is used when the variable is empty; each entry gets /applications, e.g.
    // /usr/share becomes /usr/share/applications, and empty entries such as those between "::" are
    // skipped.
    if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& folder : dataDirs.split(u':', Qt::SkipEmptyParts))
        places.systemApplicationFolders << folder + QStringLiteral("/applications");
    return places;
}

QString ProgramCommand(const QString& executable) {
    const QFileInfo program(executable);
    const QDir folder = program.absoluteDir();
    // Only an executable inside a folder named quarvel counts as installed; e.g.
    // /usr/lib/quarvel/quarvel looks for /usr/bin/quarvel and uses it when it is an executable
    // file, else the executable itself.
    if (folder.dirName() != QLatin1String("quarvel")) return executable;
    const QString launcher = QDir::cleanPath(folder.absoluteFilePath(QStringLiteral("../../bin/quarvel")));
    const QFileInfo launcherInfo(launcher);
    return launcherInfo.isFile() && launcherInfo.isExecutable() ? launcher : executable;
}

PrivilegedRunner& Privileged() {
    return g_runner ? *g_runner : DefaultRunner();
}

PrivilegedRunner* InstallPrivilegedRunner(PrivilegedRunner* runner) {
    PrivilegedRunner* previous = g_runner;
    g_runner = runner;
    return previous;
}

SetupPlaces CurrentSetupPlaces() {
    // Returns a copy, so without installed places the system ones are computed anew on each call.
    return g_places ? *g_places : SystemSetupPlaces();
}

const SetupPlaces* InstallSetupPlaces(const SetupPlaces* places) {
    const SetupPlaces* previous = g_places;
    g_places = places;
    return previous;
}

} // namespace quarvel::shell

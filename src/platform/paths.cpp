/*
 * Works out which folders the program reads and writes. ProgramFolder takes QUARVEL_HOME first,
 * then the executable's folder if the user can write there, then the user data folder, and
 * WorkingFolder puts its subfolders below that choice. ExecutableFolder honours an override held
 * in a function-local static, which SetExecutableFolder replaces.
 */
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace quarvel {

namespace {

// A function-local static, so the override exists on first use from any caller; an empty string
// means no override.
QString& ExecutableFolderOverride() {
    static QString folder;
    return folder;
}

} // namespace

QString ProgramFolder() {
    // QUARVEL_HOME wins even when it cannot be created: the mkpath result is ignored and the path
    // is returned made absolute.
    const QByteArray home = qgetenv("QUARVEL_HOME");
    if (!home.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(home));
        return QDir(QString::fromLocal8Bit(home)).absolutePath();
    }
    // Installed, the executable's folder belongs to root: the user's data folder takes its place, whatever
    // started the program (a menu entry, a terminal, the launcher).
    const QString own = ExecutableFolder();
    const QFileInfo ownInfo(own);
    // A folder that exists but is read-only falls through to the user data folder.
    if (ownInfo.isDir() && ownInfo.isWritable()) return own;
    const QString data = UserDataFolder();
    QDir().mkpath(data);
    return data;
}

QString XdgBaseFolder(const char* variable, const char* belowHome) {
    const QString value = qEnvironmentVariable(variable);
    // A relative or empty value is ignored; e.g. XDG_DATA_HOME=data with HOME=/home/u gives
    // /home/u/.local/share.
    if (QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    const QString home = qEnvironmentVariable("HOME");
    if (!QDir::isAbsolutePath(home)) return {};
    return QDir::cleanPath(home + u'/' + QLatin1String(belowHome));
}

QString UserDataFolder() {
    QString base = XdgBaseFolder("XDG_DATA_HOME", ".local/share");
    // Without an absolute HOME, QDir::homePath() still supplies a base.
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Quarvel"));
}

QString ExecutableFolder() {
    // The override comes first, then the running application's folder; before a QCoreApplication
    // exists, the current folder is used.
    if (!ExecutableFolderOverride().isEmpty()) return ExecutableFolderOverride();
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void SetExecutableFolder(const QString& folder) {
    ExecutableFolderOverride() = folder;
}

// The folder is created on every call; mkpath also succeeds when it already exists.
QString WorkingFolder(const QString& name) {
    const QString path = QDir(ProgramFolder()).filePath(name);
    QDir().mkpath(path);
    return path;
}

const QStringList& WorkingFolderNames() {
    static const QStringList names = {"data", "pcm", "emf", "bmp", "txt",  "la",       "ini", "gen",
                                      "flt",  "wav", "bin", "rem", "koef", "Terminal", "lang"};
    return names;
}

} // namespace quarvel

#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

namespace quarvel {

namespace {

QString& ExecutableFolderOverride() {
    static QString folder;
    return folder;
}

} // namespace

QString ProgramFolder() {
    const QByteArray home = qgetenv("QUARVEL_HOME");
    if (!home.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(home));
        return QDir(QString::fromLocal8Bit(home)).absolutePath();
    }
    return ExecutableFolder();
}

QString ExecutableFolder() {
    if (!ExecutableFolderOverride().isEmpty()) return ExecutableFolderOverride();
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void SetExecutableFolder(const QString& folder) {
    ExecutableFolderOverride() = folder;
}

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

#include "frame/export_file.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quarvel {

namespace {

QString WriteAll(QFile& file, const QByteArray& bytes) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) return file.errorString();
        done += n;
    }
    if (!file.flush()) return file.errorString();
    return QString();
}

} // namespace

QString WriteFileReplacing(const QString& path, const QByteArray& bytes) {
    QFileInfo info(path);
    QString target = path;
    if (info.isSymLink()) {
        const QString resolved = info.canonicalFilePath();
        if (!resolved.isEmpty()) target = resolved;
        info = QFileInfo(target);
    }
    if (info.exists() && !info.isFile()) {
        if (info.isDir()) return QStringLiteral("Is a folder");
        QFile device(target);
        if (!device.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return device.errorString();
        const QString error = WriteAll(device, bytes);
        device.close();
        return error;
    }
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open()) return temp.errorString();
    QString error = WriteAll(temp, bytes);
    if (error.isEmpty() && info.exists()) temp.setPermissions(QFile(target).permissions());
    temp.close();
    if (error.isEmpty() && temp.error() != QFileDevice::NoError) error = temp.errorString();
    if (!error.isEmpty()) return error;
    // rename(2) replaces an existing target in one step (Qt's renames refuse an existing target).
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) !=
        0)
        return QString::fromLocal8Bit(std::strerror(errno));
    temp.setAutoRemove(false);
    return QString();
}

} // namespace quarvel

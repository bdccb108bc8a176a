/*
 * Writes a byte array to a path so that an existing regular file is replaced only by the complete
 * new content. The bytes go to a hidden temporary file beside the target, which is then renamed
 * over it. A symbolic link is resolved first, so the link stays and its target is replaced; an
 * existing target that is neither a regular file nor a folder is written in place. Every failure
 * returns its reason as text, and an empty string means success.
 */
#include "frame/export_file.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace quarvel {

namespace {

// Loops because write may take fewer bytes than asked; a zero or negative count ends with the
// file's error text. The flush pushes Qt's buffered bytes out before success is reported.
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

QFileDevice::Permissions NewFilePermissions() {
    // The umask can only be read by setting it, so it is set to 0 and put straight back. Mask 022
    // gives 0666 & ~022 = 0644: owner read-write, group and others read.
    const mode_t mask = umask(0);
    umask(mask);
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions p;
    if (mode & S_IRUSR) p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & S_IWUSR) p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & S_IRGRP) p |= QFileDevice::ReadGroup;
    if (mode & S_IWGRP) p |= QFileDevice::WriteGroup;
    if (mode & S_IROTH) p |= QFileDevice::ReadOther;
    if (mode & S_IWOTH) p |= QFileDevice::WriteOther;
    return p;
}

} // namespace

QString WriteFileReplacing(const QString& path, const QByteArray& bytes) {
    QFileInfo info(path);
    QString target = path;
    if (info.isSymLink()) {
        const QString resolved = info.canonicalFilePath();
        // A dangling link has no canonical path, so the link's own path stays the target.
        if (!resolved.isEmpty()) target = resolved;
        info = QFileInfo(target);
    }
    // Devices and pipes cannot be renamed over, so they are written directly; Unbuffered passes
    // each write straight through.
    if (info.exists() && !info.isFile()) {
        if (info.isDir()) return QStringLiteral("Is a folder");
        QFile device(target);
        if (!device.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return device.errorString();
        const QString error = WriteAll(device, bytes);
        device.close();
        return error;
    }
    // Kept in the target's folder so that the rename stays within one file system; /data/run.csv
    // gets /data/.run.csv.XXXXXX with the X's filled in.
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open()) return temp.errorString();
    QString error = WriteAll(temp, bytes);
    // The temporary file is private; the result gets the old file's permissions, or those of a new file.
    if (error.isEmpty())
        temp.setPermissions(info.exists() ? QFile(target).permissions() : NewFilePermissions());
    temp.close();
    // Closing may flush and fail, so the file's error state is checked again after close.
    if (error.isEmpty() && temp.error() != QFileDevice::NoError) error = temp.errorString();
    if (!error.isEmpty()) return error;
    // rename(2) replaces an existing target in one step (Qt's renames refuse an existing target).
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) !=
        0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // The file now carries the target's name, and without this the QTemporaryFile destructor would
    // delete it. Every earlier return leaves auto-removal on, so the temporary file goes away.
    temp.setAutoRemove(false);
    return QString();
}

} // namespace quarvel

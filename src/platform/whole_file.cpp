#include "platform/whole_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarvel {

namespace {

// Small writes collect up to this much before they go to the file.
constexpr qsizetype kHeld = 64 * 1024;

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

WholeFile::WholeFile(const QString& path) : path_(path) {}

WholeFile::~WholeFile() {
    Discard();
}

bool WholeFile::Fail(int error) {
    if (failure_.isEmpty()) {
        failure_ = QString::fromLocal8Bit(std::strerror(error));
        setErrorString(failure_);
    }
    return false;
}

bool WholeFile::open(OpenMode mode) {
    if (isOpen() || fd_ >= 0 || !(mode & WriteOnly) || (mode & ReadOnly)) return Fail(EINVAL);
    target_ = path_;
    const QFileInfo info(path_);
    if (info.isSymLink()) {
        const QString resolved = info.canonicalFilePath();
        if (!resolved.isEmpty()) target_ = resolved;
    }
    const QByteArray target = QFile::encodeName(target_);
    struct stat st {};
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return Fail(EISDIR);
    regular_ = !exists || S_ISREG(st.st_mode);
    if (regular_) {
        mode_ = exists ? (st.st_mode & 07777) : NewFileMode();
        const QFileInfo place(target_);
        temp_ = QFile::encodeName(place.absolutePath() + QStringLiteral("/.") + place.fileName() +
                                  QStringLiteral(".XXXXXX"));
        fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
        if (fd_ < 0) {
            const int error = errno;
            temp_.clear();
            if (!exists || (error != EACCES && error != EPERM)) return Fail(error);
            // The folder takes no new file, the file itself may still be written: in place.
            fd_ = ::open(target.constData(), O_WRONLY | O_CLOEXEC);
        }
    } else {
        // A device or a pipe cannot be replaced by renaming: it is written in place.
        fd_ = ::open(target.constData(), O_WRONLY | O_CLOEXEC);
    }
    if (fd_ < 0) return Fail(errno);
    written_ = 0;
    held_.clear();
    failure_.clear();
    return QIODevice::open(mode | Unbuffered);
}

qint64 WholeFile::readData(char*, qint64) {
    return -1;
}

qint64 WholeFile::writeData(const char* data, qint64 size) {
    if (!failure_.isEmpty() || fd_ < 0) return -1;
    if (held_.size() + size > kHeld) {
        if (!Flush()) return -1;
        if (size >= kHeld) return WriteOut(data, size) ? size : -1;
    }
    held_.append(data, size);
    return size;
}

bool WholeFile::WriteOut(const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(errno);
        }
        if (n == 0) return Fail(ENOSPC);
        data += n;
        size -= n;
        written_ += n;
    }
    return true;
}

bool WholeFile::Flush() {
    const bool ok = WriteOut(held_.constData(), held_.size());
    held_.clear();
    return ok;
}

bool WholeFile::commit() {
    if (!isOpen() || fd_ < 0) return Fail(EBADF);
    bool ok = failure_.isEmpty() && Flush();
    // Written in place: what is left of a longer old file goes.
    if (ok && regular_ && temp_.isEmpty() && ::ftruncate(fd_, written_) != 0) ok = Fail(errno);
    // Devices that keep no data cannot be synced, which is no failure of theirs.
    if (ok && ::fsync(fd_) != 0 && (regular_ || (errno != EINVAL && errno != EROFS && errno != ENOTSUP)))
        ok = Fail(errno);
    if (ok && !temp_.isEmpty() && ::fchmod(fd_, mode_) != 0) ok = Fail(errno);
    if (::close(fd_) != 0 && ok) ok = Fail(errno);
    fd_ = -1;
    // rename(2) replaces the target in one step: a reader sees the old file or the new one.
    if (ok && !temp_.isEmpty() && std::rename(temp_.constData(), QFile::encodeName(target_).constData()) != 0)
        ok = Fail(errno);
    if (ok) temp_.clear();
    Discard();
    QIODevice::close();
    return ok;
}

void WholeFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty()) ::unlink(temp_.constData());
    temp_.clear();
    held_.clear();
}

QString WriteFileReplacing(const QString& path, const QByteArray& bytes) {
    WholeFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return QString();
    return file.failure();
}

} // namespace quarvel

#include "platform/whole_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quarvel {

namespace {

// Small writes collect up to this much before they go to the file.
constexpr qsizetype kHeld = 64 * 1024;

// A file's bytes are started for the disk every time this much more is written.
constexpr qint64 kStartWriting = qint64{8} << 20;

// A temporary file this old whose writer holds no lock on it was left by a writer that was killed. Younger
// ones are left alone: a writer holds no lock for the moment between making its file and locking it.
constexpr qint64 kStaleSeconds = 60;

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The temporary files of a target are ".<name>.XXXXXX", made with mode 0600 and owned by their writer.
bool IsTemporaryName(const QString& entry, const QString& name) {
    if (entry.size() != name.size() + 8 || !entry.startsWith(u'.') || entry.at(name.size() + 1) != u'.' ||
        QStringView(entry).mid(1, name.size()) != name)
        return false;
    for (const QChar c : QStringView(entry).right(6))
        if (c.unicode() > 0x7f || !c.isLetterOrNumber()) return false;
    return true;
}

// Removes the temporary files of `name` in `folder` that a killed writer left behind.
void RemoveStaleTemporaries(const QString& folder, const QString& name) {
    const QDir dir(folder);
    // Compared by name, not by a pattern: a file's own name may hold pattern characters ("[1]").
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QString& entry : entries) {
        if (!IsTemporaryName(entry, name)) continue;
        const QByteArray path = QFile::encodeName(dir.filePath(entry));
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            (st.st_mode & 07777) != 0600 || now - st.st_mtime < kStaleSeconds)
            continue;
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        // A running writer holds its lock: the file is still being written.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && held.st_dev == st.st_dev &&
            held.st_ino == st.st_ino)
            ::unlink(path.constData());
        ::close(fd);
    }
}

// Where a file written in place collects its bytes until all are there: an unnamed file in the temporary
// folder, or in memory where that folder takes none.
int OpenSpool() {
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) fd = ::memfd_create("quarvel-spool", MFD_CLOEXEC);
    return fd;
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
        RemoveStaleTemporaries(place.absolutePath(), place.fileName());
        temp_ = QFile::encodeName(place.absolutePath() + QStringLiteral("/.") + place.fileName() +
                                  QStringLiteral(".XXXXXX"));
        fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
        if (fd_ >= 0) {
            // Tells other writers of this file that this temporary file is in use.
            (void)::flock(fd_, LOCK_EX | LOCK_NB);
        } else {
            const int error = errno;
            temp_.clear();
            if (!exists || (error != EACCES && error != EPERM)) return Fail(error);
            // The folder takes no new file, the file itself may still be written: in place, and only once
            // the new bytes are all there and the file has room for them.
            fd_ = ::open(target.constData(), O_WRONLY | O_CLOEXEC);
            if (fd_ < 0) return Fail(errno);
            spool_ = OpenSpool();
            if (spool_ < 0) return Fail(errno);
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
    const qint64 before = written_;
    while (size > 0) {
        const ssize_t n = ::write(spool_ >= 0 ? spool_ : fd_, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(errno);
        }
        if (n == 0) return Fail(ENOSPC);
        data += n;
        size -= n;
        written_ += n;
    }
    // What is written starts for the disk every few megabytes, so that the sync in commit() waits for the
    // last few, not for all of a large file. Advice only: a failure shows in the sync.
    if (spool_ < 0 && regular_ && written_ / kStartWriting != before / kStartWriting)
        (void)::sync_file_range(fd_, 0, written_ / kStartWriting * kStartWriting, SYNC_FILE_RANGE_WRITE);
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
    if (ok && spool_ >= 0) ok = WriteInPlace();
    // Devices that keep no data cannot be synced, which is no failure of theirs.
    if (ok && ::fsync(fd_) != 0 && (regular_ || (errno != EINVAL && errno != EROFS && errno != ENOTSUP)))
        ok = Fail(errno);
    if (ok && !temp_.isEmpty() && ::fchmod(fd_, mode_) != 0) ok = Fail(errno);
    // The temporary file stays locked until it has its new name: a copy of the descriptor holds the lock.
    const int lock = temp_.isEmpty() ? -1 : ::dup(fd_);
    if (::close(fd_) != 0 && ok) ok = Fail(errno);
    fd_ = -1;
    // rename(2) replaces the target in one step: a reader sees the old file or the new one.
    if (ok && !temp_.isEmpty() && std::rename(temp_.constData(), QFile::encodeName(target_).constData()) != 0)
        ok = Fail(errno);
    if (lock >= 0) ::close(lock);
    if (ok) temp_.clear();
    Discard();
    QIODevice::close();
    return ok;
}

bool WholeFile::WriteInPlace() {
    // The room first: a full disk or a size limit found in the middle would leave part new, part old.
    if (written_ > 0 && ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, written_) != 0) {
        if (errno != EOPNOTSUPP && errno != ENOSYS) return Fail(errno);
        struct stat st {};
        struct statvfs fs {};
        if (::fstat(fd_, &st) != 0 || ::fstatvfs(fd_, &fs) != 0) return Fail(errno);
        const qint64 more = written_ - static_cast<qint64>(st.st_blocks) * 512;
        if (more > 0 && static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize) < more)
            return Fail(ENOSPC);
    }
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (qint64 at = 0; at < written_;) {
        const ssize_t n = ::pread(spool_, buffer.data(),
                                  static_cast<size_t>(std::min<qint64>(buffer.size(), written_ - at)), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(n < 0 ? errno : EIO);
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                ::pwrite(fd_, buffer.constData() + done, static_cast<size_t>(n - done), at + done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return Fail(w < 0 ? errno : ENOSPC);
            done += w;
        }
        at += n;
    }
    // What is left of a longer old file goes.
    if (::ftruncate(fd_, written_) != 0) return Fail(errno);
    return true;
}

void WholeFile::Discard() {
    if (spool_ >= 0) ::close(spool_);
    spool_ = -1;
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

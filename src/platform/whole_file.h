#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <sys/types.h>

namespace quarvel {

// The one way the program writes a file: whole or not at all. The bytes go to a temporary file beside the
// target; every write, the last one and the sync to the disk are checked, and only a complete file is
// renamed over the target. On any failure the temporary file is removed, the target keeps its bytes and
// failure() gives the system's reason ("No space left on device").
//
// A link is followed, not replaced; the result has the permissions of the file it replaces (a new file
// those the umask allows). A target that is no regular file (a device) cannot be replaced by renaming and
// is written in place, as is a file whose folder refuses new files (the only way to write it at all). Such a
// file is touched only at commit(), once all its bytes are held aside and the disk has room for them: a
// failure before leaves it as it was.
//
// A writer that is killed leaves its temporary file (".<name>.XXXXXX", mode 0600) behind; the next write of
// the same file removes those that no running writer holds and that are older than a minute.
//
//   WholeFile file(path);
//   if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
//       return file.failure();
class WholeFile : public QIODevice {
public:
    explicit WholeFile(const QString& path);
    ~WholeFile() override; // a file not committed is removed, the target stays as it was
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    bool open(OpenMode mode) override;
    bool isSequential() const override { return true; }
    // Writes what is still held, syncs and replaces the target. False: failure() says why.
    bool commit();
    // The reason of the first failure; empty while there is none.
    QString failure() const { return failure_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool Fail(int error);
    bool Flush();
    bool WriteOut(const char* data, qint64 size);
    bool WriteInPlace();
    void Discard();

    QString path_;
    QString target_;
    QByteArray temp_; // the temporary file's name, empty when the target is written in place
    QByteArray held_;
    QString failure_;
    qint64 written_ = 0;
    int fd_ = -1;
    int spool_ = -1; // where the bytes of a file written in place collect until commit()
    mode_t mode_ = 0;
    bool regular_ = true;
};

// Writes the bytes as a whole file (see WholeFile). Returns the reason of a failure, empty on success.
QString WriteFileReplacing(const QString& path, const QByteArray& bytes);

} // namespace quarvel

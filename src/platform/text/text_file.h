#pragma once
// Reading a small file the user picks, and checking a text file (setup, channel, point and remark files): its
// size is checked before anything is read, and bytes that are no text, or text that breaks the encoding its
// byte-order mark names, are told apart from a file that merely lacks what the reader looks for.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace quarvel::text {

enum class FileFault {
    None,
    Unreadable,  // the system's reason is in `reason`
    Empty,       // no byte at all
    TooLarge,    // more bytes than the reader's limit
    NotText,     // control bytes that no text holds (binary data)
    BadEncoding, // the encoding named in `reason` does not decode
    NotRegular,  // a folder, a device or a pipe: nothing a file of the program's own is
};

struct FileBytes {
    QByteArray bytes;
    FileFault fault = FileFault::None;
    QString reason;
};

// The whole file when it has 1 to `limit` bytes; its size is checked before it is read.
FileBytes ReadSmallFile(const QString& path, qint64 limit);
// The same, for a file the program keeps itself (settings, language files): anything but a regular file is
// refused before it is opened, as a device or a pipe can hold reading for ever or give bytes without end.
FileBytes ReadRegularFile(const QString& path, qint64 limit);
// The same, when the bytes are text (CheckTextBytes).
FileBytes ReadTextFile(const QString& path, qint64 limit);

// The check of ReadTextFile on bytes in memory. A byte-order mark (UTF-16LE, UTF-16BE, UTF-8) must be
// followed by text in its encoding; without one, UTF-16LE is taken when it plainly is (zero high bytes),
// else UTF-8 or the 8-bit code page. Tabs, line and page breaks and the DOS end-of-file byte are text; other
// control characters are not. `encoding` receives the name of an encoding that does not decode.
FileFault CheckTextBytes(const QByteArray& bytes, QString* encoding = nullptr);

// UTF-16LE without its byte-order mark: an even length, and text that is mostly ASCII, so most high bytes are
// zero while the low bytes are not (an 8-bit file holds no zero bytes at all).
bool LooksLikeUtf16Le(QByteArrayView bytes);

} // namespace quarvel::text

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quarvel {

// Remark text files. In memory a remark is the memo's text: lines separated by "\n".

// The file's bytes: FF FE, then every line in UTF-16LE followed by CR LF. An empty remark is FF FE alone.
QByteArray RemarkFileBytes(const QString& remark);

// A file's text. A byte-order mark chooses UTF-16LE, UTF-16BE or UTF-8; without one, text that is valid
// UTF-8 is read as UTF-8 (the norm on Linux), anything else in the ANSI code page. Line breaks of any kind
// become "\n"; the break after the last line ends that line and adds none.
QString RemarkFromFileBytes(const QByteArray& bytes);

// The name a remark is saved under: ".txt" is appended when the upper-cased name holds no ".TXT".
QString RemarkSaveName(const QString& chosen);

// Writes the remark through a temporary file that replaces the old one only when complete. Returns the
// failure's text, or nothing.
std::optional<QString> SaveRemarkFile(const QString& path, const QString& remark);

// Reads a remark file of at most kRemarkFileLimit bytes that holds text: the text, or why not, in the
// program's words.
struct RemarkFileRead {
    QString text;
    std::optional<QString> error;
};
RemarkFileRead LoadRemarkFile(const QString& path);

} // namespace quarvel

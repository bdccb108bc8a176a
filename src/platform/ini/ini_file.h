#pragma once

#include "platform/ini/ini_document.h"
#include "platform/text/text_file.h"

#include <QString>
#include <QStringList>

namespace quarvel {

// The largest INI file read: a settings file is some ten kilobytes, a language file a few hundred.
inline constexpr qint64 kIniFileLimit = 16 * 1024 * 1024;

// An INI file on disk. Every write goes to the file at once, and the file is always replaced whole
// (WholeFile): a failed write or a crash leaves the file as it was. A missing file is created as UTF-16LE
// with a byte-order mark; an existing file keeps its encoding.
//
// Errors never throw: open() and the writers return false and leave the text in lastError().
class IniFile {
public:
    enum class OpenMode {
        CreateIfMissing, // a missing file is created empty at once
        MustExist,       // a missing file is an error
        Replace,         // a new, empty file that replaces any old one at the first write; nothing is read
    };

    explicit IniFile(AnsiCodec codec = DefaultAnsiCodec());

    bool open(const QString& path, OpenMode mode = OpenMode::CreateIfMissing);
    // INI text held in memory only (built-in texts, tests); writes change the memory copy.
    void loadFromBytes(QByteArrayView bytes);

    QString path() const { return path_; }
    QString lastError() const { return lastError_; }
    // Why open() refused what is at the path: NotRegular (a folder, a device, a pipe), TooLarge (over
    // kIniFileLimit) or Unreadable; None when it did not.
    text::FileFault refusal() const { return refusal_; }
    IniEncoding encoding() const { return doc_.encoding(); }

    // An absent key, or an absent section, gives the default; an empty value is the empty text.
    QString readString(QStringView section, QStringView key, const QString& defaultValue) const;
    // Unreadable values give the default.
    int readInteger(QStringView section, QStringView key, int defaultValue) const;
    bool readBool(QStringView section, QStringView key, bool defaultValue) const;
    double readReal(QStringView section, QStringView key, double defaultValue) const;

    bool writeString(QStringView section, QStringView key, QStringView value);
    // The value as it stands, blanks at its ends included (language texts, where a blank is part of a text).
    bool writeText(QStringView section, QStringView key, QStringView value);
    bool writeInteger(QStringView section, QStringView key, int value);
    bool writeBool(QStringView section, QStringView key, bool value);
    // An infinite or NaN value is not written (the key keeps its text).
    bool writeReal(QStringView section, QStringView key, double value);

    bool keyExists(QStringView section, QStringView key) const { return doc_.hasKey(section, key); }
    bool sectionExists(QStringView section) const { return doc_.hasSection(section); }
    QStringList readSection(QStringView section) const { return doc_.keys(section); }
    QStringList readSections() const { return doc_.sections(); }
    bool eraseSection(QStringView section);
    bool deleteKey(QStringView section, QStringView key);

    // Between beginBatch() and endBatch() writes collect in memory and endBatch() stores the file once:
    // a long series of writes then costs one replacement and lands whole or not at all.
    void beginBatch() { ++batchDepth_; }
    bool endBatch();

private:
    bool store();

    AnsiCodec codec_;
    IniDocument doc_;
    QString path_;
    QString lastError_;
    text::FileFault refusal_ = text::FileFault::None;
    int batchDepth_ = 0;
    bool pending_ = false;
};

} // namespace quarvel

/*
 * Ties an IniDocument to a file path. open() reads or creates the file, the readers parse values
 * from the document, and every writer changes the document and then calls store(), which replaces
 * the file whole. While a batch is open, store() only marks the write pending, and endBatch()
 * writes once when the outermost batch closes. Without a path (after loadFromBytes, or before any
 * open), store() does nothing and changes stay in memory.
 */
#include "platform/ini/ini_file.h"

#include "platform/ini/ini_values.h"
#include "platform/whole_file.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace quarvel {

IniFile::IniFile(AnsiCodec codec) : codec_(codec) {}

bool IniFile::open(const QString& path, OpenMode mode) {
    // Each open starts from a clear error, refusal and pending state; the path is kept even when
    // the open fails.
    path_ = path;
    lastError_.clear();
    refusal_ = text::FileFault::None;
    pending_ = false;
    QFile file(path);
    if (mode == OpenMode::Replace) {
        // Replace reads nothing; the file is first written at the first store.
        doc_ = IniDocument();
        doc_.setEncoding(IniEncoding::Utf16Le);
        return true;
    }
    if (!file.exists()) {
        if (mode == OpenMode::MustExist) {
            lastError_ = QStringLiteral("Cannot open file \"%1\". The file does not exist.").arg(path);
            return false;
        }
        doc_ = IniDocument();
        doc_.setEncoding(IniEncoding::Utf16Le);
        // A new file is written at once; an empty UTF-16LE document is just its byte-order mark.
        const QString reason = WriteFileReplacing(path, doc_.toBytes(codec_));
        if (!reason.isEmpty()) {
            lastError_ = QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
            return false;
        }
        return true;
    }
    // A folder, a device or a pipe is no INI file: reading one could wait or grow for ever.
    const text::FileBytes read = text::ReadRegularFile(path, kIniFileLimit);
    switch (read.fault) {
    case text::FileFault::None:
    // An empty file reads as an empty document.
    case text::FileFault::Empty:
        break;
    case text::FileFault::NotRegular:
        refusal_ = read.fault;
        lastError_ = QStringLiteral("Cannot open file \"%1\". It is no regular file.").arg(path);
        return false;
    case text::FileFault::TooLarge:
        refusal_ = read.fault;
        lastError_ = QStringLiteral("Cannot open file \"%1\". It is larger than %2 bytes.")
                         .arg(path)
                         .arg(kIniFileLimit);
        return false;
    default:
        // Every other fault is reported as Unreadable, with the reader's own reason.
        refusal_ = text::FileFault::Unreadable;
        lastError_ = QStringLiteral("Cannot open file \"%1\". %2").arg(path, read.reason);
        return false;
    }
    doc_ = IniDocument::fromBytes(read.bytes, codec_);
    return true;
}

void IniFile::loadFromBytes(QByteArrayView bytes) {
    path_.clear();
    lastError_.clear();
    refusal_ = text::FileFault::None;
    pending_ = false;
    doc_ = IniDocument::fromBytes(bytes, codec_);
}

QString IniFile::readString(QStringView section, QStringView key, const QString& defaultValue) const {
    return doc_.value(section, key).value_or(defaultValue);
}

int IniFile::readInteger(QStringView section, QStringView key, int defaultValue) const {
    const auto text = doc_.value(section, key);
    // Either an absent key or text that ParseIniInteger rejects gives the default.
    return text ? ParseIniInteger(*text).value_or(defaultValue) : defaultValue;
}

bool IniFile::readBool(QStringView section, QStringView key, bool defaultValue) const {
    const auto text = doc_.value(section, key);
    return text ? ParseIniBool(*text).value_or(defaultValue) : defaultValue;
}

double IniFile::readReal(QStringView section, QStringView key, double defaultValue) const {
    const auto text = doc_.value(section, key);
    return text ? ParseIniReal(*text).value_or(defaultValue) : defaultValue;
}

bool IniFile::writeString(QStringView section, QStringView key, QStringView value) {
    doc_.setValue(section, key, value);
    return store();
}

bool IniFile::writeText(QStringView section, QStringView key, QStringView value) {
    // Keep spares the blanks at the value's ends; writeString trims them.
    doc_.setValue(section, key, value, IniDocument::Blanks::Keep);
    return store();
}

bool IniFile::writeInteger(QStringView section, QStringView key, int value) {
    // Numbers and bools go through writeString, so they are trimmed and stored like any other
    // text.
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(QStringView section, QStringView key, bool value) {
    return writeString(section, key, FormatIniBool(value));
}

bool IniFile::writeReal(QStringView section, QStringView key, double value) {
    // No reader takes an infinite or NaN value back: the key keeps what it holds.
    if (!std::isfinite(value)) return true;
    return writeString(section, key, FormatIniReal(value));
}

bool IniFile::eraseSection(QStringView section) {
    doc_.eraseSection(section);
    return store();
}

bool IniFile::deleteKey(QStringView section, QStringView key) {
    doc_.deleteKey(section, key);
    return store();
}

bool IniFile::endBatch() {
    // An endBatch without a matching beginBatch leaves the depth at zero.
    if (batchDepth_ > 0) --batchDepth_;
    // Inner batches, and batches with no write, return true without touching the file.
    if (batchDepth_ > 0 || !pending_) return true;
    return store();
}

bool IniFile::store() {
    // No path: the change lives in the document alone and counts as stored.
    if (path_.isEmpty()) return true;
    if (batchDepth_ > 0) {
        pending_ = true;
        return true;
    }
    pending_ = false;
    // pending_ is cleared first. A failed write leaves the change in the document and the message
    // in lastError_.
    const QString reason = WriteFileReplacing(path_, doc_.toBytes(codec_));
    if (!reason.isEmpty()) {
        lastError_ = QStringLiteral("Unable to write to %1\n%2").arg(path_, reason);
        return false;
    }
    return true;
}

} // namespace quarvel

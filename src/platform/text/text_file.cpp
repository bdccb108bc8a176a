/*
 * Reads small files and judges whether their bytes are text. ReadSmallFile loads at most limit
 * bytes and records why it could not. ReadRegularFile first refuses paths that are no regular
 * file, and ReadTextFile runs CheckTextBytes on what was read, clearing the bytes on any fault.
 * CheckTextBytes picks UTF-16 or UTF-8 from a byte-order mark or from LooksLikeUtf16Le, decodes
 * strictly through Decoded, and tests every decoded character with IsTextCharacter. With neither a
 * mark nor a UTF-16 guess, it tests the raw bytes instead.
 */
#include "platform/text/text_file.h"

#include <QFile>
#include <QStringDecoder>

#include <sys/stat.h>

namespace quarvel::text {

namespace {

// Every code unit from 0x20 up except DEL counts as text, non-ASCII ones included. The same test
// therefore also serves the raw bytes 0x80 to 0xFF of 8-bit text.
bool IsTextCharacter(char16_t c) {
    if (c >= 0x20 && c != 0x7F) return true;
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v' || c == 0x1A;
}

bool AllText(QStringView text) {
    for (const QChar c : text)
        if (!IsTextCharacter(c.unicode())) return false;
    return true;
}

// Decodes strictly: nothing when a byte sequence is no text in the encoding. Qt's UTF-16 decoder passes a
// lone last byte and unpaired surrogates without an error: they are checked here.
std::optional<QString> Decoded(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    // Any encoding but UTF-8 is handled as UTF-16. An odd byte count can be no UTF-16 text, so it
    // is refused before decoding.
    const bool utf16 = encoding != QStringConverter::Utf8;
    if (utf16 && bytes.size() % 2 != 0) return std::nullopt;
    // Stateless: the single call decodes the whole buffer, keeping no state for a later call.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || (utf16 && !text.isValidUtf16())) return std::nullopt;
    return text;
}

// named gets the encoding name only when decoding fails. Bytes that decode but hold a control
// character give NotText.
FileFault CheckDecoded(QStringConverter::Encoding encoding, QByteArrayView bytes, const char* name,
                       QString* named) {
    const std::optional<QString> text = Decoded(encoding, bytes);
    if (!text) {
        if (named) *named = QLatin1String(name);
        return FileFault::BadEncoding;
    }
    return AllText(*text) ? FileFault::None : FileFault::NotText;
}

} // namespace

FileFault CheckTextBytes(const QByteArray& bytes, QString* encoding) {
    // Checked first, so an empty buffer reaches no decoder.
    if (bytes.isEmpty()) return FileFault::Empty;
    const QByteArrayView view(bytes);
    // The mark is sliced off before decoding, so only the text after it is judged.
    if (bytes.startsWith("\xFF\xFE"))
        return CheckDecoded(QStringConverter::Utf16LE, view.sliced(2), "UTF-16", encoding);
    if (bytes.startsWith("\xFE\xFF"))
        return CheckDecoded(QStringConverter::Utf16BE, view.sliced(2), "UTF-16", encoding);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return CheckDecoded(QStringConverter::Utf8, view.sliced(3), "UTF-8", encoding);
    if (LooksLikeUtf16Le(view)) return CheckDecoded(QStringConverter::Utf16LE, view, "UTF-16", encoding);
    // Valid UTF-8 or 8-bit text: either way a control byte below 0x20 is a control character.
    for (const char b : bytes)
        if (!IsTextCharacter(static_cast<unsigned char>(b))) return FileFault::NotText;
    // Bytes without a mark or a UTF-16 guess are not decoded here, so only control bytes decide.
    return FileFault::None;
}

// With limit 100, a file whose size reads 150 is TooLarge before a byte is read. A pipe is read up
// to 101 bytes, and getting all 101 also means TooLarge.
FileBytes ReadSmallFile(const QString& path, qint64 limit) {
    FileBytes result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.fault = FileFault::Unreadable;
        result.reason = file.errorString();
        return result;
    }
    // A file that cannot say its size (a pipe) is read up to one byte past the limit.
    if (!file.isSequential() && file.size() > limit) {
        result.fault = FileFault::TooLarge;
        return result;
    }
    // Asks for one byte more than the limit, so a file longer than limit shows up as such.
    result.bytes = file.read(limit + 1);
    // A read error drops any bytes already read, so a fault never comes with partial data.
    if (file.error() != QFileDevice::NoError) {
        result.bytes.clear();
        result.fault = FileFault::Unreadable;
        result.reason = file.errorString();
        return result;
    }
    if (result.bytes.size() > limit) {
        result.bytes.clear();
        result.fault = FileFault::TooLarge;
        return result;
    }
    // An empty file gives Empty with no reason; only Unreadable fills reason here.
    if (result.bytes.isEmpty()) result.fault = FileFault::Empty;
    return result;
}

// stat follows symbolic links, so a link to a regular file is accepted. If stat fails, as for a
// missing path, ReadSmallFile runs and reports the failure as Unreadable with the system's reason.
FileBytes ReadRegularFile(const QString& path, qint64 limit) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        FileBytes result;
        result.fault = FileFault::NotRegular;
        return result;
    }
    return ReadSmallFile(path, limit);
}

// On BadEncoding, CheckTextBytes writes the encoding's name into reason.
FileBytes ReadTextFile(const QString& path, qint64 limit) {
    FileBytes result = ReadSmallFile(path, limit);
    if (result.fault != FileFault::None) return result;
    result.fault = CheckTextBytes(result.bytes, &result.reason);
    if (result.fault != FileFault::None) result.bytes.clear();
    return result;
}

// Samples at most the first 4096 code units. "AB" in UTF-16LE is 41 00 42 00: 2 pairs, 2 zero high
// bytes and 0 zero low bytes, so 4 > 2 and 0 < 2 give true. In UTF-16BE (00 41 00 42) the zeros
// are low bytes, so the result is false.
bool LooksLikeUtf16Le(QByteArrayView bytes) {
    if (bytes.size() < 2 || bytes.size() % 2 != 0) return false;
    const qsizetype pairs = std::min<qsizetype>(bytes.size() / 2, 4096);
    qsizetype zeroHigh = 0;
    qsizetype zeroLow = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        if (bytes[2 * i] == 0) ++zeroLow;
        if (bytes[2 * i + 1] == 0) ++zeroHigh;
    }
    return zeroHigh * 2 > pairs && zeroLow < zeroHigh;
}

} // namespace quarvel::text

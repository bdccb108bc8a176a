/*
 * Converts remarks between the memo's text and file bytes. Writing always produces UTF-16LE with a
 * byte-order mark and CR LF after every line. Reading accepts any of three byte-order marks,
 * unmarked UTF-8, or the ANSI code page. SaveRemarkFile and LoadRemarkFile wrap these conversions
 * around a replacing file writer and a size-limited reader, whose fault becomes the program's
 * message.
 */
#include "frame/remark_file.h"

#include "frame/remarks.h"
#include "language/file_refusal.h"
#include "platform/text/ansi_codec.h"
#include "platform/text/text_file.h"
#include "platform/whole_file.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>

namespace quarvel {

namespace {

// The byte-order mark is taken off by the caller: a U+FEFF after it is the text's own character.
QString Decode(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    // ConvertInitialBom keeps a leading U+FEFF as a character of the text rather than taking it as
    // a second mark.
    QStringDecoder decoder(encoding,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

bool IsValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The decoded text is thrown away; only the decoder's error flag decides whether the bytes are
    // UTF-8.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

QByteArray RemarkFileBytes(const QString& remark) {
    QByteArray bytes("\xFF\xFE", 2);
    if (remark.isEmpty()) return bytes;
    QString text = remark;
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // The last line gets a break too. For example, "a\nb" becomes "a\r\nb\r\n", which is 14 bytes
    // after FF FE.
    text += QStringLiteral("\r\n");
    bytes.reserve(2 + text.size() * 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The low byte comes first, as UTF-16LE requires; U+00E9 is written as E9 00.
        bytes.append(static_cast<char>(u & 0xFF));
        bytes.append(static_cast<char>(u >> 8));
    }
    return bytes;
}

QString RemarkFromFileBytes(const QByteArray& bytes) {
    QString text;
    if (bytes.startsWith("\xFF\xFE"))
        text = Decode(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    else if (bytes.startsWith("\xFE\xFF"))
        text = Decode(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    else if (bytes.startsWith("\xEF\xBB\xBF"))
        text = Decode(QStringConverter::Utf8, QByteArrayView(bytes).sliced(3));
    else if (IsValidUtf8(bytes))
        text = Decode(QStringConverter::Utf8, bytes);
    else
        text = text::FromAnsi(bytes);
    // CR LF is replaced first so that it becomes one break rather than two. A lone CR is handled
    // afterwards.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Only one trailing break is removed, which undoes the writer's own. "a\n\n" becomes "a\n", so
    // a remark that ends in an empty line survives a round trip.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text;
}

QString RemarkSaveName(const QString& chosen) {
    // The match is anywhere in the name and ignores case. "notes.Txt.bak" is kept as it is, while
    // "remark" becomes "remark.txt".
    return chosen.toUpper().contains(QLatin1String(".TXT")) ? chosen : chosen + QStringLiteral(".txt");
}

std::optional<QString> SaveRemarkFile(const QString& path, const QString& remark) {
    const QString failure = WriteFileReplacing(path, RemarkFileBytes(remark));
    // An empty failure text from the writer means the write succeeded.
    if (!failure.isEmpty()) return failure;
    return std::nullopt;
}

RemarkFileRead LoadRemarkFile(const QString& path) {
    const text::FileBytes read = text::ReadTextFile(path, kRemarkFileLimit);
    if (read.fault != text::FileFault::None) return {QString(), FileFaultText(read, kRemarkFileLimit)};
    return {RemarkFromFileBytes(read.bytes), std::nullopt};
}

} // namespace quarvel

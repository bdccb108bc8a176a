/*
 * Turns a file reader's fault into words. FileFaultText maps each fault to its message.
 * IniTextRefusal first checks the bytes as text, then refuses the UTF-16 forms the caller says it
 * cannot read.
 */
#include "language/file_refusal.h"

#include "language/message_texts.h"

namespace quarvel {

QString FileRefusalMessage(const QString& fileName, const QString& why) {
    return FormatText(MessageTextId::strErrFileToLoad, {fileName, why});
}

QString FileFaultText(const text::FileBytes& read, qint64 limit) {
    using F = text::FileFault;
    switch (read.fault) {
    case F::None:
        return {};
    case F::Unreadable:
        // The reader's own reason is passed on as it stands.
        return read.reason;
    case F::Empty:
        return Text(MessageTextId::strFileEmpty);
    case F::TooLarge:
        return FormatText(MessageTextId::strFileTooLarge, {QString::number(limit)});
    case F::NotText:
        return Text(MessageTextId::strFileNotText);
    case F::NotRegular:
        return Text(MessageTextId::strFileNotRegular);
    case F::BadEncoding:
        return FormatText(MessageTextId::strFileBadEncoding, {read.reason});
    }
    // Reached only for a fault value outside the listed cases.
    return {};
}

QString IniTextRefusal(const QByteArray& bytes, bool takesUtf16Be, bool takesUnmarkedUtf16) {
    text::FileBytes read;
    read.fault = text::CheckTextBytes(bytes, &read.reason);
    if (read.fault != text::FileFault::None) return FileFaultText(read, bytes.size());
    // Valid text, but read as 8-bit text its characters would be lost: say which encoding it is.
    if (!takesUtf16Be && bytes.startsWith("\xFE\xFF"))
        return FormatText(MessageTextId::strFileEncodingNotRead, {QStringLiteral("UTF-16BE")});
    // Bytes that start with the little-endian mark skip this test, so marked UTF-16LE passes here.
    if (!takesUnmarkedUtf16 && !bytes.startsWith("\xFF\xFE") && text::LooksLikeUtf16Le(bytes))
        return FormatText(MessageTextId::strFileEncodingNotRead,
                          {QStringLiteral("UTF-16LE without its byte-order mark")});
    return {};
}

} // namespace quarvel

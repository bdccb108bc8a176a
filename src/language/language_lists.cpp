/*
 * Reads and writes numbered item lists in language sections, and transliterates Cyrillic text to
 * Latin letters. The byte form maps Windows-1251 codes through kLatin; the QChar form maps А..я
 * onto those codes and reuses the byte form. TranslitLanguageFile decodes a file with Windows-1251
 * as the 8-bit fallback and transliterates each line. It writes Windows-1251 when every line
 * survives that code page, otherwise UTF-16LE.
 */
#include "language/language_lists.h"

#include "platform/text/ansi_codec.h"
#include "platform/whole_file.h"

#include <QFile>

namespace quarvel {

namespace {

// Capitals of the Windows-1251 letters 192..223; the small letters 224..255 give the same in small form.
constexpr char kLatin[33] = "ABVGDEZZIJKLMNOPRSTUFHC4SS'Y'EUY";

QString Decode1251(QByteArrayView bytes) {
    return text::DecodeAnsi(bytes.toByteArray(), text::CodePage::Windows1251);
}

// The text is encoded and then decoded again. Any difference means a character has no byte in
// Windows-1251, and then nothing is appended to out.
bool Encode1251(QStringView text, QByteArray& out) {
    const QString whole = text.toString();
    const QByteArray bytes = text::EncodeAnsi(whole, text::CodePage::Windows1251);
    if (text::DecodeAnsi(bytes, text::CodePage::Windows1251) != whole) return false;
    out.append(bytes);
    return true;
}

// The codec that decodeText falls back to when a file is not UTF-8.
const AnsiCodec kWindows1251{&Decode1251, &Encode1251};

// Same layout as TQvCustomIni::toUtf16LeBytes: the mark FF FE, low byte first, CR LF after every
// line.
QByteArray Utf16LeWithCrLf(const QStringList& lines) {
    QByteArray out("\xFF\xFE");
    auto put = [&out](char16_t c) {
        out.append(static_cast<char>(c & 0xFF));
        out.append(static_cast<char>(c >> 8));
    };
    for (const QString& line : lines) {
        for (QChar c : line)
            put(c.unicode());
        put(u'\r');
        put(u'\n');
    }
    return out;
}

} // namespace

QStringList ReadIniItemList(const TQvCustomIni& ini, QStringView section) {
    // The count includes duplicate key lines and keys of any name, such as "x"; such keys are
    // counted but never read by number.
    const qsizetype count = ini.ReadSection(section).size();
    QStringList items;
    items.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        items.append(ini.ReadString(section, QString::number(i), QString()));
    return items;
}

void WriteIniItemList(TQvCustomIni& ini, QStringView section, const QStringList& items) {
    // An empty list writes nothing, not even the section header.
    if (items.isEmpty()) return;
    ini.addSection(section);
    // Each write goes first in the section: the last item is written first.
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        ini.WriteString(section, QString::number(i), items.at(i));
}

bool HasNonAsciiChar(QStringView text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80) return true;
    return false;
}

unsigned char TranslitChar(unsigned char c) {
    if (c < 192) return c;
    // (c - 192) % 32 gives a capital and its small form, 32 codes apart, the same slot: 193 and
    // 225 both use slot 1. The small form lowers the Latin character only when it is a letter
    // A..Z; other characters in the slot stay as they are.
    const char latin = kLatin[(c - 192) % 32];
    const bool small = c >= 224 && latin >= 'A' && latin <= 'Z';
    return static_cast<unsigned char>(small ? latin + ('a' - 'A') : latin);
}

QChar TranslitChar(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x0410 || u > 0x044F) return c; // А .. я
    // 0x0410..0x044F match bytes 192..255 one to one, so 0x0430 gives byte 224. Characters outside
    // that range, Ё (0x0401) among them, are returned unchanged.
    return QChar(char16_t(TranslitChar(static_cast<unsigned char>(192 + (u - 0x0410)))));
}

QByteArray TranslitString(const QByteArray& text) {
    QByteArray out = text;
    for (char& c : out)
        c = static_cast<char>(TranslitChar(static_cast<unsigned char>(c)));
    return out;
}

QString TranslitString(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        c = TranslitChar(c);
    return out;
}

QStringList TranslitStrings(const QStringList& source) {
    QStringList target;
    target.reserve(source.size());
    for (const QString& line : source)
        target.append(TranslitString(line));
    return target;
}

bool TranslitLanguageFile(const QString& sourceName, const QString& targetName, QString* error) {
    QFile source(sourceName);
    if (!source.open(QIODevice::ReadOnly)) {
        if (error) *error = source.errorString();
        return false;
    }
    const QByteArray bytes = source.readAll();
    // The source is read whole and closed before the target is written.
    source.close();
    const QStringList lines =
        TranslitStrings(TQvCustomIni::splitLines(TQvCustomIni::decodeText(bytes, kWindows1251)));

    QByteArray out;
    bool ansi = true;
    for (const QString& line : lines) {
        // At the first line that Windows-1251 lacks, the bytes gathered so far are discarded and
        // the whole text is written again as UTF-16LE.
        if (!Encode1251(line, out)) {
            ansi = false;
            break;
        }
        out.append("\r\n");
    }
    if (!ansi) out = Utf16LeWithCrLf(lines);

    // An empty answer means the write succeeded; otherwise it holds the failure text.
    const QString failure = WriteFileReplacing(targetName, out);
    if (!failure.isEmpty()) {
        if (error) *error = QStringLiteral("Unable to write to %1\n%2").arg(targetName, failure);
        return false;
    }
    return true;
}

} // namespace quarvel

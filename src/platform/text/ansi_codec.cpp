/*
 * Converts between UTF-16 text and the Windows-1251 and Windows-1252 single-byte code pages.
 * Decoding passes bytes below 0x80 through and looks the others up in a 128-entry table; encoding
 * uses a 65536-entry reverse table per page, built on first use, that maps each UTF-16 unit to its
 * byte or -1. The program-wide page sits in the TextConventions installed through an
 * InstalledSlot; ToAnsi, FromAnsi and ThroughAnsi use whichever page it holds, and Windows-1251
 * when none is installed.
 */
#include "platform/text/ansi_codec.h"

#include "platform/text/conventions.h"

#include <array>
#include <cstdint>

namespace quarvel::text {

namespace {

using UpperHalf = std::array<char16_t, 128>;

// Bytes 0x80..0xFF. Bytes the code page leaves undefined carry the control character of their own number.
constexpr UpperHalf kWindows1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

// Built at compile time: the first 32 entries come from kLow, and the rest equal their own byte,
// e.g. index 40 is byte 0xA8 and maps to U+00A8.
constexpr UpperHalf MakeWindows1252() {
    UpperHalf table{};
    constexpr char16_t kLow[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98
    };
    for (int i = 0; i < 32; ++i)
        table[i] = kLow[i];
    // 0xA0..0xFF are Latin-1.
    for (int i = 32; i < 128; ++i)
        table[i] = static_cast<char16_t>(0x80 + i);
    return table;
}

constexpr UpperHalf kWindows1252 = MakeWindows1252();

// Any value not named in the switch, such as a CodePage cast from another number, falls back to
// Windows-1251.
const UpperHalf& TableOf(CodePage page) {
    switch (page) {
    case CodePage::Windows1252:
        return kWindows1252;
    case CodePage::Windows1251:
        break;
    }
    return kWindows1251;
}

// Reverse lookup for one code page: UTF-16 unit -> byte, or -1. Built once per page.
struct ReverseTable {
    // int16_t holds -1 and every byte 0..255; 0x10000 entries cover every UTF-16 unit, 128 KiB per
    // table.
    std::array<int16_t, 0x10000> byteOf{};
    explicit ReverseTable(const UpperHalf& upper) {
        byteOf.fill(-1);
        for (int b = 0; b < 0x80; ++b)
            byteOf[b] = static_cast<int16_t>(b);
        // Each upper entry points back to its byte 0x80 + i, so characters the table lists encode
        // to the byte they decode from.
        for (int i = 0; i < 128; ++i)
            byteOf[upper[i]] = static_cast<int16_t>(0x80 + i);
    }
};

const ReverseTable& ReverseOf(CodePage page) {
    // Function-local statics: each table is built once, on first use, and shared afterwards.
    static const ReverseTable k1251(kWindows1251);
    static const ReverseTable k1252(kWindows1252);
    return page == CodePage::Windows1252 ? k1252 : k1251;
}

} // namespace

QByteArray EncodeAnsi(const QString& text, CodePage page) {
    const ReverseTable& reverse = ReverseOf(page);
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // For a valid pair the index skips the low unit and the lookup uses the high surrogate,
        // which no table maps, so the pair yields a single "?".
        const char16_t unit = text.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode()))
            ++i; // one character, one substitute
        const int16_t b = reverse.byteOf[unit];
        out.append(b < 0 ? kMissingCharacter : static_cast<char>(static_cast<uint8_t>(b)));
    }
    return out;
}

QString DecodeAnsi(const QByteArray& bytes, CodePage page) {
    const UpperHalf& upper = TableOf(page);
    QString out;
    // One byte always gives one UTF-16 unit, so the result is sized up front and filled in place.
    out.resize(bytes.size());
    QChar* dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        dst[i] = QChar(b < 0x80 ? char16_t(b) : upper[b - 0x80]);
    }
    return out;
}

QString CharactersOutside(const QString& text, CodePage page) {
    const ReverseTable& reverse = ReverseOf(page);
    QString missing;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        // A lone surrogate stays one unit and, having no byte, is reported on its own.
        qsizetype length = 1;
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode()))
            length = 2;
        const QString character = text.mid(i, length);
        i += length - 1;
        // Single units with a byte are skipped; a pair is always reported because the tables map
        // only single units.
        if (length == 1 && reverse.byteOf[unit] >= 0) continue;
        // The contains check reports each character once in first-seen order; it scans the result
        // so far, so its cost grows with the number of distinct missing characters.
        if (!missing.contains(character)) missing += character;
    }
    return missing;
}

QString CodePageName(CodePage page) {
    // The enum values are the page numbers, e.g. Windows1252 gives "Windows-1252".
    return QStringLiteral("Windows-%1").arg(static_cast<int>(page));
}

CodePage CodePageOfLocale(const QLocale& locale) {
    // Only the script is tested, so every Cyrillic-script locale gets 1251 and every other one
    // 1252.
    return locale.script() == QLocale::CyrillicScript ? CodePage::Windows1251 : CodePage::Windows1252;
}

namespace {

// The slot starts empty; until a TextConventions is installed, the page read below falls back to
// Windows-1251.
InstalledSlot<TextConventions> installedConventions;

} // namespace

TextConventions* InstalledTextConventions() {
    return installedConventions.get();
}

TextConventions* SetTextConventions(TextConventions* conventions) {
    return installedConventions.install(conventions);
}

CodePage AnsiCodePage() {
    const TextConventions* conventions = InstalledTextConventions();
    // The page is read through load(), matching the store() in SetAnsiCodePage.
    return conventions ? conventions->codePage.load() : CodePage::Windows1251;
}
void SetAnsiCodePage(CodePage page) {
    TextConventions* conventions = InstalledTextConventions();
    // Setting needs installed conventions: debug builds assert, release builds drop the change.
    Q_ASSERT(conventions);
    if (conventions) conventions->codePage.store(page);
}

QByteArray ToAnsi(const QString& text) {
    return EncodeAnsi(text, AnsiCodePage());
}
QString FromAnsi(const QByteArray& bytes) {
    return DecodeAnsi(bytes, AnsiCodePage());
}
QString ThroughAnsi(const QString& text) {
    // Any character without a byte in the current page comes back as "?".
    return FromAnsi(ToAnsi(text));
}

} // namespace quarvel::text

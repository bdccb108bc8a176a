/*
 * Tests how numbered item lists are read from and written to an in-memory INI object, how
 * non-ASCII text is detected, and how bytes, strings and whole language files are transliterated.
 * Three small helpers build UTF-16LE bytes and read or write files. With them the tests compare
 * exact bytes, including the byte-order mark, the line ends and the encoding that
 * TranslitLanguageFile picks for its output. Each file test works in its own QTemporaryDir, so no
 * test sees another's files.
 */
#include "language/language_lists.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// Builds the bytes a UTF-16LE file holds: the FF FE byte-order mark, then each UTF-16 code unit as
// low byte then high byte. For example, "A" (0x0041) becomes FF FE 41 00. Characters outside the
// BMP are already two code units in QString, so they come out as a surrogate pair.
QByteArray Utf16Le(const QString& text) {
    QByteArray out("\xFF\xFE");
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// Returns a marker instead of an empty array on failure, so a missing target can never match an
// expected empty result by accident.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// True only when the file opens and every byte is written. WriteOnly truncates an existing file,
// so earlier contents never survive.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

TEST(ItemLists, ReadFetchesByNumberAsManyAsTheSectionHasKeys) {
    const TQvCustomIni ini = TQvCustomIni::fromBytes("[cbA]\r\n0=zero\r\n1=one\r\n3=three\r\n"
                                                   "[CBB]\r\n1= b1 \r\n0=b0\r\n"
                                                   "[cbC]\r\n; a note\r\n\r\n");
    // cbA has three keys (0, 1 and 3), so indexes 0 to 2 are read. Index 2 is absent and yields an
    // empty string, and "three" under key 3 is never reached.
    EXPECT_EQ(ReadIniItemList(ini, u"cbA"), QStringList({"zero", "one", ""}));
    // The header [CBB] is found under the name cbB, so section names match regardless of case.
    // Items come back in key order, not file order, and keep their surrounding blanks.
    EXPECT_EQ(ReadIniItemList(ini, u"cbB"), QStringList({"b0", " b1 "}));
    // A comment line and a blank line are not keys, so this section gives the same empty list as
    // one that does not exist.
    EXPECT_TRUE(ReadIniItemList(ini, u"cbC").isEmpty());
    EXPECT_TRUE(ReadIniItemList(ini, u"cbMissing").isEmpty());
}

// Lists are written as new sections after the existing ones, with keys numbered from 0 and CRLF
// line ends. An empty item is still written as a bare "2=".
TEST(ItemLists, WriteWritesEveryNonEmptyList) {
    TQvCustomIni ini = TQvCustomIni::fromBytes("[fmMain]\r\nfmMain.Caption=Quarvel\r\n");
    WriteIniItemList(ini, u"cbAscii", {"Hann", "Hamming", ""});
    WriteIniItemList(ini, u"cbEmpty", {});
    WriteIniItemList(ini, u"knOsc", {QString::fromUtf16(u"5 В"), "1 mV"});
    // An empty list creates no section at all.
    EXPECT_FALSE(ini.hasSection(u"cbEmpty"));
    // Utf16Le supplies the byte-order mark, so the serialized form must start with it too. The
    // Cyrillic letter in knOsc survives because the output is UTF-16.
    EXPECT_EQ(ini.toUtf16LeBytes(), Utf16Le(QString::fromUtf16(u"[fmMain]\r\nfmMain.Caption=Quarvel\r\n"
                                                               u"[cbAscii]\r\n0=Hann\r\n1=Hamming\r\n2=\r\n"
                                                               u"[knOsc]\r\n0=5 В\r\n1=1 mV\r\n")));
    EXPECT_EQ(ReadIniItemList(ini, u"cbAscii"), QStringList({"Hann", "Hamming", ""}));
    // A second write of the list answers first.
    WriteIniItemList(ini, u"cbAscii", {"Blackman"});
    EXPECT_EQ(ini.value(u"cbAscii", u"0"), "Blackman");
}

// Only code points from 0x80 upward count. DEL (0x7F) and the empty string give false.
TEST(ItemLists, NonAsciiCharacters) {
    const std::pair<const char16_t*, bool> cases[] = {
        {u"", false},   {u"Plain text 0-9 ~", false}, {u"\x7F", false}, {u"\x80", true}, {u"é", true},
        {u"Код", true},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(HasNonAsciiChar(QString::fromUtf16(text)), expected)
            << QString::fromUtf16(text).toStdString();
}

TEST(Translit, Bytes) {
    const std::pair<unsigned char, unsigned char> cases[] = {
        {192, 'A'}, {215, '4'}, {250, '\''}, {65, 65},    {168, 168},  {184, 184}, {191, 191},
        {223, 'Y'}, {224, 'a'}, {247, '4'},  {220, '\''}, {252, '\''}, {255, 'y'}, {0, 0},
    };
    // Bytes below 192, such as 0, 65, 168, 184 and 191, pass through unchanged. Several inputs
    // share one output: 215 and 247 both give '4', and 220, 250 and 252 all give an apostrophe.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TranslitChar(in), out) << int(in);
    QByteArray capitals, smalls;
    // Collects the 32 bytes 192 to 223 in capitals and, at c + 32, the 32 bytes 224 to 255 in
    // smalls.
    for (int c = 192; c < 224; ++c) {
        capitals.append(static_cast<char>(c));
        smalls.append(static_cast<char>(c + 32));
    }
    // Each byte maps to exactly one character, so both results keep their length of 32.
    EXPECT_EQ(TranslitString(capitals), QByteArray("ABVGDEZZIJKLMNOPRSTUFHC4SS'Y'EUY"));
    EXPECT_EQ(TranslitString(smalls), QByteArray("abvgdezzijklmnoprstufhc4ss'y'euy"));
    // In a mixed array, each byte is handled on its own. 0x41 and 0xA8 fall below 192 and are
    // copied as they are.
    EXPECT_EQ(TranslitString(QByteArray("\xC0\xD7\xFA\x41\xA8")), QByteArray("A4'A\xA8"));
}

TEST(Translit, UnicodeLinesKeepWhatIsNotCyrillic) {
    // The QString overload changes only the Cyrillic letters it maps. Ё, é, punctuation and the
    // $13$ marker stay as they are, so "Ёж" becomes "Ёz".
    EXPECT_EQ(TranslitString(QString::fromUtf16(u"Частота, Гц; Ёж é $13$")),
              QString::fromUtf16(u"4astota, Gc; Ёz é $13$"));
    // Elements are converted one by one. The list keeps its length, empty entries included.
    EXPECT_EQ(TranslitStrings({QString::fromUtf16(u"[fmMain]"), QString::fromUtf16(u"a=Щука"), ""}),
              QStringList({"[fmMain]", "a=Suka", ""}));
}

// The exporter writes UTF-16LE: the file is decoded before it is transliterated, and comes out as 8-bit text.
TEST(Translit, ExportedFileBecomesWindows1251) {
    QTemporaryDir dir;
    const QString source = QDir(dir.path()).filePath("Russian.ini");
    const QString target = QDir(dir.path()).filePath("Translit.ini");
    // Built from UTF-8 with LF line ends and then saved as UTF-16LE. The source therefore differs
    // from the expected output in encoding, byte-order mark and line ends.
    TQvCustomIni exported = TQvCustomIni::fromBytes(QString::fromUtf16(u"[fmMain]\n[string]\n").toUtf8());
    exported.WriteString(u"fmMain", u"fmMain.Caption", QString::fromUtf16(u"Осциллограф"));
    exported.WriteString(u"string", u"strChOn", QString::fromUtf16(u"Вкл$13$Ъ"));
    WriteIniItemList(exported, u"cbWin", {QString::fromUtf16(u"Хэмминг"), QString::fromUtf16(u"Ёлка")});
    ASSERT_TRUE(WriteAll(source, exported.toUtf16LeBytes()));
    // Pre-filling the target with longer text shows that it is replaced whole rather than
    // overwritten in place.
    ASSERT_TRUE(WriteAll(target, "older and longer contents of the target file"));

    QString error;
    ASSERT_TRUE(TranslitLanguageFile(source, target, &error)) << error.toStdString();
    // The output is 8-bit with no byte-order mark and CRLF line ends. The sections written after
    // loading, cbWin among them, appear in write order. Ё is kept and stored as the single byte
    // 0xA8.
    EXPECT_EQ(ReadAll(target),
              QByteArray("[fmMain]\r\nfmMain.Caption=Oscillograf\r\n[string]\r\nstrChOn=Vkl$13$'\r\n"
                         "[cbWin]\r\n0=Hemming\r\n1=\xA8lka\r\n"));

    // An 8-bit source is Windows-1251, line ends of any kind.
    ASSERT_TRUE(WriteAll(source, "[s]\nk=\xD7\xE0\xF1\rx=1"));
    // Both the bare LF and the lone CR split lines, and the last line, which has no ending, still
    // gets CRLF in the output.
    ASSERT_TRUE(TranslitLanguageFile(source, target, &error));
    EXPECT_EQ(ReadAll(target), QByteArray("[s]\r\nk=4as\r\nx=1\r\n"));
}

TEST(Translit, LettersTheCodePageLacksKeepTheFileUtf16) {
    QTemporaryDir dir;
    const QString source = QDir(dir.path()).filePath("mixed.ini");
    const QString target = QDir(dir.path()).filePath("out.ini");
    // ö and ß cannot be stored in the 8-bit form, so the output stays UTF-16LE with its byte-order
    // mark. Cyrillic letters are still transliterated, and line ends still become CRLF.
    ASSERT_TRUE(WriteAll(source, Utf16Le(QString::fromUtf16(u"[s]\nk=Größe Ток\n"))));
    ASSERT_TRUE(TranslitLanguageFile(source, target));
    EXPECT_EQ(ReadAll(target), Utf16Le(QString::fromUtf16(u"[s]\r\nk=Größe Tok\r\n")));
}

TEST(Translit, FailuresAreReported) {
    QTemporaryDir dir;
    QString error;
    // A missing source must return false and fill in the error text.
    EXPECT_FALSE(TranslitLanguageFile(QDir(dir.path()).filePath("missing.ini"),
                                      QDir(dir.path()).filePath("t.ini"), &error));
    EXPECT_FALSE(error.isEmpty());
    // No target file is created when the source cannot be read.
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("t.ini")));
    const QString source = QDir(dir.path()).filePath("s.ini");
    ASSERT_TRUE(WriteAll(source, "[s]\r\n"));
    // The error is cleared first, so the next check proves that the second failure sets it by
    // itself.
    error.clear();
    // The target's folder does not exist, so writing fails even though the source is readable.
    EXPECT_FALSE(TranslitLanguageFile(source, QDir(dir.path()).filePath("no/such/folder/t.ini"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

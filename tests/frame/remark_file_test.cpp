/*
 * Checks remark text files. RemarkFileBytes writes UTF-16LE with a byte order mark and CR LF after
 * every line. RemarkFromFileBytes and LoadRemarkFile read UTF-16 in either byte order and UTF-8
 * with or without a mark, falling back to the current ANSI code page. RemarkSaveName decides when
 * .txt is appended. SaveRemarkFile returns an error text on failure and keeps the old file. Tests
 * that read ANSI set the process-wide code page first.
 */
#include "frame/remark_file.h"

#include "platform/text/ansi_codec.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace quarvel;

namespace {

// Fixture files live in the source tree and are found through the QUARVEL_SOURCE_DIR macro given
// by the build.
QString Fixture(const char* name) {
    return QStringLiteral(QUARVEL_SOURCE_DIR "/tests/frame/data/remarks/") + QLatin1String(name);
}

TEST(RemarkFile, BytesAreUtf16LeWithBomAndCrLfAfterEveryLine) {
    // The explicit length of 14 keeps the embedded zero bytes. That is 2 for the mark plus 6 for
    // each line, "a" and U+00E9, each followed by CR LF in UTF-16LE.
    const QByteArray expected("\xFF\xFE"
                              "a\0\r\0\n\0"
                              "\xE9\x00\r\0\n\0",
                              14);
    EXPECT_EQ(RemarkFileBytes(QStringLiteral("a\n\u00E9")), expected);
    // An empty text is just the 2-byte mark, with no line break at all.
    EXPECT_EQ(RemarkFileBytes(QString()), QByteArray("\xFF\xFE", 2));
    // An empty last line is a line of its own.
    EXPECT_EQ(RemarkFileBytes(QStringLiteral("a\n")), QByteArray("\xFF\xFE"
                                                                 "a\0\r\0\n\0\r\0\n\0",
                                                                 12));
}

// ".txt" is searched for anywhere in the name, in any letter case. "my.txt.bak" and "NOTES.TXT"
// stay as chosen, while "a.text" does not contain it and gets ".txt" appended.
TEST(RemarkFile, SaveNameGetsTxtOnlyWithoutTxtAnywhere) {
    const struct {
        const char* chosen;
        const char* saved;
    } cases[] = {
        {"/d/notes", "/d/notes.txt"}, {"/d/my.txt.bak", "/d/my.txt.bak"}, {"/d/NOTES.TXT", "/d/NOTES.TXT"},
        {"/d/a.Txt", "/d/a.Txt"},     {"/d/a.text", "/d/a.text.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemarkSaveName(QLatin1String(c.chosen)), QLatin1String(c.saved)) << c.chosen;
}

TEST(RemarkFile, ReadsEveryEncodingOfTheFixtures) {
    const QString mixed = QStringLiteral("Gr\u00F6\u00DFe \u041A\u043E\u0434 \u65E5\u672C\nsecond line");
    const struct {
        const char* file;
        QString text;
    } cases[] = {
        {"utf16le.txt", mixed},
        {"utf16be.txt", mixed},
        {"utf8_bom.txt", mixed},
        {"utf8_plain.txt", mixed},
        {"cp1251.txt",
         QStringLiteral("\u041A\u043E\u0434 \u043F\u0440\u0438\u0431\u043E\u0440\u0430\nsecond line")},
    };
    // The cp1251 fixture can only be read as ANSI, so the code page must be set before the loop.
    // The other fixtures must decode to the same mixed text whatever the code page.
    text::SetAnsiCodePage(text::CodePage::Windows1251);
    for (const auto& c : cases) {
        const RemarkFileRead read = LoadRemarkFile(Fixture(c.file));
        EXPECT_FALSE(read.error) << c.file;
        EXPECT_EQ(read.text, c.text) << c.file;
    }
}

TEST(RemarkFile, BytesThatAreNoUtf8AreAnsi) {
    text::SetAnsiCodePage(text::CodePage::Windows1252);
    // 0xE9 followed by CR is not valid UTF-8, so the bytes fall back to the chosen code page. A
    // trailing CR LF, or a lone CR, is not part of the text.
    EXPECT_EQ(RemarkFromFileBytes(QByteArray("caf\xE9\r\n")), QStringLiteral("caf\u00E9"));
    text::SetAnsiCodePage(text::CodePage::Windows1251);
    EXPECT_EQ(RemarkFromFileBytes(QByteArray("\xEA\r")), QStringLiteral("\u043A"));
}

TEST(RemarkFile, RoundTripKeepsCharactersOutsideTheCodePage) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.txt"));
    // The emoji lies outside the Basic Multilingual Plane and outside any single-byte code page.
    // The empty line before "last" must survive too. SaveRemarkFile returns an optional error
    // text, so no value means success.
    const QString text = QStringLiteral("Gr\u00F6\u00DFe \u041A\u043E\u0434 \u65E5\u672C ") +
                         QString::fromUtf8("😀") + QStringLiteral("\n\nlast");
    ASSERT_FALSE(SaveRemarkFile(path, text));
    const RemarkFileRead read = LoadRemarkFile(path);
    EXPECT_FALSE(read.error);
    EXPECT_EQ(read.text, text);
}

// Only the one mark at the start of the bytes is the file's: a text that begins with U+FEFF keeps it,
// in every encoding.
TEST(RemarkFile, ATextBeginningWithAByteOrderMarkKeepsIt) {
    const QString text = QStringLiteral("\uFEFFa\nb");
    EXPECT_EQ(RemarkFromFileBytes(RemarkFileBytes(text)), text);
    // Two marks in UTF-16LE, then two in UTF-16BE, then two in UTF-8: the first mark is dropped
    // and the second stays as U+FEFF.
    EXPECT_EQ(RemarkFromFileBytes(QByteArray("\xFF\xFE\xFF\xFE"
                                             "a\0",
                                             6)),
              QStringLiteral("\uFEFFa"));
    EXPECT_EQ(RemarkFromFileBytes(QByteArray("\xFE\xFF\xFE\xFF\0a", 6)), QStringLiteral("\uFEFFa"));
    EXPECT_EQ(RemarkFromFileBytes(QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                             "a")),
              QStringLiteral("\uFEFFa"));
    // A single UTF-8 mark is the file's own and is dropped entirely.
    EXPECT_EQ(RemarkFromFileBytes(QByteArray("\xEF\xBB\xBF"
                                             "a")),
              QStringLiteral("a"));
}

TEST(RemarkFile, FailedSaveIsReportedAndLeavesTheOldFile) {
    QTemporaryDir dir;
    // Saving into a folder that does not exist fails with an error.
    EXPECT_TRUE(SaveRemarkFile(dir.filePath(QStringLiteral("missing/r.txt")), QStringLiteral("x")));
    // Root is not stopped by permission bits, so the read-only folder would not block the write.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const QString path = dir.filePath(QStringLiteral("old.txt"));
    WriteFileBytes(path, "old contents");
    // Only the folder loses its write bit, while the file keeps its own, yet the test expects an
    // error and the old bytes untouched. The permissions are restored before the checks so
    // QTemporaryDir can still delete the folder.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const std::optional<QString> error = SaveRemarkFile(path, QStringLiteral("new"));
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(error);
    EXPECT_EQ(ReadFileBytes(path), QByteArray("old contents"));
}

TEST(RemarkFile, UnreadableFileIsReported) {
    const RemarkFileRead read = LoadRemarkFile(QStringLiteral("/nonexistent/remark.txt"));
    EXPECT_TRUE(read.error);
}

} // namespace

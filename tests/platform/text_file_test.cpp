/*
 * Tests CheckTextBytes, which sorts bytes into empty, text, not text, or badly encoded. For a bad
 * encoding it also names the encoding that the byte-order mark announced. It then tests the size
 * limit that ReadTextFile and ReadSmallFile apply, and their report for a missing file.
 */
#include "platform/text/text_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quarvel;
using text::FileFault;

// CR, LF, tab, form feed and 0x1A pass, but a zero byte, escape or BEL marks the bytes as not
// text. UTF-16 without a mark is still taken as text. The encoding name is filled only for
// BadEncoding, and both byte orders report UTF-16.
TEST(TextFile, TellsTextFromWhatIsNone) {
    const struct {
        const char* what;
        QByteArray bytes;
        FileFault fault;
        const char* encoding;
    } cases[] = {
        {"nothing", QByteArray(), FileFault::Empty, ""},
        {"ASCII with CR LF and tabs", "[main]\r\nname0=A\t0\r\n", FileFault::None, ""},
        {"Windows-1251 letters", "\xCA\xEE\xE4\r\n", FileFault::None, ""},
        {"UTF-8 letters",
         "Gr\xC3\xB6\xC3\x9F"
         "e\n",
         FileFault::None, ""},
        {"a form feed and the DOS end byte", "page\fnext\x1A", FileFault::None, ""},
        {"UTF-16LE with its mark",
         QByteArray("\xFF\xFE"
                    "a\0\r\0\n\0",
                    8),
         FileFault::None, ""},
        {"UTF-16BE with its mark", QByteArray("\xFE\xFF\0a\0\r\0\n", 8), FileFault::None, ""},
        {"UTF-16LE without a mark", QByteArray("[\0m\0]\0\r\0\n\0", 10), FileFault::None, ""},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9",
         FileFault::None, ""},
        {"a zero byte", QByteArray("ab\0cd", 5), FileFault::NotText, ""},
        {"an escape byte", "ab\x1B[0m", FileFault::NotText, ""},
        {"UTF-16LE holding a control character",
         QByteArray("\xFF\xFE"
                    "a\0\x07\0",
                    6),
         FileFault::NotText, ""},
        {"UTF-8 mark before Latin-1",
         "\xEF\xBB\xBF"
         "caf\xE9",
         FileFault::BadEncoding, "UTF-8"},
        {"UTF-16 mark before an odd byte",
         QByteArray("\xFF\xFE"
                    "a\0b",
                    5),
         FileFault::BadEncoding, "UTF-16"},
        {"UTF-16BE mark before an odd byte", QByteArray("\xFE\xFF\0a\0", 5), FileFault::BadEncoding,
         "UTF-16"},
        {"UTF-16 mark before a lone surrogate",
         QByteArray("\xFF\xFE\x00\xD8"
                    "a\0",
                    6),
         FileFault::BadEncoding, "UTF-16"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that one case's name cannot leak into the next.
        QString encoding;
        EXPECT_EQ(text::CheckTextBytes(c.bytes, &encoding), c.fault) << c.what;
        EXPECT_EQ(encoding, QLatin1String(c.encoding)) << c.what;
    }
}

TEST(TextFile, SizeIsJudgedBeforeReading) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0123456789");
    f.close();
    // The limit is inclusive: exactly 10 bytes with a limit of 10 fits.
    const text::FileBytes fits = text::ReadTextFile(path, 10);
    EXPECT_EQ(fits.fault, FileFault::None);
    EXPECT_EQ(fits.bytes, QByteArray("0123456789"));
    // A sparse file of a gigabyte is refused at once: nothing of it is read.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Growing the file with resize makes it sparse, so its size is large without writing any data.
    ASSERT_TRUE(f.resize(qint64{1} << 30));
    f.close();
    const text::FileBytes large = text::ReadTextFile(path, 10);
    EXPECT_EQ(large.fault, FileFault::TooLarge);
    EXPECT_TRUE(large.bytes.isEmpty());
    const text::FileBytes missing = text::ReadSmallFile(dir.filePath("none"), 10);
    EXPECT_EQ(missing.fault, FileFault::Unreadable);
    // The reason is the system's error text for the failed open.
    EXPECT_EQ(missing.reason, QStringLiteral("No such file or directory"));
    // A pipe says no size: it is read up to one byte past the limit.
    if (QFile::exists("/dev/zero")) {
        EXPECT_EQ(text::ReadSmallFile("/dev/zero", 10).fault, FileFault::TooLarge);
    }
}

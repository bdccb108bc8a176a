/*
 * Tests IniFile, which keeps an ini file in memory and stores it back on disk after every write,
 * or once at endBatch when a batch is open. A new file is UTF-16LE with a byte order mark. An
 * 8-bit code page file stays 8-bit while its characters fit and becomes UTF-16LE when they do not.
 * Section and key names match regardless of case and surrounding blanks. Typed reads fall back to
 * the default on values they cannot parse. Writes keep the file's layout, spelling and per-line
 * line ends, replace the file rather than truncate it, and report failures with the path through
 * lastError.
 */
#include "platform/ini/ini_file.h"

#include "support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <functional>

using namespace quarvel;

namespace {

// Each test gets its own temporary folder, removed with the fixture; path() names a file in it,
// Quarvel.ini unless told otherwise.
class IniFileTest : public ::testing::Test {
protected:
    QString path(const QString& name = "Quarvel.ini") const { return QDir(dir.path()).filePath(name); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(IniFileTest, NewFileIsUtf16WithByteOrderMark) {
    IniFile ini;
    ASSERT_TRUE(ini.open(path()));
    // Opening a missing file creates it holding only the byte order mark.
    EXPECT_EQ(ReadFileBytes(path()), QByteArray("\xFF\xFE", 2));
    ASSERT_TRUE(ini.writeString(u"Skins", u"SkinName", u"QuarvelSkin10"));
    ASSERT_TRUE(ini.writeInteger(u"system", u"usb_wr_timeout", 50));
    ASSERT_TRUE(ini.writeString(u"Skins", u"Name2", u"Б"));
    // Sections come in the order of their first write: Name2 joins the existing [Skins] ahead of
    // [system], and every line ends in CRLF.
    EXPECT_EQ(
        ReadFileBytes(path()),
        Utf16LeWithBom("[Skins]\r\nSkinName=QuarvelSkin10\r\nName2=Б\r\n[system]\r\nusb_wr_timeout=50\r\n"));
    EXPECT_EQ(ini.encoding(), IniEncoding::Utf16Le);
}

TEST_F(IniFileTest, TextsKeepTheBlanksAtTheirEnds) {
    IniFile ini;
    ASSERT_TRUE(ini.open(path("Lang.ini")));
    ASSERT_TRUE(ini.writeString(u"string", u"trimmed", u" a b "));
    ASSERT_TRUE(ini.writeText(u"string", u"strUpDateShFN", u"File name: "));
    // The rewrite keeps the key in its first place, ahead of strUpDateShFN, and the trailing
    // blanks of both values survive.
    ASSERT_TRUE(ini.writeText(u"string", u"trimmed", u"x "));
    EXPECT_EQ(ReadFileBytes(path("Lang.ini")),
              Utf16LeWithBom("[string]\r\ntrimmed=x \r\nstrUpDateShFN=File name: \r\n"));
}

TEST_F(IniFileTest, AnsiFileStaysAnsi) {
    // "[dir]\r\nodOpenFlt=C:\Папка\r\n" in Windows-1251
    const QByteArray before("[dir]\r\nodOpenFlt=C:\\\xCF\xE0\xEF\xEA\xE0\r\n");
    WriteFileBytes(path(), before);
    IniFile ini;
    ASSERT_TRUE(ini.open(path()));
    // No mark and no zero bytes, so the file is taken as the 8-bit code page.
    EXPECT_EQ(ini.encoding(), IniEncoding::Ansi);
    EXPECT_EQ(ini.readString(u"dir", u"odOpenFlt", {}), QString("C:\\Папка"));
    ASSERT_TRUE(ini.writeString(u"dir", u"sdSaveFlt", u"№ ё"));
    // The new key goes after the last line, encoded in the same code page; the earlier bytes are
    // untouched.
    EXPECT_EQ(ReadFileBytes(path()), before + QByteArray("sdSaveFlt=\xB9 \xB8\r\n"));
}

TEST_F(IniFileTest, AnsiFileSwitchesToUtf16RatherThanLoseCharacters) {
    WriteFileBytes(path(), QByteArray("[ch]\r\nname_a0=\xC0\r\n"));
    IniFile ini;
    ASSERT_TRUE(ini.open(path()));
    // These characters have no code page form, so the whole file is rewritten as UTF-16LE with the
    // mark and the old value is converted.
    ASSERT_TRUE(ini.writeString(u"ch", u"name_a1", u"日本"));
    EXPECT_EQ(ReadFileBytes(path()), Utf16LeWithBom("[ch]\r\nname_a0=А\r\nname_a1=日本\r\n"));
    EXPECT_EQ(ini.encoding(), IniEncoding::Utf16Le);

    // A fresh reader shows the converted file reads back.
    IniFile again;
    ASSERT_TRUE(again.open(path()));
    EXPECT_EQ(again.readString(u"ch", u"name_a0", {}), "А");
    EXPECT_EQ(again.readString(u"ch", u"name_a1", {}), "日本");
}

TEST_F(IniFileTest, Utf16FileReadsWithAnyLineEnd) {
    // CRLF, LF and CR line ends are mixed, and the last line has none.
    WriteFileBytes(path(), Utf16LeWithBom("[misc]\r\nlang=Русский\nActivePageIndex=2\rstrLangPreView=EN"));
    IniFile ini;
    ASSERT_TRUE(ini.open(path()));
    EXPECT_EQ(ini.readString(u"misc", u"lang", {}), "Русский");
    EXPECT_EQ(ini.readInteger(u"misc", u"ActivePageIndex", 0), 2);
    EXPECT_EQ(ini.readString(u"misc", u"strLangPreView", {}), "EN");
}

TEST_F(IniFileTest, NamesIgnoreCaseAndBlanks) {
    WriteFileBytes(path(), QByteArray("[SYSTEM]\r\n  USB_WR_TIMEOUT = 70 \r\nEmpty=\r\n"));
    IniFile ini;
    ASSERT_TRUE(ini.open(path()));
    EXPECT_EQ(ini.readInteger(u"system", u"usb_wr_timeout", 0), 70);
    EXPECT_TRUE(ini.keyExists(u"System", u"Usb_Wr_Timeout"));
    // A key with an empty value gives an empty string, not the default.
    EXPECT_EQ(ini.readString(u"system", u"empty", "dflt"), "");
    EXPECT_EQ(ini.readString(u"system", u"absent", "dflt"), "dflt");
    EXPECT_EQ(ini.readString(u"absent", u"empty", "dflt"), "dflt");
    // A write replaces the line in place and keeps the file's spelling of the names.
    ASSERT_TRUE(ini.writeInteger(u"system", u"usb_wr_timeout", 80));
    // The blanks around "=" and the value are dropped; the upper-case names stay.
    EXPECT_EQ(ReadFileBytes(path()), QByteArray("[SYSTEM]\r\nUSB_WR_TIMEOUT=80\r\nEmpty=\r\n"));
}

TEST_F(IniFileTest, TypedReadsFallBackToTheDefault) {
    IniFile ini;
    // Fills the object from memory with no file behind it.
    ini.loadFromBytes(
        "[system]\nwait_reset_trigger=0x12C\nhex=$12C\nempty=\n8bit=yes\nreal=2,5\nbad=1.2.3\n");
    // Both the "0x" and the "$" prefix read as hexadecimal: 0x12C is 300.
    EXPECT_EQ(ini.readInteger(u"system", u"wait_reset_trigger", 0), 300);
    EXPECT_EQ(ini.readInteger(u"system", u"hex", 0), 300);
    EXPECT_EQ(ini.readInteger(u"system", u"empty", 42), 42);
    // "yes" is not taken as a boolean, so each call returns its own default.
    EXPECT_FALSE(ini.readBool(u"system", u"8bit", false));
    EXPECT_TRUE(ini.readBool(u"system", u"8bit", true));
    // A comma is accepted as the decimal separator: "2,5" reads as 2.5.
    EXPECT_EQ(ini.readReal(u"system", u"real", 0), 2.5);
    EXPECT_EQ(ini.readReal(u"system", u"bad", -1), -1);
}

TEST_F(IniFileTest, ValuesAndSectionEnds) {
    IniFile ini;
    // The last line has no line end and its section no keys.
    ini.loadFromBytes("[string]\nstrFormula=a=b+c\nstrPad= $sec \nkey = last\n[empty]");
    EXPECT_EQ(ini.readString(u"string", u"strFormula", {}), "a=b+c"); // from the first "=" on
    // Blanks around the value are dropped; a string read gives the "$" as it stands.
    EXPECT_EQ(ini.readString(u"string", u"strPad", {}), "$sec");
    EXPECT_EQ(ini.readString(u"string", u"key", {}), "last");
    EXPECT_EQ(ini.readString(u"empty", u"key", "dflt"), "dflt"); // not taken from another section
    EXPECT_TRUE(ini.readSection(u"empty").isEmpty());
    // A section with no keys still exists, whatever the case of its name.
    EXPECT_TRUE(ini.sectionExists(u"EMPTY"));
}

TEST_F(IniFileTest, SecondReaderSeesEachWrite) {
    IniFile writer;
    ASSERT_TRUE(writer.open(path()));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(writer.writeInteger(u"pos", u"fmMainLeft", 100 + i));
        IniFile reader;
        // A second object opens the file anew each time, so each value it sees must already be on
        // disk.
        ASSERT_TRUE(reader.open(path(), IniFile::OpenMode::MustExist));
        EXPECT_EQ(reader.readInteger(u"pos", u"fmMainLeft", -9999), 100 + i);
    }
}

TEST_F(IniFileTest, BatchStoresOnceAtTheEnd) {
    IniFile writer;
    ASSERT_TRUE(writer.open(path()));
    writer.beginBatch();
    ASSERT_TRUE(writer.writeInteger(u"a", u"x", 1));
    ASSERT_TRUE(writer.writeInteger(u"a", u"y", 2));
    // Inside a batch the file still holds only the mark.
    EXPECT_EQ(ReadFileBytes(path()), QByteArray("\xFF\xFE", 2));
    ASSERT_TRUE(writer.endBatch());
    EXPECT_EQ(ReadFileBytes(path()), Utf16LeWithBom("[a]\r\nx=1\r\ny=2\r\n"));
}

TEST_F(IniFileTest, KeepsLayoutAndAppendsNewKeysToTheirSection) {
    // LF line ends, a comment line, a blank line and a second section spelled [A] that repeats
    // [a].
    WriteFileBytes(path(), QByteArray("; comment\n[a]\nk1=1\n\n[b]\nk=2\n[A]\nk1=shadowed\n"));
    IniFile ini;
    ASSERT_TRUE(ini.open(path()));
    EXPECT_EQ(ini.readString(u"a", u"k1", {}), "1"); // the first section of a name counts
    // The line break in the value becomes a blank, keeping it on one line; the new key goes after
    // the last key of the first [a], before the blank line.
    ASSERT_TRUE(ini.writeString(u"a", u"k2", u"two\r\nlines"));
    // A new section is appended at the end, using the file's LF line ends.
    ASSERT_TRUE(ini.writeString(u"c", u"k", u"3"));
    EXPECT_EQ(ReadFileBytes(path()),
              QByteArray("; comment\n[a]\nk1=1\nk2=two lines\n\n[b]\nk=2\n[A]\nk1=shadowed\n[c]\nk=3\n"));
    // Each name is listed once in its first spelling, so [A] adds nothing.
    EXPECT_EQ(ini.readSections(), QStringList({"a", "b", "c"}));
    EXPECT_EQ(ini.readSection(u"A"), QStringList({"k1", "k2"}));
    EXPECT_TRUE(ini.sectionExists(u"B"));

    // Both [a] and [A] go, each with every line up to the next section, blank line included.
    ASSERT_TRUE(ini.eraseSection(u"a"));
    EXPECT_EQ(ReadFileBytes(path()), QByteArray("; comment\n[b]\nk=2\n[c]\nk=3\n"));
    EXPECT_FALSE(ini.keyExists(u"a", u"k1"));
    // The key name matches regardless of case; the section stays with no keys.
    ASSERT_TRUE(ini.deleteKey(u"b", u"K"));
    EXPECT_EQ(ini.readSection(u"b"), QStringList());
}

TEST_F(IniFileTest, ReplacesTheFileInsteadOfTruncatingIt) {
    IniFile ini;
    ASSERT_TRUE(ini.open(path()));
    ASSERT_TRUE(ini.writeString(u"s", u"k", u"old"));
    const QByteArray old = ReadFileBytes(path());
    // This handle is opened before the rewrite.
    QFile held(path());
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    ASSERT_TRUE(ini.writeString(u"s", u"k", u"new value"));
    // The open handle still reads the old file whole: the new text went to another file that replaced it.
    EXPECT_EQ(held.readAll(), old);
    EXPECT_EQ(ReadFileBytes(path()), Utf16LeWithBom("[s]\r\nk=new value\r\n"));
}

TEST_F(IniFileTest, RefusedWriteReportsThePath) {
    const QString sub = QDir(dir.path()).filePath("sub");
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString file = QDir(sub).filePath("Quarvel.ini");
    IniFile ini;
    ASSERT_TRUE(ini.open(file));
    // The folder goes away and a plain file takes its name: nothing can be written there any more.
    ASSERT_TRUE(QDir(sub).removeRecursively());
    // A plain file now stands where the folder was.
    WriteFileBytes(sub, "x");
    EXPECT_FALSE(ini.writeInteger(u"s", u"k", 1));
    // The message gives the path, then the system's reason on its own line.
    EXPECT_EQ(ini.lastError(), QString("Unable to write to %1\nNot a directory").arg(file));
}

TEST_F(IniFileTest, OpenErrors) {
    IniFile ini;
    EXPECT_FALSE(ini.open(path("missing.ini"), IniFile::OpenMode::MustExist));
    // MustExist fails on a missing file and does not create it.
    EXPECT_FALSE(QFile::exists(path("missing.ini")));
    // The default mode creates the file but fails when its folder does not exist.
    EXPECT_FALSE(ini.open(QDir(dir.path()).filePath("no/such/folder/Quarvel.ini")));
    EXPECT_TRUE(ini.lastError().startsWith("Cannot create file"));
}

TEST_F(IniFileTest, NonFiniteRealIsNeverWritten) {
    IniFile ini;
    ASSERT_TRUE(ini.open(path()));
    ASSERT_TRUE(ini.writeReal(u"main", u"trigger_level_ch1", 2.5));
    // Each non-finite value is refused quietly: the call reports success and the file keeps 2.5.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL})
        EXPECT_TRUE(ini.writeReal(u"main", u"trigger_level_ch1", bad));
    EXPECT_EQ(ReadFileBytes(path()), Utf16LeWithBom("[main]\r\ntrigger_level_ch1=2.5\r\n"));
}

TEST_F(IniFileTest, EveryLineKeepsItsOwnLineEnd) {
    // CRLF, LF, CRLF, then CR after the comment, and a last line with no line end.
    const QByteArray before(
        "[system]\r\nusb_wr_timeout=50\nusb_rd_timeout=50\r\n; note\r[misc]\nlang=English");
    WriteFileBytes(path(), before);
    IniFile ini;
    ASSERT_TRUE(ini.open(path()));
    ASSERT_TRUE(ini.writeInteger(u"system", u"usb_rd_timeout", 70));
    // The new key goes after the section's last line, the comment included, with CRLF from the
    // file's first line.
    ASSERT_TRUE(ini.writeInteger(u"system", u"usb_reset_timeout", 60));
    // The value is the same, yet the store gives the last line a CRLF.
    ASSERT_TRUE(ini.writeString(u"misc", u"lang", u"English"));
    // Changed lines keep their line end; added lines take the file's first one, as does the last line
    // that had none.
    EXPECT_EQ(ReadFileBytes(path()), QByteArray("[system]\r\nusb_wr_timeout=50\nusb_rd_timeout=70\r\n"
                                                "; note\rusb_reset_timeout=60\r\n[misc]\nlang=English\r\n"));
}

TEST_F(IniFileTest, Utf16WithoutByteOrderMarkIsReadAsUtf16) {
    QByteArray bytes = Utf16LeWithBom("[system]\r\nusb_wr_timeout=70\r\n[ch]\r\nname_a0=Линия\r\n");
    // The mark is removed so detection must rest on the zero bytes alone.
    bytes.remove(0, 2);
    WriteFileBytes(path(), bytes);
    IniFile ini;
    ASSERT_TRUE(ini.open(path()));
    EXPECT_EQ(ini.encoding(), IniEncoding::Utf16Le);
    EXPECT_EQ(ini.readInteger(u"system", u"usb_wr_timeout", 50), 70);
    EXPECT_EQ(ini.readString(u"ch", u"name_a0", {}), "Линия");
    // A rewrite changes the key in place: no second copy of it is appended.
    ASSERT_TRUE(ini.writeInteger(u"system", u"usb_wr_timeout", 80));
    // The rewrite puts the mark back.
    EXPECT_EQ(ReadFileBytes(path()),
              Utf16LeWithBom("[system]\r\nusb_wr_timeout=80\r\n[ch]\r\nname_a0=Линия\r\n"));
}

TEST_F(IniFileTest, AnsiTextIsNotTakenForUtf16) {
    // Even length, but no zero bytes: the code page.
    WriteFileBytes(path(), QByteArray("[ch]\r\nname_a0=\xC0\xC1\r\n"));
    IniFile ini;
    ASSERT_TRUE(ini.open(path()));
    EXPECT_EQ(ini.encoding(), IniEncoding::Ansi);
    EXPECT_EQ(ini.readString(u"ch", u"name_a0", {}), "АБ");
}

// 8-bit text with zero bytes, which a write would turn into what looks like UTF-16LE without its mark, is
// written as UTF-16LE with the mark and reads back the same.
TEST_F(IniFileTest, AnsiTextWithZeroBytesReadsBackAfterAWrite) {
    // 40 pairs of a zero byte and "a": 80 bytes.
    const QByteArray value = QByteArray("\0a", 2).repeated(40);
    WriteFileBytes(path(), QByteArray("[s]\r\nk=") + value + QByteArray("\r\n"));
    IniFile ini;
    ASSERT_TRUE(ini.open(path()));
    EXPECT_EQ(ini.encoding(), IniEncoding::Ansi);
    const QString text = ini.readString(u"s", u"k", {});
    // Each byte reads as one character: 80 of them.
    EXPECT_EQ(text.size(), 80);
    ASSERT_TRUE(ini.writeInteger(u"s", u"n", 1));
    // Stored with the mark, so the zero bytes cannot be taken for mark-less UTF-16LE on the next
    // read.
    EXPECT_TRUE(ReadFileBytes(path()).startsWith("\xFF\xFE"));
    IniFile again;
    ASSERT_TRUE(again.open(path()));
    EXPECT_EQ(again.readString(u"s", u"k", {}), text);
    EXPECT_EQ(again.readInteger(u"s", u"n", 0), 1);
}

namespace {

// Runs the check as an ordinary user: the superuser writes into any folder. Returns the check's result.
bool AsOrdinaryUser(const std::function<bool()>& check) {
    // Not running as the superuser: the check runs here as it is.
    if (geteuid() != 0) return check();
    // The change of user happens in a child, so the test process keeps its identity.
    const pid_t child = fork();
    if (child == 0) {
        // The group is dropped before the user, as after setuid the process may no longer change
        // its group; exit code 2 marks a failed drop.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        // _exit leaves the parent's state and exit handlers alone in the child.
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // True only for a normal exit with code 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST_F(IniFileTest, ReadOnlyFolderWithWritableFileIsWrittenInPlace) {
    const QString sub = QDir(dir.path()).filePath("locked");
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString file = QDir(sub).filePath("Quarvel.ini");
    WriteFileBytes(file, QByteArray("[system]\r\nusb_wr_timeout=50\r\n"));
    // The file is writable by everyone.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                                    QFileDevice::WriteOther | QFileDevice::ReadGroup |
                                    QFileDevice::WriteGroup);
    // The folder cannot be written, so no new file can be made beside the old one and the write
    // must go into the file itself.
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                   QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    // Lets the other user pass through the temporary folder.
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ExeOther);
    EXPECT_TRUE(AsOrdinaryUser([&file] {
        IniFile ini;
        return ini.open(file) && ini.writeInteger(u"system", u"usb_wr_timeout", 70);
    }));
    EXPECT_EQ(ReadFileBytes(file), QByteArray("[system]\r\nusb_wr_timeout=70\r\n"));

    // Neither the folder nor the file: the failure names the file.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);
    EXPECT_TRUE(AsOrdinaryUser([&file] {
        IniFile ini;
        return ini.open(file) && !ini.writeInteger(u"system", u"usb_wr_timeout", 90) &&
               ini.lastError() == QString("Unable to write to %1\nPermission denied").arg(file);
    }));
    EXPECT_EQ(ReadFileBytes(file), QByteArray("[system]\r\nusb_wr_timeout=70\r\n"));
    // Gives the owner back write access so the fixture can remove the folder.
    QFile::setPermissions(sub, QFile::permissions(sub) | QFileDevice::WriteOwner);
}

/*
 * Tests the LAN channel names and colours: their defaults and key suffixes, how colour text is
 * turned into a QColor, and how a setup file is written and read back. Reading starts from a
 * filled-in setup and changes only the channels the file gives valid values for. A file that
 * cannot be opened or written is reported through the result's ok flag, with the reason in its
 * error text.
 */
#include "logic/lan_channels.h"

#include "frame/colour_value.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// Fills all kLANChannels names and colours with their defaults. The read tests start from this,
// because reading changes only what the file supplies.
LanChannelSetup Defaults() {
    LanChannelSetup s;
    for (int i = 0; i < kLANChannels; ++i) {
        s.names[static_cast<size_t>(i)] = LANDefaultChannelName(i);
        s.colours[static_cast<size_t>(i)] = LANDefaultChannelColour(i);
    }
    return s;
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(LanChannels, DefaultsAndKeys) {
    EXPECT_EQ(LANDefaultChannelName(0), "A.0");
    EXPECT_EQ(LANDefaultChannelName(15), "B.7");
    // Channel 9 is the second of the B group (8 to 15), so its key suffix is "b1", just as channel
    // 15 is named "B.7".
    EXPECT_EQ(LANChannelKeySuffix(9), "b1");
    EXPECT_EQ(LANDefaultChannelNames().size(), 16);
    EXPECT_EQ(LANDefaultChannelNames().back(), "B.7");
    // Red goes into the low byte and blue into the high byte: (0x12, 0x34, 0x56) gives 0x563412.
    EXPECT_EQ(ColourValue(QColor(0x12, 0x34, 0x56)), 0x563412);
}

TEST(LanChannels, ColourValuesThatNameNoColourAreRejected) {
    // The same byte order applies when parsing: 255 is pure red and 0xFF0000 is pure blue.
    EXPECT_EQ(LANColourOfText("255"), QColor(255, 0, 0));
    EXPECT_EQ(LANColourOfText("0xFF0000"), QColor(0, 0, 255));
    EXPECT_TRUE(LANColourOfText("-16777201").isValid()); // a system colour (button face)
    // Values past the colour range, words, empty text, numbers too large for the type and -1 must
    // all give an invalid colour.
    for (const char* bad : {"536870911", "0x1FFFFFFF", "red", "", "99999999999", "-1"})
        EXPECT_FALSE(LANColourOfText(QString::fromLatin1(bad)).isValid()) << bad;
}

TEST(LanChannels, SaveAndReopenKeepAwkwardNames) {
    QTemporaryDir dir;
    LanChannelSetup s = Defaults();
    s.names[0] = "MY CLK";
    s.names[1] = "A=B";
    s.names[2] = "X;Y";
    s.names[3] = QString::fromUtf8("ТАКТ");
    s.colours[4] = QColor(1, 2, 3);
    const QString path = dir.filePath("setup.txt");
    ASSERT_TRUE(LANWriteChannelSetup(path, s).ok);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file starts with the UTF-16 little-endian byte order mark, followed by "[main]" in that
    // encoding.
    EXPECT_TRUE(f.readAll().startsWith("\xFF\xFE[\0m\0a\0i\0n\0]\0"));
    f.close();
    LanChannelSetup back = Defaults();
    ASSERT_TRUE(LANReadChannelSetup(path, back).ok);
    EXPECT_EQ(back.names, s.names);
    EXPECT_EQ(back.colours, s.colours);

    // Python's configparser, where present, reads the same names from the file.
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty()) GTEST_SKIP() << "python3 not installed";
    QProcess p;
    // The script reads the file as UTF-16 with interpolation turned off, so names holding '=' or
    // ';' come back as written. It prints all 16 names.
    p.start(python,
            {"-c",
             "import configparser,sys\n"
             "c=configparser.ConfigParser(interpolation=None)\n"
             "c.read(sys.argv[1],encoding='utf-16')\n"
             "sys.stdout.buffer.write('\\n'.join(c['main']['name%d'%i] for i in range(16)).encode('utf-8'))",
             path});
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList names = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    ASSERT_EQ(names.size(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(names[i], s.names[static_cast<size_t>(i)]) << i;
}

TEST(LanChannels, FileWithOnlyName3ChangesOnlyChannel3) {
    QTemporaryDir dir;
    const QString path = dir.filePath("one.txt");
    // The file sets name3. color5 is not a number and color6 is out of range, so both are ignored.
    // color7 is 65280, which is 0x00FF00, pure green.
    Write(path, "[main]\r\nname3=DATA\r\ncolor5=zzz\r\ncolor6=536870911\r\ncolor7=65280\r\n");
    LanChannelSetup s = Defaults();
    ASSERT_TRUE(LANReadChannelSetup(path, s).ok);
    LanChannelSetup expect = Defaults();
    expect.names[3] = "DATA";
    expect.colours[7] = QColor(0, 255, 0);
    EXPECT_EQ(s.names, expect.names);
    EXPECT_EQ(s.colours, expect.colours);
}

TEST(LanChannels, LongNamesReadBackTheSameAfterASave) {
    // A name cut to its longest whose cut ends in a blank (an ordinary or an ideographic space) must not
    // lose a character with every save.
    const QString head = QString(63, QChar(u'N'));
    struct Case {
        const char* what;
        QString inFile;
        QString shown;
    };
    // A blank in 64th place is dropped after the cut, leaving 63 characters. Leading blanks are
    // dropped before the cut, so the 64th kept character is 'X'.
    const Case cases[] = {
        {"blank at the cut", head + u' ' + "TAIL", head},
        {"ideographic space at the cut", head + QChar(0x3000) + "TAIL", head},
        {"blanks before the name", "   " + head + "XY", head + 'X'},
        {"short name", "CLK", "CLK"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("names.txt");
        const QString text = "[main]\r\nname0=" + c.inFile + "\r\n";
        // The file is built by hand: the byte order mark followed by the text's raw UTF-16 code
        // units.
        Write(path, QByteArray("\xFF\xFE") +
                        QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
        LanChannelSetup first = Defaults();
        ASSERT_TRUE(LANReadChannelSetup(path, first).ok) << c.what;
        EXPECT_EQ(first.names[0].toStdString(), c.shown.toStdString()) << c.what;
        const QString again = dir.filePath("again.txt");
        // A second save and read must return the same name, so a name that was cut does not shrink
        // further with every save.
        ASSERT_TRUE(LANWriteChannelSetup(again, first).ok) << c.what;
        LanChannelSetup second = Defaults();
        ASSERT_TRUE(LANReadChannelSetup(again, second).ok) << c.what;
        EXPECT_EQ(second.names[0].toStdString(), first.names[0].toStdString()) << c.what;
    }
}

TEST(LanChannels, AFailedSaveGivesOnlyTheReason) {
    // The caller's message names the file in the user's language; the reason must not repeat it in English.
    QTemporaryDir dir;
    const QString path = dir.filePath("no/such/x.txt");
    // The folders do not exist, so the write must fail with a non-empty reason that names neither
    // the path nor the English "Unable" phrase.
    const LanSetupFileResult r = LANWriteChannelSetup(path, Defaults());
    ASSERT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(r.error.contains(path)) << r.error.toStdString();
    EXPECT_FALSE(r.error.contains("Unable")) << r.error.toStdString();
}

TEST(LanChannels, UnreadableFileLeavesEverything) {
    QTemporaryDir dir;
    LanChannelSetup s = Defaults();
    // A missing file reports failure and leaves every name as it was. A write into missing folders
    // fails too.
    EXPECT_FALSE(LANReadChannelSetup(dir.filePath("missing.txt"), s).ok);
    EXPECT_EQ(s.names, Defaults().names);
    EXPECT_FALSE(LANWriteChannelSetup(dir.filePath("no/such/x.txt"), s).ok);
}

} // namespace

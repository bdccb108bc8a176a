/*
 * Checks the settings table and its INI storage. Each row kind (integer, boolean, real, string,
 * custom) must turn a stored text into a variable and back. Rows are read in step order and
 * written grouped by section. Rows can be fixed, never written, or read or written only on a
 * condition. The full SettingsTable is read from and written to the default file in a temporary
 * home. SettingsIni holds the table and an IniFile: setTable comes before readAll, readStep or
 * writeAll, and open reloads the file from disk. Reals are also checked across locales, and device
 * time-outs against their ranges.
 */
#include "device/usb.h"
#include "device/usb_decode.h"
#include "device/usb_params.h"
#include "frame/settings.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "platform/paths.h"
#include "support/temp_home.h"

#include "support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <tuple>

using namespace quarvel;
using S = SettingsStep;

namespace {

// "section/key" of every key line of an INI text, in file order.
QStringList KeysInFileOrder(const QString& path) {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    IniFile ini;
    EXPECT_TRUE(ini.open(path, IniFile::OpenMode::MustExist));
    QStringList out;
    for (const QString& section : ini.readSections())
        for (const QString& key : ini.readSection(section))
            out.append(section + "/" + key);
    return out;
}

} // namespace

// What one stored text becomes in a variable, by the kind of row that reads it.
TEST(SettingsRows, StoredValuesByRowKind) {
    // The starting values of every case. A fresh Vars per case keeps the cases independent.
    struct Vars {
        int plain = 77;
        quint16 word = 50;
        quint8 mask = 0xFF;
        int listIndex = 0;
        int timer = 300;
        bool flag = false;
        double level = 2.0;
    };
    struct Case {
        const char* stored;
        std::function<SettingsRow(Vars&)> row;
        std::function<double(const Vars&)> result;
        double expected;
        const char* writtenBack; // nullptr: not checked
    };
    // Each lambda builds one row kind bound to the case's Vars. plain and word differ only in the
    // variable's type.
    const auto plain = [](Vars& v) { return IntegerKey(S::System, "t", "k", v.plain); };
    const auto word = [](Vars& v) { return IntegerKey(S::System, "t", "k", v.word); };
    const auto mask = [](Vars& v) { return IntegerKey(S::Opt, "t", "k", v.mask); };
    const auto list = [](Vars& v) { return IntegerKey(S::Opt, "t", "k", v.listIndex).range(0, 39); };
    const auto timer = [](Vars& v) {
        return IntegerKey(S::System, "t", "k", v.timer).lowBits(16).range(1, 65535);
    };
    const auto flag = [](Vars& v) { return BooleanKey(S::System, "t", "k", v.flag); };
    const auto level = [](Vars& v) { return RealKey(S::MainFirst, "t", "k", v.level); };
    const auto P = [](const Vars& v) { return double(v.plain); };
    const auto W = [](const Vars& v) { return double(v.word); };
    const auto M = [](const Vars& v) { return double(v.mask); };
    const auto L = [](const Vars& v) { return double(v.listIndex); };
    const auto T = [](const Vars& v) { return double(v.timer); };
    const auto F = [](const Vars& v) { return double(v.flag); };
    const auto R = [](const Vars& v) { return v.level; };
    // "0x12C" and "$12C" are hex for 300. Empty text or an absent key keeps 77 and writes it back,
    // and "yes" keeps 77 too. A quint16 keeps the low 16 bits, so 70000 − 65536 = 4464 and −1
    // becomes 65535; a quint8 turns 511 into 255. range() clamps: 99 becomes 39 and −3 becomes 0.
    // The timer keeps 16 bits first, so 65536 becomes 0, then is clamped to 1; −20 becomes 65516,
    // which is in range. Reals accept a comma ("2,5" gives 2.5) but write a point, and "2.5.1"
    // keeps 2.0.
    const Case cases[] = {
        {"300", plain, P, 300, "300"},    {"0x12C", plain, P, 300, "300"},
        {"$12C", plain, P, 300, "300"},   {"", plain, P, 77, "77"},
        {"yes", plain, P, 77, nullptr},   {nullptr, plain, P, 77, "77"}, // absent key: the current value
        {"70000", word, W, 4464, "4464"}, {"-1", word, W, 65535, "65535"},
        {"511", mask, M, 255, "255"},     {"99", list, L, 39, "39"},
        {"-3", list, L, 0, "0"},          {"0", timer, T, 1, "1"},
        {"65536", timer, T, 1, "1"},      {"-20", timer, T, 65516, nullptr},
        {"yes", flag, F, 0, "0"},         {"2", flag, F, 1, "1"},
        {"2,5", level, R, 2.5, "2.5"},    {"-1.5E+20", level, R, -1.5e20, "-1.5E+20"},
        {"2.5.1", level, R, 2.0, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        Vars vars;
        SettingsIni settings;
        // An absent key is modelled by the section line alone.
        settings.file().loadFromBytes(c.stored ? QByteArray("[t]\nk=") + c.stored + "\n"
                                               : QByteArray("[t]\n"));
        settings.setTable({c.row(vars)});
        settings.readAll();
        EXPECT_EQ(c.result(vars), c.expected);
        // Write-back is checked only where the case names the expected text.
        if (c.writtenBack) {
            ASSERT_TRUE(settings.writeAll());
            EXPECT_EQ(settings.file().readString(u"t", u"k", {}), QString(c.writtenBack));
        }
    }
}

TEST(SettingsRows, WriteOrderFollowsTheTable) {
    int a = 0, b = 0, c = 0, d = 0, e = 0, z = 0;
    SettingsIni settings;
    settings.setTable({
        IntegerKey(S::Skins, "last", "z", z).writtenLast(),
        IntegerKey(S::System, "one", "a", a),
        IntegerKey(S::System, "one", "b", b),
        IntegerKey(S::Dir, "two", "e", e),
        IntegerKey(S::MainFirst, "one", "c", c),
        IntegerKey(S::MainSecond, "one", "d", d).writtenBefore("b"),
    });
    QStringList keys;
    for (const SettingsRow* row : settings.writeOrder())
        keys.append(row->section + "/" + row->key);
    // Rows are grouped by section in order of first appearance ("one" from a, then "two"), not by
    // step. So c, of step MainFirst, still comes before two/e. Within a section the table order
    // holds, except that d is moved before b. The writtenLast row goes to the end although it is
    // listed first.
    EXPECT_EQ(keys, QStringList({"one/a", "one/d", "one/b", "one/c", "two/e", "last/z"}));
}

TEST(SettingsRows, ReadOnlyAndConditionalRowsAreNotWritten) {
    bool old = true;
    QString lang = "Deutsch";
    bool chosen = false;
    SettingsIni settings;
    settings.file().loadFromBytes("");
    // With the key absent, the fixed default false replaces the true held before, and neverWritten
    // keeps the key out of the file. The language row is written only while its condition returns
    // true, so the first writeAll leaves the file with no sections.
    settings.setTable({
        BooleanKey(S::System, "system", "old", old).fixed(false).neverWritten(),
        StringKey(S::MiscLanguage, "misc", "lang", lang).writtenWhen([&] { return chosen; }),
    });
    settings.readAll();
    EXPECT_FALSE(old);
    ASSERT_TRUE(settings.writeAll());
    EXPECT_TRUE(settings.file().readSections().isEmpty());
    chosen = true;
    ASSERT_TRUE(settings.writeAll());
    EXPECT_EQ(settings.file().readSections(), QStringList({"misc"}));
}

// A marker default for an absent newer key lets an older key stand in for it; the older key is never written.
TEST(SettingsRows, MarkerFallsBackToAnOlderKey) {
    struct Case {
        const char* stored;
        int imageIndex;
    };
    const Case cases[] = {
        {"", 41}, // neither key: keeping the output levels is on
        {"miLANKeepOUT=0\n", 37},
        {"miLANKeepOUTIdx=37\nmiLANKeepOUT=1\n", 37},
        {"miLANKeepOUTIdx=5\n", 5}, // taken unchanged, whatever it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        int imageIndex = 0;
        SettingsIni settings;
        settings.file().loadFromBytes(QByteArray("[menu]\n") + c.stored);
        // The index row's fixed default of 999 marks an absent key. The boolean row is listed
        // after it and is read only while the index is still 999, mapping on to 41 and off to 37.
        // When that key is absent too, its fixed default true gives 41. When the index key is
        // present, the boolean key is not read at all, as the third case shows.
        settings.setTable({
            IntegerKey(S::Menu, "menu", "miLANKeepOUTIdx", imageIndex).fixed(999),
            BooleanKey(
                S::Menu, "menu", "miLANKeepOUT", [&] { return imageIndex == 41; },
                [&](bool on) { imageIndex = on ? 41 : 37; })
                .fixed(true)
                .neverWritten()
                .readWhen([&] { return imageIndex == 999; }),
        });
        settings.readAll();
        EXPECT_EQ(imageIndex, c.imageIndex);
        // Writing through the rows into an empty file shows that only the index key ever reaches
        // the file, holding the value read.
        IniFile out;
        out.loadFromBytes("");
        for (const SettingsRow* row : settings.writeOrder())
            ASSERT_TRUE(WriteSettingsRow(out, *row));
        EXPECT_EQ(out.readSection(u"menu"), QStringList({"miLANKeepOUTIdx"}));
        EXPECT_EQ(out.readInteger(u"menu", u"miLANKeepOUTIdx", 0), c.imageIndex);
    }
}

TEST(SettingsRows, CustomRowsReadAndWriteTheirOwnKeys) {
    QStringList files;
    SettingsIni settings;
    // Key 1 is empty and the reader lambda skips it, so two names come back. The writer stores
    // only Count, which becomes 2.
    settings.file().loadFromBytes("[UseFiles]\nCount=3\n0=a.dat\n1=\n2=c.dat\n");
    settings.setTable({CustomKeys(
        S::UseFiles, "UseFiles",
        [&](IniFile& ini) {
            const int count = ini.readInteger(u"UseFiles", u"Count", 0);
            for (int i = 0; i < count; ++i)
                if (const QString name = ini.readString(u"UseFiles", QString::number(i), {}); !name.isEmpty())
                    files.append(name);
        },
        [&](IniFile& ini) { return ini.writeInteger(u"UseFiles", u"Count", int(files.size())); })});
    settings.readAll();
    EXPECT_EQ(files, QStringList({"a.dat", "c.dat"}));
    ASSERT_TRUE(settings.writeAll());
    EXPECT_EQ(settings.file().readInteger(u"UseFiles", u"Count", 0), 2);
}

// Members are constructed in declaration order. link is installed as the device link for the whole
// test, and home exists before settings, so SetUp opens the default file inside the temporary
// home. The expectations below show that the default dialog folders from ProgramFolder also land
// under that home.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame.dialogFolders.setDefaults(ProgramFolder());
        ASSERT_TRUE(settings.open());
        settings.setTable(SettingsTable(frame, nullptr, &calibration));
    }
    // Some tests change the message texts, which are global, so they are reset after every test.
    void TearDown() override { Messages().resetToDefaults(); }
    QString path() const { return SettingsIni::DefaultPath(); }

    // The link whose settings the table reads and writes.
    TRDeviceLink link;
    ScopedDeviceLink linkInstalled{link};
    // The calibration that takes the kind of device.
    TRCalibration calibration;
    TempHome home;
    FrameSettings frame;
    SettingsIni settings;
};

TEST_F(SettingsFileTest, MissingFileIsCreatedAndAllDefaultsApply) {
    EXPECT_EQ(path(), QDir(home.path()).filePath("Quarvel.ini"));
    // Opening a missing file creates it with nothing but the UTF-16LE byte order mark.
    EXPECT_EQ(ReadFileBytes(path()), QByteArray("\xFF\xFE", 2));
    // A value set before readAll is replaced by the row's default when the file has no key for it.
    frame.CurrentSkinName = "Other";
    settings.readAll();
    EXPECT_EQ(frame.CurrentSkinName, "QuarvelSkin10");
    EXPECT_FALSE(frame.placementStored);
    EXPECT_EQ(frame.ActivePageIndex, 3);
    EXPECT_EQ(frame.lang, "English");
    EXPECT_TRUE(frame.lang_internal);
    // The chart language code is the message text's: its value now (the compiled-in "RU") is the default.
    EXPECT_EQ(Text(MessageTextId::strLangPreView), "RU");
    EXPECT_EQ(frame.dialogFolders.folder("odOpenFlt"), QDir(home.path()).filePath("flt") + "/");
    EXPECT_EQ(frame.dialogFolders.folder("sdSaveTerminalData"), QDir(home.path()).filePath("Terminal") + "/");
}

TEST_F(SettingsFileTest, TableIsListedInReadOrder) {
    const auto& table = settings.table();
    // Steps must not decrease along the table, so the rows are listed in read order.
    for (std::size_t i = 1; i < table.size(); ++i)
        EXPECT_LE(int(table[i - 1].step), int(table[i].step)) << table[i].key.toStdString();
    // A fixed default has the row's own type (the variant's alternatives follow SettingsType).
    for (const SettingsRow& row : table) {
        if (row.fixedDefault) {
            EXPECT_EQ(row.fixedDefault->index(), std::size_t(row.type)) << row.key.toStdString();
        }
    }
}

TEST_F(SettingsFileTest, WrittenKeyOrder) {
    // A nonzero LanguageIndex makes the language row write misc/lang. The expected list has no
    // 8bit or old keys because those rows are only read.
    frame.LanguageIndex = 1;
    frame.lang = "Deutsch";
    ASSERT_TRUE(settings.writeAll());
    const QStringList expected = {
        "system/usb_wr_timeout",
        "system/usb_rd_timeout",
        "system/usb_reset_timeout",
        "system/show_exchange_error",
        "dir/sdSaveFileData",
        "dir/odOpenFileData",
        "dir/sdSaveFilePCM",
        "dir/sdSaveFileEMF",
        "dir/sdSaveFileBMP",
        "dir/sdSaveFileTxt",
        "dir/odOpenLANSetup",
        "dir/sdSaveLANSetup",
        "dir/odOpenSetup",
        "dir/sdSaveSetup",
        "dir/odOpenGeneratorData",
        "dir/sdSaveGeneratorData",
        "dir/odOpenFlt",
        "dir/sdSaveFlt",
        "dir/odOpenSound",
        "dir/opdlgOpenUpDateFile",
        "dir/odOpenRem",
        "dir/sdSaveRem",
        "dir/odOpenClbr",
        "dir/sdSaveClbr",
        "dir/odOpenTerminalData",
        "dir/sdSaveTerminalData",
        "pos/fmMainLeft",
        "pos/fmMainTop",
        "pos/fmMainHeight",
        "pos/fmMainWidth",
        "pos/fmFiltrLeft",
        "pos/fmFiltrTop",
        "pos/fmFiltrHeight",
        "pos/fmFiltrWidth",
        "pos/fmClbrLeft",
        "pos/fmClbrTop",
        "pos/fmClbrHeight",
        "pos/fmClbrWidth",
        "pos/fmRemarkLeft",
        "pos/fmRemarkTop",
        "pos/fmRemarkHeight",
        "pos/fmRemarkWidth",
        "misc/strLangPreView",
        "misc/ActivePageIndex",
        "misc/lang",
        "misc/lang_internal",
        "Skins/SkinName",
    };
    EXPECT_EQ(KeysInFileOrder(path()), expected);

    // Without a chosen language the language name is not written.
    frame.LanguageIndex = 0;
    // A second TempHome gives a new default path, so a fresh table is written into a fresh file,
    // this time with LanguageIndex 0.
    TempHome other;
    SettingsIni fresh;
    ASSERT_TRUE(fresh.open());
    fresh.setTable(SettingsTable(frame));
    ASSERT_TRUE(fresh.writeAll());
    EXPECT_FALSE(KeysInFileOrder(SettingsIni::DefaultPath()).contains("misc/lang"));
}

TEST_F(SettingsFileTest, DeviceLinkSettings) {
    // 0x64 is 100. −5 is refused, so the built-in 50 stays. 70000 keeps its low 16 bits, 4464.
    // "yes" is no number, so the true set before reading stays. readStep reads only the System
    // rows.
    WriteFileBytes(path(), "[system]\r\nusb_wr_timeout=0x64\r\nusb_rd_timeout=-5\r\n"
                           "usb_reset_timeout=70000\r\nshow_exchange_error=yes\r\n");
    ASSERT_TRUE(settings.open());
    DeviceLink().show_exchange_error = true;
    settings.readStep(S::System);
    EXPECT_EQ(DeviceLink().usb_wr_timeout, 100);
    EXPECT_EQ(DeviceLink().usb_rd_timeout, 50); // a negative time-out leaves the built-in one
    EXPECT_EQ(DeviceLink().usb_reset_timeout, 4464);
    EXPECT_TRUE(DeviceLink().show_exchange_error);
    ASSERT_TRUE(settings.writeAll());
    EXPECT_EQ(settings.file().readString(u"system", u"usb_reset_timeout", {}), "4464");
    EXPECT_EQ(settings.file().readString(u"system", u"usb_wr_timeout", {}), "100");
}

// The two device kinds are only read (the written key order above has neither): an 8-bit converter's samples
// lose their two low bits, an older device takes the x10 range codes the other way round. Absent or
// unreadable, 8bit keeps what it was and old is off.
TEST_F(SettingsFileTest, DeviceKindSettingsAreReadOnly) {
    struct Case {
        const char* stored;
        bool mode8Before;
        bool mode8;
        RangeCodes codes;
    };
    // The codes are reset to {9, 8} before each read. old=1 leaves them {9, 8}, and anything else
    // sets {8, 9}. 8bit follows 0 or 1, while "yes" or an absent key keeps the Mode8Bit set
    // before.
    const Case cases[] = {
        {"8bit=1\r\nold=1\r\n", false, true, {9, 8}},
        {"8bit=0\r\nold=0\r\n", true, false, {8, 9}},
        {"8bit=yes\r\nold=yes\r\n", true, true, {8, 9}},
        {"", true, true, {8, 9}},
        {"", false, false, {8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteFileBytes(path(), QByteArray("[system]\r\n") + c.stored);
        ASSERT_TRUE(settings.open());
        link.Mode8Bit = c.mode8Before;
        calibration.CurrentRangeCodes = {9, 8};
        settings.readStep(S::System);
        EXPECT_EQ(link.Mode8Bit, c.mode8);
        EXPECT_EQ(calibration.CurrentRangeCodes.ch1, c.codes.ch1);
        EXPECT_EQ(calibration.CurrentRangeCodes.ch2, c.codes.ch2);
    }
}

TEST_F(SettingsFileTest, RoundTripThroughTheFile) {
    // Negative and zero coordinates, a non-Latin skin name and a non-Latin folder must all survive
    // the file.
    frame.fmMain = {12, 34, 480, 640};
    frame.fmRemark = {-5, 0, 200, 300};
    frame.ActivePageIndex = 1;
    Messages().set(MessageTextId::strLangPreView, "DE");
    frame.lang_internal = false;
    frame.CurrentSkinName = "Мой скин";
    frame.dialogFolders.setFolder("odOpenFileData", "/home/пользователь/data/");
    ASSERT_TRUE(settings.writeAll());

    // Resetting the messages first means the "DE" read back must come from the file, not from
    // memory.
    Messages().resetToDefaults();
    FrameSettings loaded;
    SettingsIni second;
    ASSERT_TRUE(second.open());
    second.setTable(SettingsTable(loaded));
    second.readAll();
    EXPECT_TRUE(loaded.placementStored);
    EXPECT_EQ(loaded.fmMain.left, 12);
    EXPECT_EQ(loaded.fmMain.width, 640);
    EXPECT_EQ(loaded.fmRemark.left, -5);
    EXPECT_EQ(loaded.fmRemark.height, 200);
    EXPECT_EQ(loaded.ActivePageIndex, 1);
    EXPECT_EQ(Text(MessageTextId::strLangPreView), "DE");
    EXPECT_FALSE(loaded.lang_internal);
    EXPECT_EQ(loaded.CurrentSkinName, "Мой скин");
    EXPECT_EQ(loaded.dialogFolders.folder("odOpenFileData"), "/home/пользователь/data/");
}

TEST_F(SettingsFileTest, LeftEdgeMarkerMeansCentredAndNoOtherGeometry) {
    // A left edge of −9999, empty or not a number means no stored placement. fmMainTop and every
    // other window's geometry are then left unread, so top keeps 1 and fmFiltr.left stays 0
    // despite the keys.
    for (const char* left : {"-9999", "", "x"}) {
        SCOPED_TRACE(left);
        WriteFileBytes(path(), QByteArray("[pos]\nfmMainLeft=") + left + "\nfmMainTop=40\nfmFiltrLeft=7\n");
        FrameSettings f;
        f.fmMain.top = 1;
        SettingsIni s;
        ASSERT_TRUE(s.open());
        s.setTable(SettingsTable(f));
        s.readStep(S::Pos);
        EXPECT_FALSE(f.placementStored);
        EXPECT_EQ(f.fmMain.top, 1);
        EXPECT_EQ(f.fmFiltr.left, 0);
    }
    // With a real left edge, every geometry key is taken.
    WriteFileBytes(path(), "[pos]\nfmMainLeft=5\nfmMainTop=40\nfmFiltrLeft=7\n");
    ASSERT_TRUE(settings.open());
    settings.readStep(S::Pos);
    EXPECT_TRUE(frame.placementStored);
    EXPECT_EQ(frame.fmMain.left, 5);
    EXPECT_EQ(frame.fmMain.top, 40);
    EXPECT_EQ(frame.fmFiltr.left, 7);
}

TEST_F(SettingsFileTest, ShownPageIsClampedAndLanguageHasFixedDefaults) {
    for (const auto& [stored, page] : {std::pair{"-5", 0}, {"7", 3}, {"2", 2}}) {
        // The section and key are stored in another letter case and still found. The page is
        // clamped to 0..3: −5 gives 0 and 7 gives 3. With no language keys, the fixed defaults
        // (English, internal) replace the values set before reading.
        WriteFileBytes(path(), QByteArray("[MISC]\nactivepageindex=") + stored + "\n");
        ASSERT_TRUE(settings.open());
        frame.lang = "Deutsch";
        frame.lang_internal = false;
        settings.readAll();
        EXPECT_EQ(frame.ActivePageIndex, page) << stored;
        EXPECT_EQ(frame.lang, "English");
        EXPECT_TRUE(frame.lang_internal);
    }
}

TEST_F(SettingsFileTest, NewFileBytes) {
    frame.CurrentSkinName = "QuarvelSkin10";
    SettingsIni skinsOnly;
    ASSERT_TRUE(skinsOnly.open());
    // Only the Skins rows are kept, so the whole new file is one section in UTF-16LE with a mark
    // and CR LF line ends.
    std::vector<SettingsRow> rows;
    for (const SettingsRow& row : SettingsTable(frame))
        if (row.section == "Skins") rows.push_back(row);
    skinsOnly.setTable(std::move(rows));
    ASSERT_TRUE(skinsOnly.writeAll());
    EXPECT_EQ(ReadFileBytes(path()), Utf16LeWithBom("[Skins]\r\nSkinName=QuarvelSkin10\r\n"));
}

TEST_F(SettingsFileTest, AnsiSettingsFileSwitchesToUtf16ForAValueItCannotHold) {
    // The file starts as ANSI bytes, holding a language name in the current code page. The
    // Japanese folder cannot be held in a single-byte code page, so writing switches the whole
    // file to UTF-16LE. The language name read earlier must still come back as the expected text.
    WriteFileBytes(path(),
                   "[Skins]\r\nSkinName=QuarvelSkin10\r\n[misc]\r\nlang=\xD0\xF3\xF1\xF1\xEA\xE8\xE9\r\n");
    ASSERT_TRUE(settings.open());
    EXPECT_EQ(settings.file().encoding(), IniEncoding::Ansi);
    settings.readAll();
    frame.dialogFolders.setFolder("odOpenRem", "/home/ユーザー/rem/");
    ASSERT_TRUE(settings.writeAll());
    const QByteArray bytes = ReadFileBytes(path());
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    IniFile check;
    ASSERT_TRUE(check.open(path(), IniFile::OpenMode::MustExist));
    EXPECT_EQ(check.readString(u"dir", u"odOpenRem", {}), "/home/ユーザー/rem/");
    EXPECT_EQ(check.readString(u"misc", u"lang", {}), "Русский");
}

TEST_F(SettingsFileTest, RefusedWriteKeepsTheOldFile) {
    // The file is opened in sub. Then sub is renamed away and replaced by a plain file of the same
    // name, so writing to the old path fails with "Not a directory". The error names the path, and
    // the moved original keeps its bytes.
    const QString sub = QDir(home.path()).filePath("sub");
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString file = QDir(sub).filePath("Quarvel.ini");
    WriteFileBytes(file, "[misc]\r\nActivePageIndex=2\r\n");
    SettingsIni s;
    ASSERT_TRUE(s.open(file));
    s.setTable(SettingsTable(frame));
    const QString moved = QDir(home.path()).filePath("moved");
    ASSERT_TRUE(QDir().rename(sub, moved));
    WriteFileBytes(sub, "not a folder");
    EXPECT_FALSE(s.writeAll());
    EXPECT_EQ(s.lastError(), "Unable to write to " + file + "\nNot a directory");
    EXPECT_EQ(ReadFileBytes(QDir(moved).filePath("Quarvel.ini")),
              QByteArray("[misc]\r\nActivePageIndex=2\r\n"));
}

// Reals never follow the user's locale: what one machine writes, another reads alike.
TEST(SettingsLocale, RealsRoundTripAcrossLocales) {
    // Qt's default locale and the C library locale are both saved so they can be restored. The
    // setlocale result is copied into a string because later setlocale calls may overwrite the
    // text it points to.
    const QLocale previousDefault;
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    double level = 2.5;
    const auto rows = [&level] {
        return std::vector<SettingsRow>{RealKey(S::MainFirst, "main", "trigger_level_ch1", level)};
    };

    // German uses a decimal comma, yet the writer must still store "2.5". The C locale may not be
    // installed, in which case setlocale returns null and only Qt's locale is switched.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const bool cLocaleSwitched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    SettingsIni writer;
    writer.file().loadFromBytes("");
    writer.setTable(rows());
    ASSERT_TRUE(writer.writeAll());
    EXPECT_EQ(writer.file().readString(u"main", u"trigger_level_ch1", {}), "2.5");

    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, "C");
    // Under the C locale, both the point form and the comma form read back as 2.5.
    for (const char* stored : {"2.5", "2,5"}) {
        level = 0;
        SettingsIni reader;
        reader.file().loadFromBytes(QByteArray("[main]\ntrigger_level_ch1=") + stored + "\n");
        reader.setTable(rows());
        reader.readAll();
        EXPECT_EQ(level, 2.5) << stored;
    }
    QLocale::setDefault(previousDefault);
    std::setlocale(LC_ALL, previousC.c_str());
    if (!cLocaleSwitched)
        GTEST_LOG_(INFO) << "de_DE.UTF-8 is not installed; only Qt's default locale was switched";
}

// Time-outs from the file: 0 would mean no limit, a negative one wraps into a wait of minutes on the main
// thread. Only plausible waits are taken; anything else leaves the current value.
TEST_F(SettingsFileTest, TimeOutsOutsideTheirRangeLeaveTheCurrentValue) {
    struct Case {
        const char* key;
        const char* text;
        int expected;
    } cases[] = {
        {"usb_wr_timeout", "-1", 50},
        {"usb_wr_timeout", "0", 50},
        {"usb_wr_timeout", "1", 1},
        {"usb_wr_timeout", "60000", 60000},
        {"usb_wr_timeout", "60001", 50},
        {"usb_rd_timeout", "2147483647", 50},
        {"usb_rd_timeout", "0x7D0", 2000},
        {"usb_reset_timeout", "-5", 50},
        {"usb_reset_timeout", "65535", 50},
        {"usb_reset_timeout", "0", 0},
        {"usb_reset_timeout", "10000", 10000},
        {"usb_reset_timeout", "70000", 4464},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        // Each case installs a fresh link, so the current value is the built-in 50, and the table
        // is rebuilt after it is installed. Write and read time-outs are taken from 1 to 60000,
        // and 0x7D0 is 2000. The reset time-out keeps its low 16 bits first: 70000 becomes 4464
        // and is taken, while −5 becomes 65531 and, like 65535, is refused. 0 is taken for it.
        TRDeviceLink caseLink;
        ScopedDeviceLink caseLinkInstalled(caseLink);
        settings.setTable(SettingsTable(frame));
        WriteFileBytes(path(), QByteArray("[system]\r\n") + c.key + "=" + c.text + "\r\n");
        ASSERT_TRUE(settings.open());
        settings.readStep(S::System);
        // Picks the field named by the case's key, converting the reset time-out to int for the
        // comparison.
        const int got = QString(c.key) == "usb_wr_timeout"   ? DeviceLink().usb_wr_timeout
                        : QString(c.key) == "usb_rd_timeout" ? DeviceLink().usb_rd_timeout
                                                             : int(DeviceLink().usb_reset_timeout);
        EXPECT_EQ(got, c.expected);
    }
}

// A row's range: the low bits are kept first, and a value outside leaves the default.
TEST(SettingsRows, AcceptedRangeLeavesTheDefault) {
    IniFile ini;
    ini.loadFromBytes("[s]\r\na=7\r\nb=-7\r\nc=70000\r\nd=1e308\r\ne=-2.5\r\n");
    // accept() refuses rather than clamps. a=7 and b=−7 lie outside 0..5 and keep 1. c=70000 keeps
    // its low 16 bits, 4464, which lies inside 0..5000. d=1e308 lies outside ±1e6 and keeps 1.0,
    // while e=−2.5 is taken.
    int a = 1, b = 1, c = 1;
    double d = 1.0, e = 1.0;
    ASSERT_TRUE(ReadSettingsRow(ini, IntegerKey(S::System, "s", "a", a).accept(0, 5)));
    ASSERT_TRUE(ReadSettingsRow(ini, IntegerKey(S::System, "s", "b", b).accept(0, 5)));
    ASSERT_TRUE(ReadSettingsRow(ini, IntegerKey(S::System, "s", "c", c).lowBits(16).accept(0, 5000)));
    ASSERT_TRUE(ReadSettingsRow(ini, RealKey(S::System, "s", "d", d).accept(-1e6, 1e6)));
    ASSERT_TRUE(ReadSettingsRow(ini, RealKey(S::System, "s", "e", e).accept(-1e6, 1e6)));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 4464);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(e, -2.5);
}

// A figure a page shows (an axis limit, a level) that lies beyond what a data file may hold leaves the
// default, and the key is named with the value read (text that is no finite number is no value at all).
TEST(SettingsRows, FiguresBeyondWhatAPageShowsAreRefusedByName) {
    IniFile ini;
    // figure(1e12) allows magnitudes up to 1e12, so c=1e12 is taken. −1.5e12 and 1e308 are refused
    // and reported as "key = value" in the list passed in, with the value in shortest form. inf,
    // nan and an absent key keep 7 without any report.
    ini.loadFromBytes("[s]\r\na=1e308\r\nb=-1.5e12\r\nc=1e12\r\nd=-20\r\ne=inf\r\nf=nan\r\ng=1E+308\r\n");
    struct Case {
        const char* key;
        double expected;
        const char* refused;
    } cases[] = {
        {"a", 7.0, "a = 1e+308"}, {"b", 7.0, "b = -1.5e+12"}, {"c", 1e12, nullptr},
        {"d", -20.0, nullptr},    {"e", 7.0, nullptr},        {"f", 7.0, nullptr},
        {"g", 7.0, "g = 1e+308"}, {"absent", 7.0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        double v = 7.0;
        QStringList refused;
        ASSERT_TRUE(ReadSettingsRow(ini, RealKey(S::System, "s", c.key, v).figure(1e12), &refused));
        EXPECT_EQ(v, c.expected);
        EXPECT_EQ(refused, c.refused ? QStringList{QString::fromLatin1(c.refused)} : QStringList());
    }
}

TEST(SettingsRows, AxisLimitsMustMakeAnAxis) {
    // Usable limits are finite with min below max. −1e308 to 1e308 fails, since its span of 2e308
    // lies beyond the largest double, while −1e307 to 1e307 passes. Equal, reversed, NaN or
    // infinite limits fail, and 0 to 1e-9 passes.
    struct Case {
        double min, max;
        bool usable;
    } cases[] = {
        {-20, 20, true},       {0, 1e-9, true},          {5, 5, false},
        {20, -20, false},      {1e308, -1e308, false},   {-1e308, 1e308, false},
        {-1e307, 1e307, true}, {std::nan(""), 1, false}, {-HUGE_VAL, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AxisLimitsUsable(c.min, c.max), c.usable) << c.min << " " << c.max;
}

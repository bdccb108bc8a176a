/*
 * Checks the frame's recent-file list. Adds and removes must order, deduplicate and cap its
 * entries, and the list must load from and save to the UseFiles INI section. ShortenPath must fit
 * a path into a character budget using an ellipsis. RefreshRecentMenu must map the entries onto
 * fixed menu actions, and OpenRecentFile must drop entries it cannot open. Most tests build the
 * list through Loaded, which feeds it INI text, so the list already counts as loaded before it is
 * changed.
 */
#include "frame/recent_files.h"
#include "language/message_texts.h"
#include "platform/ini/ini_file.h"
#include "support/temp_home.h"

#include <QAction>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// Builds an INI held only in memory from text, passed in as UTF-8 bytes, with no file on disk
// behind it.
IniFile IniFromText(const QString& text) {
    IniFile ini;
    ini.loadFromBytes(text.toUtf8());
    return ini;
}

// Any key lines passed in go under the [UseFiles] header. With the default empty text the list is
// loaded but empty. That matters because the save test shows a list that was never loaded leaves
// the stored keys alone.
RecentFileList Loaded(const QString& useFiles = {}) {
    RecentFileList list;
    list.LoadRecentFiles(IniFromText("[UseFiles]\n" + useFiles));
    return list;
}

// One parameterised case: the names added in order, then the names removed, then the entries
// expected newest first.
struct SequenceCase {
    const char* name;
    std::vector<const char*> adds;
    std::vector<const char*> removes;
    QStringList expected;
};

// Lets gtest name a case in its messages instead of dumping the struct's bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

class RecentSequence : public ::testing::TestWithParam<SequenceCase> {};

// All adds run before any remove, so a case cannot interleave them.
TEST_P(RecentSequence, ListAfterAddsAndRemoves) {
    RecentFileList list = Loaded();
    int changes = 0;
    list.changed = [&changes] { ++changes; };
    for (const char* name : GetParam().adds)
        list.AddRecentFile(name);
    for (const char* name : GetParam().removes)
        list.RemoveRecentFile(name);
    EXPECT_EQ(list.entries(), GetParam().expected);
}

// What the cases show: adding an entry already present moves it to the front instead of doubling
// it. The cap is five, so six adds leave /6 down to /2. Names compare with letter case, and
// removing an unknown name changes nothing. The final lambda turns each case's name into its test
// name.
INSTANTIATE_TEST_SUITE_P(
    RecentFiles, RecentSequence,
    ::testing::Values(
        SequenceCase{"NewestFirst", {"/d/a.dat", "/d/b.dat"}, {}, {"/d/b.dat", "/d/a.dat"}},
        SequenceCase{"ReAddMovesToFront", {"/d/a.dat", "/d/b.dat", "/d/a.dat"}, {}, {"/d/a.dat", "/d/b.dat"}},
        SequenceCase{"ReAddOfTheFirstKeepsOne", {"/d/a.dat", "/d/a.dat"}, {}, {"/d/a.dat"}},
        SequenceCase{"SixthPushesTheOldestOut",
                     {"/1", "/2", "/3", "/4", "/5", "/6"},
                     {},
                     {"/6", "/5", "/4", "/3", "/2"}},
        SequenceCase{"LetterCaseMakesAnotherFile", {"/d/a.dat", "/d/A.dat"}, {}, {"/d/A.dat", "/d/a.dat"}},
        SequenceCase{"Remove", {"/d/a.dat", "/d/b.dat"}, {"/d/a.dat"}, {"/d/b.dat"}},
        SequenceCase{"RemoveOfAnUnknownName", {"/d/a.dat"}, {"/d/A.dat", "/x"}, {"/d/a.dat"}},
        SequenceCase{"RemoveAll", {"/d/a.dat"}, {"/d/a.dat"}, {}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

// Count=8 reads keys 0 to 7 only, so key 8 is ignored and the empty key 2 is skipped, leaving
// seven entries. Loading keeps all seven, above the cap of five. Only the next add cuts the list:
// /new goes in front, and /f, /g and /h fall off.
TEST(RecentFiles, LoadingReadsCountKeysSkipsEmptyOnesAndDoesNotCut) {
    RecentFileList list = Loaded("Count=8\n0=/a\n1=/b\n2=\n3=/d\n4=/e\n5=/f\n6=/g\n7=/h\n8=/beyond-count\n");
    EXPECT_EQ(list.entries(), QStringList({"/a", "/b", "/d", "/e", "/f", "/g", "/h"}));
    list.AddRecentFile("/new");
    EXPECT_EQ(list.entries(), QStringList({"/new", "/a", "/b", "/d", "/e"}));
}

// The count may be far too large, negative or not a number. In each case the list holds at most
// the two keys present, and the last line shows a huge count still reads both.
TEST(RecentFiles, DamagedCountIsCapped) {
    for (const char* count : {"Count=2000000000\n", "Count=-3\n", "Count=abc\n"}) {
        RecentFileList list = Loaded(QString(count) + "0=/a\n1=/b\n");
        EXPECT_LE(list.entries().size(), 2) << count;
    }
    EXPECT_EQ(Loaded("Count=2000000000\n0=/a\n1=/b\n").entries(), QStringList({"/a", "/b"}));
}

TEST(RecentFiles, SavedAsCountAndNumberedKeysOnlyWhenLoaded) {
    IniFile ini = IniFromText("[UseFiles]\nCount=3\n0=/a\n1=/b\n2=/c\n");
    // A list that never loaded anything must leave the stored keys as they are, yet saving it
    // still reports success.
    RecentFileList never;
    EXPECT_TRUE(never.SaveRecentFiles(ini)); // never loaded: the stored list stays as it is
    EXPECT_EQ(ini.readInteger(u"UseFiles", u"Count", 0), 3);

    RecentFileList list;
    list.LoadRecentFiles(ini);
    // After loading and removing /a, the save rewrites Count and the numbered keys from 0 upward.
    list.RemoveRecentFile("/a");
    ASSERT_TRUE(list.SaveRecentFiles(ini));
    EXPECT_EQ(ini.readInteger(u"UseFiles", u"Count", 0), 2);
    EXPECT_EQ(ini.readString(u"UseFiles", u"0", {}), "/b");
    EXPECT_EQ(ini.readString(u"UseFiles", u"1", {}), "/c");
    EXPECT_EQ(ini.readString(u"UseFiles", u"2", {}), "/c"); // left over, ignored through Count
}

struct ShortenCase {
    const char* name;
    QString path;
    QString expected;
};

void PrintTo(const ShortenCase& c, std::ostream* os) {
    *os << c.name;
}

class Shorten : public ::testing::TestWithParam<ShortenCase> {};

// Each result is also checked against the budget of 50 on its own, so a wrong expectation with a
// result that is too long still fails.
TEST_P(Shorten, ToFiftyCharacters) {
    const QString result = ShortenPath(GetParam().path, 50);
    EXPECT_EQ(result, GetParam().expected);
    EXPECT_LE(result.size(), 50);
}

// The single character U+2026, so each ellipsis costs one character of the budget.
const QString kEllipsis(QChar(0x2026));

// Worked lengths: LongName's input is 3 + 60 + 4 = 67 characters. Its result is "/", ellipsis,
// "/", 46 n and an ellipsis, which is 3 + 46 + 1 = 50. RootOnly's 74 characters become 43.
// Relative's 74 become 42, with no leading slash because the input has none.
INSTANTIATE_TEST_SUITE_P(
    RecentFiles, Shorten,
    ::testing::Values(
        // 40 characters: as it is.
        ShortenCase{"Forty", "/home/user/Instrument/data/2009/meas.dat",
                    "/home/user/Instrument/data/2009/meas.dat"},
        // 50 characters: as it is.
        ShortenCase{"Fifty", "/home/user/Program Files/Instrument/data/meas1.dat",
                    "/home/user/Program Files/Instrument/data/meas1.dat"},
        // 61 characters: January (63 with the ellipsis) and then 2009 (55) go, 50 remain.
        ShortenCase{"SixtyOne", "/home/Program Files/Instrument/data/2009/January/measures.dat",
                    "/home/Program Files/Instrument/data/" + kEllipsis + "/measures.dat"},
        // A name that does not fit alone is cut: "/", ellipsis, "/", 46 characters, ellipsis.
        ShortenCase{"LongName", "/d/" + QString(60, 'n') + ".dat",
                    "/" + kEllipsis + "/" + QString(46, 'n') + kEllipsis},
        // Every folder dropped down to the root.
        ShortenCase{"RootOnly", "/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/" + QString(40, 'x'),
                    "/" + kEllipsis + "/" + QString(40, 'x')},
        // A relative path and doubled separators end too.
        ShortenCase{"Relative", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa//" + QString(40, 'x'),
                    kEllipsis + "/" + QString(40, 'x')}),
    [](const ::testing::TestParamInfo<ShortenCase>& info) { return info.param.name; });

// Pins the lengths that the Shorten comments rely on, so an edited path cannot silently move a
// case across the 50 mark.
TEST(RecentFiles, ShortenCasesHaveTheirLengths) {
    EXPECT_EQ(QString("/home/user/Instrument/data/2009/meas.dat").size(), 40);
    EXPECT_EQ(QString("/home/user/Program Files/Instrument/data/meas1.dat").size(), 50);
    EXPECT_EQ(QString("/home/Program Files/Instrument/data/2009/January/measures.dat").size(), 61);
}

TEST(RecentFiles, MenuShowsEntriesWithLiteralAmpersandAndTheSeparatorOnlyWhenNotEmpty) {
    // The actions are owned here and only borrowed by the menu through raw pointers, so they
    // outlive every refresh. All of them start hidden.
    std::vector<std::unique_ptr<QAction>> owned;
    RecentFileMenu menu;
    for (auto& item : menu.items) {
        owned.push_back(std::make_unique<QAction>());
        item = owned.back().get();
        item->setVisible(false);
    }
    owned.push_back(std::make_unique<QAction>());
    menu.separator = owned.back().get();
    menu.separator->setVisible(false);

    RecentFileList list = Loaded();
    // Refreshing on every change keeps the menu in step with the list after each add and remove.
    list.changed = [&] { RefreshRecentMenu(list, menu); };
    list.AddRecentFile("/d/Tom & Jerry.dat");
    list.AddRecentFile("/d/b.dat");
    // Items run newest first with an "&n " accelerator prefix. A literal ampersand in a path is
    // doubled, so Qt shows it rather than taking it as a mnemonic. data() holds the entry's index,
    // 1 for the second item. Unused items stay hidden, and the separator shows only while there is
    // an entry.
    EXPECT_EQ(menu.items[0]->text(), "&1 /d/b.dat");
    EXPECT_EQ(menu.items[1]->text(), "&2 /d/Tom && Jerry.dat");
    EXPECT_EQ(menu.items[1]->data().toInt(), 1);
    EXPECT_TRUE(menu.items[1]->isVisible());
    EXPECT_FALSE(menu.items[2]->isVisible());
    EXPECT_TRUE(menu.separator->isVisible());

    // Emptying the list hides every item and the separator again.
    list.RemoveRecentFile("/d/b.dat");
    list.RemoveRecentFile("/d/Tom & Jerry.dat");
    for (QAction* item : menu.items)
        EXPECT_FALSE(item->isVisible());
    EXPECT_FALSE(menu.separator->isVisible());
}

TEST(RecentFiles, OpeningMissingOrUnreadableFilesRemovesThem) {
    TempHome home;
    const QString present = QDir(home.path()).filePath("present.dat");
    const QString bad = QDir(home.path()).filePath("bad.dat");
    // present and bad exist as empty files. missing is never created.
    for (const QString& name : {present, bad}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString missing = QDir(home.path()).filePath("missing.dat");

    // Each add goes in front, so the entries are present, bad, missing at indices 0, 1 and 2.
    RecentFileList list = Loaded();
    list.AddRecentFile(missing);
    list.AddRecentFile(bad);
    list.AddRecentFile(present);
    QStringList opened;
    // The opener records every name it is asked to open and fails only for bad, returning that
    // text. nullopt stands for success.
    const DataFileOpener open = [&opened, &bad](const QString& name) -> std::optional<QString> {
        opened.append(name);
        if (name == bad) return QString("unreadable");
        return std::nullopt;
    };

    // Index 0 opens present. Index 1 is bad: the opener's text comes back and bad leaves the list.
    // Index 1 is then missing. The opener is never called for it, since opened lists only present
    // and bad. Instead the not-found text naming the file comes back, and missing leaves the list
    // too.
    EXPECT_EQ(OpenRecentFile(list, 0, open), std::nullopt);
    EXPECT_EQ(OpenRecentFile(list, 1, open), QString("unreadable"));
    EXPECT_EQ(list.entries(), QStringList({present, missing}));
    EXPECT_EQ(OpenRecentFile(list, 1, open), FormatText(MessageTextId::strNoFindRecentFile, {missing}));
    EXPECT_EQ(list.entries(), QStringList({present}));
    EXPECT_EQ(opened, QStringList({present, bad}));
    EXPECT_EQ(OpenRecentFile(list, 3, open), std::nullopt); // no such item
}

} // namespace

/*
 * Tests choosing a language: the six built-in names, language files found in the home's lang
 * folder and beside the executable, a menu of at most twenty entries, the name stored in [misc]
 * and how start-up resolves it, what a failed or refused load leaves in place, and the Qt
 * translation picked by a language's code. The fixture creates the wired windows without showing
 * them. Start shows the main window to run start-up, so settings and language files must be
 * written before it is called. Free tests call ChartTranslationFile, InstallChartTranslation,
 * LanguageFileNames and ResolveStoredLanguage directly.
 */
#include "app/program_windows.h"
#include "frame/TfmMain.h"
#include "frame/language_load.h"
#include "frame/language_select.h"
#include "frame/session.h"
#include "language/file_refusal.h"
#include "language/language_list.h"
#include "language/message_texts.h"
#include "language/string_section.h"
#include "platform/chart/chart.h"
#include "platform/ini/ini_file.h"
#include "platform/paths.h"
#include "support/damaged_text_files.h"
#include "support/fake_dialogs.h"
#include "support/file_bytes.h"
#include "support/main_window_startup.h"
#include "support/menu_items.h"
#include "support/null_splash.h"
#include "support/sim_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quarvel;
using M = MessageTextId;

namespace {

// A small language of the tests' own: a few message texts, in the file form.
QByteArray TestLanguage(const QString& on = "Ein") {
    // The strChOn value lets each test tell which file was applied; strLangPreView is GE in every
    // copy.
    return ("[string]\r\nstrChOn=" + on +
            "\r\nstrChOff=Aus\r\nstrLangPreView=GE\r\nstrNumber=Nr\r\nstrMarkerTime=Zeit\r\n"
            "strRecTime=Zeitachse\r\nstrLanGenHint=Muster zeichnen\r\nstrHintSelectTable=Zeilen waehlen\r\n"
            "strHintEditTable=Zellen bearbeiten\r\nstrNoSelect=Keine Auswahl\r\n")
        .toUtf8();
}

class LanguageSelection : public ::testing::Test {
protected:
    void SetUp() override {
        Messages().resetToDefaults();
        ApplyBuiltInEnglishTexts(Messages());
        windows = CreateWiredProgramWindows(splash);
        main = fmMain;
    }
    void TearDown() override {
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            delete *it;
        ResetSession();
        Messages().resetToDefaults();
        // With no code given, no Qt translation stays installed for the next test.
        InstallChartTranslation(QString(), QString());
    }

    QString LangFolder() const { return QDir(device.home.path()).filePath("lang"); }
    void WriteLanguage(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(LangFolder());
        WriteFileBytes(QDir(LangFolder()).filePath(name), bytes);
    }
    void WriteSettings(const QString& misc) {
        // The settings file holds only a [misc] section with the given lines.
        WriteFileBytes(QDir(device.home.path()).filePath("Quarvel.ini"), ("[misc]\r\n" + misc).toUtf8());
    }
    // Shows the main window, which runs the start-up.
    void Start() {
        main->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
    }
    QStringList ShownEntries() const {
        QStringList names;
        // Entries are counted from 1 to 20.
        for (int i = 1; i <= 20; ++i)
            if (main->LanguageItem(i)->isVisible()) names.append(main->LanguageItem(i)->text());
        return names;
    }
    int TickedItem() const {
        int ticked = 0;
        for (int i = 1; i <= 20; ++i)
            if (main->LanguageItem(i)->isChecked()) ticked = ticked ? -1 : i;
        return ticked;
    }
    void Click(int index) { main->LanguageItem(index)->trigger(); }
    QString StoredSetting(const char* key) const {
        IniFile settings;
        EXPECT_TRUE(
            settings.open(QDir(device.home.path()).filePath("Quarvel.ini"), IniFile::OpenMode::MustExist));
        // Returns "(none)" when the key is absent.
        return settings.readString(u"misc", QString::fromLatin1(key), "(none)");
    }

    SimDeviceSetup device;
    FakeDialogs dialogs;
    NullSplash splash;
    std::vector<QWidget*> windows;
    TfmMain* main = nullptr;
};

// The built-in names in the order they take entries 1 to 6.
const QStringList kBuiltIn = {"English", "Spanish", "German", "French", "Italian", "Portugues"};

TEST_F(LanguageSelection, BuiltInListIsTheSixLanguages) {
    EXPECT_EQ(BuiltInLanguageNames(), kBuiltIn);
}

TEST_F(LanguageSelection, WithoutSettingsTheBuiltInEnglishIsTickedAndApplied) {
    Messages().resetToDefaults();
    Start();
    EXPECT_EQ(ShownEntries(), kBuiltIn);
    // The index counts from 1, so 1 is English.
    EXPECT_EQ(main->Languages().LanguageIndex, 1);
    EXPECT_TRUE(main->Languages().LangInternal);
    EXPECT_EQ(TickedItem(), 1);
    EXPECT_EQ(Text(M::strChOn), "On");
    EXPECT_EQ(Text(M::strLangPreView), "EN");
    EXPECT_TRUE(MenuItemNamed(*main, "miServiceLang")->isEnabled());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(LanguageSelection, FilesFollowTheBuiltInLanguagesUpToTwentyEntries) {
    QStringList files;
    for (int i = 1; i <= 15; ++i)
        files.append(QString("Lang%1.ini").arg(i, 2, 10, QChar('0')));
    for (const QString& f : files)
        WriteLanguage(f, TestLanguage());
    // Files that do not end in .ini are not offered.
    WriteLanguage("notes.txt", "x");
    WriteLanguage("Upper.INI", TestLanguage());
    Start();
    const QStringList shown = ShownEntries();
    ASSERT_EQ(shown.size(), 20);
    EXPECT_EQ(shown.mid(0, 6), kBuiltIn);
    // Sorted with case ignored: the fifteenth file and "Upper.INI" do not fit.
    EXPECT_EQ(shown.mid(6), files.mid(0, 14));
    EXPECT_EQ(main->Languages().LanguageCount(), 20);
}

TEST_F(LanguageSelection, StoredNameMatchesExactlyBeforeIgnoringCase) {
    WriteLanguage("Russian.ini", TestLanguage("Russian"));
    WriteLanguage("russian.ini", TestLanguage("russian"));
    for (const auto& [stored, entry, on] : {std::tuple{"russian.ini", 8, "russian"},
                                            {"Russian.ini", 7, "Russian"},
                                            {"RUSSIAN.INI", 7, "Russian"}}) {
        SCOPED_TRACE(stored);
        main->LoadLanguageList();
        main->ScanLanguageFiles();
        // Both files are listed, Russian.ini at 7 and russian.ini at 8.
        ASSERT_EQ(main->Languages().name(7), "Russian.ini");
        ASSERT_EQ(main->Languages().name(8), "russian.ini");
        main->SelectLanguage(stored);
        // An exact match wins; otherwise the first match with case ignored is taken, entry 7.
        EXPECT_EQ(main->Languages().LanguageIndex, entry);
        // The flag is cleared so ApplySelectedLanguage loads the file rather than a built-in
        // language.
        main->Languages().LangInternal = false;
        EXPECT_EQ(main->ApplySelectedLanguage(), std::nullopt);
        EXPECT_EQ(Text(M::strChOn), on);
    }
}

TEST_F(LanguageSelection, StoredEnglishInCapitalsSelectsTheBuiltInEnglish) {
    WriteSettings("lang=ENGLISH\r\nlang_internal=1\r\n");
    // A changed text proves that start-up applies English again.
    Messages().set(M::strChOn, "x");
    Start();
    EXPECT_EQ(main->Languages().LanguageIndex, 1);
    EXPECT_EQ(TickedItem(), 1);
    EXPECT_EQ(Text(M::strChOn), "On");
}

TEST_F(LanguageSelection, AStoredFileThatHasGoneFallsBackToEnglish) {
    // The flag stored beside the name does not matter: the name is a file's.
    for (const char* internal : {"0", "1"}) {
        SCOPED_TRACE(internal);
        WriteSettings(QString("lang=Gone.ini\r\nlang_internal=%1\r\n").arg(internal));
        // The main window is rebuilt each round so start-up runs again with the new settings; it
        // goes first in windows, as the one it replaces was.
        ResetSession();
        TfmMain* old = main;
        windows.erase(std::find(windows.begin(), windows.end(), old));
        delete old;
        main = new TfmMain(CreateModePage);
        windows.insert(windows.begin(), main);
        Start();
        EXPECT_EQ(main->Languages().LanguageIndex, 1);
        EXPECT_TRUE(main->Languages().LangInternal);
        EXPECT_EQ(Session().frame.lang, "English");
        EXPECT_TRUE(Session().frame.lang_internal);
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

// The program folder is elsewhere (QUARVEL_HOME, as the installed launcher sets it): the language files
// beside the executable are offered too, and one of the same name in the program folder is the one used.
TEST_F(LanguageSelection, FilesBesideTheExecutableAreListedWhenTheProgramFolderIsElsewhere) {
    QTemporaryDir executable;
    // The executable folder is pointed at a second temporary folder holding its own lang folder.
    SetExecutableFolder(executable.path());
    const QString beside = QDir(executable.path()).filePath("lang");
    QDir().mkpath(beside);
    WriteFileBytes(QDir(beside).filePath("Russian.ini"), TestLanguage("Vkl"));
    WriteFileBytes(QDir(beside).filePath("Both.ini"), TestLanguage("Beside"));
    WriteLanguage("Both.ini", TestLanguage("Home"));
    WriteLanguage("Mine.ini", TestLanguage("Mine"));
    WriteSettings("lang=Russian.ini\r\nlang_internal=0\r\n");
    Start();
    // Names from both folders are merged, listed once each and sorted.
    EXPECT_EQ(ShownEntries().mid(6), QStringList({"Both.ini", "Mine.ini", "Russian.ini"}));
    // Russian.ini is the third file, so it is entry 9, after the six built-in names.
    EXPECT_EQ(main->Languages().LanguageIndex, 9);
    EXPECT_EQ(Text(M::strChOn), "Vkl");
    Click(7);
    // Both.ini is loaded from the home folder's copy.
    EXPECT_EQ(Text(M::strChOn), "Home");
    EXPECT_TRUE(dialogs.messages.empty());
    // The executable folder is pointed back at the home for the tests that follow.
    SetExecutableFolder(device.home.path());
}

TEST_F(LanguageSelection, AFileStoredAsBuiltInIsLoadedAsTheFileItIs) {
    WriteLanguage("Russian.ini", TestLanguage("Vkl"));
    WriteSettings("lang=Russian.ini\r\nlang_internal=1\r\n");
    Start();
    // The stored flag says built-in, but the name is a file's, so it is loaded as a file and
    // LangInternal ends false.
    EXPECT_EQ(main->Languages().LanguageIndex, 7);
    EXPECT_FALSE(main->Languages().LangInternal);
    EXPECT_EQ(TickedItem(), 7);
    EXPECT_EQ(Text(M::strChOn), "Vkl");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(LanguageSelection, UnicodeFileNamesAreListedStoredAndFoundAgain) {
    WriteLanguage("Français.ini", TestLanguage("Marche"));
    Start();
    ASSERT_EQ(main->LanguageItem(7)->text(), "Français.ini");
    Click(7);
    EXPECT_EQ(Text(M::strChOn), "Marche");
    // Closing the window stores the choice in the settings file.
    main->close();
    QApplication::processEvents();
    EXPECT_EQ(StoredSetting("lang"), "Français.ini");

    // The next start finds it again and applies it.
    ResetSession();
    Messages().resetToDefaults();
    ApplyBuiltInEnglishTexts(Messages());
    windows.erase(std::find(windows.begin(), windows.end(), main));
    delete main;
    main = new TfmMain(CreateModePage);
    windows.insert(windows.begin(), main);
    Start();
    EXPECT_EQ(main->Languages().LanguageIndex, 7);
    EXPECT_EQ(TickedItem(), 7);
    EXPECT_EQ(Text(M::strChOn), "Marche");
    // The file's other texts are applied as well, not just strChOn.
    EXPECT_EQ(Text(M::strLangPreView), "GE");
}

TEST_F(LanguageSelection, AFailingMenuLoadKeepsThePreviousLanguage) {
    WriteLanguage("Vanishing.ini", TestLanguage("Gone"));
    WriteLanguage("Staying.ini", TestLanguage("Here"));
    Start();
    ASSERT_EQ(main->Languages().name(8), "Vanishing.ini");
    Click(7);
    ASSERT_EQ(Text(M::strChOn), "Here");
    // The file is removed after it was listed, so clicking its entry fails.
    ASSERT_TRUE(QFile::remove(QDir(LangFolder()).filePath("Vanishing.ini")));
    Click(8);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, dialogs::Icon::Error);
    // The index, the tick, the texts and the stored name all stay on Staying.ini.
    EXPECT_EQ(main->Languages().LanguageIndex, 7);
    EXPECT_FALSE(main->Languages().LangInternal);
    EXPECT_EQ(TickedItem(), 7);
    EXPECT_EQ(Text(M::strChOn), "Here");
    EXPECT_EQ(Session().frame.lang, "Staying.ini");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A file in the language folder that holds no language this reader can take is refused with the reason, the
// file named, and the language in use stays.
TEST_F(LanguageSelection, FilesThatHoldNoLanguageAreRefusedWithTheReason) {
    QByteArray unmarked;
    // Each byte is followed by a zero byte, giving UTF-16LE text with no byte-order mark.
    for (const char c : TestLanguage("Sixteen"))
        unmarked.append(c).append('\0');
    struct Case {
        const char* file;
        QByteArray bytes;
        QString why;
    };
    const Case cases[] = {
        {"Empty.ini", QByteArray(), Text(M::strFileEmpty)},
        {"Zero.ini", TestLanguage("Null").insert(12, '\0'), Text(M::strFileNotText)},
        {"Random.ini", RandomFileBytes(4096, 11), Text(M::strFileNotText)},
        {"Unmarked.ini", unmarked,
         FormatText(M::strFileEncodingNotRead, {QStringLiteral("UTF-16LE without its byte-order mark")})},
        {"Words.ini", "plain words\r\n[other]\r\nstrChOn=Wort\r\n",
         FormatText(M::strFileNoSections, {LanguageSections().join(QStringLiteral(", "))})},
    };
    WriteLanguage("Staying.ini", TestLanguage("Here"));
    for (const Case& c : cases)
        WriteLanguage(c.file, c.bytes);
    Start();
    // Returns 0 when no entry has the name.
    auto entry = [this](const QString& name) {
        for (int i = 1; i <= main->Languages().LanguageCount(); ++i)
            if (main->Languages().name(i) == name) return i;
        return 0;
    };
    const int staying = entry("Staying.ini");
    ASSERT_GT(staying, 0);
    Click(staying);
    ASSERT_EQ(Text(M::strChOn), "Here");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dialogs.messages.clear();
        const int index = entry(c.file);
        ASSERT_GT(index, 0);
        Click(index);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        // The message names the file's path with native separators and gives the reason.
        EXPECT_EQ(dialogs.messages[0].text,
                  FileRefusalMessage(QDir::toNativeSeparators(QDir(LangFolder()).filePath(c.file)), c.why));
        // After each refusal Staying.ini stays selected and applied.
        EXPECT_EQ(main->Languages().LanguageIndex, staying);
        EXPECT_EQ(Text(M::strChOn), "Here");
    }
}

TEST_F(LanguageSelection, AMissingBuiltInLanguageIsReportedLikeAFailedLoad) {
    Start();
    // An entry is added as built-in with no resource behind it.
    main->Languages().add("Klingon", true);
    Click(main->Languages().LanguageCount());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The failed choice falls back to the entry in force before it, English.
    EXPECT_EQ(main->Languages().LanguageIndex, 1);
    EXPECT_EQ(TickedItem(), 1);
    EXPECT_EQ(Session().frame.lang, "English");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_NE(main->LoadLanguageFromResource("Klingon"), std::nullopt);
    // Built-in resources are found with case ignored.
    EXPECT_EQ(main->LoadLanguageFromResource("ENGLISH"), std::nullopt);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A name that matches no entry selects nothing and says nothing, and closing keeps it stored as it
// was.
TEST_F(LanguageSelection, AStoredNameInNoEntrySelectsNothingAndStaysStored) {
    WriteSettings("lang=Klingon\r\nlang_internal=1\r\n");
    Start();
    // A name in no entry: nothing selected, nothing said, and the name stays stored.
    EXPECT_EQ(main->Languages().LanguageIndex, 0);
    EXPECT_EQ(TickedItem(), 0);
    EXPECT_TRUE(dialogs.messages.empty());
    main->close();
    QApplication::processEvents();
    EXPECT_EQ(StoredSetting("lang"), "Klingon");
}

TEST_F(LanguageSelection, ClickingTheCurrentLanguageLoadsNothing) {
    Start();
    Messages().set(M::strChOn, "changed");
    // Clicking the ticked entry reloads nothing, so the hand-made change stays.
    Click(1);
    EXPECT_TRUE(main->LanguageItem(1)->isChecked());
    EXPECT_EQ(TickedItem(), 1);
    EXPECT_EQ(Text(M::strChOn), "changed");
}

TEST_F(LanguageSelection, AMenuChoiceIsStoredAndComesBackAtTheNextStart) {
    WriteLanguage("Testish.ini", TestLanguage());
    Start();
    Click(7);
    EXPECT_EQ(TickedItem(), 7);
    EXPECT_EQ(Text(M::strChOn), "Ein");
    main->close();
    QApplication::processEvents();
    EXPECT_EQ(StoredSetting("lang"), "Testish.ini");
    // A file choice is stored with lang_internal 0.
    EXPECT_EQ(StoredSetting("lang_internal"), "0");
    // The language's strLangPreView is stored in [misc] as well.
    EXPECT_EQ(StoredSetting("strLangPreView"), "GE");
}

TEST_F(LanguageSelection, QtsOwnDialogsFollowAMenuChoiceAtOnce) {
    if (!QFileInfo(QDir(QtTranslationsFolder()).filePath("qtbase_de.qm")).isFile())
        GTEST_SKIP() << "Qt's German translation is not installed (qt6-translations-l10n)";
    WriteLanguage("Testish.ini", TestLanguage());
    Start();
    // Before the choice, Qt's own texts are in English.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");
    Click(7);
    // The file's code GE brings Qt's German translation in at once.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Ja");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Suchen in:");
}

TEST_F(LanguageSelection, WhatAMenuChoiceLeftAloneIsNamedInTheStatusBar) {
    // The extra strInitError has a placeholder the built-in text does not, so it is refused while
    // the rest of the file applies.
    WriteLanguage("Odd.ini", TestLanguage() + "strInitError=Code %s\r\n");
    Start();
    Click(7);
    EXPECT_EQ(Text(M::strChOn), "Ein");
    EXPECT_TRUE(main->StatusText().contains("strInitError")) << main->StatusText().toStdString();
}

// Each code in this table names one Qt base translation file. EN, DE, lower case, an empty code
// and a three-letter code name none.
TEST(ChartLanguage, CodesNameQtsOwnTranslations) {
    const std::pair<const char*, const char*> table[] = {
        {"AR", "qtbase_ar.qm"},
        {"CH", "qtbase_zh_TW.qm"},
        {"CS", "qtbase_zh_CN.qm"},
        {"FR", "qtbase_fr.qm"},
        {"GE", "qtbase_de.qm"},
        {"IT", "qtbase_it.qm"},
        {"JA", "qtbase_ja.qm"},
        {"PO", "qtbase_pt_BR.qm"},
        {"RU", "qtbase_ru.qm"},
        {"SP", "qtbase_es.qm"},
        {"UA", "qtbase_uk.qm"},
        {"EN", ""},
        {"DE", ""},
        {"ge", ""},
        {"", ""},
        {"GER", ""},
    };
    for (const auto& [code, file] : table)
        EXPECT_EQ(ChartTranslationFile(code), file) << code;
}

TEST(ChartLanguage, TheTranslationComesFromTheGivenFolder) {
    QTemporaryDir folder;
    // The smallest translation file Qt accepts: its signature alone.
    const QByteArray signature("\x3C\xB8\x64\x18\xCA\xEF\x9C\x95\xCD\x21\x1C\xBF\x60\xA1\xBD\xDD", 16);
    WriteFileBytes(QDir(folder.path()).filePath("qtbase_fr.qm"), signature);
    // On success the full path of the installed file is returned.
    EXPECT_EQ(InstallChartTranslation("FR", folder.path()), QDir(folder.path()).filePath("qtbase_fr.qm"));
    // No file for the code: English dialogs, and the earlier translation is gone.
    EXPECT_EQ(InstallChartTranslation("GE", folder.path()), QString());
    EXPECT_EQ(InstallChartTranslation("EN", folder.path()), QString());
}

TEST(LanguageFiles, OnlyIniFilesSortedWithCaseIgnored) {
    QTemporaryDir folder;
    for (const char* name : {"b.ini", "A.INI", "a.ini", "c.txt", "d.ini.bak"})
        WriteFileBytes(QDir(folder.path()).filePath(name), "x");
    EXPECT_EQ(LanguageFileNames(folder.path()), QStringList({"A.INI", "a.ini", "b.ini"}));
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(LanguageFileNames(QDir(folder.path()).filePath("none")).isEmpty());
}

TEST(LanguageFiles, SeveralFoldersListANameOnce) {
    QTemporaryDir first, second;
    for (const char* name : {"b.ini", "Same.ini"})
        WriteFileBytes(QDir(first.path()).filePath(name), "x");
    for (const char* name : {"a.INI", "Same.ini", "c.txt"})
        WriteFileBytes(QDir(second.path()).filePath(name), "x");
    // The folders' names are merged, each listed once and sorted with case ignored, and a missing
    // folder adds nothing.
    EXPECT_EQ(
        LanguageFileNames(QStringList{first.path(), second.path(), QDir(first.path()).filePath("none")}),
        QStringList({"a.INI", "b.ini", "Same.ini"}));
    // A name found only in the second folder resolves as a file.
    const StoredLanguage r = ResolveStoredLanguage("a.INI", false, QStringList{first.path(), second.path()});
    EXPECT_EQ(r.name, "a.INI");
    EXPECT_FALSE(r.internal);
}

TEST(LanguageFiles, StoredChoiceResolution) {
    QTemporaryDir folder;
    WriteFileBytes(QDir(folder.path()).filePath("Here.ini"), "x");
    struct Case {
        const char* name;
        bool internal;
        const char* wantName;
        bool wantInternal;
    };
    // A built-in name is kept as built-in, and an existing file stays a file even when flagged
    // internal. A missing file, or a name that is no file and is not flagged internal, falls back
    // to built-in English. An unknown name flagged internal is kept as it is.
    for (const Case& c : {Case{"German", true, "German", true}, Case{"Here.ini", false, "Here.ini", false},
                          Case{"Here.ini", true, "Here.ini", false}, Case{"Gone.ini", false, "English", true},
                          Case{"Gone.ini", true, "English", true}, Case{"Misspelt", true, "Misspelt", true},
                          Case{"Here", false, "English", true}}) {
        const StoredLanguage r = ResolveStoredLanguage(c.name, c.internal, QStringList{folder.path()});
        EXPECT_EQ(r.name, c.wantName) << c.name;
        EXPECT_EQ(r.internal, c.wantInternal) << c.name;
    }
}

} // namespace

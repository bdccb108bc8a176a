/*
 * Tests how loading a language, from a file in the home's lang folder or from a built-in resource,
 * reaches the message texts and the controls of the program windows. The fixture resets the texts
 * to built-in English, creates the wired windows and shows the main window so start-up runs, then
 * writes the test language file. Snapshot gathers every message text and the texts of all named
 * windows' controls, so a load can be compared as a whole. Other tests check single controls,
 * refused texts, export round trips, cut texts and the order in which windows are applied.
 */
#include "analog/FFTInstrumentPage.h"
#include "analog/OscInstrumentPage.h"
#include "analog/analog_widgets.h"
#include "app/program_windows.h"
#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/frame_windows.h"
#include "frame/language_load.h"
#include "frame/session.h"
#include "language/ini_text.h"
#include "language/language_ini.h"
#include "language/message_texts.h"
#include "language/string_section.h"
#include "logic/LANChannelCaptions.h"
#include "logic/LANInstrumentPage.h"
#include "logic/lan_channels.h"
#include "platform/chart/chart.h"
#include "support/fake_dialogs.h"
#include "support/file_bytes.h"
#include "support/main_window_startup.h"
#include "support/null_splash.h"
#include "support/sim_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

using namespace quarvel;
using M = MessageTextId;

namespace {

// A language of the tests' own (the file form, escapes included), standing in for a translation.
const char kTestLanguage[] = "[string]\r\n"
                             "strChOn=Marche\r\n"
                             "strChOff=Arret\r\n"
                             "strLangPreView=FR\r\n"
                             "strNumber=No\r\n"
                             "strMarkerTime=Temps\r\n"
                             "strRecTime=Axe du temps\r\n"
                             "strOscTime_ms=Temps, ms\r\n"
                             "strOscTime_us=Temps, us\r\n"
                             "strFFTFrec_KHz=Frequence, kHz\r\n"
                             "strFFTFrec_Hz=Frequence, Hz\r\n"
                             "strLanGenHint=Dessiner le motif\r\n"
                             "strHintSelectTable=Choisir des lignes\r\n"
                             "strHintEditTable=Modifier les cellules\r\n"
                             "strNoSelect=Rien\r\n"
                             "strKpUnit=K, fois\r\n"
                             "strDimUnit=fois\r\n"
                             "strFltHint=Courbe du filtre\r\n"
                             "strLanI2cTblStart=$Debut\r\n"
                             "strLan1WrTblDesc=$Description du code\r\n"
                             "strRun=Cycle\r\n"
                             "strRunHint=Mesurer sans fin\r\n"
                             "strRunSingle=Une fois\r\n"
                             "strRunSingleHint=Mesurer une fois\r\n"
                             "strStart=Lancer\r\n"
                             "strStartHint=Enregistrer\r\n"
                             "strTriggerOn=Oui\r\n"
                             "strTriggerOff=Non\r\n"
                             "strInitError=Erreur d'initialisation.$13$Code: %s\r\n";

// What a language shows: every message text and the texts of every program window's controls.
QStringList Snapshot() {
    // Each entry joins an object name with its texts, so two snapshots are equal only when every
    // control shows the same words and hints.
    QStringList all;
    // Walks every message id by its index, from 0 to kMessageTextCount - 1.
    for (int i = 0; i < kMessageTextCount; ++i)
        all.append(Text(static_cast<MessageTextId>(i)));
    all.append(QApplication::applicationName());
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Top-level widgets without an object name are left out of the comparison.
        if (window->objectName().isEmpty()) continue;
        all.append(window->objectName() + ":" + window->windowTitle());
        for (auto* b : window->findChildren<QAbstractButton*>())
            all.append(b->objectName() + "=" + b->text() + "|" + b->toolTip());
        for (auto* l : window->findChildren<QLabel*>())
            all.append(l->objectName() + "=" + l->text() + "|" + l->toolTip());
        for (auto* g : window->findChildren<QGroupBox*>())
            all.append(g->objectName() + "=" + g->title());
        for (auto* a : window->findChildren<QAction*>())
            all.append(a->objectName() + "=" + a->text() + "|" + a->toolTip());
        for (auto* t : window->findChildren<QTabWidget*>())
            for (int i = 0; i < t->count(); ++i)
                all.append(t->objectName() + "=" + t->tabText(i));
        for (auto* c : window->findChildren<Chart*>())
            all.append(c->objectName() + "=" + c->LeftAxis().Title() + "|" + c->BottomAxis().Title() + "|" +
                       c->toolTip());
        for (auto* g : window->findChildren<QTableWidget*>())
            for (int c = 0; c < g->columnCount() && g->rowCount() > 0; ++c)
                all.append(g->objectName() + "=" + (g->item(0, c) ? g->item(0, c)->text() : QString()) + "|" +
                           g->toolTip());
    }
    return all;
}

// Each test starts with built-in English applied, the main window shown and started, and
// lang/Test.ini written under the simulated home.
class LanguageLoad : public ::testing::Test {
protected:
    void SetUp() override {
        Messages().resetToDefaults();
        ApplyBuiltInEnglishTexts(Messages());
        // windows holds every window created here; TearDown deletes them last-first.
        windows = CreateWiredProgramWindows(splash);
        main = fmMain;
        main->show(); // runs the start-up, which applies the built-in English
        FinishMainWindowStartup();
        QApplication::processEvents();
        // The lang folder must exist before Test.ini is written into it.
        QDir().mkpath(QDir(device.home.path()).filePath("lang"));
        WriteFileBytes(QDir(device.home.path()).filePath("lang/Test.ini"), kTestLanguage);
    }
    void TearDown() override {
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            delete *it;
        ResetSession();
        // The texts are reset again so the next test starts from the defaults.
        Messages().resetToDefaults();
    }
    QWidget* Lan() const { return main->tsLAN(); }
    QAbstractButton* Button(QWidget* in, const char* name) const {
        return in->findChild<QAbstractButton*>(name);
    }
    QString HeaderCell(QWidget* window, const char* grid, int column) const {
        auto* g = window->findChild<QTableWidget*>(grid);
        // "(none)" stands for a missing grid or cell, so a failure shows that nothing was found
        // rather than an empty text.
        return g && g->item(0, column) ? g->item(0, column)->text() : QString("(none)");
    }

    SimDeviceSetup device;
    FakeDialogs dialogs;
    NullSplash splash;
    std::vector<QWidget*> windows;
    TfmMain* main = nullptr;
};

// English after another language must give exactly the first English snapshot. Loading the same
// file twice must equal loading it once, so no load leaves state that builds up.
TEST_F(LanguageLoad, AnotherLanguageThenEnglishEqualsEnglishOnceAndTwiceEqualsOnce) {
    const QStringList english = Snapshot();
    // std::nullopt means the load succeeded; any returned value is an error.
    ASSERT_EQ(main->LoadLanguageFromFile("Test.ini"), std::nullopt);
    const QStringList other = Snapshot();
    EXPECT_NE(other, english);
    ASSERT_EQ(main->LoadLanguageFromResource("English"), std::nullopt);
    EXPECT_EQ(Snapshot(), english);
    ASSERT_EQ(main->LoadLanguageFromFile("Test.ini"), std::nullopt);
    ASSERT_EQ(main->LoadLanguageFromFile("Test.ini"), std::nullopt);
    EXPECT_EQ(Snapshot(), other);
    // A load must not leave a busy cursor set.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(LanguageLoad, ChannelButtonsShowTheNewOnOrOffText) {
    QWidget* osc = main->tsOsc();
    // Ch1 is on and Ch2 off, so each button must show the language's word for its own state.
    Button(osc, "sbOscOnCh1")->setChecked(true);
    Button(osc, "sbOscOnCh2")->setChecked(false);
    ASSERT_EQ(main->LoadLanguageFromFile("Test.ini"), std::nullopt);
    EXPECT_EQ(Button(osc, "sbOscOnCh1")->text(), "Marche");
    EXPECT_EQ(Button(osc, "sbOscOnCh2")->text(), "Arret");
    // These buttons keep whatever state start-up gave them, so the expected text follows
    // isChecked.
    for (const char* name : {"sbFFTOnCh1", "sbFFTOnCh2", "sbRecOnCh1", "sbRecOnCh2"}) {
        QAbstractButton* b = main->findChild<QAbstractButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->text(), b->isChecked() ? "Marche" : "Arret") << name;
    }
}

TEST_F(LanguageLoad, RunAndTriggerButtonsShowTheNewTextOfTheirState) {
    QAbstractButton* oscTrigger = Button(main->tsOsc(), "sbOscTriggerOn");
    ASSERT_NE(oscTrigger, nullptr);
    // The button is clicked only when needed, so its own handler puts the oscilloscope trigger in
    // the on state.
    if (!oscTrigger->isChecked()) oscTrigger->click();
    ASSERT_TRUE(oscTrigger->isChecked());
    QAbstractButton* lanTrigger = Button(Lan(), "sbLANTriggerOn");
    ASSERT_NE(lanTrigger, nullptr);
    // The LAN trigger is brought to the off state the same way.
    if (lanTrigger->isChecked()) lanTrigger->click();
    ASSERT_FALSE(lanTrigger->isChecked());
    ASSERT_EQ(main->LoadLanguageFromFile("Test.ini"), std::nullopt);

    struct Expected {
        const char* button;
        const char* text;
        const char* hint;
    };
    // The Rec and LAN Run buttons take strStart, and the LAN one takes the single-run hint, not
    // strStartHint.
    for (const Expected& e : {Expected{"sbOscRun", "Cycle", "Mesurer sans fin"},
                              Expected{"sbOscRunSingle", "Une fois", "Mesurer une fois"},
                              Expected{"sbFFTRun", "Cycle", "Mesurer sans fin"},
                              Expected{"sbFFTRunSingle", "Une fois", "Mesurer une fois"},
                              Expected{"sbRecRun", "Lancer", "Enregistrer"},
                              Expected{"sbLANRun", "Lancer", "Mesurer une fois"}}) {
        QAbstractButton* b = main->findChild<QAbstractButton*>(e.button);
        ASSERT_NE(b, nullptr) << e.button;
        EXPECT_EQ(b->text(), QString(e.text)) << e.button;
        EXPECT_EQ(b->toolTip(), QString(e.hint)) << e.button;
    }
    // The language's own caption of a trigger button names one state; the button shows the state it is in.
    EXPECT_EQ(oscTrigger->text(), "Oui");
    EXPECT_EQ(lanTrigger->text(), "Non");
    // Returning to English must also turn the state words back to On and Off.
    ASSERT_EQ(main->LoadLanguageFromResource("English"), std::nullopt);
    EXPECT_EQ(oscTrigger->text(), "On");
    EXPECT_EQ(lanTrigger->text(), "Off");
    EXPECT_EQ(main->findChild<QAbstractButton*>("sbLANRun")->text(), "Run");
}

TEST_F(LanguageLoad, AxisTitlesAndGridHeadersTakeTheNewTexts) {
    ASSERT_EQ(main->LoadLanguageFromFile("Test.ini"), std::nullopt);
    EXPECT_EQ(main->findChild<Chart*>("chRec")->BottomAxis().Title(), "Axe du temps");
    const QString oscTitle = main->findChild<Chart*>("chOsc")->BottomAxis().Title();
    // Only the start is compared, since the title may be either of the language's two time texts.
    EXPECT_TRUE(oscTitle.startsWith("Temps")) << oscTitle.toStdString();
    EXPECT_TRUE(main->findChild<Chart*>("chFFT")->BottomAxis().Title().startsWith("Frequence"));
    EXPECT_TRUE(main->findChild<Chart*>("chLAN")->BottomAxis().Title().startsWith("Temps"));
    // Windows that this build may lack are checked only when they exist.
    if (QWidget* colour = WiredWindowNamed("fmColor")) {
        EXPECT_EQ(colour->findChild<Chart*>("chColor")->BottomAxis().Title(), "Temps, ms");
    }
    EXPECT_EQ(HeaderCell(main, "sgRecMarker", 0), "No");
    EXPECT_EQ(HeaderCell(main, "sgRecMarker", 1), "Temps");
    // The generator's number header is padded with three spaces, and its column 2 keeps HEX, which
    // no language text here replaces.
    EXPECT_EQ(HeaderCell(main, "strgridLANGenerator", 0), "   No");
    EXPECT_EQ(HeaderCell(main, "strgridLANGenerator", 2), "HEX");
    for (const char* window : {"fmLAN_UART", "fmLAN_SPI", "fmLAN_I2C", "fmLAN_1Wire"})
        if (QWidget* w = WiredWindowNamed(window)) {
            // Each result grid pads its number header with two spaces.
            EXPECT_EQ(HeaderCell(w, "strgridResult", 0), "  No") << window;
        }
    if (QWidget* i2c = WiredWindowNamed("fmLAN_I2C")) {
        // The file's value starts with '$', and the header shows a single space in its place.
        EXPECT_EQ(HeaderCell(i2c, "strgridResult", 1), " Debut");
    }
    // The main window's title follows the application name after a load.
    EXPECT_EQ(QApplication::applicationName(), main->windowTitle());
}

TEST_F(LanguageLoad, FilterEditorTakesItsUnitsAndHint) {
    QWidget* filter = WiredWindowNamed("fmFiltr");
    ASSERT_NE(filter, nullptr);
    // With spbtKdB unchecked, the left axis is expected to take strKpUnit.
    ASSERT_FALSE(Button(filter, "spbtKdB")->isChecked());
    ASSERT_EQ(main->LoadLanguageFromFile("Test.ini"), std::nullopt);
    auto* chart = filter->findChild<Chart*>("chFiltr");
    EXPECT_EQ(chart->LeftAxis().Title(), "K, fois");
    EXPECT_EQ(chart->BottomAxis().Title(), "Frequence, Hz");
    EXPECT_EQ(chart->toolTip(), "Courbe du filtre");
    EXPECT_EQ(filter->findChild<QLabel*>("lbKmaxDimersion")->text(), "fois");
    EXPECT_EQ(filter->findChild<QLabel*>("lbKminDimersion")->text(), "fois");
}

// The generator hints apply only while bus B is the generator. With it off, the chart hint stays
// empty and the grid keeps its hint; with it on, both take the language's text.
TEST_F(LanguageLoad, GeneratorHintsChangeOnlyWhileBusBIsTheGenerator) {
    auto* chart = main->findChild<Chart*>("chLAN");
    auto* grid = main->findChild<QTableWidget*>("strgridLANGenerator");
    // setChecked does not emit clicked, so the handler is called by hand to switch the mode.
    Button(Lan(), "sbLANModeBusG")->setChecked(false);
    static_cast<LANInstrumentPage*>(Lan())->sbLANModeBusGClick();
    const QString gridHint = grid->toolTip();
    ASSERT_EQ(main->LoadLanguageFromFile("Test.ini"), std::nullopt);
    EXPECT_EQ(chart->toolTip(), QString());
    EXPECT_EQ(grid->toolTip(), gridHint);

    // English is restored between the two halves so the second load is a real change.
    ASSERT_EQ(main->LoadLanguageFromResource("English"), std::nullopt);
    Button(Lan(), "sbLANModeBusG")->setChecked(true);
    static_cast<LANInstrumentPage*>(Lan())->sbLANModeBusGClick();
    ASSERT_EQ(main->LoadLanguageFromFile("Test.ini"), std::nullopt);
    EXPECT_EQ(chart->toolTip(), "Dessiner le motif");
    const bool editing = Button(Lan(), "spbtLANGeneratorSelectEdit")->isChecked();
    EXPECT_EQ(grid->toolTip(), editing ? "Modifier les cellules" : "Choisir des lignes");
    auto* selection = Lan()->findChild<QLabel*>("lbLANGeneratorSelectCell");
    ASSERT_NE(selection, nullptr);
    // The selection label is checked only in edit mode, the case where this test expects
    // strNoSelect on it.
    if (editing) {
        EXPECT_EQ(selection->text(), "Rien");
    }
}

// A language chosen while the generator's group is hidden reaches the group's texts when it is shown.
TEST_F(LanguageLoad, TheGeneratorTableSpeaksALanguageChosenWhileItWasHidden) {
    auto* page = static_cast<LANInstrumentPage*>(Lan());
    auto* grid = main->findChild<QTableWidget*>("strgridLANGenerator");
    auto* selection = Lan()->findChild<QLabel*>("lbLANGeneratorSelectCell");
    ASSERT_NE(selection, nullptr);
    Button(Lan(), "sbLANModeBusG")->setChecked(true);
    page->sbLANModeBusGClick();
    // With no selection, the label shows strNoSelect in English before the group is hidden.
    grid->clearSelection();
    page->GeneratorShowSelection();
    ASSERT_EQ(selection->text(), Text(M::strNoSelect));
    Button(Lan(), "sbLANModeBusG")->setChecked(false);
    page->sbLANModeBusGClick();
    // The language is loaded while the generator group is hidden.
    ASSERT_EQ(main->LoadLanguageFromFile("Test.ini"), std::nullopt);
    Button(Lan(), "sbLANModeBusG")->setChecked(true);
    // Showing the group again must bring the French words to the label and the grid hint.
    page->sbLANModeBusGClick();
    EXPECT_EQ(selection->text(), "Rien");
    const bool editing = Button(Lan(), "spbtLANGeneratorSelectEdit")->isChecked();
    EXPECT_EQ(grid->toolTip(), editing ? "Modifier les cellules" : "Choisir des lignes");
}

// Switching the language names no control in the status bar: the channel lists hold the user's line names,
// which no language replaces, whether they list eight lines (the generator on) or sixteen.
TEST_F(LanguageLoad, AGeneratorOnLanguageSwitchLeavesTheChannelListsAlone) {
    auto* page = static_cast<LANInstrumentPage*>(Lan());
    for (const bool generator : {true, false}) {
        SCOPED_TRACE(generator);
        Button(Lan(), "sbLANModeBusG")->setChecked(generator);
        page->sbLANModeBusGClick();
        for (const char* language : {"German", "Spanish", "English"}) {
            // find gives an entry index counted from 1, so a value above 0 means the language is
            // listed.
            const int item = main->Languages().find(language);
            ASSERT_GT(item, 0) << language;
            main->LanguageItem(item)->trigger();
            // refusedSections names the sections a load rejected; it must stay empty for each
            // built-in language.
            EXPECT_TRUE(main->LastLanguageReport().refusedSections.isEmpty())
                << language << ": " << main->LastLanguageReport().refusedSections.join(", ").toStdString();
            // The status bar must not name any cbLAN control as left untranslated.
            EXPECT_FALSE(main->StatusText().contains("cbLAN")) << main->StatusText().toStdString();
        }
    }
}

TEST_F(LanguageLoad, ChannelListsKeepTheUsersLineNames) {
    LanChannelCaptions& captions = static_cast<LANInstrumentPage*>(main->tsLAN())->Captions();
    LanChannelSetup named = captions.CurrentSetup();
    // The first line gets a user name that no language holds.
    named.names[0] = "Clk us";
    captions.ApplySetup(named);
    ASSERT_EQ(main->LoadLanguageFromResource("English"), std::nullopt);
    for (const char* name : {"cbLANFindCh", "cbLANTriggerEdgeCh", "cbLANPassImpulsCh"}) {
        auto* combo = Lan()->findChild<QComboBox*>(name);
        ASSERT_NE(combo, nullptr) << name;
        // A combo whose Tag is 8 lists from B.0, so its first item keeps that name instead of the
        // user's.
        EXPECT_EQ(combo->itemText(0), combo->property("Tag").toInt() == 8 ? "B.0" : "Clk us") << name;
    }
}

TEST_F(LanguageLoad, OneWireHeaderKeepsItsTextWhenTheLanguageLacksTheKey) {
    QWidget* oneWire = WiredWindowNamed("fmLAN_1Wire");
    // The test is skipped when this build has no 1-Wire window.
    if (!oneWire) GTEST_SKIP() << "no 1-Wire window in this build";
    const QString code = HeaderCell(oneWire, "strgridResult", 1);
    ASSERT_EQ(main->LoadLanguageFromFile("Test.ini"), std::nullopt);
    // Test.ini has no key for column 1 of this grid, so the header keeps the text it had.
    EXPECT_EQ(HeaderCell(oneWire, "strgridResult", 1), code);
    // Column 2 takes strLan1WrTblDesc, with the leading '$' shown as a space.
    EXPECT_EQ(HeaderCell(oneWire, "strgridResult", 2), " Description du code");
}

TEST_F(LanguageLoad, AMessageTextWithOtherPlaceholdersIsRefused) {
    const QString before = Text(M::strInitError);
    ASSERT_EQ(main->LoadLanguageFromFile("Test.ini"), std::nullopt);
    // Only this text is refused and named in the report; the other texts of the same file still
    // apply.
    EXPECT_EQ(Text(M::strInitError), before); // its "%s" would not take the code
    EXPECT_EQ(main->LastLanguageReport().refusedTexts, QStringList{"strInitError"});
}

TEST_F(LanguageLoad, AVanishedFileTouchesNothingAndRestoresTheCursor) {
    const QStringList before = Snapshot();
    // A missing file returns an error and leaves every text and control as it was.
    EXPECT_NE(main->LoadLanguageFromFile("Missing.ini"), std::nullopt);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(LanguageLoad, ExportWritesEveryKeyedMessageTextAndLoadsBack) {
    ASSERT_EQ(main->LoadLanguageFromFile("Test.ini"), std::nullopt);
    const QStringList shown = Snapshot();
    // The export writes lang/Russian.ini under the home folder.
    ASSERT_EQ(main->ExportLanguageFile("Russian.ini"), std::nullopt);
    const QString path = QDir(device.home.path()).filePath("lang/Russian.ini");
    const QByteArray first = ReadFileBytes(path);
    // The file starts with the UTF-16LE byte-order mark.
    ASSERT_TRUE(first.startsWith("\xFF\xFE"));
    const TQvCustomIni exported = TQvCustomIni::fromBytes(first);
    int keyed = 0, present = 0;
    for (int i = 0; i < kMessageTextCount; ++i) {
        const auto id = static_cast<M>(i);
        const std::optional<QString> value = exported.value(u"string", MessageTexts::name(id));
        // Every keyed text is written and no unkeyed one, so presence must match isKeyed for each
        // id.
        EXPECT_EQ(value.has_value(), MessageTexts::isKeyed(id)) << MessageTexts::name(id).toStdString();
        keyed += MessageTexts::isKeyed(id);
        if (value) {
            ++present;
            // Values are stored in the file form; decoding them must give back the text in force.
            EXPECT_EQ(DecodeIniText(*value), Text(id)) << MessageTexts::name(id).toStdString();
        }
    }
    // A floor on the number of keyed texts, so an export that writes almost nothing fails here.
    EXPECT_GE(keyed, 170);
    EXPECT_EQ(present, keyed);
    EXPECT_EQ(exported.value(u"string", u"strChOn"), "Marche");
    // Exporting again gives the same file; loading it gives the same texts.
    ASSERT_EQ(main->ExportLanguageFile("Russian.ini"), std::nullopt);
    // A second export must give the same bytes.
    EXPECT_EQ(ReadFileBytes(path), first);
    ASSERT_EQ(main->LoadLanguageFromResource("English"), std::nullopt);
    ASSERT_EQ(main->LoadLanguageFromFile("Russian.ini"), std::nullopt);
    // Loading the exported file after English must restore what Test.ini showed.
    EXPECT_EQ(Snapshot(), shown);
}

TEST_F(LanguageLoad, AnExportThatCannotWriteIsReported) {
    const QString lang = QDir(device.home.path()).filePath("lang");
    // A folder with the file's name makes the write fail.
    ASSERT_TRUE(QDir().mkpath(QDir(lang).filePath("Russian.ini")));
    QAbstractButton* build = main->findChild<QAbstractButton*>("btBildLangFile");
    ASSERT_NE(build, nullptr);
    // The button is hidden, but click() still runs its handler.
    EXPECT_FALSE(build->isVisible());
    build->click();
    // The failed export is reported in exactly one message.
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(LanguageLoad, DeveloperButtonsExportAndTransliterate) {
    main->findChild<QAbstractButton*>("btBildLangFile")->click();
    const QDir lang(QDir(device.home.path()).filePath("lang"));
    ASSERT_TRUE(lang.exists("Russian.ini"));
    // After the export, btRuToEn must write English.ini beside it without any message.
    main->findChild<QAbstractButton*>("btRuToEn")->click();
    EXPECT_TRUE(dialogs.messages.empty());
    const std::optional<TQvCustomIni> english = TQvCustomIni::fromFile(lang.filePath("English.ini"));
    ASSERT_TRUE(english);
    EXPECT_EQ(english->value(u"string", u"strChOn"), "On");
}

// The spectrum page's reading-mode label is keyed like the oscilloscope's and takes the same word.
TEST_F(LanguageLoad, ReadingModeLabelsOfOscilloscopeAndSpectrumTakeTheLanguagesWord) {
    struct ReadingModeWordCase {
        const char* language;
        const char16_t* buffered;
    };
    // Each built-in language with the word its two reading-mode labels must show for buffered
    // reading.
    const ReadingModeWordCase cases[] = {
        {"German", u"Puf"},  {"French", u"Tamp"},   {"Spanish", u"Búf"},
        {"Italian", u"Buf"}, {"Portugues", u"Buf"}, {"English", u"Buf"},
    };
    for (const ReadingModeWordCase& c : cases) {
        SCOPED_TRACE(c.language);
        // Each built-in resource is loaded by name; every load must succeed.
        ASSERT_EQ(main->LoadLanguageFromResource(QString::fromLatin1(c.language)), std::nullopt);
        for (const char* name : {"lbOscViewReadType", "lbFFTViewReadType"}) {
            auto* label = main->findChild<QLabel*>(QLatin1String(name));
            ASSERT_NE(label, nullptr) << name;
            EXPECT_EQ(label->text(), QString::fromUtf16(c.buffered)) << name;
        }
    }
}

// Read-outs shown before the language changes take the new one: a frequency that could not be measured says
// so in the language in force; a channel that shows nothing stays blank.
TEST_F(LanguageLoad, SignalReadoutsOfOscilloscopeAndSpectrumTakeTheNewLanguage) {
    auto* osc = static_cast<OscInstrumentPage*>(main->tsOsc());
    auto* fft = static_cast<FFTInstrumentPage*>(main->tsFFT());
    TRSignalParams unmeasured;
    unmeasured.Uv = 0.5; // F = 0: no frequency found
    osc->SetSignalParams(1, unmeasured);
    fft->SetSignalParams(1, unmeasured);
    // Channel 1 shows the unmeasured values and channel 2 shows nothing.
    ShowSignalParamLabels(osc->SignalLabels(), {true, false}, {unmeasured, {}});
    ShowSignalParamLabels(fft->SignalLabels(), {true, false}, {unmeasured, {}});
    auto label = [this](const char* name) { return main->findChild<QLabel*>(QLatin1String(name)); };
    ASSERT_EQ(label("lbOscFCh1")->text(), "Not specified");
    for (const char* language : {"German", "French", "English"}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(main->LoadLanguageFromResource(QString::fromLatin1(language)), std::nullopt);
        for (const char* name : {"lbOscFCh1", "lbFFTFCh1"})
            EXPECT_EQ(label(name)->text(), Text(M::strNoSpecified)) << name;
        for (const char* name : {"lbOscFCh2", "lbFFTFCh2", "lbOscUvCh2", "lbFFTUvCh2"})
            EXPECT_EQ(label(name)->text(), QString()) << name;
        if (QLatin1String(language) == QLatin1String("German")) {
            EXPECT_EQ(label("lbOscFCh1")->text(), "Nicht angegeben");
        }
    }
}

// The language's word stays when the period changes the reading mode, and "Pipe" stays "Pipe" when a
// language is loaded while the page reads through the pipe.
TEST_F(LanguageLoad, ReadingModeLabelsKeepTheLanguagesWordAcrossPeriodChanges) {
    ASSERT_EQ(main->LoadLanguageFromResource(QStringLiteral("German")), std::nullopt);
    auto* osc = static_cast<OscInstrumentPage*>(main->tsOsc());
    auto* fft = static_cast<FFTInstrumentPage*>(main->tsFFT());
    struct ReadingModePage {
        QWidget* page;
        std::function<void(int)> setThreshold;
        const char *knob, *label;
    };
    // Each case pairs a page with its threshold setter, its period knob and its reading-mode
    // label.
    for (const ReadingModePage& p : {ReadingModePage{osc, [osc](int i) { osc->SetCountOscIndexBuf(i); },
                                                     "knOscTimeDiv", "lbOscViewReadType"},
                                     ReadingModePage{fft, [fft](int i) { fft->SetCountFftIndexBuf(i); },
                                                     "knFFTFrecDiv", "lbFFTViewReadType"}}) {
        SCOPED_TRACE(p.label);
        auto* knob = main->findChild<TOscKnob*>(QLatin1String(p.knob));
        auto* label = main->findChild<QLabel*>(QLatin1String(p.label));
        ASSERT_TRUE(p.page && knob && label);
        // The threshold between buffered and streamed reading mid-scale, as the options window sets it.
        p.setThreshold(static_cast<int>(knob->ScaleCode().size() / 2));
        int pipeIndex = -1;
        int bufIndex = -1;
        // Every knob position the page allows is tried. The last position showing "Pipe" and the
        // last showing "Puf" are kept.
        for (int i = 0; i < knob->ScaleCode().size(); ++i) {
            knob->SetIndexSelectData(i);
            if (knob->IndexSelectData() != i) continue; // a position the page does not allow now
            EXPECT_TRUE(label->text() == "Pipe" || label->text() == "Puf")
                << i << " " << label->text().toStdString();
            (label->text() == "Pipe" ? pipeIndex : bufIndex) = i;
        }
        ASSERT_GE(pipeIndex, 0);
        ASSERT_GE(bufIndex, 0);
        knob->SetIndexSelectData(pipeIndex);
        // German is loaded again while the label reads "Pipe", and the label must keep it.
        ASSERT_EQ(main->LoadLanguageFromResource(QStringLiteral("German")), std::nullopt);
        EXPECT_EQ(label->text(), "Pipe");
        knob->SetIndexSelectData(bufIndex);
        // Moving to a buffered position afterwards must still give the language's word.
        EXPECT_EQ(label->text(), "Puf");
    }
}

TEST_F(LanguageLoad, OverlongTextsAreCutAndTheWindowStaysWithinTheScreen) {
    // A tab caption and a message text far longer than any translation needs.
    const QByteArray caption(32000, 'w');
    const QByteArray message(32000, 'x');
    WriteFileBytes(QDir(device.home.path()).filePath("lang/Long.ini"),
                   "[fmMain]\r\ntsOsc.Caption=" + caption + "\r\n[string]\r\nstrChOn=" + message + "\r\n");
    ASSERT_EQ(main->LoadLanguageFromFile("Long.ini"), std::nullopt);
    QApplication::processEvents();
    // The window's layout follows the new texts on a request of its own.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();

    auto* tabs = main->findChild<QTabWidget*>("pgcntrMain");
    ASSERT_NE(tabs, nullptr);
    // The caption is cut to 1000 characters, and the tab is expected to show it in capitals.
    EXPECT_EQ(tabs->tabText(tabs->indexOf(main->findChild<QWidget*>("tsOsc"))), QString(1000, 'W'));
    EXPECT_EQ(Text(M::strChOn), QString(1000, 'x'));
    // Both cut keys are named in the report, in the order the file gives them.
    EXPECT_EQ(main->LastLanguageReport().shortenedTexts, (QStringList{"tsOsc.Caption", "strChOn"}));
    EXPECT_FALSE(main->LastLanguageReport().empty());

    const QSize screen = main->screen()->availableGeometry().size();
    // The bound is the larger of the screen width and kMinimumWidth, so on a screen narrower than
    // kMinimumWidth the window may still be kMinimumWidth wide.
    const int bound = std::max(screen.width(), static_cast<int>(TfmMain::kMinimumWidth));
    EXPECT_LE(main->minimumWidth(), bound);
    EXPECT_LE(main->width(), bound);
}

// The two lists hold fmSkins and fmColor at positions 14 and 15 in opposite orders.
TEST_F(LanguageLoad, TheWindowsAreAppliedInTheirOrder) {
    const auto& order = TranslatedWindows();
    EXPECT_STREQ(order.front(), "fmMain");
    EXPECT_STREQ(order[14], "fmSkins");
    EXPECT_STREQ(order[15], "fmColor");
    EXPECT_STREQ(order.back(), "fmConfigPCA");
    EXPECT_STREQ(ExportedWindows()[14], "fmColor");
    EXPECT_STREQ(ExportedWindows()[15], "fmSkins");
}

} // namespace

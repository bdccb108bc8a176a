/*
 * Tests how language files set and export a window's texts. ApplyFormTexts reads the section named
 * after the window's object name, with keys such as name.Caption, name.Hint and name.Filter. It
 * also reads one list section per combo box or knob, keyed 0 to n-1, and reports the lists it
 * refused in refusedSections. ExportFormTexts writes the same keys to an IniFile, so an export
 * loaded again must give the same texts. Hand-built TestWindows cover each control kind and edge
 * case, while ProgramWindowsFixture builds the real translated windows to check the checked-in
 * language files against the layouts.
 */
#include "frame/form_texts.h"

#include "app/program_windows.h"
#include "frame/OscKnob.h"
#include "frame/dialog_filters.h"
#include "frame/session.h"
#include "language/language_ini.h"
#include "language/message_texts.h"
#include "platform/ini/ini_file.h"
#include "support/fake_dialogs.h"
#include "support/sim_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace quarvel;

namespace {

// Parses the text's UTF-8 bytes, so tests can write non-ASCII letters as UTF-8 escapes.
TQvCustomIni Lang(const QString& text) {
    return TQvCustomIni::fromBytes(text.toUtf8());
}

// Names the new child so language keys can find it and adds it to the parent's layout. The parent
// must already have a layout, because layout() would otherwise be null. The parent then owns the
// child.
template <class T> T* Add(QWidget* parent, const char* name) {
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    parent->layout()->addWidget(w);
    return w;
}

// A small window with one control of each kind that takes texts.
struct TestWindow {
    // The window name is the section a language must use. fmTest is the default; other names pick
    // special cases such as the address labels of fmAbout or the dialog filters of fmFiltr.
    explicit TestWindow(const char* name = "fmTest") {
        window->setObjectName(QString::fromLatin1(name));
        window->setWindowTitle("Test window");
        new QVBoxLayout(window.get());
        label = Add<QLabel>(window.get(), "lbLevel");
        label->setText("Level");
        label->setToolTip("Trigger level");
        picture = Add<QLabel>(window.get(), "imPicture");
        QPixmap pixmap(4, 4);
        pixmap.fill(Qt::red);
        picture->setPixmap(pixmap);
        picture->setToolTip("A picture");
        group = Add<QGroupBox>(window.get(), "grboxTrigger");
        group->setTitle("Trigger");
        button = Add<QPushButton>(window.get(), "btGo");
        button->setText("Go");
        check = Add<QCheckBox>(window.get(), "chboxOn");
        check->setText("On");
        edit = Add<QLineEdit>(window.get(), "edValue");
        edit->setToolTip("The value");
        spin = Add<QSpinBox>(window.get(), "udCount");
        table = Add<QTableWidget>(window.get(), "sgTable");
        memo = Add<QPlainTextEdit>(window.get(), "mmNotes");
        combo = Add<QComboBox>(window.get(), "cbMode");
        combo->addItems({"None", "Low", "High"});
        combo->setCurrentIndex(2);
        knob = Add<TOscKnob>(window.get(), "knTest");
        // Three scale lines with values 1, 2 and 5 volts. Index 1 selects 2 V, which the knob
        // tests expect every load to keep.
        knob->SetScaleCode({"#v=1 #e=0 #d=V #h=1 V", "#v=2 #e=0 #d=V #h=2 V", "#v=5 #e=0 #d=V #h=5 V"});
        knob->SetIndexSelectData(1);
        tabs = Add<QTabWidget>(window.get(), "pcPages");
        // The page has no parent until addTab takes it into the tab widget.
        page = new QWidget();
        page->setObjectName("tsLogic");
        tabs->addTab(page, "Logic");
        // The menu and the action are children of the window, so they are deleted with it even
        // though they are not in the layout.
        menu = new QMenu("&File", window.get());
        menu->setObjectName("miFile");
        action = new QAction("&Open", window.get());
        action->setObjectName("miOpen");
        menu->addAction(action);
        readout = Add<QLabel>(window.get(), "lbReadout");
        readout->setText("1.5 V");
        // codeText marks a caption the program sets at run time. A load leaves it alone and an
        // export skips it.
        readout->setProperty("codeText", true);
        runButton = Add<QPushButton>(window.get(), "btRun");
        runButton->setText("Run");
        runButton->setToolTip("Start, set by code");
        // codeHint protects only the hint: btRun's caption is still translated and exported.
        runButton->setProperty("codeHint", true);
    }

    // Owns the window. Deleting it deletes every child, so the raw pointers below are valid
    // exactly as long as this object.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLabel* label;
    QLabel* picture;
    QGroupBox* group;
    QPushButton* button;
    QCheckBox* check;
    QLineEdit* edit;
    QSpinBox* spin;
    QTableWidget* table;
    QPlainTextEdit* memo;
    QComboBox* combo;
    TOscKnob* knob;
    QTabWidget* tabs;
    QWidget* page;
    QMenu* menu;
    QAction* action;
    QLabel* readout;
    QPushButton* runButton;
};

// Exports the window's texts into the file at path and returns the bytes on disk, for
// byte-for-byte comparison. The file is read right after ExportFormTexts returns, so the test
// counts on the export having been written by then.
QByteArray ExportBytes(QWidget* window, const QString& path) {
    IniFile ini;
    EXPECT_TRUE(ini.open(path));
    ExportFormTexts(ini, window);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Applied dialog filters are program-wide, so each test puts them back to the layout defaults.
class FormTextsTest : public ::testing::Test {
protected:
    void TearDown() override { ResetDialogFilters(); }
};

// A menu's Hint goes to its menu action's status tip. A QAction's Hint goes to both its tooltip
// and its status tip.
TEST_F(FormTextsTest, PresentKeysSetTextsAndAbsentKeysLeaveThem) {
    TestWindow t;
    const FormTextsResult r = ApplyFormTexts(Lang("[fmTest]\r\n"
                                                  "fmTest.Caption=Testfenster\r\n"
                                                  "lbLevel.Caption=Pegel\r\n"
                                                  "imPicture.Hint=Ein Bild\r\n"
                                                  "btGo.Caption=Los\r\n"
                                                  "btGo.Hint=Startet\r\n"
                                                  "chboxOn.Caption=Ein\r\n"
                                                  "edValue.Hint=Der Wert\r\n"
                                                  "udCount.Hint=Anzahl\r\n"
                                                  "sgTable.Hint=Tabelle\r\n"
                                                  "cbMode.Hint=Modus\r\n"
                                                  "miFile.Caption=&Datei\r\n"
                                                  "miFile.Hint=Dateien\r\n"
                                                  "miOpen.Caption=&\xc3\x96"
                                                  "ffnen\r\n"
                                                  "miOpen.Hint=Daten \xc3\xb6"
                                                  "ffnen\r\n"),
                                             t.window.get());
    EXPECT_TRUE(r.refusedSections.isEmpty());
    EXPECT_EQ(t.window->windowTitle(), "Testfenster");
    EXPECT_EQ(t.label->text(), "Pegel");
    EXPECT_EQ(t.label->toolTip(), "Trigger level"); // no key: unchanged
    EXPECT_EQ(t.picture->toolTip(), "Ein Bild");
    EXPECT_EQ(t.button->text(), "Los");
    EXPECT_EQ(t.button->toolTip(), "Startet");
    EXPECT_EQ(t.check->text(), "Ein");
    EXPECT_EQ(t.edit->toolTip(), "Der Wert");
    EXPECT_EQ(t.spin->toolTip(), "Anzahl");
    EXPECT_EQ(t.table->toolTip(), "Tabelle");
    EXPECT_EQ(t.combo->toolTip(), "Modus");
    EXPECT_EQ(t.menu->title(), "&Datei");
    EXPECT_EQ(t.menu->menuAction()->statusTip(), "Dateien");
    EXPECT_EQ(t.action->text(), QString::fromUtf8("&Öffnen"));
    EXPECT_EQ(t.action->toolTip(), QString::fromUtf8("Daten öffnen"));
    EXPECT_EQ(t.action->statusTip(), QString::fromUtf8("Daten öffnen"));
    EXPECT_EQ(t.group->title(), "Trigger"); // no key
}

// Each case builds a fresh window, so one case's changes cannot leak into the next.
TEST_F(FormTextsTest, EdgeCasesOfKeys) {
    struct Case {
        const char* what;
        const char* section;
        const char* expectedLevel; // lbLevel's caption afterwards
    };
    const Case cases[] = {
        {"an empty value empties the caption", "lbLevel.Caption=\r\n", ""},
        {"a key found only by its whole name", "xlbLevel.Caption=Wrong\r\n", "Level"},
        {"names ignore case", "LBLEVEL.caption=Pegel\r\n", "Pegel"},
        {"a blank before = is another name", "lbLevel.Caption =Wrong\r\n", "Level"},
        {"a value keeps its blanks and its =", "lbLevel.Caption= a=b \r\n", " a=b "},
        {"a key of a component the window lacks", "lbMissing.Caption=X\r\nmmNotes.Caption=X\r\n", "Level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWindow t;
        ApplyFormTexts(Lang(QString("[fmTest]\r\n") + c.section), t.window.get());
        EXPECT_EQ(t.label->text(), QString::fromUtf8(c.expectedLevel));
        // A memo takes no caption key, so the mmNotes.Caption case must leave it empty.
        EXPECT_EQ(t.memo->toPlainText(), "");
    }
}

// The fmOther section does not match the window's name and is ignored. The cbMode list still
// applies, since list sections are found by the control's name alone, and the selection stays at
// index 2.
TEST_F(FormTextsTest, AMissingWindowSectionKeepsTextsButListsStillApply) {
    TestWindow t;
    const FormTextsResult r = ApplyFormTexts(
        Lang("[fmOther]\r\nlbLevel.Caption=X\r\n[cbMode]\r\n0=Kein\r\n1=Tief\r\n2=Hoch\r\n"), t.window.get());
    EXPECT_TRUE(r.refusedSections.isEmpty());
    EXPECT_EQ(t.label->text(), "Level");
    EXPECT_EQ(t.combo->itemText(0), "Kein");
    EXPECT_EQ(t.combo->itemText(2), "Hoch");
    EXPECT_EQ(t.combo->currentIndex(), 2);
}

// A group box shows its caption with one blank on each side, so an empty caption gives two blanks.
// Export strips them, so the key reads plain Trigger.
TEST_F(FormTextsTest, GroupBoxesShowBlanksAroundTheTitleAndExportDropsThem) {
    TestWindow t;
    ApplyFormTexts(Lang("[fmTest]\r\ngrboxTrigger.Caption=Ausl\xc3\xb6sung\r\n"), t.window.get());
    EXPECT_EQ(t.group->title(), QString::fromUtf8(" Auslösung "));
    ApplyFormTexts(Lang("[fmTest]\r\ngrboxTrigger.Caption=\r\n"), t.window.get());
    EXPECT_EQ(t.group->title(), "  ");

    // A window after a language load (tabs in capitals): export, load, export again.
    TestWindow u;
    ApplyFormTexts(Lang("[fmTest]\r\ngrboxTrigger.Caption=Trigger\r\ntsLogic.Caption=Logic\r\n"),
                   u.window.get());
    QTemporaryDir dir;
    const QByteArray once = ExportBytes(u.window.get(), dir.filePath("a.ini"));
    // The export is UTF-16 little-endian after a two-byte byte-order mark. The text is therefore
    // decoded from byte 2, with (size - 2) / 2 UTF-16 units.
    EXPECT_TRUE(
        QString::fromUtf16(reinterpret_cast<const char16_t*>(once.constData() + 2), (once.size() - 2) / 2)
            .contains("grboxTrigger.Caption=Trigger\r\n"));
    ApplyFormTexts(*TQvCustomIni::fromFile(dir.filePath("a.ini")), u.window.get());
    EXPECT_EQ(u.group->title(), " Trigger ");
    // Load, then export again, must give the same bytes: the display blanks are never written
    // back, so they cannot pile up over repeated loads.
    EXPECT_EQ(ExportBytes(u.window.get(), dir.filePath("b.ini")), once);
}

TEST_F(FormTextsTest, TabsTakeTheirCaptionInCapitalsOfEveryLetter) {
    TestWindow t;
    // Upper-casing covers accented letters too: Lógico ção becomes LÓGICO ÇÃO.
    ApplyFormTexts(Lang("[fmTest]\r\ntsLogic.Caption=L\xc3\xb3gico \xc3\xa7\xc3\xa3o\r\n"), t.window.get());
    EXPECT_EQ(t.tabs->tabText(0), QString::fromUtf8("LÓGICO ÇÃO"));
}

// A list section whose line count differs from the combo's item count is refused whole and named
// in refusedSections. The items and selection stay as they were.
TEST_F(FormTextsTest, ComboListsKeepTheirItemCountAndSelection) {
    {
        TestWindow t;
        const FormTextsResult r = ApplyFormTexts(Lang("[cbMode]\r\n0=Kein\r\n1=Tief\r\n"), t.window.get());
        EXPECT_EQ(r.refusedSections, QStringList{"cbMode"});
        EXPECT_EQ(t.combo->count(), 3);
        EXPECT_EQ(t.combo->itemText(2), "High");
        EXPECT_EQ(t.combo->currentIndex(), 2);
    }
    {
        TestWindow t;
        const FormTextsResult r =
            ApplyFormTexts(Lang("[cbMode]\r\n0=a\r\n1=b\r\n2=c\r\n3=d\r\n"), t.window.get());
        EXPECT_EQ(r.refusedSections, QStringList{"cbMode"});
        EXPECT_EQ(t.combo->itemText(0), "None");
    }
    {
        // Keys are counted and read as 0 .. n-1: a section with keys 0, 1 and 3 gives an empty third item.
        TestWindow t;
        // Counts currentIndexChanged to show that replacing the items keeps index 2 without
        // emitting a single change.
        int changes = 0;
        QObject::connect(t.combo, &QComboBox::currentIndexChanged, [&] { ++changes; });
        const FormTextsResult r =
            ApplyFormTexts(Lang("[cbMode]\r\n0=Kein\r\n1=Tief\r\n3=x\r\n"), t.window.get());
        EXPECT_TRUE(r.refusedSections.isEmpty());
        EXPECT_EQ(t.combo->itemText(1), "Tief");
        // Three keys match three items, so the list is taken. Keys are read as 0, 1 and 2, and
        // since key 2 is absent the third item becomes empty while key 3 is never read.
        EXPECT_EQ(t.combo->itemText(2), "");
        EXPECT_EQ(t.combo->currentIndex(), 2);
        EXPECT_EQ(changes, 0);
    }
}

// A knob list is taken only with the same line count and the same value on every line, the value
// being #v times ten to the power #e; then only units (#d) and hints (#h) change. For example,
// #v=1000 #e=-3 is 1 and #v=0.5 #e=1 is 5, so the second case applies. #v=1 #e=-3 is 0.001 rather
// than 1, so that case is refused.
TEST_F(FormTextsTest, KnobScalesChangeTextsNeverValues) {
    struct Case {
        const char* what;
        const char* section;
        bool applied;
    };
    const Case cases[] = {
        {"same values, other units and hints",
         "[knTest]\r\n0=#v=1 #e=0 #d=B #h=1 B\r\n1=#v=2 #e=0 #d=B #h=2 B\r\n2=#v=5 #e=0 #d=B #h=5 B\r\n",
         true},
        {"the same value written otherwise",
         "[knTest]\r\n0=#v=1000 #e=-3 #d=B\r\n1=#v=2 #e=0 #d=B\r\n2=#v=0.5 #e=1 #d=B\r\n", true},
        {"one line fewer", "[knTest]\r\n0=#v=1 #e=0 #d=B\r\n1=#v=2 #e=0 #d=B\r\n", false},
        {"one line more", "[knTest]\r\n0=#v=1 #e=0\r\n1=#v=2 #e=0\r\n2=#v=5 #e=0\r\n3=#v=10 #e=0\r\n", false},
        {"another value", "[knTest]\r\n0=#v=1 #e=0 #d=B\r\n1=#v=3 #e=0 #d=B\r\n2=#v=5 #e=0 #d=B\r\n", false},
        {"another exponent", "[knTest]\r\n0=#v=1 #e=-3 #d=B\r\n1=#v=2 #e=0 #d=B\r\n2=#v=5 #e=0 #d=B\r\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWindow t;
        // The scale before the load, to show that a refused list leaves every line untouched.
        const QStringList before = t.knob->ScaleCode();
        const FormTextsResult r = ApplyFormTexts(Lang(c.section), t.window.get());
        EXPECT_EQ(t.knob->IndexSelectData(), 1);
        // In every case index 1 still gives 2.0, so a load never moves the knob or changes its
        // value.
        EXPECT_DOUBLE_EQ(t.knob->CurValueReal(), 2.0);
        if (c.applied) {
            EXPECT_TRUE(r.refusedSections.isEmpty());
            // CurDimension reports the selected line's #d unit: B after an accepted load, V after
            // a refused one.
            EXPECT_EQ(t.knob->CurDimension(), "B");
        } else {
            EXPECT_EQ(r.refusedSections, QStringList{"knTest"});
            EXPECT_EQ(t.knob->ScaleCode(), before);
            EXPECT_EQ(t.knob->CurDimension(), "V");
        }
    }
}

TEST_F(FormTextsTest, CodeTextsAreNeitherAppliedNorExported) {
    TestWindow t;
    ApplyFormTexts(Lang("[fmTest]\r\nlbReadout.Caption=X\r\nbtRun.Caption=Los\r\nbtRun.Hint=X\r\n"),
                   t.window.get());
    EXPECT_EQ(t.readout->text(), "1.5 V");
    EXPECT_EQ(t.runButton->text(), "Los");
    EXPECT_EQ(t.runButton->toolTip(), "Start, set by code");

    IniFile ini;
    ini.loadFromBytes(QByteArray());
    ExportFormTexts(ini, t.window.get());
    EXPECT_FALSE(ini.keyExists(u"fmTest", u"lbReadout.Caption"));
    EXPECT_FALSE(ini.keyExists(u"fmTest", u"btRun.Hint"));
    EXPECT_EQ(ini.readString(u"fmTest", u"btRun.Caption", {}), "Los");
}

// These four window and label pairs keep their captions against any language but still take hints.
// Other labels in the same windows are translated as usual.
TEST_F(FormTextsTest, TheFourAddressLabelsKeepTheirCaptionsButTakeHints) {
    for (const auto& [window, label] :
         {std::pair{"fmAbout", "lbWebPage"}, std::pair{"fmAbout", "lbEmail"},
          std::pair{"fmAbout", "lbAuthorRights"}, std::pair{"fmUpDateSoft", "lbUpDateInfoWWWEng"}}) {
        SCOPED_TRACE(label);
        TestWindow t(window);
        // The address label is added after the TestWindow is built, so it lands in the same layout
        // and section as the other controls.
        QLabel* address = Add<QLabel>(t.window.get(), label);
        address->setText("www");
        ApplyFormTexts(Lang(QString("[%1]\r\n%2.Caption=X\r\n%2.Hint=Die Seite\r\nlbLevel.Caption=Pegel\r\n")
                                .arg(window, label)),
                       t.window.get());
        EXPECT_EQ(address->text(), "www");
        EXPECT_EQ(address->toolTip(), "Die Seite");
        EXPECT_EQ(t.label->text(), "Pegel");
    }
    // The same name in another window is an ordinary label.
    TestWindow other("fmOptions");
    QLabel* address = Add<QLabel>(other.window.get(), "lbWebPage");
    ApplyFormTexts(Lang("[fmOptions]\r\nlbWebPage.Caption=X\r\n"), other.window.get());
    EXPECT_EQ(address->text(), "X");
}

// A .Filter key in the window's own section sets that dialog's filter. The fmMain key is ignored
// because the window is fmFiltr, so odOpenSetup keeps its default. A dialog without a key keeps
// the English filter.
TEST_F(FormTextsTest, DialogFiltersComeFromTheWindowsSection) {
    TestWindow t("fmFiltr");
    const QString english = DialogFilter(u"odOpenFlt");
    EXPECT_EQ(english, "Text files (*.txt)|*.TXT|All files (*.*)|*.*");
    ApplyFormTexts(Lang("[fmFiltr]\r\nodOpenFlt.Filter=Textdateien (*.txt)|*.TXT\r\n"
                        "[fmMain]\r\nodOpenSetup.Filter=X\r\n"),
                   t.window.get());
    EXPECT_EQ(DialogFilter(u"odOpenFlt"), "Textdateien (*.txt)|*.TXT");
    EXPECT_EQ(DialogFilter(u"sdSaveFlt"), english);
    EXPECT_EQ(DialogFilter(u"odOpenSetup"), "Settings files (*.ini)|*.INI|All files (*.*)|*.*");

    IniFile ini;
    ini.loadFromBytes(QByteArray());
    // Export writes every filter the window holds: the translated one and the untouched English
    // one alike.
    ExportFormTexts(ini, t.window.get());
    EXPECT_EQ(ini.readString(u"fmFiltr", u"odOpenFlt.Filter", {}), "Textdateien (*.txt)|*.TXT");
    EXPECT_EQ(ini.readString(u"fmFiltr", u"sdSaveFlt.Filter", {}), english);
}

// Every text a language can change, by key, for comparing windows before and after a load. Tab captions
// are kept apart ("tab/<page>"), as a load puts them in capitals.
std::map<std::string, std::string> Snapshot(QWidget* window) {
    // Keys are std::string, so a mismatch prints readably in EXPECT_EQ.
    std::map<std::string, std::string> texts;
    QStringList pages;
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i) {
            // Tab pages are also exported as page.Caption keys. Collecting them here lets the
            // export loop skip them, so only the tab/ entries carry tab captions.
            pages << tabs->widget(i)->objectName() + ".Caption";
            texts["tab/" + tabs->widget(i)->objectName().toStdString()] = tabs->tabText(i).toStdString();
        }
    IniFile ini;
    ini.loadFromBytes(QByteArray());
    ExportFormTexts(ini, window);
    for (const QString& section : ini.readSections())
        for (const QString& key : ini.readSection(section))
            if (!pages.contains(key))
                texts[(section + "/" + key).toStdString()] = ini.readString(section, key, {}).toStdString();
    return texts;
}

// The trailing blanks of "Pegel  " must survive export and reload. The group box blanks must not
// double, and the file must begin with the UTF-16 LE byte-order mark.
TEST_F(FormTextsTest, ExportTwiceGivesTheSameBytesAndLoadingTheExportRestoresTheTexts) {
    QTemporaryDir dir;
    TestWindow t;
    ApplyFormTexts(Lang("[fmTest]\r\nlbLevel.Caption=Pegel  \r\ngrboxTrigger.Caption=Ausl\xc3\xb6sung\r\n"),
                   t.window.get());
    const std::map<std::string, std::string> before = Snapshot(t.window.get());
    const QByteArray once = ExportBytes(t.window.get(), dir.filePath("lang.ini"));
    // Exporting into an existing file must rewrite it to the same bytes, not add to it.
    EXPECT_EQ(ExportBytes(t.window.get(), dir.filePath("lang.ini")), once);
    EXPECT_TRUE(once.startsWith("\xff\xfe"));

    TestWindow fresh;
    ApplyFormTexts(*TQvCustomIni::fromFile(dir.filePath("lang.ini")), fresh.window.get());
    std::map<std::string, std::string> after = Snapshot(fresh.window.get());
    after["tab/tsLogic"] = before.at("tab/tsLogic"); // the capitals are the only change
    EXPECT_EQ(after, before);
}

// ---------------------------------------------------------------------------------------------------------
// The program's windows and the built-in languages.

struct ProgramWindowsFixture {
    // Resets the message texts, then builds only the program windows a language file translates.
    // Each window is named by its variable, since that is the section name a language uses.
    ProgramWindowsFixture() {
        Messages().resetToDefaults();
        std::vector<QWidget*> made;
        for (const ProgramWindow& entry : ProgramWindows()) {
            const QString name = QString::fromLatin1(entry.variable);
            if (!TranslatedWindowNames().contains(name)) continue;
            // create() returns a new window that the fixture owns from here on.
            std::unique_ptr<QWidget> window(entry.create());
            window->setObjectName(name);
            made.push_back(window.get());
            windows[name] = std::move(window);
        }
        // As the program hands them over (the options window's lists follow the main window's knobs).
        WireProgramWindows(WindowSetOf(made));
    }
    // The windows go first; then the program-wide state they may have changed is put back for
    // later tests.
    ~ProgramWindowsFixture() {
        windows.clear();
        ResetSession();
        Messages().resetToDefaults();
        ResetDialogFilters();
    }
    // In the order of a language file.
    std::vector<QWidget*> ordered() const {
        std::vector<QWidget*> list;
        // Windows not built by the constructor are skipped, so the list follows
        // TranslatedWindowNames' order for those present.
        for (const QString& name : TranslatedWindowNames())
            if (auto it = windows.find(name); it != windows.end()) list.push_back(it->second.get());
        return list;
    }

    SimDeviceSetup device;
    FakeDialogs dialogs;
    std::map<QString, std::unique_ptr<QWidget>> windows;
};

// QUARVEL_SOURCE_DIR is pasted in by string-literal joining, so the language folder is read from
// the source tree, not from the build folder.
QString LangFolder() {
    return QStringLiteral(QUARVEL_SOURCE_DIR "/resources/lang");
}

// The English file made from the layouts: the window sections and list sections that an export of fresh
// windows writes, followed by the message texts of the checked-in file as they stand.
QByteArray EnglishFromLayouts(const ProgramWindowsFixture& f) {
    // The empty file must exist first, because MustExist refuses a missing file. The batch writes
    // every window in ordered() order before endBatch saves.
    QTemporaryDir dir;
    const QString path = dir.filePath("English.ini");
    {
        QFile empty(path);
        EXPECT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    IniFile ini;
    EXPECT_TRUE(ini.open(path, IniFile::OpenMode::MustExist));
    ini.beginBatch();
    for (QWidget* w : f.ordered())
        ExportFormTexts(ini, w);
    EXPECT_TRUE(ini.endBatch());
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::ReadOnly));
    QByteArray bytes = out.readAll();

    QFile checkedIn(LangFolder() + "/English.ini");
    EXPECT_TRUE(checkedIn.open(QIODevice::ReadOnly));
    const QByteArray current = checkedIn.readAll();
    // Copies the checked-in [string] section verbatim, from its header to just past the CRLF
    // before the next section, or to the end of the file. For example, if the next "\r\n[" is at
    // 900, end becomes 902, so the section keeps its last line break.
    const qsizetype start = current.indexOf("[string]\r\n");
    EXPECT_GE(start, 0);
    qsizetype end = current.indexOf("\r\n[", start);
    end = end < 0 ? current.size() : end + 2;
    return bytes + current.mid(start, end - start);
}

// Any non-ASCII byte fails the test. With QUARVEL_WRITE_ENGLISH set, the file is rewritten first
// and the comparison then passes.
TEST(EnglishLanguage, TheFileEqualsTheLayouts) {
    ProgramWindowsFixture f;
    const QByteArray generated = EnglishFromLayouts(f);
    for (char c : generated)
        ASSERT_TRUE(static_cast<unsigned char>(c) < 128) << "English.ini must be ASCII";
    const QString path = LangFolder() + "/English.ini";
    if (qEnvironmentVariableIsSet("QUARVEL_WRITE_ENGLISH")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(generated);
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Latin-1 maps each byte to one character, which is exact here because the bytes are all
    // ASCII.
    const QStringList want = QString::fromLatin1(generated).split("\r\n");
    const QStringList have = QString::fromLatin1(in.readAll()).split("\r\n");
    // The lines that differ, so a layout change shows what to change in the other languages too.
    QStringList diff;
    // A "-" line is in the file but not generated, and a "+" line is the reverse. want == have
    // also catches a change of order or a duplicate, which the membership check misses.
    for (const QString& line : have)
        if (!want.contains(line)) diff << "- " + line;
    for (const QString& line : want)
        if (!have.contains(line)) diff << "+ " + line;
    EXPECT_TRUE(diff.isEmpty() && want == have)
        << "resources/lang/English.ini differs from the layouts; regenerate it with\n"
           "  QUARVEL_WRITE_ENGLISH=1 build/test_frame_form_texts_test --gtest_filter=EnglishLanguage.*\n"
        << diff.join('\n').toStdString();
}

// English applied to freshly built windows may only upper-case tab captions. A refused list would
// mean a list's length or a knob's values differ from the layouts.
TEST(EnglishLanguage, AppliedToFreshWindowsItChangesNothingButTabCapitals) {
    ProgramWindowsFixture f;
    const std::optional<TQvCustomIni> english = TQvCustomIni::fromFile(LangFolder() + "/English.ini");
    ASSERT_TRUE(english);
    for (QWidget* w : f.ordered()) {
        SCOPED_TRACE(w->objectName().toStdString());
        std::map<std::string, std::string> before = Snapshot(w);
        const FormTextsResult r = ApplyFormTexts(*english, w);
        EXPECT_TRUE(r.refusedSections.isEmpty()) << r.refusedSections.join(", ").toStdString();
        // Tab captions are expected in capitals, as every load writes them.
        for (auto& [key, text] : before)
            if (key.starts_with("tab/")) text = QString::fromStdString(text).toUpper().toStdString();
        EXPECT_EQ(Snapshot(w), before);
    }
}

// Two objects with one name would share one key, so one could not be translated apart from the
// other.
TEST(ProgramWindowTexts, NoTwoTranslatableObjectsOfAWindowShareAName) {
    ProgramWindowsFixture f;
    for (QWidget* w : f.ordered()) {
        QStringList seen;
        for (QObject* o : TranslatableObjects(w)) {
            EXPECT_FALSE(seen.contains(o->objectName()))
                << w->objectName().toStdString() << ": " << o->objectName().toStdString();
            seen << o->objectName();
        }
    }
}

// Every built-in language has a key for every text the layouts show and a fitting list for every combo box
// and knob, and no key that names nothing.
TEST(BuiltInLanguages, AreCompleteForEveryWindow) {
    // Exporting every fresh window gives the full set of sections and keys a language must cover.
    ProgramWindowsFixture f;
    IniFile layouts;
    layouts.loadFromBytes(QByteArray());
    for (QWidget* w : f.ordered())
        ExportFormTexts(layouts, w);
    const std::optional<TQvCustomIni> english = TQvCustomIni::fromFile(LangFolder() + "/English.ini");
    ASSERT_TRUE(english);

    const QStringList files = QDir(LangFolder()).entryList({"*.ini"}, QDir::Files, QDir::Name);
    ASSERT_TRUE(files.contains("English.ini"));
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const std::optional<TQvCustomIni> lang = TQvCustomIni::fromFile(LangFolder() + "/" + file);
        ASSERT_TRUE(lang);
        // Window sections must match key for key in both directions. List sections, whose keys are
        // only indices, must have the same number of lines.
        for (const QString& section : layouts.readSections()) {
            const bool window = TranslatedWindowNames().contains(section);
            const QStringList want = layouts.readSection(section);
            // The section must exist; a missing one fails this file at once rather than listing
            // every key.
            ASSERT_TRUE(lang->hasSection(section)) << section.toStdString();
            const QStringList have = lang->ReadSection(section);
            for (const QString& key : want)
                EXPECT_TRUE(lang->value(section, key).has_value())
                    << "missing " << section.toStdString() << "/" << key.toStdString();
            if (window)
                for (const QString& key : have)
                    EXPECT_TRUE(layouts.keyExists(section, key))
                        << "stale " << section.toStdString() << "/" << key.toStdString();
            else
                EXPECT_EQ(have.size(), want.size()) << "list " << section.toStdString();
        }
        // The message texts: every key the English file has.
        for (const QString& key : english->ReadSection(u"string"))
            EXPECT_TRUE(lang->value(u"string", key).has_value()) << "missing string/" << key.toStdString();
        // Loading it into the windows refuses no list.
        for (QWidget* w : f.ordered()) {
            // Applying each language to the windows checks what counting cannot, namely that every
            // knob list keeps the layouts' values.
            const FormTextsResult r = ApplyFormTexts(*lang, w);
            EXPECT_TRUE(r.refusedSections.isEmpty())
                << w->objectName().toStdString() << ": " << r.refusedSections.join(", ").toStdString();
        }
    }
}

} // namespace

/*
 * Tests saving and loading the setup file through the main window's service menu, plus the
 * file-name rule and the load step sequence. The fixture opens a simulated device, shows a
 * TfmMain, finishes its startup and keeps files in the device's home folder. FakeDialogs is given
 * file names and Yes/No answers before a menu click, and it records every message shown. Snapshot
 * turns all settable setup rows into text and ChangeEverything moves them, so most tests compare
 * snapshots taken before and after a save or load. Others read the written file back with IniFile,
 * or with a python3 script that lists its section and key pairs.
 */
#include "frame/setup_file.h"

#include "app/program_windows.h"
#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/main_menu_commands.h"
#include "frame/session.h"
#include "language/message_texts.h"
#include "logic/LANChannelCaptions.h"
#include "logic/LANInstrumentPage.h"
#include "logic/lan_channels.h"
#include "platform/chart/chart.h"
#include "support/damaged_text_files.h"
#include "support/fake_dialogs.h"
#include "support/file_bytes.h"
#include "support/main_window_startup.h"
#include "support/menu_items.h"
#include "support/sim_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace quarvel;
using dialogs::Answer;

namespace {

// Turns a SettingsValue into text so snapshots compare as plain strings. Doubles keep 15
// significant digits, so a value that drifts in a late digit still shows as a change. Any
// alternative other than int, bool or double is read as QString, and std::get throws if it is not
// one.
QString ValueText(const SettingsValue& v) {
    if (const int* i = std::get_if<int>(&v)) return QString::number(*i);
    if (const bool* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    if (const double* d = std::get_if<double>(&v)) return QString::number(*d, 'g', 15);
    return std::get<QString>(v);
}

class SetupFileTest : public ::testing::Test {
protected:
    // The device must open before the window is built. FinishMainWindowStartup and processEvents
    // let queued startup work settle, so the first Snapshot sees settled values.
    void SetUp() override {
        ASSERT_TRUE(device.Open());
        window = std::make_unique<TfmMain>(CreateModePage);
        window->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
        folder = device.home.path();
    }
    // Destroys the window here, before the dialogs and the device go with the fixture.
    void TearDown() override { window.reset(); }

    QString Path(const char* name) const { return QDir(folder).filePath(QString::fromLatin1(name)); }
    QAction* Item(const char* name) const { return MenuItemNamed(*window, QString::fromLatin1(name)); }
    // Looks a child up by object name. Qt returns nullptr when no child matches, and the callers
    // dereference the result without checking.
    template <typename T = QAbstractButton> T* Find(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    // The static_cast takes the LAN tab to be a LANInstrumentPage without checking.
    LANInstrumentPage& Lan() const { return *static_cast<LANInstrumentPage*>(window->tsLAN()); }

    // Every setup row's current value, by section and key.
    std::map<QString, QString> Snapshot() {
        // Custom rows and read-only rows are left out, so the map holds only values that row.get
        // reports and a load can set. Keys look like "menu/EvenningCh1". The map is ordered, so
        // two snapshots compare with == key by key.
        std::map<QString, QString> values;
        for (const SettingsRow& row : SetupFileRows(*window))
            if (row.type != SettingsType::Custom && !row.readOnly)
                values[row.section + "/" + row.key] = ValueText(row.get());
        return values;
    }
    // Moves every value of the setup rows away from where it is (where the row takes the move).
    void ChangeEverything(int direction) {
        // Rows without a setter are skipped. v is a copy taken before any set, so *i and *d stay
        // the old value while the new one is tried.
        for (const SettingsRow& row : SetupFileRows(*window)) {
            if (row.readOnly || !row.set) continue;
            const SettingsValue v = row.get();
            if (const bool* b = std::get_if<bool>(&v)) {
                row.set(SettingsValue(std::in_place_type<bool>, !*b));
            } else if (const int* i = std::get_if<int>(&v)) {
                // Every key ending in "Idx" gets the same fixed value rather than a step: -2 for
                // direction 1 and 0 for direction -1.
                if (row.key.endsWith("Idx")) {
                    row.set(
                        SettingsValue(std::in_place_type<int>, -1 - direction)); // flips nothing, reads off
                    continue;
                }
                // Tries +direction first. If the row refuses or clamps it, so that get still
                // returns the old value, it tries the other way. Example: an int already at its
                // top value 10 with direction 1 refuses 11 and then takes 9.
                for (int step : {direction, -direction}) {
                    row.set(SettingsValue(std::in_place_type<int>, *i + step));
                    if (std::get<int>(row.get()) != *i) break;
                }
            } else if (const double* d = std::get_if<double>(&v)) {
                // Minimums move against direction and everything else moves with it. Direction 1
                // therefore lowers each axis minimum by 0.5 and raises each maximum by 0.5, so the
                // range widens and never crosses.
                const double delta = row.key.endsWith("Minimum") ? -direction : direction;
                row.set(SettingsValue(std::in_place_type<double>, *d + 0.5 * delta));
            }
        }
        // Lets handlers queued by the setters run before the caller snapshots.
        QApplication::processEvents();
    }
    void Save(const QString& path) {
        // The save click takes the next queued file name from the fake dialog. Save does not
        // process events afterwards.
        dialogs.saveFiles.push_back(path);
        window->miServiceSaveSeupClick();
    }
    void Load(const QString& path) {
        dialogs.openFiles.push_back(path);
        // Processing events after the open click lets the page handlers started by the load finish
        // before any check.
        window->miServiceOpenSeupClick();
        QApplication::processEvents();
    }
    void LoadText(const QByteArray& text) {
        // Every call rewrites the same given.ini, so tests that expect a refusal message can name
        // that one path.
        const QString path = Path("given.ini");
        WriteFileBytes(path, text);
        Load(path);
    }

    SimDeviceSetup device;
    FakeDialogs dialogs;
    std::unique_ptr<TfmMain> window;
    QString folder;
};

// SetupFileName adds ".ini" only when the name lacks it. "a.ini.bak" shows that ".ini" counts even
// when it is not at the end, and "B.INI" shows that case is ignored.
TEST(SetupFileNames, IniIsAppendedUnlessTheNameHoldsIt) {
    EXPECT_EQ(SetupFileName("/x/setup"), "/x/setup.ini");
    EXPECT_EQ(SetupFileName("/x/a.ini.bak"), "/x/a.ini.bak");
    EXPECT_EQ(SetupFileName("/x/B.INI"), "/x/B.INI");
    EXPECT_EQ(SetupFileName("/x/c.txt"), "/x/c.txt.ini");
}

TEST_F(SetupFileTest, RoundTripBringsEveryValueBack) {
    // The first save and load turns the moved values into what a load leaves behind once page
    // handlers have adjusted them. That result, not the raw ChangeEverything values, is the
    // reference.
    const auto start = Snapshot();
    ChangeEverything(1);
    // The values as a load leaves them (page handlers included).
    Save(Path("first.ini"));
    Load(Path("first.ini"));
    const auto saved = Snapshot();
    int changed = 0;
    for (const auto& [key, value] : saved)
        if (start.at(key) != value) ++changed;
    // More than three quarters of the rows must really have moved, so the round trip proves
    // something. With 40 rows, 40*3/4 = 30, and at least 31 must differ from the start.
    EXPECT_GT(changed, static_cast<int>(saved.size()) * 3 / 4);
    Save(Path("setup.ini"));
    // Moving the other way guarantees that the second load has to change values back, not merely
    // leave them alone.
    ChangeEverything(-1);
    ASSERT_NE(Snapshot(), saved);
    Load(Path("setup.ini"));
    EXPECT_TRUE(dialogs.messages.empty());
    const auto loaded = Snapshot();
    for (const auto& [key, value] : saved)
        EXPECT_EQ(loaded.at(key), value) << key.toStdString();
}

TEST_F(SetupFileTest, TheFileHoldsTheSetupSectionsAndKeysInOrder) {
    const QString python = QStandardPaths::findExecutable("python3");
    // Without python3 the file layout cannot be listed, so the test is skipped rather than failed.
    if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
    // Saved as "setup" without an extension, the file is expected to appear as setup.ini.
    Save(Path("setup"));
    const QString path = Path("setup.ini");
    ASSERT_TRUE(QFile::exists(path));
    // The file must start with the UTF-16 little-endian byte order mark.
    EXPECT_TRUE(ReadFileIfAny(path).startsWith("\xFF\xFE"));
    QProcess p;
    p.start(python, {QStringLiteral(QUARVEL_SOURCE_DIR "/tests/frame/data/check_setup_file.py"), path});
    // Waits at most 30000 ms for the script. A nonzero exit fails the test and shows the script's
    // stderr.
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Each output line is expected as "section<TAB>key" in file order.
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);

    // The whole list; sections whose keys the program does not keep yet are left out below.
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"menu",
         {"EvenningCh1", "EvenningCh2", "miAnalogGetParamBefore", "miLANPatchIdx", "miLANKeepOUTIdx",
          "miLANCGIdx", "miLANStat"}},
        {"ch",
         {"name_a0",  "name_a1",  "name_a2",  "name_a3",  "name_a4",  "name_a5",  "name_a6",  "name_a7",
          "name_b0",  "name_b1",  "name_b2",  "name_b3",  "name_b4",  "name_b5",  "name_b6",  "name_b7",
          "color_a0", "color_a1", "color_a2", "color_a3", "color_a4", "color_a5", "color_a6", "color_a7",
          "color_b0", "color_b1", "color_b2", "color_b3", "color_b4", "color_b5", "color_b6", "color_b7"}},
        {"opt",
         {"count_osc_index_buf",
          "count_osc_sample_pipe",
          "count_osc_pass_sample_buf",
          "count_osc_pass_sample_pipe",
          "f_snap_trigger_level_ch1",
          "f_snap_trigger_level_ch2",
          "osc_force_small_buf",
          "osc_disable_average",
          "osc_avto_on_flt",
          "osc_avto_on_trigger",
          "pnOscViewReadTypeVisible",
          "count_fft_index_buf",
          "count_fft_sample_pipe",
          "fft_disable_average",
          "fft_avto_on_flt",
          "fft_count_kni_ham",
          "pnFFTViewReadTypeVisible",
          "count_rec_index_disable",
          "count_rec_index_hide",
          "rec_disable_average",
          "rec_scale_by_Td",
          "rec_ask_marker_color",
          "rec_ask_marker_coment",
          "rec_fast_calc",
          "rec_draw_no_all_points",
          "rec_hide_time",
          "rec_block_reading",
          "rec_dynamic_mem",
          "rec_time_in_us",
          "lan_index_buf",
          "lan_pre_trg_buf",
          "lan_mem_size_index",
          "lan_pre_trg_pipe_pr",
          "lan_ch_ext_smpl",
          "lan_use_ch_mask",
          "LanBusAInverse",
          "lan_avto_on_trigger",
          "f_lan_pass_group_find",
          "pnLANViewReadTypeVisible"}},
        {"main",
         {"knOscCh1IndexSelectData",
          "knOscCh2IndexSelectData",
          "knFFTCh1IndexSelectData",
          "knFFTCh2IndexSelectData",
          "knRecCh1IndexSelectData",
          "knRecCh2IndexSelectData",
          "chOscLeftAxisMinimum",
          "chOscLeftAxisMaximum",
          "chOscRightAxisMinimum",
          "chOscRightAxisMaximum",
          "chRecLeftAxisMinimum",
          "chRecLeftAxisMaximum",
          "chRecRightAxisMinimum",
          "chRecRightAxisMaximum",
          "trigger_level_ch1",
          "trigger_level_ch2",
          "sbOscOnCh1",
          "sbOscOnCh2",
          "sbFFTOnCh1",
          "sbFFTOnCh2",
          "sbRecOnCh1",
          "sbRecOnCh2",
          "sbLANModeBusG",
          "sbLANModeBusA",
          "sbOscAvtoRangeCh1",
          "sbOscAvtoZeroCh1",
          "sbOscAvtoRangeCh2",
          "sbOscAvtoZeroCh2",
          "spbtFFTCh1dB",
          "spbtFFTCh10dB",
          "spbtFFTCh2dB",
          "spbtFFTCh20dB",
          "cbFFTKNIMax",
          "knOscTimeDivIndexSelectData",
          "knFFTFrecDivIndexSelectData",
          "knRecTimeDivIndexSelectData",
          "knLANFrecDivIndexSelectData"}},
        {"misc", {"ActivePageIndex", "GeneratorData"}},
        {"color",
         {"cbFon", "cbChA", "cbScaleChA", "cbChB", "cbScaleChB", "cbGrid", "cbOutLineGrid", "cbX", "cbScaleX",
          "udWidth"}},
    };
    // Collects the section names in the order they first appear, taken from the text before the
    // first tab.
    QStringList sections;
    for (const QString& line : lines)
        if (!sections.contains(line.section('\t', 0, 0))) sections << line.section('\t', 0, 0);
    // Builds the expected lines in the order of the table above, and only for sections the file
    // holds. Equality then demands every key of each present section, nothing extra, and both
    // sections and keys in table order.
    QStringList want;
    for (const auto& [section, keys] : expected)
        if (sections.contains(section))
            for (const QString& key : keys)
                want << section + "\t" + key;
    EXPECT_EQ(lines, want);
    // Only "color" may be missing. The other five sections must be present.
    for (const char* section : {"menu", "ch", "opt", "main", "misc"})
        EXPECT_TRUE(sections.contains(section)) << section;
}

TEST_F(SetupFileTest, LineNamesAndColoursComeBackFromTheFile) {
    LanChannelCaptions& captions = Lan().Captions();
    LanChannelSetup named = captions.CurrentSetup();
    // Changes channel 2 only, so the check below shows that a single entry's name and colour
    // survive.
    named.names[2] = "Clk us";
    named.colours[2] = QColor(10, 20, 30);
    captions.ApplySetup(named);
    Save(Path("lines.ini"));
    // Resets every channel to its default name and colour, so only the load can bring channel 2's
    // values back.
    captions.ApplySetup([] {
        LanChannelSetup d;
        for (int i = 0; i < kLANChannels; ++i) {
            d.names[static_cast<size_t>(i)] = LANDefaultChannelName(i);
            d.colours[static_cast<size_t>(i)] = LANDefaultChannelColour(i);
        }
        return d;
    }());
    Load(Path("lines.ini"));
    EXPECT_TRUE(dialogs.messages.empty());
    // The loaded name must reach the caption label, the stored colour, the page's name list and
    // the cbLANFindCh combo.
    EXPECT_EQ(captions.Caption(2)->text(), "Clk us");
    EXPECT_EQ(captions.Colour(2), QColor(10, 20, 30));
    EXPECT_EQ(Lan().ChannelNames()[2], "Clk us");
    EXPECT_EQ(Lan().findChild<QComboBox*>("cbLANFindCh")->itemText(2), "Clk us");
}

TEST_F(SetupFileTest, ReplaceMeansReplaceAndNoLeavesTheFile) {
    const QString path = Path("old.ini");
    // The old file holds a section and a key that the program does not write, so a replace can be
    // told apart from a merge.
    const QByteArray old = "[menu]\nmiLANKeepOUT=0\n[other]\nkey=value\n";
    WriteFileBytes(path, old);
    // Answering No to the replace prompt must show exactly one message and leave the file byte for
    // byte.
    dialogs.answers.push_back(Answer::No);
    Save(path);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, FormatText(MessageTextId::strReplaceFile, {path}));
    EXPECT_EQ(ReadFileIfAny(path), old);

    // After Yes, the file is written fresh. The foreign section and the older key are gone, the
    // Idx key is present and the byte order mark is written.
    dialogs.answers.push_back(Answer::Yes);
    Save(path);
    IniFile ini;
    ASSERT_TRUE(ini.open(path, IniFile::OpenMode::MustExist));
    EXPECT_FALSE(ini.sectionExists(u"other"));
    EXPECT_FALSE(ini.keyExists(u"menu", u"miLANKeepOUT"));
    EXPECT_TRUE(ini.keyExists(u"menu", u"miLANKeepOUTIdx"));
    EXPECT_TRUE(ReadFileIfAny(path).startsWith("\xFF\xFE"));
    // Nothing is left beside it.
    EXPECT_EQ(QDir(folder).entryList({"old.ini*"}, QDir::Files), QStringList({"old.ini"}));
}

TEST_F(SetupFileTest, AFailedSaveIsReported) {
    // The folder does not exist, so the write fails. One message is shown and no file is created.
    Save(Path("missing-folder/setup.ini"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains("Unable to write to"));
    EXPECT_FALSE(QFile::exists(Path("missing-folder/setup.ini")));
}

TEST_F(SetupFileTest, MissingKeysKeepTheCurrentValues) {
    // Channel A Middle and B Max, keep the outputs on.
    window->miEvenningCh1MiddleClick();
    window->miEvenningCh2MaxClick();
    Item("miLANKeepOUT")->setChecked(true);
    Find("sbOscOnCh1")->setChecked(true);
    const auto before = Snapshot();
    // The file sets only EvenningCh1, yet both smoothing menus end at No and both levels at 0.
    LoadText("[menu]\nEvenningCh1=0\n");
    EXPECT_TRUE(Item("miEvenningCh1No")->isChecked());
    EXPECT_TRUE(Item("miEvenningCh2No")->isChecked());
    EXPECT_EQ(window->smoothing().EvenningLevelCh1, 0);
    EXPECT_EQ(window->smoothing().EvenningLevelCh2, 0);
    auto after = Snapshot();
    // Those two changed entries are copied from before, so every other value must match exactly.
    after["menu/EvenningCh1"] = before.at("menu/EvenningCh1");
    after["menu/EvenningCh2"] = before.at("menu/EvenningCh2");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(dialogs.messages.empty());
}

// A file that is no setup file is refused with its reason before any step runs: nothing changes.
TEST_F(SetupFileTest, FilesThatAreNoSetupFilesAreRefused) {
    window->miEvenningCh1MiddleClick();
    const auto before = Snapshot();
    // The damaged variants are built at the kSetupFileLimit size from a body that would otherwise
    // load. Each one carries the reason its refusal must name.
    std::vector<DamagedTextFile> cases = DamagedTextFiles(kSetupFileLimit, "[menu]\r\nEvenningCh1=0\r\n");
    QByteArray bigEndian("\xFE\xFF", 2);
    // Builds UTF-16BE text by putting a zero byte in front of each character, so '[' becomes 00
    // 5B, after the FE FF mark.
    for (const char c : QByteArray("[menu]\r\nEvenningCh1=0\r\n"))
        bigEndian.append('\0').append(c);
    cases.push_back({"UTF-16BE with its mark", bigEndian,
                     FormatText(MessageTextId::strFileEncodingNotRead, {QStringLiteral("UTF-16BE")})});
    cases.push_back({"text without a setup section", "plain words\r\n[other]\r\nEvenningCh1=0\r\n",
                     FormatText(MessageTextId::strFileNoSections,
                                {QStringLiteral("[menu], [ch], [opt], [main], [misc], [color]")})});
    // Messages are cleared for each case, so each file must produce exactly one refusal and leave
    // the snapshot unchanged.
    for (const DamagedTextFile& c : cases) {
        const QString path = Path("given.ini");
        WriteFileBytes(path, c.bytes);
        dialogs.messages.clear();
        Load(path);
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.what;
        EXPECT_EQ(dialogs.messages[0].text.toStdString(), FileRefusalMessage(path, c.why).toStdString())
            << c.what;
        EXPECT_EQ(Snapshot(), before) << c.what;
    }
    // The system's reason for a file that cannot be opened.
    dialogs.messages.clear();
    // A missing file is refused with the system's own reason text.
    Load(Path("absent.ini"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              FileRefusalMessage(Path("absent.ini"), QStringLiteral("No such file or directory")));
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(SetupFileTest, OlderKeyStandsInForAnAbsentIndex) {
    Item("miLANKeepOUT")->setChecked(true);
    // The file holds only the older key miLANKeepOUT. It unchecks the item, and the
    // miLANKeepOUTIdx row then reads 37.
    LoadText("[menu]\nmiLANKeepOUT=0\n");
    EXPECT_FALSE(Item("miLANKeepOUT")->isChecked());
    for (const SettingsRow& row : SetupFileRows(*window))
        if (row.key == "miLANKeepOUTIdx") {
            EXPECT_EQ(std::get<int>(row.get()), 37);
        }
    // An index that is neither on nor off reads as off.
    Item("miLANCG")->setChecked(true);
    // miLANCGIdx=5 leaves miLANCG unchecked even though it was checked before, while
    // miLANKeepOUTIdx=41 checks miLANKeepOUT.
    LoadText("[menu]\nmiLANCGIdx=5\nmiLANKeepOUTIdx=41\n");
    EXPECT_FALSE(Item("miLANCG")->isChecked());
    EXPECT_TRUE(Item("miLANKeepOUT")->isChecked());
}

TEST_F(SetupFileTest, ShownPageComesFromTheFile) {
    window->pgcntrMain()->setCurrentIndex(kPageOsc);
    // ActivePageIndex 2 selects the kPageRec tab.
    LoadText("[misc]\nActivePageIndex=2\n");
    EXPECT_EQ(window->pgcntrMain()->currentIndex(), kPageRec);
}

TEST_F(SetupFileTest, GeneratorTableFromTheFile) {
    Find("sbLANModeBusG")->setChecked(true);
    Lan().GeneratorSteps().fill(0x5A);
    // Generator mode and no file: the table is cleared.
    LoadText("[main]\nsbLANModeBusG=1\n[misc]\nGeneratorData=\n");
    EXPECT_EQ(std::count(Lan().GeneratorSteps().begin(), Lan().GeneratorSteps().end(), 0),
              GeneratorTableSize);
    // A short file: the rest of the table is zero.
    const QString pattern = Path("pattern.dat");
    WriteFileBytes(pattern, QByteArray(1000, '\x33'));
    Lan().GeneratorSteps().fill(0x5A);
    // A 1000-byte file fills the first 1000 entries with its 0x33 bytes and zeroes the other
    // GeneratorTableSize - 1000 entries.
    LoadText("[main]\nsbLANModeBusG=1\n[misc]\nGeneratorData=" + pattern.toUtf8() + "\n");
    EXPECT_EQ(std::count(Lan().GeneratorSteps().begin(), Lan().GeneratorSteps().begin() + 1000, 0x33), 1000);
    EXPECT_EQ(std::count(Lan().GeneratorSteps().begin() + 1000, Lan().GeneratorSteps().end(), 0),
              GeneratorTableSize - 1000);
    // Not in generator mode, a missing file leaves the table.
    Find("sbLANModeBusG")->setChecked(false);
    Lan().GeneratorSteps().fill(0x5A);
    // With generator mode off, a named file that does not exist leaves all 0x5A entries in place.
    LoadText("[main]\nsbLANModeBusG=0\n[misc]\nGeneratorData=" + Path("none.dat").toUtf8() + "\n");
    EXPECT_EQ(std::count(Lan().GeneratorSteps().begin(), Lan().GeneratorSteps().end(), 0x5A),
              GeneratorTableSize);
    // The file the generator last used is the one a setup names.
    Lan().SetGeneratorFileName(pattern);
    Save(Path("gen.ini"));
    IniFile ini;
    ASSERT_TRUE(ini.open(Path("gen.ini"), IniFile::OpenMode::MustExist));
    EXPECT_EQ(ini.readString(u"misc", u"GeneratorData", QString()), pattern);
}

TEST_F(SetupFileTest, ValuesOutsideTheirRangeAreIgnored) {
    // The FFT page is shown so that the out-of-range ActivePageIndex=7 can be seen to leave it in
    // place.
    window->pgcntrMain()->setCurrentIndex(kPageFFT);
    static_cast<FFTInstrumentPage*>(window->tsFFT())
        ->SetFftCountKniHam(5); // away from the bound a clamp would give
    const auto before = Snapshot();
    Chart* osc = window->tsOsc()->PageChart();
    const double left = osc->LeftAxis().Minimum(), right = osc->LeftAxis().Maximum();
    // Every value lies outside its range, and the axis pair has minimum equal to maximum. All of
    // them are dropped without any message.
    LoadText("[opt]\nlan_mem_size_index=99\nfft_count_kni_ham=0\ncount_osc_sample_pipe=-1\n"
             "[main]\nknOscCh1IndexSelectData=9999\nchOscLeftAxisMinimum=3\nchOscLeftAxisMaximum=3\n"
             "[misc]\nActivePageIndex=7\n");
    EXPECT_EQ(window->pgcntrMain()->currentIndex(), kPageFFT);
    EXPECT_EQ(osc->LeftAxis().Minimum(), left);
    EXPECT_EQ(osc->LeftAxis().Maximum(), right);
    const auto after = Snapshot();
    for (const char* key : {"opt/lan_mem_size_index", "opt/fft_count_kni_ham", "opt/count_osc_sample_pipe",
                            "main/knOscCh1IndexSelectData", "misc/ActivePageIndex"})
        EXPECT_EQ(after.at(key), before.at(key)) << key;
    EXPECT_TRUE(dialogs.messages.empty());
}

// Figures that would break a page are refused as the settings file refuses them: by name, once, and the
// page keeps its own.
TEST_F(SetupFileTest, FiguresBeyondWhatAPageShowsAreRefusedByName) {
    Chart* osc = window->tsOsc()->PageChart();
    const double maximum = osc->LeftAxis().Maximum(), minimum = osc->RightAxis().Minimum();
    // Both figures parse, but they are too large for an axis. The chart keeps its old values, and
    // one message names both keys with the values written as "1e+308" and "-2e+12".
    LoadText("[main]\nchOscLeftAxisMaximum=1e308\nchOscRightAxisMinimum=-2e12\n");
    EXPECT_EQ(osc->LeftAxis().Maximum(), maximum);
    EXPECT_EQ(osc->RightAxis().Minimum(), minimum);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              RefusedFiguresText(Path("given.ini"), {QStringLiteral("chOscLeftAxisMaximum = 1e+308"),
                                                     QStringLiteral("chOscRightAxisMinimum = -2e+12")}));
}

TEST_F(SetupFileTest, AHiddenPageIsNotShown) {
    window->pgcntrMain()->setCurrentIndex(kPageLAN);
    // With kPageOsc hidden, a file that asks for page 0 leaves the LAN page showing.
    window->pgcntrMain()->setTabVisible(kPageOsc, false);
    LoadText("[misc]\nActivePageIndex=0\n");
    EXPECT_EQ(window->pgcntrMain()->currentIndex(), kPageLAN);
}

TEST_F(SetupFileTest, AFailingStepShowsItsCodeAndTheNextStepRuns) {
    const QString path = Path("steps.ini");
    WriteFileBytes(path, "[misc]\nActivePageIndex=2\n");
    IniFile ini;
    ASSERT_TRUE(ini.open(path, IniFile::OpenMode::MustExist));
    window->pgcntrMain()->setCurrentIndex(kPageOsc);
    // The hook gives the SectionCh and OscTimeDiv ids new steps: one reports failure and one
    // throws. Each must produce its own message, in step order.
    const auto trace = LoadSetupFile(*window, ini, [](StartupSequence& s) {
        s.add(StartupStepId::SectionCh, [] { return StepResult::Failed("broken"); });
        s.add(StartupStepId::OscTimeDiv, []() -> StepResult { throw std::runtime_error("broken"); });
    });
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].text, "Initialization error. Code:    B");
    EXPECT_EQ(dialogs.messages[1].text, "Initialization error. Code:   1A");
    // Steps after the failing ones still run, so the page from the file is still applied.
    EXPECT_EQ(window->pgcntrMain()->currentIndex(), kPageRec);
    // The trace still has exactly one entry per SetupLoadSteps id, in that order.
    ASSERT_EQ(trace.size(), SetupLoadSteps().size());
    for (size_t i = 0; i < trace.size(); ++i)
        EXPECT_EQ(trace[i].id, SetupLoadSteps()[i]);
}

TEST_F(SetupFileTest, CancelledDialogsDoNothing) {
    // No file name is queued, so both dialogs come back without one. No message is shown and the
    // folder's file list stays the same.
    const QStringList files = QDir(folder).entryList(QDir::Files);
    window->miServiceSaveSeupClick();
    window->miServiceOpenSeupClick();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), files);
}

} // namespace

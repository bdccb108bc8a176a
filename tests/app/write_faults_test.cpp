// Every file the program writes, refused by the file system at the first byte, in the middle and at the last
// (the file-size limit of a child process, where the command runs): the old file keeps its bytes, nothing is
// left beside it, and the user is told once, with the system's reason. A new writer adds a row to Writers()
// and names it in the table of write sites at the end (a test there finds every writer in the sources).
#include "analog/TfmClbr.h"
#include "analog/TfmFiltr.h"
#include "analog/filtation.h"
#include "app/program_windows.h"
#include "cli/cli_output.h"
#include "device/calibration.h"
#include "frame/TfmMain.h"
#include "frame/TfmRemark.h"
#include "frame/language_select.h"
#include "frame/main_window_session.h"
#include "frame/session.h"
#include "frame/settings.h"
#include "language/message_texts.h"
#include "logic/LANChannelCaptions.h"
#include "logic/LANGeneratorEditor.h"
#include "logic/LANInstrumentPage.h"
#include "logic/TfmTerminal.h"
#include "support/fake_dialogs.h"
#include "support/file_bytes.h"
#include "support/file_size_limit.h"
#include "support/folder_refusing_files.h"
#include "support/main_window_startup.h"
#include "support/worker_fixture.h"
#include "ui_LANInstrumentPage.h"
#include "ui_TfmClbr.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>

using namespace quarvel;

namespace {

class WriteFaults;

// One writer: what it needs before it writes, and the command that writes `path` (the dialogs answer with
// it, and Yes to replacing it). The command returns the failure it hands back where it shows none itself.
struct WriterRow {
    const char* name;
    std::function<QString(WriteFaults&)> target; // the file written (the dialogs choose it)
    std::function<void(WriteFaults&)> prepare;
    std::function<std::optional<QString>(WriteFaults&, const QString& path)> write;
    // What must not change when the write fails, besides the file (e.g. the window's title).
    std::function<std::string(WriteFaults&)> state;
    // The one text the user is shown; by default it names the file and the system's reason.
    std::function<bool(const QString& shown, const QString& path)> told;
};

const std::vector<WriterRow>& Writers();

class WriteFaults : public WorkerTest, public testing::WithParamInterface<size_t> {
public:
    void SetUp() override {
        WorkerTest::SetUp();
        window = std::make_unique<TfmMain>(CreateModePage);
        window->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
        folder = QDir(device.home.path()).filePath("files");
        QDir().mkpath(folder);
    }
    void TearDown() override {
        PumpUntil([] { return AcqWorker::Count() == 0; });
        window.reset();
        WorkerTest::TearDown();
    }

    // A capture on the logic-analyser page (the page shown).
    void CaptureLogic() {
        window->pgcntrMain()->setCurrentIndex(kPageLAN);
        auto& page = *static_cast<LANInstrumentPage*>(window->tsLAN());
        page.ui().sbLANRun->setChecked(true);
        page.sbLANRunClick();
        ASSERT_TRUE(PumpUntil([&] { return !page.ui().sbLANRun->isChecked() && AcqWorker::Count() == 0; }));
        QApplication::processEvents();
    }

    // A single run of both channels on the oscilloscope page (the page shown).
    void CaptureOsc() {
        window->pgcntrMain()->setCurrentIndex(kPageOsc);
        QApplication::processEvents();
        const OscFrameControls& osc = static_cast<OscInstrumentPage*>(window->tsOsc())->frameControls();
        if (!osc.sbOscOnCh2->isChecked()) osc.sbOscOnCh2->click();
        osc.sbOscRunSingle->click();
        ASSERT_TRUE(PumpUntil([&] { return !window->tsOsc()->RunButtonDown() && AcqWorker::Count() == 0; }));
        QApplication::processEvents();
    }

    // Runs the writer in a child process with the file-size limit: what the user was shown, one text per
    // line group, and the state the row watches.
    struct Outcome {
        bool ended = false;
        QStringList shown;
        std::string state;
    };
    // `inPlace`: the child feels the folder's permissions, so a folder that takes no new file has the file
    // written in place.
    Outcome Write(const WriterRow& row, const QString& path, rlim_t limit, bool inPlace = false) {
        const std::optional<std::string> said = RunWithFileSizeLimit(limit, [&] {
            if (inPlace && !GiveUpPermissionOverride()) return std::string("(privilege kept)\x1d");
            FakeDialogs dialogs;
            dialogs.defaultAnswer = dialogs::Answer::Yes;
            for (int i = 0; i < 4; ++i)
                dialogs.saveFiles.push_back(path);
            std::string out;
            if (const std::optional<QString> failure = row.write(*this, path))
                out += failure->toStdString() + '\x1e';
            for (const dialogs::MessageRequest& m : dialogs.messages)
                if (m.icon != dialogs::Icon::Question) out += m.text.toStdString() + '\x1e';
            return out + '\x1d' + (row.state ? row.state(*this) : std::string());
        });
        Outcome o;
        if (!said) return o;
        o.ended = true;
        const size_t split = said->find('\x1d');
        const QString shown = QString::fromStdString(said->substr(0, split));
        o.shown = shown.split(QChar(0x1e), Qt::SkipEmptyParts);
        o.state = said->substr(split + 1);
        return o;
    }

    QString File(const char* name) const { return QDir(folder).filePath(QString::fromLatin1(name)); }
    std::string Entries() const {
        QStringList all;
        for (const QString& place : {folder, device.home.path()})
            for (const QString& e :
                 QDir(place).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                all << QDir(place).filePath(e);
        return all.join("\n").toStdString();
    }

    QString Home() const { return device.home.path(); }
    usbkit::SimKit& Sim() { return sim(); }
    LANInstrumentPage& Lan() { return *static_cast<LANInstrumentPage*>(window->tsLAN()); }

    std::unique_ptr<TfmMain> window;
    std::unique_ptr<TfmClbr> clbr;
    std::unique_ptr<TfmFiltr> filtr;
    std::unique_ptr<TfmRemark> remark;
    std::unique_ptr<TfmTerminal> terminal;
    TRFilterCurve curve;
    QString folder;
};

std::optional<QString> Nothing() {
    return std::nullopt;
}

// quarvel-cli writes the page's capture to path, in the format its extension names; what it said on standard
// error, if anything.
std::optional<QString> CliWrite(WriteFaults& t, int page, const QString& path) {
    const DataRecord record = t.window->Page(page)->DataFile()->Gather();
    // Standard error in memory: a file would meet the size limit too.
    char* buffer = nullptr;
    size_t length = 0;
    std::FILE* err = ::open_memstream(&buffer, &length);
    if (!err) return QStringLiteral("no stream for standard error");
    cli::CliStreams io;
    io.out = io.err = err;
    const int status = cli::WriteOutput(record, path, io);
    std::fclose(err);
    const QString said = QString::fromLocal8Bit(buffer, static_cast<qsizetype>(length)).trimmed();
    std::free(buffer);
    if ((status == cli::kExitOk) != said.isEmpty()) return QStringLiteral("exit status %1").arg(status);
    if (said.isEmpty()) return std::nullopt;
    return said;
}

const std::vector<WriterRow>& Writers() {
    static const std::vector<WriterRow> rows = {
        {"DataFile",
         [](WriteFaults& t) { return t.File("old.dat"); },
         [](WriteFaults& t) { t.CaptureLogic(); },
         [](WriteFaults& t, const QString&) -> std::optional<QString> {
             t.window->miFileSaveDataClick();
             return std::nullopt;
         },
         [](WriteFaults& t) { return t.window->windowTitle().toStdString(); },
         {}},
        {"ExportVCD",
         [](WriteFaults& t) { return t.File("old.vcd"); },
         [](WriteFaults& t) { t.CaptureLogic(); },
         [](WriteFaults& t, const QString&) {
             t.window->miFileExportVCDClick();
             return Nothing();
         },
         [](WriteFaults& t) { return t.window->windowTitle().toStdString(); },
         {}},
        {"ExportSigrokSession",
         [](WriteFaults& t) { return t.File("old.sr"); },
         [](WriteFaults& t) { t.CaptureLogic(); },
         [](WriteFaults& t, const QString&) {
             t.window->miFileExportSRClick();
             return Nothing();
         },
         [](WriteFaults& t) { return t.window->windowTitle().toStdString(); },
         {}},
        {"SetupFile",
         [](WriteFaults& t) { return t.File("old.ini"); },
         {},
         [](WriteFaults& t, const QString&) -> std::optional<QString> {
             t.window->miServiceSaveSeupClick();
             return std::nullopt;
         },
         {},
         {}},
        {"SettingsAtExit",
         [](WriteFaults&) { return SettingsIni::DefaultPath(); },
         {},
         [](WriteFaults& t, const QString&) { return RunMainWindowShutdown(*t.window); },
         {},
         {}},
        {"TableExport",
         [](WriteFaults& t) { return t.File("old.txt"); },
         [](WriteFaults& t) { t.CaptureLogic(); },
         [](WriteFaults& t, const QString&) {
             t.window->miFileSaveTxtClick();
             return Nothing();
         },
         {},
         {}},
        {"CsvExport",
         [](WriteFaults& t) { return t.File("old.csv"); },
         [](WriteFaults& t) { t.CaptureLogic(); },
         [](WriteFaults& t, const QString&) {
             t.window->miFileExportCSVClick();
             return Nothing();
         },
         {},
         {}},
        {"WavExport",
         [](WriteFaults& t) { return t.File("old.wav"); },
         [](WriteFaults& t) { t.CaptureOsc(); },
         [](WriteFaults& t, const QString&) {
             t.window->miFileExportWAVClick();
             return Nothing();
         },
         {},
         {}},
        // The chart of the page shown, as a picture and as sound.
        {"EmfExport",
         [](WriteFaults& t) { return t.File("old.emf"); },
         [](WriteFaults& t) { t.CaptureOsc(); },
         [](WriteFaults& t, const QString&) {
             t.window->miFileSaveEMFClick();
             return Nothing();
         },
         {},
         {}},
        {"BmpExport",
         [](WriteFaults& t) { return t.File("old.bmp"); },
         [](WriteFaults& t) { t.CaptureOsc(); },
         [](WriteFaults& t, const QString&) {
             t.window->miFileSaveBMPClick();
             return Nothing();
         },
         {},
         {}},
        {"PcmExport",
         [](WriteFaults& t) { return t.File("old.pcm"); },
         [](WriteFaults& t) { t.CaptureOsc(); },
         [](WriteFaults& t, const QString&) {
             t.window->miFileSavePCMClick();
             return Nothing();
         },
         {},
         {}},
        // quarvel-cli's output file in each of its formats: its failure goes to standard error.
        {"CliOutputDat",
         [](WriteFaults& t) { return t.File("old.dat"); },
         [](WriteFaults& t) { t.CaptureLogic(); },
         [](WriteFaults& t, const QString& path) { return CliWrite(t, kPageLAN, path); },
         {},
         {}},
        {"CliOutputCsv",
         [](WriteFaults& t) { return t.File("old.csv"); },
         [](WriteFaults& t) { t.CaptureLogic(); },
         [](WriteFaults& t, const QString& path) { return CliWrite(t, kPageLAN, path); },
         {},
         {}},
        {"CliOutputVcd",
         [](WriteFaults& t) { return t.File("old.vcd"); },
         [](WriteFaults& t) { t.CaptureLogic(); },
         [](WriteFaults& t, const QString& path) { return CliWrite(t, kPageLAN, path); },
         {},
         {}},
        {"CliOutputSigrokSession",
         [](WriteFaults& t) { return t.File("old.sr"); },
         [](WriteFaults& t) { t.CaptureLogic(); },
         [](WriteFaults& t, const QString& path) { return CliWrite(t, kPageLAN, path); },
         {},
         {}},
        {"CliOutputWav",
         [](WriteFaults& t) { return t.File("old.wav"); },
         [](WriteFaults& t) { t.CaptureOsc(); },
         [](WriteFaults& t, const QString& path) { return CliWrite(t, kPageOsc, path); },
         {},
         {}},
        {"Remark",
         [](WriteFaults& t) { return t.File("old.txt"); },
         [](WriteFaults& t) {
             t.remark = std::make_unique<TfmRemark>();
             t.remark->ActiveMemo()->setPlainText("A remark\nof two lines");
         },
         [](WriteFaults& t, const QString&) {
             t.remark->spbtSaveClick();
             return Nothing();
         },
         {},
         {}},
        {"GeneratorTable",
         [](WriteFaults& t) { return t.File("old.dat"); },
         {},
         [](WriteFaults& t, const QString&) {
             t.Lan().Generator().spbtSaveGeneratorDataClick();
             return Nothing();
         },
         {},
         {}},
        {"LineNames",
         [](WriteFaults& t) { return t.File("old.txt"); },
         {},
         [](WriteFaults& t, const QString&) {
             t.Lan().Captions().sbSaveLANSetupClick();
             return Nothing();
         },
         {},
         {}},
        {"TerminalBuffer",
         [](WriteFaults& t) { return t.File("old.bin"); },
         [](WriteFaults& t) { t.terminal = std::make_unique<TfmTerminal>(); },
         [](WriteFaults& t, const QString&) {
             TerminalBuffer bytes{};
             for (size_t i = 0; i < bytes.size(); ++i)
                 bytes[i] = static_cast<std::uint8_t>(i);
             t.terminal->SaveBuffer(bytes, static_cast<int>(bytes.size()));
             return Nothing();
         },
         {},
         {}},
        {"FilterCurve",
         [](WriteFaults& t) { return t.File("old.txt"); },
         [](WriteFaults& t) {
             SetDefaultFilterCurve(t.curve);
             t.filtr = std::make_unique<TfmFiltr>();
             t.filtr->CurFilterCurve = &t.curve;
         },
         [](WriteFaults& t, const QString&) {
             t.filtr->spbtSaveClick();
             return Nothing();
         },
         {},
         {}},
        {"CalibrationPoints",
         [](WriteFaults& t) { return t.File("old.txt"); },
         [](WriteFaults& t) { t.clbr = std::make_unique<TfmClbr>(); },
         [](WriteFaults& t, const QString&) {
             t.clbr->spbtSaveClick();
             return Nothing();
         },
         {},
         {}},
        {"LanguageExport",
         [](WriteFaults&) { return QDir(LanguageFolder()).filePath("Russian.ini"); },
         [](WriteFaults&) { QDir().mkpath(LanguageFolder()); },
         [](WriteFaults& t, const QString&) {
             t.window->btBildLangFileClick();
             return Nothing();
         },
         {},
         {}},
        {"LanguageTransliteration",
         [](WriteFaults&) { return QDir(LanguageFolder()).filePath("English.ini"); },
         [](WriteFaults& t) {
             QDir().mkpath(LanguageFolder());
             ASSERT_EQ(t.window->ExportLanguageFile("Russian.ini"), std::nullopt);
         },
         [](WriteFaults& t, const QString&) {
             t.window->btRuToEnClick();
             return Nothing();
         },
         {},
         {}},
        // The simulated device keeps its calibration record in a file: a record the file does not take is
        // not stored, and the program's read-back says so.
        {"SimulatedDeviceCalibration",
         [](WriteFaults& t) { return QDir(t.Home()).filePath("SimDevice.clb"); },
         [](WriteFaults& t) {
             t.clbr = std::make_unique<TfmClbr>();
             ASSERT_EQ(ReadCalibration(t.clbr->calibration()), 512);
             const auto& held = t.clbr->calibration().CalibrationBlock;
             t.clbr->ui().edDeviceType->setText(QString::number(DeviceTypeFromBlock(held)));
             // Another number: the record differs from the one held (the question before replacing it is
             // answered Yes).
             t.clbr->ui().edDeviceNum->setText(QString::number(DeviceNumberFromBlock(held) + 1));
             t.clbr->rbCh1KClick();
         },
         [](WriteFaults& t, const QString&) {
             t.clbr->btWrClbrClick();
             return Nothing();
         },
         [](WriteFaults& t) {
             const auto& record = t.Sim().Device().State().calibration;
             return std::string(record.begin(), record.end());
         },
         [](const QString& shown, const QString&) {
             return shown == Text(MessageTextId::strClbrReadBackDiffers);
         }},
    };
    return rows;
}

std::string RowName(const testing::TestParamInfo<size_t>& info) {
    return Writers()[info.param].name;
}

} // namespace

namespace {

void CheckARefusedWriteKeepsTheOldFile(WriteFaults& t, const WriterRow& row, bool inPlace) {
    if (row.prepare) row.prepare(t);
    const QString path = row.target(t);
    QByteArray old(10237, '\0');
    for (int i = 0; i < old.size(); ++i)
        old[i] = static_cast<char>(i * 13 + 5);
    WriteFileBytes(path, old);
    const std::string stateBefore = row.state ? row.state(t) : std::string();
    // Where the folder takes no new file, the file is written in place.
    std::optional<FolderRefusingFiles> refusing;
    if (inPlace) refusing.emplace(QFileInfo(path).absolutePath());

    // Unlimited, the write goes through: its size places the three failures.
    const WriteFaults::Outcome whole = t.Write(row, path, RLIM_INFINITY, inPlace);
    ASSERT_TRUE(whole.ended);
    ASSERT_TRUE(whole.shown.isEmpty()) << whole.shown.join("\n").toStdString();
    const qint64 size = QFileInfo(path).size();
    ASSERT_GT(size, 1);
    ASSERT_NE(ReadFileBytes(path), old);
    // What the command makes besides the file (the dialogs' working folders) is there from now on.
    const std::string entries = t.Entries();

    struct Where {
        const char* name;
        rlim_t limit;
    };
    for (const Where& where : {Where{"start", 0}, Where{"middle", static_cast<rlim_t>(size / 2)},
                               Where{"flush", static_cast<rlim_t>(size - 1)}}) {
        SCOPED_TRACE(where.name);
        WriteFileBytes(path, old);
        const WriteFaults::Outcome o = t.Write(row, path, where.limit, inPlace);
        ASSERT_TRUE(o.ended);
        EXPECT_EQ(ReadFileBytes(path), old);
        EXPECT_EQ(t.Entries(), entries);
        ASSERT_EQ(o.shown.size(), 1) << o.shown.join("\n").toStdString();
        const bool told = row.told ? row.told(o.shown[0], path)
                                   : o.shown[0].contains(path) && o.shown[0].contains("File too large");
        EXPECT_TRUE(told) << o.shown[0].toStdString();
        EXPECT_EQ(o.state, stateBefore);
    }
}

} // namespace

TEST_P(WriteFaults, ARefusedWriteKeepsTheOldFileAndSaysWhyOnce) {
    CheckARefusedWriteKeepsTheOldFile(*this, Writers()[GetParam()], false);
}

// The same where the folder takes no new file but the file itself may be written: it is written in place,
// and a write refused on the way leaves it as it was, not part new and part old.
TEST_P(WriteFaults, ARefusedWriteInPlaceKeepsTheOldFileAndSaysWhyOnce) {
    CheckARefusedWriteKeepsTheOldFile(*this, Writers()[GetParam()], true);
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, WriteFaults, testing::Range<size_t>(0, Writers().size()), RowName);

// ---- Every writer has a row ------------------------------------------------------------------------------
//
// The rows above are only as good as their list: a writer without a row goes unrefused. So the test reads
// the sources. Every use of the one write path (WriteFileReplacing, a WholeFile made) in src/ is found, and
// the function around it, found as the last definition line starting in the first column above it (the
// code's layout), is a write site. A function that only writes for its callers (a relay, listed below with
// what its calls look like) passes the question on: its callers' functions are the sites instead, so a new
// command that writes through a relay is a new site too. Every site must be named below with the row that
// runs it (or why none does), every name below must still be a site, and every row must be named, so a
// writer added, renamed or moved fails here until the table says how it is refused.

namespace {

// A function that writes for its callers, and the pattern of its calls.
struct Relay {
    const char* site;
    const char* calls;
};
const Relay kRelays[] = {
    {"src/frame/chart_exports.cpp:WriteExport", R"(\bWriteExport\()"},
    {"src/frame/capture_export_commands.cpp:WriteExportFile", R"(\bWriteExportFile\()"},
    {"src/frame/linux_install.cpp:WriteWholeFile", R"(\bWriteWholeFile\()"},
    {"src/formats/data_file.cpp:SaveDataFile", R"(\bSaveDataFile\()"},
    {"src/formats/vcd_file.cpp:SaveVcd", R"(\bSaveVcd\()"},
    {"src/cli/cli_output.cpp:WriteWhole", R"(\bWriteWhole\()"},
    {"src/frame/logic_capture_commands.cpp:TfmMain::ExportLogicCapture", R"(\bExportLogicCapture\()"},
    {"src/formats/sigrok_session.cpp:SaveSigrokSession", R"(\bSaveSigrokSession\()"},
    {"src/frame/remark_file.cpp:SaveRemarkFile", R"(\bSaveRemarkFile\()"},
    {"src/frame/GeneralChart.cpp:SaveSeriesTextTable", R"(\bSaveSeriesTextTable\()"},
    {"src/logic/lan_generator.cpp:GeneratorWriteFile", R"(\bGeneratorWriteFile\()"},
    {"src/language/language_lists.cpp:TranslitLanguageFile", R"(\bTranslitLanguageFile\()"},
    // An INI file is written whenever a value changes; it is written at all where it is opened to be
    // made or replaced.
    {"src/platform/ini/ini_file.cpp:IniFile::open", R"(\bIniFile::OpenMode::(Replace|CreateIfMissing)\b)"},
    {"src/platform/ini/ini_file.cpp:IniFile::store", R"(\bIniFile::OpenMode::(Replace|CreateIfMissing)\b)"},
};

// A write site and the row of Writers() that refuses it, or why no row does.
struct WriteSite {
    const char* site;
    const char* row;
    const char* noRowBecause = nullptr;
};
const WriteSite kWriteSites[] = {
    {"src/frame/data_file_commands.cpp:TfmMain::miFileSaveDataClick", "DataFile"},
    {"src/frame/setup_file.cpp:WriteSetupFile", "SetupFile"},
    {"src/frame/settings.cpp:SettingsIni::open", "SettingsAtExit"},
    {"src/frame/chart_exports.cpp:TfmMain::miFileSaveTxtClick", "TableExport"},
    {"src/frame/capture_export_commands.cpp:TfmMain::miFileExportCSVClick", "CsvExport"},
    {"src/frame/capture_export_commands.cpp:TfmMain::miFileExportWAVClick", "WavExport"},
    {"src/frame/chart_exports.cpp:TfmMain::miFileSaveEMFClick", "EmfExport"},
    {"src/frame/chart_exports.cpp:TfmMain::miFileSaveBMPClick", "BmpExport"},
    {"src/frame/chart_exports.cpp:TfmMain::miFileSavePCMClick", "PcmExport"},
    {"src/frame/TfmRemark.cpp:TfmRemark::spbtSaveClick", "Remark"},
    {"src/logic/LANGeneratorEditor.cpp:LanGeneratorEditor::spbtSaveGeneratorDataClick", "GeneratorTable"},
    {"src/logic/lan_channels.cpp:LANWriteChannelSetup", "LineNames"},
    {"src/logic/TfmTerminal.cpp:TfmTerminal::SaveBuffer", "TerminalBuffer"},
    {"src/analog/filtation.cpp:SaveFilterCurveFile", "FilterCurve"},
    {"src/analog/TfmClbr.cpp:TfmClbr::spbtSaveClick", "CalibrationPoints"},
    {"src/frame/language_load.cpp:TfmMain::ExportLanguageFile", "LanguageExport"},
    {"src/frame/language_load.cpp:TfmMain::btRuToEnClick", "LanguageTransliteration"},
    {"src/cli/cli_output.cpp:WriteOutput", "CliOutputDat"},
    {"src/cli/cli_output.cpp:WriteOutput", "CliOutputCsv"},
    {"src/cli/cli_output.cpp:WriteOutput", "CliOutputVcd"},
    {"src/cli/cli_output.cpp:WriteOutput", "CliOutputSigrokSession"},
    {"src/cli/cli_output.cpp:WriteOutput", "CliOutputWav"},
    {"src/frame/logic_capture_commands.cpp:TfmMain::miFileExportVCDClick", "ExportVCD"},
    {"src/frame/logic_capture_commands.cpp:TfmMain::miFileExportSRClick", "ExportSigrokSession"},
    {"src/platform/usbkit/sim_device.cpp:SimDevice::StoreCalibration", "SimulatedDeviceCalibration"},
    // The set-up window's menu entries, icon and device rule copy: files for the desktop and the system,
    // outside the program's own files, made by a window of their own (tests/frame/TfmInstall_test.cpp).
    {"src/frame/TfmInstall.cpp:TfmInstall::sbInstallClick", nullptr, "set-up files"},
    {"src/frame/linux_install.cpp:WriteMenuGroup", nullptr, "set-up files"},
    {"src/frame/linux_install.cpp:WriteProgramIcon", nullptr, "set-up files"},
    {"src/frame/linux_install.cpp:InstallRuleFile", nullptr, "set-up files"},
};

// The uses of the write path itself.
const char* const kWritePath =
    R"(\bWriteFileReplacing\(|\bWholeFile\s+\w+\s*[({]|\bWholeFile>\s*\(|\bnew\s+(quarvel::)?WholeFile\b)";

struct SourceFile {
    QString name; // relative to the source folder
    QStringList lines;
};

std::vector<SourceFile> ProgramSources() {
    std::vector<SourceFile> files;
    const QDir root(QStringLiteral(QUARVEL_SOURCE_DIR));
    QDirIterator it(root.filePath("src"), {"*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = root.relativeFilePath(path);
        // The write path's own file.
        if (name.startsWith(QLatin1String("src/platform/whole_file."))) continue;
        files.push_back({name, QString::fromUtf8(ReadFileBytes(path)).split(u'\n')});
    }
    return files;
}

// "file:function" of every line matching the pattern outside a comment.
std::set<std::string> SitesCalling(const std::vector<SourceFile>& files, const QString& pattern) {
    static const QRegularExpression definition(
        R"(^(?!namespace\b|using\b|template\b|#|//)[A-Za-z].*?([\w:~]+)\s*\()");
    const QRegularExpression call(pattern);
    std::set<std::string> sites;
    for (const SourceFile& f : files) {
        for (qsizetype i = 0; i < f.lines.size(); ++i) {
            if (f.lines[i].trimmed().startsWith(QLatin1String("//")) || !call.match(f.lines[i]).hasMatch())
                continue;
            QString function = QStringLiteral("(file scope)");
            for (qsizetype k = i; k >= 0; --k) {
                const QRegularExpressionMatch m = definition.match(f.lines[k]);
                if (m.hasMatch()) {
                    function = m.captured(1);
                    break;
                }
            }
            sites.insert((f.name + u':' + function).toStdString());
        }
    }
    return sites;
}

} // namespace

TEST(WriteFaultsTable, EveryWriterInTheSourcesHasARow) {
    const std::vector<SourceFile> files = ProgramSources();
    ASSERT_FALSE(files.empty()) << QUARVEL_SOURCE_DIR;
    // From the write path out through the relays to the sites.
    std::set<std::string> reached, sites;
    std::set<std::string> todo = SitesCalling(files, QString::fromLatin1(kWritePath));
    while (!todo.empty()) {
        const std::string site = *todo.begin();
        todo.erase(todo.begin());
        if (!reached.insert(site).second) continue;
        const auto relay = std::find_if(std::begin(kRelays), std::end(kRelays),
                                        [&](const Relay& r) { return site == r.site; });
        if (relay == std::end(kRelays)) {
            sites.insert(site);
            continue;
        }
        for (const std::string& caller : SitesCalling(files, QString::fromLatin1(relay->calls)))
            if (caller != site) todo.insert(caller);
    }

    std::set<std::string> rows;
    for (const WriterRow& row : Writers())
        rows.insert(row.name);
    std::set<std::string> named, rowsNamed;
    for (const WriteSite& w : kWriteSites) {
        named.insert(w.site);
        EXPECT_TRUE(sites.count(w.site)) << w.site << " writes no more: take it out of the table";
        if (w.row) {
            rowsNamed.insert(w.row);
            EXPECT_TRUE(rows.count(w.row))
                << w.site << " names the row " << w.row << ", which Writers() lacks";
        } else {
            EXPECT_NE(w.noRowBecause, nullptr) << w.site;
        }
    }
    for (const std::string& site : sites)
        EXPECT_TRUE(named.count(site))
            << site << " writes through the write path: add a row to Writers() that "
            << "runs it and name the row in the table of write sites";
    for (const Relay& r : kRelays)
        EXPECT_TRUE(reached.count(r.site)) << r.site << " writes no more: take it out of the relays";
    for (const std::string& row : rows)
        EXPECT_TRUE(rowsNamed.count(row)) << "the row " << row << " names no write site";
}

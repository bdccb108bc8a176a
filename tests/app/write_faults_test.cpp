// Every file the program writes, refused by the file system at the first byte, in the middle and at the last
// (the file-size limit of a child process, where the command runs): the old file keeps its bytes, nothing is
// left beside it, and the user is told once, with the system's reason. A new writer adds a row to Writers().
#include "analog/TfmClbr.h"
#include "analog/TfmFiltr.h"
#include "analog/filtation.h"
#include "app/program_windows.h"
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
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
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
        auto* on2 = window->findChild<QAbstractButton*>("sbOscOnCh2");
        if (!on2->isChecked()) on2->click();
        window->findChild<QAbstractButton*>("sbOscRunSingle")->click();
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

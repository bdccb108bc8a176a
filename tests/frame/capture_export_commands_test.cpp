/*
 * Exercises the main window's export and open commands end to end on the simulated device. Each
 * test runs a capture on a page, exports it to CSV or WAV through the File menu handlers, and
 * opens written or hand-made files again through OpenDataFile, which returns nullopt on success
 * and the refusal text otherwise. The fixture answers save dialogs from dialogs.saveFiles and
 * records every message shown. Shown reads what a page displays through AnalogExportOf on its
 * gathered record, so both the file and the page can be compared with it. Captures run on the
 * acquisition worker, so helpers pump events until AcqWorker::Count() is zero before reading
 * results.
 */
#include "app/program_windows.h"
#include "formats/csv_table.h"
#include "formats/wav_file.h"
#include "frame/TfmMain.h"
#include "frame/analog_exports.h"
#include "frame/file_dialogs.h"
#include "frame/page_data_file.h"
#include "frame/session.h"
#include "language/message_texts.h"
#include "logic/LANInstrumentPage.h"
#include "support/fake_dialogs.h"
#include "support/file_bytes.h"
#include "support/main_window_startup.h"
#include "support/worker_fixture.h"
#include "ui_LANInstrumentPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace quarvel;

namespace {

// The main window on the simulated device, its dialogs answered by the test.
class CaptureExportTest : public WorkerTest {
protected:
    void SetUp() override {
        WorkerTest::SetUp();
        // Startup is finished and its messages are cleared before each test, so the only messages
        // counted are those of the commands under test.
        window = std::make_unique<TfmMain>(CreateModePage);
        window->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
        folder = QDir(device.home.path()).filePath(QStringLiteral("exports"));
        QDir().mkpath(folder);
        dialogs.messages.clear();
    }
    void TearDown() override {
        // Waits for every acquisition worker to end before destroying the window, so no capture
        // outlives the page it reports to.
        PumpUntil([] { return AcqWorker::Count() == 0; });
        window.reset();
        WorkerTest::TearDown();
    }
    QString File(const QString& name) const { return QDir(folder).filePath(name); }
    ModePage* Page(int index) const { return window->Page(index); }
    QAbstractButton* Button(const char* name) const { return window->findChild<QAbstractButton*>(name); }
    // One single run of both channels on an analog page.
    void RunOnce(int page, const char* on2, const char* single) {
        window->pgcntrMain()->setCurrentIndex(page);
        QApplication::processEvents();
        // Clicking toggles, so the box is clicked only when it is off; clicking it when on would
        // switch channel B off.
        if (!Button(on2)->isChecked()) Button(on2)->click();
        Button(single)->click();
        // A single run is over once the page's run button is up and no worker is left.
        ASSERT_TRUE(PumpUntil([&] { return !Page(page)->RunButtonDown() && AcqWorker::Count() == 0; }));
        QApplication::processEvents();
    }
    void CaptureLogic() {
        window->pgcntrMain()->setCurrentIndex(kPageLAN);
        auto& lan = *static_cast<LANInstrumentPage*>(window->tsLAN());
        // The run button is checked first and then the click handler is called directly, so the
        // handler sees the state a real click would leave.
        lan.ui().sbLANRun->setChecked(true);
        lan.sbLANRunClick();
        ASSERT_TRUE(PumpUntil([&] { return !lan.ui().sbLANRun->isChecked() && AcqWorker::Count() == 0; }));
        QApplication::processEvents();
    }
    formats::AnalogExport Shown(int page) const {
        const std::optional<formats::AnalogExport> t = AnalogExportOf(Page(page)->DataFile()->Gather());
        EXPECT_TRUE(t.has_value());
        // value_or keeps a missing trace from throwing: the EXPECT above reports it and an empty
        // trace comes back.
        return t.value_or(formats::AnalogExport{});
    }
    std::string Messages() const {
        std::string all;
        for (const auto& m : dialogs.messages)
            all += m.text.toStdString() + "\n";
        return all;
    }

    FakeDialogs dialogs;
    std::unique_ptr<TfmMain> window;
    QString folder;
};

} // namespace

// A capture exported as CSV holds what the page shows to the last digit, and opens again on its page.
TEST_F(CaptureExportTest, AnalogTablesHoldThePageAndOpenAgainOnIt) {
    const struct {
        int page;
        const char* on2;
        const char* single;
        const char* header;
    } cases[] = {
        {kPageOsc, "sbOscOnCh2", "sbOscRunSingle", "time_s,A_V,B_V\r\n"},
        {kPageFFT, "sbFFTOnCh2", "sbFFTRunSingle", "frequency_Hz,A_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        RunOnce(c.page, c.on2, c.single);
        const formats::AnalogExport shown = Shown(c.page);
        ASSERT_EQ(shown.channels.size(), 2u);
        const QString name = File(QString("page%1").arg(c.page));
        dialogs.saveFiles.push_back(name);
        // The export starts in Save data's folder and leaves its own folder there.
        const QString start = DialogStartFolder(Session().frame.dialogFolders, "sdSaveFileData");
        window->miFileExportCSVClick();
        ASSERT_TRUE(dialogs.messages.empty()) << Messages();
        EXPECT_EQ(dialogs.saveRequests.back().initialFolder, start);
        EXPECT_EQ(QDir(DialogStartFolder(Session().frame.dialogFolders, "sdSaveFileData")), QDir(folder));
        // The name given to the dialog has no extension; the export appends ".csv".
        const QByteArray bytes = ReadFileBytes(name + ".csv");
        EXPECT_TRUE(bytes.startsWith(c.header)) << bytes.left(40).toStdString();
        const formats::AnalogCsvRead read = formats::ParseAnalogCsv(bytes, 1 << 26);
        ASSERT_TRUE(read.trace.has_value()) << int(read.fault);
        EXPECT_EQ(read.trace->channels, shown.channels);
        // The step goes through decimal text, so it is compared with a relative bound of 1e-6.
        EXPECT_NEAR(read.trace->step, shown.step, shown.step * 1e-6);

        // Another page shown; the table brings its page back with its samples.
        window->pgcntrMain()->setCurrentIndex(kPageRec);
        ASSERT_EQ(window->OpenDataFile(name + ".csv"), std::nullopt);
        EXPECT_EQ(window->pgcntrMain()->currentIndex(), c.page);
        const formats::AnalogExport back = Shown(c.page);
        ASSERT_EQ(back.channels.size(), shown.channels.size());
        for (size_t k = 0; k < back.channels.size(); ++k) {
            EXPECT_EQ(back.channels[k].unit, shown.channels[k].unit);
            ASSERT_EQ(back.channels[k].values.size(), shown.channels[k].values.size());
            for (size_t i = 0; i < back.channels[k].values.size(); ++i) {
                const double want = shown.channels[k].values[i];
                if (std::isinf(want))
                    EXPECT_EQ(back.channels[k].values[i], want);
                else
                    EXPECT_NEAR(back.channels[k].values[i], want, 1e-9 * std::max(1.0, std::abs(want))) << i;
            }
        }
        // A successful open adds the table to the recent files.
        EXPECT_TRUE(Session().recentFiles.entries().contains(name + ".csv"));
    }
}

TEST_F(CaptureExportTest, WavFilesStateTheRateAndHoldEveryChannelAsFloatVolts) {
    RunOnce(kPageOsc, "sbOscOnCh2", "sbOscRunSingle");
    const formats::AnalogExport shown = Shown(kPageOsc);
    dialogs.saveFiles.push_back(File("trace"));
    window->miFileExportWAVClick();
    ASSERT_TRUE(dialogs.messages.empty()) << Messages();
    const QByteArray bytes = ReadFileBytes(File("trace.wav"));
    const auto frames = static_cast<std::uint64_t>(shown.Rows());
    const auto rate = static_cast<std::uint32_t>(std::llround(1.0 / shown.step));
    // Worked example: a 58-byte header plus 8 bytes per frame, two channels of 4-byte floats, so
    // 1000 frames give 8058 bytes; a step of 1e-6 s rounds to a rate of 1000000 Hz.
    ASSERT_EQ(bytes.size(), qsizetype(58 + frames * 8));
    EXPECT_EQ(bytes.left(58), formats::WavHeader(2, rate, frames));
}

// A table this program did not write is refused with the reason; the page, its caption and the recent files
// stay as they were.
TEST_F(CaptureExportTest, ForeignTablesAreRefusedWithTheReasonAndChangeNothing) {
    RunOnce(kPageOsc, "sbOscOnCh2", "sbOscRunSingle");
    // Byte images of both pages' records, the recent files and the caption are taken once, and
    // every refusal must leave each of them unchanged.
    const QByteArray before = DataFileBytes(Page(kPageOsc)->DataFile()->Gather());
    const QByteArray lanBefore = DataFileBytes(Page(kPageLAN)->DataFile()->Gather());
    const QStringList recent = Session().recentFiles.entries();
    const QString title = window->windowTitle();
    const struct {
        const char* file;
        QByteArray bytes;
        QString why;
    } cases[] = {
        {"scope.csv", "Time,Volts\r\n0,1\r\n1,2\r\n", Text(MessageTextId::strCsvNotOurs)},
        {"hand.csv", "time_s,A_V\r\n0,1\r\n1,2\r\n2,1,5\r\n", FormatText(MessageTextId::strCsvBadRow, {4})},
        {"uneven.csv", "time_s,A_V\r\n0,1\r\n1,2\r\n5,1\r\n", Text(MessageTextId::strCsvUneven)},
        {"logic.csv", "time_s,CLK\r\n0.000,1\r\n0.001,2\r\n",
         FormatText(MessageTextId::strLogicFileDamaged, {QStringLiteral("line 3")})},
        {"slow logic.csv", "time_s,CLK\r\n0,1\r\n1,0\r\n",
         FormatText(MessageTextId::strLogicFileRate, {QStringLiteral("1")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString name = File(c.file);
        WriteFileBytes(name, c.bytes);
        const std::optional<QString> refused = window->OpenDataFile(name);
        ASSERT_TRUE(refused.has_value());
        EXPECT_TRUE(refused->contains(c.why)) << refused->toStdString();
        // Besides the reason, the refusal names the file it refused.
        EXPECT_TRUE(refused->contains(name));
        EXPECT_EQ(DataFileBytes(Page(kPageOsc)->DataFile()->Gather()), before);
        EXPECT_EQ(DataFileBytes(Page(kPageLAN)->DataFile()->Gather()), lanBefore);
        EXPECT_EQ(Session().recentFiles.entries(), recent);
        EXPECT_EQ(window->windowTitle(), title);
    }
}

// The logic analyser's table: the lines that are on under their names, one row per sample.
TEST_F(CaptureExportTest, LogicTablesHaveARowPerSample) {
    CaptureLogic();
    const std::optional<LogicCaptureHold> capture = Page(kPageLAN)->DataFile()->LogicCapture();
    ASSERT_TRUE(capture.has_value());
    ASSERT_GT(capture->view.Samples(), 0u);
    dialogs.saveFiles.push_back(File("lines.csv"));
    window->miFileExportCSVClick();
    ASSERT_TRUE(dialogs.messages.empty()) << Messages();
    const QByteArray bytes = ReadFileBytes(File("lines.csv"));
    EXPECT_EQ(bytes, formats::LogicCsvBytes(capture->view));
    // A row per sample plus the header row, each ending in CRLF, gives samples + 1 line ends.
    EXPECT_EQ(bytes.count("\r\n"), qsizetype(capture->view.Samples() + 1));
    EXPECT_TRUE(bytes.startsWith("time_s,"));
}

// A recording slower than one sample a second has no WAV rate: refused before a file is asked, with the
// reason; a recorder table opens on the recorder.
TEST_F(CaptureExportTest, WavRefusesARateBelowOneHertzBeforeAskingForAFile) {
    const QString name = File("slow.csv");
    // An elapsed_s header makes this a recorder table; times 0, 10 and 20 give a step of 10 s, a
    // rate of 0.1 Hz.
    WriteFileBytes(name, "elapsed_s,A_V\r\n0.000,1\r\n10.000,2\r\n20.000,1.5\r\n");
    ASSERT_EQ(window->OpenDataFile(name), std::nullopt);
    ASSERT_EQ(window->pgcntrMain()->currentIndex(), kPageRec);
    const formats::AnalogExport shown = Shown(kPageRec);
    EXPECT_EQ(shown.channels.at(0).values, (std::vector<double>{1.0, 2.0, 1.5}));
    window->miFileExportWAVClick();
    // The refusal comes before any save dialog is asked for, and no WAV file is written.
    EXPECT_TRUE(dialogs.saveRequests.empty());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, FormatText(MessageTextId::strWavRateTooLow, {QStringLiteral("0.1")}));
    EXPECT_FALSE(QFileInfo::exists(File("slow.wav")));
}

// A logic table opens in the logic analyser with its lines, names and samples, from any page.
TEST_F(CaptureExportTest, LogicTablesOpenAgainInTheLogicAnalyser) {
    CaptureLogic();
    const std::optional<LogicCaptureHold> before = Page(kPageLAN)->DataFile()->LogicCapture();
    ASSERT_TRUE(before.has_value());
    dialogs.saveFiles.push_back(File("lines.csv"));
    window->miFileExportCSVClick();
    ASSERT_TRUE(dialogs.messages.empty()) << Messages();
    const QByteArray written = ReadFileBytes(File("lines.csv"));

    window->pgcntrMain()->setCurrentIndex(kPageOsc);
    // Opened from the oscilloscope page, a logic table switches to the logic analyser.
    ASSERT_EQ(window->OpenDataFile(File("lines.csv")), std::nullopt);
    EXPECT_EQ(window->pgcntrMain()->currentIndex(), kPageLAN);
    const std::optional<LogicCaptureHold> after = Page(kPageLAN)->DataFile()->LogicCapture();
    ASSERT_TRUE(after.has_value());
    ASSERT_EQ(after->view.Samples(), before->view.Samples());
    // Written again, the capture opened makes the same table.
    EXPECT_EQ(formats::LogicCsvBytes(after->view), written);
}

/*
 * Tests the calibration window, first on its own against a simulated device and then beside the
 * main window while the oscilloscope acquires. The first fixture drives the point table, the point
 * files, the fit and the write checks through the window's click handlers. FakeDialogs supplies
 * file names and answers, and it collects every message shown. The second fixture builds and wires
 * the main window too, and its teardown stops any run before it releases the windows. Device
 * traffic is checked by counting logged setup packets by request code, after clearing the log
 * before the step being measured.
 */
#include "analog/TfmClbr.h"

#include "analog/OscInstrumentPage.h"
#include "analog/clbr_points.h"
#include "app/program_windows.h"
#include "device/calibration.h"
#include "device/usb_math.h"
#include "frame/OscKnob.h"
#include "language/message_texts.h"
#include "platform/ini/ini_file.h"
#include "platform/usbkit/sim_stand.h"
#include "support/damaged_text_files.h"
#include "support/fake_dialogs.h"
#include "support/file_bytes.h"
#include "support/main_window_startup.h"
#include "support/worker_fixture.h"
#include "ui_TfmClbr.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace quarvel;

namespace {

// Counts the logged setup packets whose second byte, the request code, equals code. Packets
// shorter than two bytes never count, and after ClearLog the count starts again from 0.
int Requests(usbkit::SimKit& kit, uint8_t code) {
    int n = 0;
    for (const auto& p : kit.SetupPackets())
        n += p.size() >= 2 && p[1] == code;
    return n;
}

// The window on its own: the table, the point files, the fit's refusals and the write checks.
class ClbrWindow : public SimDeviceTest {
protected:
    // Returns an empty string for a cell that never got an item, so tests can check cleared cells
    // without a null check.
    QString Cell(int row, int column) {
        const QTableWidgetItem* item = window.ui().strgridData->item(row, column);
        return item ? item->text() : QString();
    }
    // A fresh QTableWidget cell has no item, so one is created on first use before its text is
    // set.
    void Put(int row, int column, const QString& text) {
        QTableWidget* grid = window.ui().strgridData;
        if (!grid->item(row, column)) grid->setItem(row, column, new QTableWidgetItem);
        grid->item(row, column)->setText(text);
    }
    // MustExist makes a missing file fail the expectation instead of creating an empty one. The
    // file is returned either way, so later reads then fall back to their defaults.
    IniFile Written(const QString& path) {
        IniFile file;
        EXPECT_TRUE(file.open(path, IniFile::OpenMode::MustExist));
        return file;
    }

    // Declared before window, so the fake dialogs are constructed before the window and destroyed
    // after it.
    FakeDialogs dialogs;
    TfmClbr window;
};

// Column 1 holds the measured value, saved as uizN, and column 3 holds the reference. Row 3 has no
// reference, so saving stops there: count is 2 and uiz3 is absent, although row 4 is complete. The
// pair keys take u0 from edU0 but k_ from edK_.
TEST_F(ClbrWindow, SavingStopsAtTheFirstRowWithoutAReference) {
    Put(1, 1, "1.01"), Put(1, 3, "1");
    Put(2, 1, "2.02"), Put(2, 3, "2");
    Put(3, 1, "3.03");
    Put(4, 1, "4.04"), Put(4, 3, "4");
    const QString name = QDir(device.home.path()).filePath("points");
    // The save dialog answers with a bare name, and the window writes it with ".txt" appended.
    dialogs.saveFiles.push_back(name);
    window.spbtSaveClick();
    IniFile file = Written(name + ".txt");
    EXPECT_EQ(file.readInteger(u"main", u"count", -1), 2);
    EXPECT_EQ(file.readString(u"main", u"uiz2", ""), "2.02");
    EXPECT_FALSE(file.keyExists(u"main", u"uiz3"));
    EXPECT_EQ(file.readString(u"main", u"u0", ""), window.ui().edU0->text());
    EXPECT_EQ(file.readString(u"main", u"k_", ""), window.ui().edK_->text());
}

// Each case writes 30 points and a count. The rows filled are the count limited to the table's 18
// point rows, with 25 giving 18 and -4 giving 0. The pair texts are taken even when the count is
// 0.
TEST_F(ClbrWindow, LoadingTakesAtMostTheTablesRowsAndThePairTexts) {
    const struct {
        int count;
        int rowsFilled;
    } cases[] = {{0, 0}, {3, 3}, {25, 18}, {-4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const QString path = QDir(device.home.path()).filePath(QString("load%1.txt").arg(c.count));
        IniFile file;
        ASSERT_TRUE(file.open(path));
        // Writes are batched, and endBatch reports whether the file was stored.
        file.beginBatch();
        file.writeInteger(u"main", u"count", c.count);
        for (int i = 1; i <= 30; ++i) {
            file.writeString(u"main", QString("uiz%1").arg(i), QString::number(i + 0.5));
            file.writeString(u"main", QString("ue%1").arg(i), QString::number(i));
        }
        file.writeString(u"main", u"u0", u"21.5");
        file.writeString(u"main", u"k_", u"0.0007");
        ASSERT_TRUE(file.endBatch());
        // A stale text in column 4 before every load shows that each load clears the old table,
        // including a load of zero points.
        Put(5, 4, "old");
        dialogs.openFiles.push_back(path);
        window.spbtOpenClick();
        EXPECT_EQ(window.PointRowCount(), c.rowsFilled);
        EXPECT_TRUE(Cell(5, 4).isEmpty());
        EXPECT_EQ(window.ui().edU0->text(), "21.5");
        EXPECT_EQ(window.ui().edK_->text(), "0.0007");
    }
}

// A point file the table cannot use is refused with its reason, once, and the table and the pair edits
// stay as they were; a text of 50000 characters reaches its cell cut.
TEST_F(ClbrWindow, DamagedPointFilesAreRefused) {
    // The table and edU0 are preset so each refusal can be seen to leave them as they were.
    Put(1, 1, "1.01"), Put(1, 3, "1");
    window.ui().edU0->setText("21.5");
    // The damaged variants are built from a valid one-point file under the point-file size limit,
    // each carrying its expected reason. A file whose only section is not [main] is added to them.
    std::vector<DamagedTextFile> cases =
        DamagedTextFiles(kClbrPointFileLimit, "[main]\r\ncount=1\r\nuiz1=2.5\r\nue1=2\r\n");
    cases.push_back({"no section main", "[points]\r\ncount=1\r\nuiz1=2.5\r\n",
                     FormatText(MessageTextId::strFileNoSections, {QStringLiteral("[main]")})});
    const QString path = QDir(device.home.path()).filePath("points.txt");
    for (const DamagedTextFile& c : cases) {
        // The same path is reused, and the open dialog is given it again for every case.
        WriteFileBytes(path, c.bytes);
        dialogs.messages.clear();
        dialogs.openFiles.push_back(path);
        window.spbtOpenClick();
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.what;
        EXPECT_EQ(dialogs.messages[0].text, FileRefusalMessage(path, c.why)) << c.what;
        EXPECT_EQ(Cell(1, 1), "1.01") << c.what;
        EXPECT_EQ(Cell(1, 3), "1") << c.what;
        EXPECT_EQ(window.ui().edU0->text(), "21.5") << c.what;
    }
    // An over-long value is not a refusal. The cell gets its first kClbrTextLongest characters,
    // and no message is shown.
    WriteFileBytes(path, "[main]\r\ncount=1\r\nuiz1=" + QByteArray(50000, '7') + "\r\nue1=2\r\n");
    dialogs.messages.clear();
    dialogs.openFiles.push_back(path);
    window.spbtOpenClick();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(Cell(1, 1), QString(kClbrTextLongest, QLatin1Char('7')));
}

// Taking a point reads channel 1's mean Uc from the oscilloscope page and writes it with four
// decimals into column 1 of the current row, so 1.23456 shows as 1.2346 in the locale's format.
// Row 18 is the last point row, and the current cell does not move past it.
TEST_F(ClbrWindow, TakingAPointOnTheLastRowStaysThere) {
    OscInstrumentPage osc;
    window.SetOscPage(&osc);
    osc.SetSignalParams(1, TRSignalParams{.Uc = 1.23456});
    // The current column is 3, yet the value still goes to column 1 of that row.
    window.ui().strgridData->setCurrentCell(18, 3);
    window.spbtGetUmetClick();
    EXPECT_EQ(Cell(18, 1), QLocale().toString(1.2346, 'f', 4));
    EXPECT_EQ(window.ui().strgridData->currentRow(), 18);
    // An empty reference on a 1/20 range selects 2.
    EXPECT_EQ(sim().Device().State().calibSelect, 2);
}

// Every refused fit shows one message in the language's words and leaves the new-pair edits and
// the fitted column 4 untouched. The cases are: a K of 0; a 0 V reference; two equal measured
// values; values 1 and 1.0001 against references 1 and 100; and a cell that is not a number,
// quoted in the message.
TEST_F(ClbrWindow, RefusedFitsChangeNothing) {
    const struct {
        const char* what;
        const char* k;
        std::vector<std::pair<const char*, const char*>> rows;
        QString said; // in the language's words
    } cases[] = {
        {"K of 0", "0", {{"1", "1"}, {"5", "5"}}, Text(MessageTextId::strClbrZeroK)},
        {"a reference of 0 V", "0.00065", {{"1", "1"}, {"0.01", "0"}}, Text(MessageTextId::strClbrZeroUe)},
        {"equal codes", "0.00065", {{"2", "1"}, {"2", "5"}}, Text(MessageTextId::strClbrEqualCodes)},
        {"a wild estimate",
         "0.00065",
         {{"1", "1"}, {"1.0001", "100"}},
         Text(MessageTextId::strClbrTooFarOff)},
        {"a cell that is no number",
         "0.00065",
         {{"1", "1"}, {"x", "5"}},
         FormatText(MessageTextId::strClbrNotANumber, {"x"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing all between cases keeps rows from an earlier case out of the next fit.
        window.spbtClearAllClick();
        dialogs.messages.clear();
        window.ui().edU0->setText("21.7");
        window.ui().edK->setText(c.k);
        // Sentinel texts that a refused fit must leave in edU0_ and edK_.
        window.ui().edU0_->setText("new U0");
        window.ui().edK_->setText("new K");
        for (size_t i = 0; i < c.rows.size(); ++i)
            Put(int(i) + 1, 1, c.rows[i].first), Put(int(i) + 1, 3, c.rows[i].second);
        // Exactly one message per refused case.
        window.btCalibrationClick();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, c.said);
        EXPECT_EQ(window.ui().edU0_->text(), "new U0");
        EXPECT_EQ(window.ui().edK_->text(), "new K");
        EXPECT_TRUE(Cell(1, 4).isEmpty());
    }
}

// Six points are built from a known pair. Each code lies on a line in the reference, (21.6843 -
// ue) / 0.000653121, moved by -5 or +7 in turn. Each measured value is what the current pair
// edU0/edK gives for that code: U0 - code * K. For ue = 1 the code is about 31665, and the value
// is near 0.272.
TEST_F(ClbrWindow, TheFitShowsThePairItAdopts) {
    window.ui().edU0->setText("22.8748891964313");
    window.ui().edK->setText("0.00071381527528063");
    const double ue[] = {1, 2, 5, 10, 15, -5};
    for (int i = 0; i < 6; ++i) {
        const double code = (21.6843 - ue[i]) / 0.000653121 + (i % 2 ? 7.0 : -5.0);
        Put(i + 1, 1, QString::number(22.8748891964313 - code * 0.00071381527528063, 'f', 4));
        Put(i + 1, 3, QString::number(ue[i]));
    }
    // The end-point option is switched off for this fit.
    window.ui().cbByEndPoint->setChecked(false);
    window.btCalibrationClick();
    ASSERT_TRUE(dialogs.messages.empty());
    const ClbrPair fitted = window.NewPair();
    EXPECT_EQ(window.ui().edU0_->text(), ClbrNumberText(fitted.U0));
    // Column 2 shows the code behind row 1's measured value. Column 4 must be that code read
    // through the fitted pair, to within 0.002.
    const double code1 = Cell(1, 2).toDouble();
    EXPECT_NEAR(Cell(1, 4).toDouble(), fitted.U0 - code1 * fitted.K, 0.002);
    EXPECT_TRUE(window.ui().lbdUizSR_->text().startsWith("dUiz` sr= "));
    // Setting adopts the new pair into channel 1's coefficients and copies edK_ into edK.
    window.btSetClbrClick();
    EXPECT_EQ(window.calibration().CalibCoefs.Ch1K_U0, fitted.U0);
    EXPECT_EQ(window.calibration().CalibCoefs.Ch1K_K, fitted.K);
    EXPECT_EQ(window.ui().edK->text(), window.ui().edK_->text());
}

// Write K checks the type (0 to 255), the number (0 to 65535) and the selected range's
// coefficients before anything is sent. A bad value gives its message and produces no write-memory
// or store request.
TEST_F(ClbrWindow, WriteKChecksBeforeItSends) {
    const struct {
        const char* type;
        const char* number;
        double k; // the gain of the range the window would write
        MessageTextId said;
    } cases[] = {{"x", "1", 0.00065, MessageTextId::strClbrTypeRange},
                 {"256", "1", 0.00065, MessageTextId::strClbrTypeRange},
                 {"4", "65536", 0.00065, MessageTextId::strClbrNumberRange},
                 {"4", "-1", 0.00065, MessageTextId::strClbrNumberRange},
                 {"4", "1", 0.01, MessageTextId::strClbrCoefsRange}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The coefficients are reset in each case so that only Ch1K_K differs from the start set.
        // rbCh1KClick then selects that range.
        window.calibration().CalibCoefs = kStartCalibCoefs;
        window.calibration().CalibCoefs.Ch1K_K = c.k;
        window.rbCh1KClick();
        sim().ClearLog();
        dialogs.messages.clear();
        window.ui().edDeviceType->setText(c.type);
        window.ui().edDeviceNum->setText(c.number);
        window.btWrClbrClick();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, Text(c.said));
        EXPECT_EQ(Requests(sim(), cmdWriteMemory), 0);
        EXPECT_EQ(Requests(sim(), cmdStoreCalibration), 0);
    }
}

// The window beside the main window on the simulated device, its oscilloscope running.
class ClbrOnDevice : public WorkerTest {
protected:
    // The main window is shown and its start-up finished before the calibration window is created
    // and wired to it.
    void SetUp() override {
        WorkerTest::SetUp();
        main = std::make_unique<TfmMain>(CreateModePage);
        main->show();
        FinishMainWindowStartup();
        QApplication::processEvents();
        clbr = std::make_unique<TfmClbr>();
        WireProgramWindows(WindowSetOf({main.get(), clbr.get()}));
    }
    // StopRun comes first so no acquisition worker outlives the windows. The calibration window is
    // released before the main window.
    void TearDown() override {
        StopRun();
        clbr.reset();
        main.reset();
        WorkerTest::TearDown();
    }
    OscInstrumentPage& page() { return *static_cast<OscInstrumentPage*>(main->tsOsc()); }
    // Clicks the run button only if it is down, then waits until no mode runs and every AcqWorker
    // has ended.
    void StopRun() {
        if (page().RunButtonDown()) page().frameControls().sbOscRun->click();
        PumpUntil([this] { return !page().RunButtonDown() && main->NoModeRunning(); });
        PumpUntil([] { return AcqWorker::Count() == 0; });
    }
    // Lets the running oscilloscope finish captures until channel A's mean moved away from `from`.
    bool MeanMovedFrom(double from) {
        // At most 50 captures are tried before giving up.
        for (int capture = 0; capture < 50; ++capture) {
            page().SetSignalParams(1, TRSignalParams{.Uc = 1000.0}); // no capture measures this
            // Waits until a capture has replaced the 1000 sentinel, and gives up if the pump times
            // out.
            if (!PumpUntil([this] { return page().SignalParams(1).Uc < 100.0; })) return false;
            // Counts as moved when the new mean differs from the previous one by more than 0.4.
            if (std::fabs(page().SignalParams(1).Uc - from) > 0.4) return true;
        }
        return false;
    }
    void Put(int row, int column, const QString& text) {
        QTableWidget* grid = clbr->ui().strgridData;
        if (!grid->item(row, column)) grid->setItem(row, column, new QTableWidgetItem);
        grid->item(row, column)->setText(text);
    }

    FakeDialogs dialogs;
    std::unique_ptr<TfmMain> main;
    std::unique_ptr<TfmClbr> clbr;
};

// Choosing the Ch2Kx10 range sets both channels' volts knobs to index 10, loads that range's point
// file into the table, sets the device's selection, and takes the working pair from Ch2Kx10_U0.
TEST_F(ClbrOnDevice, ARangeSetsBothVoltsKnobsAndLoadsItsFile) {
    IniFile file;
    // The point file is written at the range's own path before the range is chosen.
    ASSERT_TRUE(file.open(TfmClbr::PointFilePath(TfmClbr::Ch2Kx10)));
    file.writeInteger(u"main", u"count", 1);
    file.writeString(u"main", u"uiz1", u"0.7");
    file.writeString(u"main", u"ue1", u"-0.5");
    clbr->ui().rbCh2Kx10->setChecked(true);
    // The range button is checked first; the handler then acts on the checked range, here Ch2Kx10.
    clbr->rbCh1KClick();
    EXPECT_EQ(page().frameControls().knOscCh1->IndexSelectData(), 10);
    EXPECT_EQ(page().frameControls().knOscCh2->IndexSelectData(), 10);
    EXPECT_EQ(clbr->ui().strgridData->item(1, 1)->text(), "0.7");
    // The 1/2 range and a reference not above 0.
    EXPECT_EQ(sim().Device().State().calibSelect, 1 + 4);
    EXPECT_EQ(clbr->WorkingPair().U0, clbr->calibration().CalibCoefs.Ch2Kx10_U0);
}

TEST_F(ClbrOnDevice, ActivationDuringARunReadsNoRecordAndTheCapturesStayIntact) {
    page().frameControls().knOscTimeDiv->SetIndexSelectData(28); // whole periods of channel A's 1 kHz sine
    // Sets an out-of-range mean and waits for a capture to replace it, so each check reads a fresh
    // capture.
    const auto nextCapture = [this] {
        page().SetSignalParams(1, TRSignalParams{.Uc = 1000.0});
        return PumpUntil([this] { return page().SignalParams(1).Uc < 100.0; });
    };
    // The show timer's handler starts the oscilloscope.
    clbr->timerFormShowTimer();
    ASSERT_TRUE(page().RunButtonDown());
    ASSERT_TRUE(nextCapture());
    sim().ClearLog();
    for (int i = 0; i < 5; ++i) {
        // Activating during a run sends no calibration read. The captures still show channel A's
        // sine: a mean near 0, a maximum near 1 and a frequency near 1000 Hz.
        clbr->TntFormActivate();
        ASSERT_TRUE(nextCapture());
        EXPECT_NEAR(page().SignalParams(1).Uc, 0.0, 0.05);
        EXPECT_NEAR(page().SignalParams(1).Umax, 1.0, 0.06);
        EXPECT_NEAR(page().SignalParams(1).F, 1000.0, 10.0);
    }
    EXPECT_EQ(Requests(sim(), cmdReadCalibration), 0);
    // Read K stops the run for its read and starts it again.
    clbr->btRdClbrClick();
    EXPECT_EQ(Requests(sim(), cmdReadCalibration), 1);
    EXPECT_TRUE(PumpUntil([this] { return page().RunButtonDown(); }));
    // Read K chose the range again: the stand now feeds its reference, read through the device's record.
    const double reference = usbkit::SimStandReference(sim().Device().State());
    // Clearing the parameters makes the pump wait for a fresh mean near the stand's reference.
    page().SetSignalParams(1, {});
    EXPECT_TRUE(
        PumpUntil([this, reference] { return std::fabs(page().SignalParams(1).Uc - reference) < 0.1; }));
}

// Type 4 and number 4660 differ from the device's, and Yes replaces them. From byte 64 on, only
// bytes 256 to 258 change: 256 holds the type, and 257 and 258 hold the number low byte first,
// 4660 = 0x1234 giving 0x34 then 0x12. Bytes below 64 are checked as coefficients through
// CoefsFromBlock. Hiding the main window ends the program.
TEST_F(ClbrOnDevice, WriteKStoresOnlyCoefficientsTypeAndNumberThenEndsTheProgram) {
    const auto before = sim().Device().State().calibration;
    clbr->ui().edDeviceType->setText("4");
    clbr->ui().edDeviceNum->setText("4660");
    clbr->calibration().CalibCoefs = kStartCalibCoefs;
    clbr->rbCh1KClick();
    dialogs.answers.push_back(dialogs::Answer::Yes); // the device's own type and number are replaced
    clbr->btWrClbrClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, dialogs::Icon::Question);
    const auto after = sim().Device().State().calibration;
    for (size_t i = 0; i < after.size(); ++i)
        if (i >= 64 && i != 256 && i != 257 && i != 258) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    EXPECT_EQ(after[256], 4);
    EXPECT_EQ(after[257] | after[258] << 8, 4660);
    EXPECT_EQ(CoefsFromBlock(after), kStartCalibCoefs);
    EXPECT_FALSE(main->isVisible());
}

// The simulated device holds type 1 and number 1337: bytes 256-258 of its record are 01 39 05.
std::array<uint8_t, 3> DeviceTypeAndNumber(usbkit::SimKit& kit) {
    // Returns a copy of the three bytes, so later writes to the record do not change it.
    const auto& record = kit.Device().State().calibration;
    return {record[256], record[257], record[258]};
}

// With the oscilloscope off, activation fills the fields from the device's record. Typed text
// survives a second activation. Writing back the same type and number asks no question, sends one
// store and leaves the bytes as they were.
TEST_F(ClbrOnDevice, TheDeviceFieldsStartFromTheDevicesRecordAndWriteKKeepsIt) {
    ASSERT_EQ(DeviceTypeAndNumber(sim()), (std::array<uint8_t, 3>{0x01, 0x39, 0x05}));
    clbr->FormShow();
    clbr->timerFormShow->stop(); // the oscilloscope stays off
    clbr->TntFormActivate();
    EXPECT_EQ(clbr->ui().edDeviceType->text(), "1");
    EXPECT_EQ(clbr->ui().edDeviceNum->text(), "1337");
    // What the user types stays when the window is activated again.
    clbr->ui().edDeviceNum->setText("1338");
    clbr->TntFormActivate();
    EXPECT_EQ(clbr->ui().edDeviceNum->text(), "1338");
    clbr->ui().edDeviceNum->setText("1337");

    clbr->btWrClbrClick();
    // The streamed text is built only when the expectation fails, that is, only when a message
    // exists.
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    EXPECT_EQ(Requests(sim(), cmdStoreCalibration), 1);
    EXPECT_EQ(DeviceTypeAndNumber(sim()), (std::array<uint8_t, 3>{0x01, 0x39, 0x05}));
}

TEST_F(ClbrOnDevice, WithTheOscilloscopeRunningTheFieldsTakeTheRecordReadAtStartUp) {
    // Calibration mode puts the typed type into the record's image at start-up, and the oscilloscope may
    // run before the window is activated: no read then.
    clbr->calibration().CalibrationBlock[kCalibDeviceTypeOffset] = 4;
    clbr->FormShow();
    clbr->timerFormShowTimer();
    ASSERT_TRUE(page().RunButtonDown());
    sim().ClearLog();
    clbr->TntFormActivate();
    EXPECT_EQ(Requests(sim(), cmdReadCalibration), 0);
    EXPECT_EQ(clbr->ui().edDeviceType->text(), "1");
    EXPECT_EQ(clbr->ui().edDeviceNum->text(), "1337");

    // Type 4 differs from the record's 1. Answering No shows the question but writes nothing, and
    // the run goes on.
    clbr->ui().edDeviceType->setText("4");
    dialogs.answers.push_back(dialogs::Answer::No);
    clbr->btWrClbrClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, dialogs::Icon::Question);
    EXPECT_EQ(Requests(sim(), cmdWriteMemory), 0);
    EXPECT_TRUE(page().RunButtonDown());
}

// The question names the old type and number, then the new ones: {1, 1337, 4, 1}. No leaves the
// device, its record and the program alone. Yes writes 04 01 00 and hides the main window.
TEST_F(ClbrOnDevice, WriteKAsksBeforeItReplacesTheDevicesTypeOrNumber) {
    clbr->FormShow();
    clbr->timerFormShow->stop(); // the oscilloscope stays off
    clbr->TntFormActivate();
    clbr->ui().edDeviceType->setText("4");
    clbr->ui().edDeviceNum->setText("1");
    sim().ClearLog();
    dialogs.answers.push_back(dialogs::Answer::No);
    clbr->btWrClbrClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, dialogs::Icon::Question);
    EXPECT_EQ(dialogs.messages[0].buttons, dialogs::Yes | dialogs::No);
    EXPECT_EQ(dialogs.messages[0].text, FormatText(MessageTextId::strClbrReplaceIdentity, {1, 1337, 4, 1}));
    EXPECT_EQ(Requests(sim(), cmdWriteMemory), 0);
    EXPECT_EQ(DeviceTypeAndNumber(sim()), (std::array<uint8_t, 3>{0x01, 0x39, 0x05}));
    EXPECT_TRUE(main->isVisible());

    dialogs.answers.push_back(dialogs::Answer::Yes);
    clbr->btWrClbrClick();
    // The first question is still in the list, so the count becomes 2.
    EXPECT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(DeviceTypeAndNumber(sim()), (std::array<uint8_t, 3>{0x04, 0x01, 0x00}));
    EXPECT_FALSE(main->isVisible());
}

// A record the device took but that does not come back as written is not called a failed write: the
// message says it was written and is not confirmed, and the program stays.
TEST_F(ClbrOnDevice, AnUnconfirmedWriteSaysItWasWrittenAndKeepsTheProgram) {
    struct Case {
        const char* what;
        std::vector<uint8_t> reply;
        MessageTextId said;
    };
    const Case cases[] = {
        {"a record that differs", std::vector<uint8_t>(512, 0x11), MessageTextId::strClbrReadBackDiffers},
        {"half a record", std::vector<uint8_t>(256, 0x11), MessageTextId::strClbrReadBackFailed},
        {"nothing", {}, MessageTextId::strClbrReadBackFailed},
    };
    clbr->ui().edDeviceType->setText("4");
    clbr->rbCh1KClick();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.messages.clear();
        // The calibration read, used to check the write, returns 512 bytes of 0x11 that differ
        // from the record, 256 bytes, or nothing.
        sim().Device().SetHandler(
            usbkit::SimDevice::Mode::Application, cmdReadCalibration,
            [reply = c.reply](usbkit::SimDevice& d, const usbkit::SimRequest&) { d.Reply(reply); });
        // The default answer covers the question in every case, since the log and the messages are
        // cleared while the device's type stays different.
        dialogs.defaultAnswer = dialogs::Answer::Yes; // replace the device's type and number
        clbr->btWrClbrClick();
        ASSERT_FALSE(dialogs.messages.empty());
        EXPECT_EQ(dialogs.messages.back().icon, dialogs::Icon::Error);
        EXPECT_EQ(dialogs.messages.back().text, Text(c.said));
        // The store was sent each time; only the check afterwards fails, so the main window stays
        // visible.
        EXPECT_EQ(Requests(sim(), cmdStoreCalibration), 1);
        EXPECT_TRUE(main->isVisible());
        sim().ClearLog();
    }
}

TEST_F(ClbrOnDevice, CalibratingAgainstTheStandMakesTheReadingsTrue) {
    // Default K: the readings are now about 10 % off.
    clbr->btDefKClick();
    ASSERT_EQ(clbr->calibration().CalibCoefs, kDefaultCalibCoefs);
    clbr->timerFormShowTimer();
    ASSERT_TRUE(page().RunButtonDown());
    // One stand reference per point is taken, and each point is captured only after the mean has
    // moved from the previous one.
    const std::span<const double> references = usbkit::SimStandReferences(2);
    // Starts at 1000 so the first capture counts as moved.
    double previous = 1000.0;
    for (size_t i = 0; i < references.size(); ++i) {
        ASSERT_TRUE(MeanMovedFrom(previous)) << i;
        previous = page().SignalParams(1).Uc;
        // The point goes into the table's current row, and its reference is then typed into column
        // 3 of the same row.
        clbr->spbtGetUmetClick();
        Put(int(i) + 1, 3, QString::number(references[i]));
    }
    ASSERT_EQ(clbr->PointRowCount(), int(references.size()));
    clbr->btCalibrationClick();
    ASSERT_TRUE(dialogs.messages.empty());
    clbr->btSetClbrClick();
    clbr->ui().edDeviceType->setText("4");
    dialogs.answers.push_back(dialogs::Answer::Yes); // replace the device's type and number
    clbr->btWrClbrClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_FALSE(main->isVisible());
    StopRun();
    // Both windows are released before the device restarts.
    clbr.reset();
    main.reset();

    // A new run of the program on the device just written.
    ASSERT_TRUE(device.Restart());
    main = std::make_unique<TfmMain>(CreateModePage);
    // The new main window reads the whole 512-byte record that was just written.
    ASSERT_EQ(ReadCalibration(main->calibration()), 512);
    main->show();
    FinishMainWindowStartup();
    page().frameControls().knOscCh1->SetIndexSelectData(28);
    // Each DC reference must read within 64 codes of channel 1's new K.
    const double step = main->calibration().CalibCoefs.Ch1K_K * 64;
    for (double reference : {-20.0, -10.0, 1.0, 5.0, 12.0, 20.0}) {
        SCOPED_TRACE(reference);
        SetAnalogInputs({usbkit::SimWaveform::DC, 0.0, reference, 0.0},
                        {usbkit::SimWaveform::DC, 0.0, 0.0, 0.0});
        page().SetSignalParams(1, TRSignalParams{.Uc = 1000.0});
        // A single capture per reference, waited on until the run and the mode have stopped.
        main->findChild<QAbstractButton*>("sbOscRunSingle")->click();
        ASSERT_TRUE(PumpUntil([this] { return !page().RunButtonDown() && main->NoModeRunning(); }));
        EXPECT_NEAR(page().SignalParams(1).Uc, reference, step);
    }
}

} // namespace

/*
 * Exercises the I2C terminal window against a simulated device. Each test drives the window
 * through its named child controls, pumps the Qt event loop until the transfer object is no longer
 * busy, and then checks several things: the receive and transmit buffers, the hex grids, the
 * status window's labels, and the messages the fake dialogs collected. The fixture builds the
 * status window and the terminal and wires both into the program's window set. It then clears the
 * simulator's log, so later packet checks see only what the test itself sent. The Read and Write
 * helpers set the radio button, the address edit and the count before clicking, in the order a
 * user would.
 */
#include "app/program_windows.h"
#include "logic/TfmTerminal.h"

#include "frame/logic_window_calls.h"
#include "frame/session.h"
#include "language/file_refusal.h"
#include "language/message_texts.h"
#include "language/string_section.h"
#include "logic/TfmTerminalStatus.h"
#include "support/fake_dialogs.h"
#include "support/sim_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace quarvel;
using Bytes = std::vector<uint8_t>;

namespace {

// Looks a control up by its object name. A missing control records a test failure that names it,
// but the pointer is still returned.
template <typename T> T* Find(const QObject* owner, const char* name) {
    T* control = owner->findChild<T*>(QLatin1String(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

class TerminalTest : public SimDeviceTest {
protected:
    // The texts are set to built-in English before any window exists, so every message the tests
    // compare against Text() and FormatText() is in one known language.
    void SetUp() override {
        SimDeviceTest::SetUp();
        ApplyBuiltInEnglishTexts(Messages());
        // The status window is created before the terminal, and WireProgramWindows receives both,
        // so the terminal can show and hide it during a transfer.
        status = std::make_unique<TfmTerminalStatus>();
        terminal = std::make_unique<TfmTerminal>();
        WireProgramWindows(WindowSetOf({terminal.get(), status.get()}));
        // The transfer's pause scale is set to 0 here, before any transaction starts.
        terminal->Transfer().SetPauseScale(0);
        terminal->InitBufferGrids();
        // The log is cleared after setup, so SetupPackets() in later tests holds only the requests
        // made by the test body.
        sim().ClearLog();
    }
    void TearDown() override {
        // Tear-down destroys the terminal first and the status window second, the reverse of their
        // creation.
        terminal.reset();
        status.reset();
    }

    void PumpUntilIdle() {
        // Events are processed in slices of up to 5 ms for at most 10 s. The assertion afterwards
        // fails the test if the transfer is still busy, instead of hanging it.
        QDeadlineTimer deadline(10000);
        while (terminal->Transfer().Busy() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_FALSE(terminal->Transfer().Busy());
    }
    // Selects master or slave reading, writes the address as text through I2CAddressText, sets the
    // count, clicks Read and waits for the transfer to end.
    void Read(bool master, int address, int count) {
        (master ? Find<QRadioButton>(terminal.get(), "rbI2CMasterRd")
                : Find<QRadioButton>(terminal.get(), "rbI2CSlaveRd"))
            ->setChecked(true);
        (master ? Find<QLineEdit>(terminal.get(), "edI2CMasterAddRd")
                : Find<QLineEdit>(terminal.get(), "edI2CSlaveAddRd"))
            ->setText(I2CAddressText(address));
        Find<QSpinBox>(terminal.get(), "udI2CCountRd")->setValue(count);
        Find<QPushButton>(terminal.get(), "sbI2CRead")->click();
        PumpUntilIdle();
    }
    void Write(int address, const Bytes& bytes) {
        // Only the first bytes.size() entries of the transmit buffer are overwritten. The count
        // spin box then limits the write to exactly those bytes.
        std::copy(bytes.begin(), bytes.end(), terminal->TerminalTxBuffer.begin());
        Find<QRadioButton>(terminal.get(), "rbI2CMasterWr")->setChecked(true);
        Find<QLineEdit>(terminal.get(), "edI2CMasterAddWr")->setText(I2CAddressText(address));
        Find<QSpinBox>(terminal.get(), "udI2CCountWr")->setValue(static_cast<int>(bytes.size()));
        Find<QPushButton>(terminal.get(), "sbI2CWrite")->click();
        PumpUntilIdle();
    }
    // Grid column 0 holds the row's address, columns 1 to 16 hold the bytes in hex, and column 17
    // holds the character view, as the tests below read them.
    QString Cell(QTableWidget* grid, int row, int column) { return grid->item(row, column)->text(); }
    Bytes Received(int n) {
        // Copies the first n bytes of the receive buffer, so a comparison can cover bytes past the
        // reported count as well.
        return Bytes(terminal->TerminalRxBuffer.begin(), terminal->TerminalRxBuffer.begin() + n);
    }
    QString WriteFile(const QString& name, const QByteArray& bytes) {
        // The file goes into the simulated device's home folder. It is closed when the QFile
        // leaves scope, before the path is handed to the dialogs.
        const QString path = QDir(device.home.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    FakeDialogs dialogs;
    std::unique_ptr<TfmTerminalStatus> status;
    std::unique_ptr<TfmTerminal> terminal;
};

} // namespace

// At start only the I2C tab is visible, and the four combined-transfer buttons are disabled.
TEST_F(TerminalTest, OnlyTheI2CPageShowsAndTheCombinedTransfersStayOff) {
    EXPECT_TRUE(
        Find<QTabWidget>(terminal.get(), "pcMain")
            ->isTabVisible(
                Find<QTabWidget>(terminal.get(), "pcMain")->indexOf(Find<QWidget>(terminal.get(), "tsI2C"))));
    for (QWidget* tab : {Find<QWidget>(terminal.get(), "tsUART"), Find<QWidget>(terminal.get(), "tsSPI"),
                         Find<QWidget>(terminal.get(), "ts1Wire")})
        EXPECT_FALSE(Find<QTabWidget>(terminal.get(), "pcMain")
                         ->isTabVisible(Find<QTabWidget>(terminal.get(), "pcMain")->indexOf(tab)));
    for (QWidget* b : {Find<QPushButton>(terminal.get(), "sbI2CReadAndWrite"),
                       Find<QPushButton>(terminal.get(), "sbI2CPipeRead"),
                       Find<QPushButton>(terminal.get(), "sbI2CWriteAndRead"),
                       Find<QPushButton>(terminal.get(), "sbI2CWriteAndPipeRead")})
        EXPECT_FALSE(b->isEnabled());
    // The count also exists as a QLineEdit named edI2CCountRd beside the udI2CCountRd spin box. A
    // later test relies on that edit.
    EXPECT_NE(terminal->findChild<QLineEdit*>("edI2CCountRd"), nullptr);
    EXPECT_EQ(Cell(Find<QTableWidget>(terminal.get(), "strgridI2CBufRd"), 0, 0), "0000");
    // Row 63 starts at byte 63 × 16 = 1008, which is 0x3F0 and shows as "03F0". This also proves
    // the grid has 64 rows for 1024 bytes.
    EXPECT_EQ(Cell(Find<QTableWidget>(terminal.get(), "strgridI2CBufWr"), 63, 0), "03F0");
}

TEST_F(TerminalTest, EepromWriteThenAddressAndReadBack) {
    // The first byte of the write, 0x10, acts as the memory address and the other four are the
    // data, as the read-back of 'Q','r','v',0x07 further down confirms.
    Write(0x50, {0x10, 'Q', 'r', 'v', 0x07});
    EXPECT_TRUE(dialogs.messages.empty());
    // After a write-only transaction the status window keeps its labels, reading "not used" for
    // the read side, and it is hidden again once the transfer ends.
    EXPECT_EQ(Find<QLabel>(status.get(), "lbStatusWr")->text(), "writing 5 byte");
    EXPECT_EQ(Find<QLabel>(status.get(), "lbStatusRd")->text(), "not used");
    EXPECT_FALSE(status->isVisible());
    // A one-byte write of 0x10 sets the address again, so the following four-byte read starts at
    // the stored 'Q'.
    Write(0x50, {0x10});
    Read(true, 0x50, 4);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(Find<QLabel>(status.get(), "lbStatusRd")->text(), "reading 4 byte");
    EXPECT_EQ(Received(4), (Bytes{'Q', 'r', 'v', 0x07}));
    EXPECT_EQ(TfmTerminal::GridCount(Find<QTableWidget>(terminal.get(), "strgridI2CBufRd")), 4);
    // 'Q' is 0x51. In the character column, 0x07 and the 12 untouched zero bytes of the 16-byte
    // row each show as a dot.
    EXPECT_EQ(Cell(Find<QTableWidget>(terminal.get(), "strgridI2CBufRd"), 0, 1), "51");
    EXPECT_EQ(Cell(Find<QTableWidget>(terminal.get(), "strgridI2CBufRd"), 0, 17), "Qrv.............");
    EXPECT_EQ(Find<QSpinBox>(terminal.get(), "udI2CCountRd")->value(), 4);
    EXPECT_TRUE(Find<QTabWidget>(terminal.get(), "pcMain")->isEnabled());
}

TEST_F(TerminalTest, SensorTakesThreeBytesAndReadsItsRegister) {
    // The device at 0x48 accepts only 3 of the 5 bytes sent. A short write is still not reported
    // as an error.
    Write(0x48, {0x00, 0x01, 0x02, 0x03, 0x04});
    ASSERT_EQ(terminal->Transfer().ReceivedCount(), 3);
    EXPECT_TRUE(dialogs.messages.empty());
    Read(true, 0x48, 2);
    EXPECT_EQ(Received(2), (Bytes{0x19, 0x80}));
}

TEST_F(TerminalTest, ThousandTwentyFourByteReadTakesTwoFetches) {
    // A 1024-byte read must be split: counting setup packets whose request byte is 6 gives two
    // fetches.
    Read(true, 0x50, 1024);
    EXPECT_EQ(Find<QSpinBox>(terminal.get(), "udI2CCountRd")->value(), 1024);
    EXPECT_EQ(terminal->TerminalRxBuffer[0], 255);
    EXPECT_EQ(terminal->TerminalRxBuffer[1023], 0);
    int fetches = 0;
    for (const auto& p : sim().SetupPackets())
        fetches += p[1] == 6;
    EXPECT_EQ(fetches, 2);
    // Row 63, column 16 is the last byte, index 1023, which matches the zero checked above.
    EXPECT_EQ(Cell(Find<QTableWidget>(terminal.get(), "strgridI2CBufRd"), 63, 16), "00");
}

TEST_F(TerminalTest, AbsentAddressReportsTheTransferErrorAndTheAddress) {
    // No device answers at 0x33, so one message combines the general error text and the no-answer
    // text. The address is given as seven binary digits and in hex: 0x33 is 0110011.
    Read(true, 0x33, 16);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, Text(MessageTextId::strTermSatusError) + "\n\n" +
                                            FormatText(MessageTextId::strTermNoAnswer, {"0110011 (0x33)"}));
    // After the failure the grid is empty and all 16 requested receive bytes are zero.
    EXPECT_EQ(TfmTerminal::GridCount(Find<QTableWidget>(terminal.get(), "strgridI2CBufRd")), 0);
    EXPECT_EQ(Received(16), Bytes(16, 0));
    // The count asked for stays for the next try.
    EXPECT_EQ(Find<QSpinBox>(terminal.get(), "udI2CCountRd")->value(), 16);
}

TEST_F(TerminalTest, WithoutTheDeviceAReadOrWriteSaysSoOnceAndTheWindowStaysUsable) {
    // Each case restarts the device, clears the messages and sets the count to 16, so that a
    // changed count afterwards would show up.
    struct Case {
        const char* name;
        bool write;
        bool unplugWhileWaiting; // else unplugged before the click
    };
    for (const Case& c : std::vector<Case>{
             {"read", false, false}, {"write", true, false}, {"read of a held bus", false, true}}) {
        ASSERT_TRUE(device.Restart()) << c.name;
        dialogs.messages.clear();
        Find<QSpinBox>(terminal.get(), "udI2CCountRd")->setValue(16);
        if (!c.unplugWhileWaiting) sim().Unplug();
        Find<QRadioButton>(terminal.get(), c.write ? "rbI2CMasterWr" : "rbI2CMasterRd")->setChecked(true);
        Find<QLineEdit>(terminal.get(), c.write ? "edI2CMasterAddWr" : "edI2CMasterAddRd")
            ->setText(c.unplugWhileWaiting ? "1111111" : "1010000");
        Find<QPushButton>(terminal.get(), c.write ? "sbI2CWrite" : "sbI2CRead")->click();
        if (c.unplugWhileWaiting) {
            // Twenty short event slices let the held transfer get under way before it is checked
            // as busy and the device is pulled.
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            ASSERT_TRUE(terminal->Transfer().Busy()) << c.name;
            sim().Unplug();
        }
        PumpUntilIdle();
        // All three cases must end with exactly one "device not connected" message, the status
        // window hidden, the tabs enabled again and the count unchanged.
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.name;
        EXPECT_EQ(dialogs.messages[0].text, Text(MessageTextId::strDeviceNotConnected)) << c.name;
        EXPECT_FALSE(status->isVisible()) << c.name;
        EXPECT_TRUE(Find<QTabWidget>(terminal.get(), "pcMain")->isEnabled()) << c.name;
        EXPECT_EQ(Find<QSpinBox>(terminal.get(), "udI2CCountRd")->value(), 16) << c.name;
    }
}

TEST_F(TerminalTest, SlaveReadKeepsWhatTheOutsideMasterWrote) {
    // In a slave read the outside master wrote 10 bytes, so the count spin box drops from 16 to
    // 10. The byte after them, index 10, stays zero.
    Read(false, 0x00, 16);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(TfmTerminal::GridCount(Find<QTableWidget>(terminal.get(), "strgridI2CBufRd")), 10);
    EXPECT_EQ(Find<QSpinBox>(terminal.get(), "udI2CCountRd")->value(), 10);
    EXPECT_EQ(Received(11), (Bytes{'I', '2', 'C', ' ', 's', 'l', 'a', 'v', 'e', '!', 0}));
}

TEST_F(TerminalTest, ResetEndsAHeldBus) {
    // Filling the receive buffer with 0x55 makes the clearing done by the reset visible over all
    // 1024 bytes.
    terminal->TerminalRxBuffer.fill(0x55);
    Find<QRadioButton>(terminal.get(), "rbI2CMasterRd")->setChecked(true);
    Find<QLineEdit>(terminal.get(), "edI2CMasterAddRd")->setText("1111111");
    Find<QPushButton>(terminal.get(), "sbI2CRead")->click();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // While held, the status window is showing and the tab control is disabled, so the user can
    // reach only the status window's Reset.
    ASSERT_TRUE(terminal->Transfer().Busy());
    EXPECT_TRUE(status->isVisible());
    EXPECT_FALSE(Find<QTabWidget>(terminal.get(), "pcMain")->isEnabled());
    const uint32_t resets = sim().Device().State().resetCount;
    // Reset acts within the click: no events are pumped before busy, visibility and the device's
    // reset count are checked. The count rises by exactly one.
    Find<QPushButton>(status.get(), "btReset")->click();
    EXPECT_FALSE(terminal->Transfer().Busy());
    EXPECT_FALSE(status->isVisible());
    EXPECT_TRUE(Find<QTabWidget>(terminal.get(), "pcMain")->isEnabled());
    EXPECT_EQ(Received(1024), Bytes(1024, 0));
    EXPECT_EQ(TfmTerminal::GridCount(Find<QTableWidget>(terminal.get(), "strgridI2CBufRd")), 0);
    EXPECT_EQ(sim().Device().State().resetCount, resets + 1);
    EXPECT_TRUE(dialogs.messages.empty());
    // The device answers again.
    Read(true, 0x48, 2);
    EXPECT_EQ(Received(2), (Bytes{0x19, 0x80}));
}

TEST_F(TerminalTest, ClosingTheTerminalOrTheProgramAbortsFirst) {
    // The same held read is aborted once by rejecting the terminal dialog and once by the
    // program-wide abort. Both must clear busy at once and leave zero bytes received.
    for (const bool program : {false, true}) {
        Find<QRadioButton>(terminal.get(), "rbI2CMasterRd")->setChecked(true);
        Find<QLineEdit>(terminal.get(), "edI2CMasterAddRd")->setText("1111111");
        Find<QPushButton>(terminal.get(), "sbI2CRead")->click();
        QCoreApplication::processEvents();
        ASSERT_TRUE(terminal->Transfer().Busy());
        if (program)
            AbortTerminalTransaction(); // what the main window's close does first
        else
            terminal->reject();
        EXPECT_FALSE(terminal->Transfer().Busy()) << program;
        EXPECT_FALSE(status->isVisible());
        EXPECT_EQ(terminal->Transfer().ReceivedCount(), 0);
    }
}

TEST_F(TerminalTest, FetchFailureShowsTheErrorNotTheStatusBytes) {
    // A fault injected on the read direction makes the fetch report an error status. The bytes it
    // carried must not reach the buffer or the grid.
    sim().InjectFault(usbkit::SimFault::ErrorStatus, usbkit::SimDirection::Read, 1, 1);
    Read(true, 0x50, 16);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, Text(MessageTextId::strTermSatusError));
    EXPECT_EQ(TfmTerminal::GridCount(Find<QTableWidget>(terminal.get(), "strgridI2CBufRd")), 0);
    EXPECT_EQ(Received(2), (Bytes{0, 0}));
}

// The count edit says 9999, the speed edit says 0 and the address has an eighth digit.
// SideSettings still yields count 16, speed 100 and address 0x7F, because it takes the limited
// control values and not the raw edit text.
TEST_F(TerminalTest, TransactionTakesTheLimitedValuesWhateverTheEditsHold) {
    Find<QLineEdit>(terminal.get(), "edI2CCountRd")->setText("9999");
    Find<QLineEdit>(terminal.get(), "edI2CSpeedRd")->setText("0");
    Find<QRadioButton>(terminal.get(), "rbI2CMasterRd")->setChecked(true);
    Find<QLineEdit>(terminal.get(), "edI2CMasterAddRd")->setText("11111111"); // pasted: an eighth digit
    const I2CTransferSettings s = terminal->SideSettings(false);
    EXPECT_EQ(s.count, 16);
    EXPECT_EQ(s.speed, 100);
    EXPECT_EQ(s.address, 0x7F);
    EXPECT_EQ(s.Index(), 0xFFB0);
    // A valid address is set before the click. The first setup packet after it is then compared
    // byte for byte with the request that the read settings must produce.
    Find<QLineEdit>(terminal.get(), "edI2CMasterAddRd")->setText("1010000");
    Find<QPushButton>(terminal.get(), "sbI2CRead")->click();
    PumpUntilIdle();
    const auto packets = sim().SetupPackets();
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets[0], (Bytes{0x40, 14, 16, 0, 0xB0, 0xA1, 1, 0}));
}

// A three-digit address is padded on the left to seven binary digits when editing finishes: "101"
// becomes "0000101".
TEST_F(TerminalTest, AddressEnterRewritesSevenDigits) {
    Find<QLineEdit>(terminal.get(), "edI2CSlaveAddWr")->setText("101");
    emit Find<QLineEdit>(terminal.get(), "edI2CSlaveAddWr")->editingFinished();
    EXPECT_EQ(Find<QLineEdit>(terminal.get(), "edI2CSlaveAddWr")->text(), "0000101");
}

TEST_F(TerminalTest, LoadingFilesFillsTheTransmitBuffer) {
    QByteArray big(2000, 0);
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    const struct {
        QByteArray bytes;
        int shown;
        int count;
    } cases[] = {{QByteArray(), 0, 1}, {QByteArray("0123456789ABCDEF"), 16, 16}, {big, 1024, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        // The 0xEE fill shows that loading clears the whole buffer: every byte past the file's
        // length must read zero afterwards.
        terminal->TerminalTxBuffer.fill(0xEE);
        dialogs.openFiles.push_back(WriteFile(QStringLiteral("tx%1.bin").arg(c.bytes.size()), c.bytes));
        Find<QPushButton>(terminal.get(), "sbI2COpenFileWr")->click();
        EXPECT_EQ(TfmTerminal::GridCount(Find<QTableWidget>(terminal.get(), "strgridI2CBufWr")), c.shown);
        EXPECT_EQ(Find<QSpinBox>(terminal.get(), "udI2CCountWr")->value(), c.count);
        for (int i = 0; i < kTerminalBufferSize; ++i)
            ASSERT_EQ(terminal->TerminalTxBuffer[i], i < c.shown ? static_cast<uint8_t>(c.bytes[i]) : 0) << i;
        if (c.shown == 16) {
            EXPECT_EQ(Cell(Find<QTableWidget>(terminal.get(), "strgridI2CBufWr"), 0, 17), "0123456789ABCDEF");
        }
    }
    // The folder of the last file is where the dialog starts next time.
    Find<QPushButton>(terminal.get(), "sbI2COpenFileWr")->click();
    EXPECT_EQ(QDir(dialogs.openRequests.back().initialFolder), QDir(device.home.path()));
}

// A transmit file that cannot be read says why, once, and the transmit buffer and its count stay.
TEST_F(TerminalTest, AnUnreadableTransmitFileKeepsTheBuffer) {
    // The 0xEE fill and the count of 7 are the values that must survive the failed load.
    terminal->TerminalTxBuffer.fill(0xEE);
    Find<QSpinBox>(terminal.get(), "udI2CCountWr")->setValue(7);
    const QString path = QDir(device.home.path()).filePath("absent.bin");
    dialogs.openFiles.push_back(path);
    Find<QPushButton>(terminal.get(), "sbI2COpenFileWr")->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The reason is the system's text for a missing file, wrapped by FileRefusalMessage together
    // with the path.
    EXPECT_EQ(dialogs.messages[0].text,
              FileRefusalMessage(path, QStringLiteral("No such file or directory")));
    EXPECT_EQ(terminal->TerminalTxBuffer[0], 0xEE);
    EXPECT_EQ(Find<QSpinBox>(terminal.get(), "udI2CCountWr")->value(), 7);
}

TEST_F(TerminalTest, SavingWritesTheReceivedBytesAndReportsAFailure) {
    // Reading four bytes from 0x48 gives its two-byte reply twice, which is what the saved file
    // must hold.
    Read(true, 0x48, 4);
    const QString path = QDir(device.home.path()).filePath("rx.bin");
    dialogs.saveFiles.push_back(path);
    Find<QPushButton>(terminal.get(), "sbI2CSaveFileRd")->click();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\x19\x80\x19\x80", 4));
    EXPECT_TRUE(dialogs.messages.empty());

    // The folders do not exist, so the save fails. The message must name that path and no file may
    // appear.
    const QString nowhere = QDir(device.home.path()).filePath("missing/folder/rx.bin");
    dialogs.saveFiles.push_back(nowhere);
    Find<QPushButton>(terminal.get(), "sbI2CSaveFileRd")->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(nowhere));
    EXPECT_FALSE(QFile::exists(nowhere));
    // In the program's language.
    const QString saveText = Text(MessageTextId::strErrDataToSave);
    // Only the part of the translated text before its "%s" placeholder is compared, because the
    // rest depends on the path and the reason.
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(saveText.left(saveText.indexOf("%s"))));
}

TEST_F(TerminalTest, SectionTerminalRoundTrip) {
    Find<QSpinBox>(terminal.get(), "udI2CCountRd")->setValue(300);
    Find<QRadioButton>(terminal.get(), "rbI2CMasterRd")->setChecked(true);
    Find<QLineEdit>(terminal.get(), "edI2CSlaveAddWr")->setText("1010000");
    Find<QSpinBox>(terminal.get(), "udI2CSpeedWr")->setValue(400);
    IniFile ini;
    ini.loadFromBytes("");
    // The rows are written into an empty ini file. The section's keys must then come back in
    // exactly this order.
    for (const SettingsRow& row : terminal->SettingsRows())
        ASSERT_TRUE(WriteSettingsRow(ini, row));
    EXPECT_EQ(ini.readSection(u"terminal"),
              QStringList({"udI2CCountRd", "udI2CCountWr", "rbI2CMasterRd", "rbI2CMasterWr",
                           "edI2CMasterAddRd", "edI2CSlaveAddRd", "edI2CMasterAddWr", "edI2CSlaveAddWr",
                           "udI2CSpeedRd", "udI2CSpeedWr"}));
    // Out-of-range values are planted in the file: count 5000 is read back as the limit 1024, and
    // the eight-digit address as seven ones.
    ini.writeString(u"terminal", u"udI2CCountWr", u"5000");
    ini.writeString(u"terminal", u"edI2CMasterAddWr", u"11111111");
    // A new terminal reads the section, so every value checked afterwards comes from the file and
    // not from the terminal that wrote it.
    TfmTerminal fresh;
    for (const SettingsRow& row : fresh.SettingsRows())
        ReadSettingsRow(ini, row);
    EXPECT_EQ(Find<QSpinBox>(&fresh, "udI2CCountRd")->value(), 300);
    EXPECT_EQ(Find<QSpinBox>(&fresh, "udI2CCountWr")->value(), 1024);
    // Only one of the read-side radio buttons may be checked after reading: master on, slave off.
    EXPECT_TRUE(Find<QRadioButton>(&fresh, "rbI2CMasterRd")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>(&fresh, "rbI2CSlaveRd")->isChecked());
    EXPECT_EQ(Find<QLineEdit>(&fresh, "edI2CSlaveAddWr")->text(), "1010000");
    EXPECT_EQ(Find<QLineEdit>(&fresh, "edI2CMasterAddWr")->text(), "1111111");
    EXPECT_EQ(Find<QSpinBox>(&fresh, "udI2CSpeedWr")->value(), 400);
}

TEST_F(TerminalTest, CharacterColumnShowsPrintableAsciiOnly) {
    // Each row of the file is one case; the column shows the byte or, outside 0x20-0x7E, a dot.
    const struct {
        const char* bytes; // 16 bytes
        const char* shown;
    } rows[] = {
        {"\x00\x01\x09\x0A\x0D\x1B\x1F\x20\x21\x30\x41\x5A\x61\x7A\x7E\x7F", "....... !0AZaz~."},
        {"\x80\x81\x85\x98\xA0\xA8\xB9\xBF\xC0\xCA\xDF\xE0\xEF\xF0\xFE\xFF", "................"},
        {"Quarvel I2C \xF0\xFF\x7F~", "Quarvel I2C ...~"},
    };
    // The three 16-byte rows are joined into one 48-byte file, so grid row r shows rows[r].
    QByteArray file;
    for (const auto& row : rows)
        file.append(row.bytes, 16);
    dialogs.openFiles.push_back(WriteFile(QStringLiteral("chars.bin"), file));
    Find<QPushButton>(terminal.get(), "sbI2COpenFileWr")->click();
    QTableWidget* grid = Find<QTableWidget>(terminal.get(), "strgridI2CBufWr");
    for (int r = 0; r < static_cast<int>(std::size(rows)); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(Cell(grid, r, 17).toStdString(), rows[r].shown);
    }
}

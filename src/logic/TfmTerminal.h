#pragma once

#include "frame/file_dialogs.h"
#include "frame/settings.h"
#include "logic/terminal_cmd.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <vector>

class QLineEdit;
class QTableWidget;

namespace Ui {
class TfmTerminal;
}

namespace quarvel {

class TfmTerminalStatus;

// The I2C terminal "Terminal": reads up to 1024 bytes from an I2C bus into the receive buffer and writes up
// to 1024 bytes from the transmit buffer, with the device as bus master or slave. Both buffers are shown as
// hex dumps; the transmit bytes come from a file and the received ones can be saved to one.
class TfmTerminal : public QDialog {
    Q_OBJECT
public:
    explicit TfmTerminal(QWidget* parent = nullptr);
    ~TfmTerminal() override;

    Ui::TfmTerminal& ui() const { return *ui_; }
    I2CTransfer& Transfer() { return transfer_; }

    // Column 0 of both grids: the row offsets 0000, 0010 .. 03F0.
    void InitBufferGrids();
    // The grid's count := count; every row's 16 bytes in hex and as characters.
    void ShowBuffer(QTableWidget* grid, const TerminalBuffer& buffer, int count);
    // The count of valid bytes a grid shows.
    static int GridCount(const QTableWidget* grid);
    // Writes count bytes of the buffer to a file the user chooses; a failure is shown. False when nothing
    // was written (cancelled or failed).
    bool SaveBuffer(const TerminalBuffer& buffer, int count);
    // Reads up to 1024 bytes of a file the user chooses into the zeroed buffer and shows it; the bytes read,
    // or -1 when cancelled or the file could not be read (which is shown).
    int LoadBuffer(QTableWidget* grid, TerminalBuffer& buffer);

    // The settings of one side as the transaction takes them: counts and speeds the up-down controls hold,
    // addresses as their 7 low bits.
    I2CTransferSettings SideSettings(bool write) const;

    void sbI2CReadClick();
    void sbI2CWriteClick();
    void sbI2CSaveFileRdClick();
    void sbI2COpenFileWrClick();
    // A count's up-down control: the grid shows that many bytes as valid.
    void udI2CCountRdChangingEx(int count);
    void udI2CCountWrChangingEx(int count);
    // Enter in (or leaving) one of the four address edits, which take only 0 and 1: the text becomes the 7
    // low bits of its value in binary.
    void edI2CMasterAddRdKeyPress(QLineEdit* edit);
    // A transaction in progress ends as the status window's Reset ends it.
    void AbortTransaction();
    // Escape and the close box: a transaction in progress is aborted and the device reset.
    void reject() override;
    // The status window shown while a transaction waits for the device.
    void SetStatusWindow(TfmTerminalStatus* status);
    // The main window the terminal comes up centred on (the wiring hands it).
    void SetMainWindow(QWidget* main) { main_ = main; }
    // The protocol tabs, in the page control's order.
    enum class ProtocolTab { I2C, UART, SPI, OneWire };
    // Shows the tab of a protocol.
    void ShowProtocolTab(ProtocolTab tab);

    std::vector<SettingsRow> SettingsRows();

    // The program's dialog folders, which the window's file dialogs start in and remember (the wiring hands
    // them over; a window on its own keeps its own).
    void SetDialogFolders(DialogFolders* folders) { folders_.Set(folders); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BeginTransaction(bool write);
    void TransactionDone(bool write, I2CTransfer::Outcome outcome, bool fetchFailed);
    // The one message of a failed transaction, naming what failed.
    void ShowTransactionFailure();
    TfmTerminalStatus* StatusWindow() const;
    void SetStatusTexts(const QString& writing, const QString& reading);
    void SetGridCount(QTableWidget* grid, int count);

public:
    // The bytes received by the last read, and those a write sends (from the grid or a file).
    TerminalBuffer TerminalRxBuffer{};
    TerminalBuffer TerminalTxBuffer{};

private:
    std::unique_ptr<Ui::TfmTerminal> ui_;
    I2CTransfer transfer_;
    QPointer<TfmTerminalStatus> status_;
    QPointer<QWidget> main_;
    WindowDialogFolders folders_;
};

} // namespace quarvel

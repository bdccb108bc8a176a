#pragma once

#include "device/lan_uart_code.h"
#include "logic/lan_protocol_window.h"

#include <memory>
#include <vector>

namespace Ui {
class TfmLAN_UART;
}

namespace quarvel {

class LanResultGrid;

// The UART window: decodes the RxD and TxD lines into a byte table, estimates the speed from RxD and
// encodes the table's TxD bytes into the generator table.
class TfmLAN_UART : public LanProtocolWindow {
    Q_OBJECT
public:
    explicit TfmLAN_UART(QWidget* parent = nullptr);
    ~TfmLAN_UART() override;

    Ui::TfmLAN_UART& ui() const { return *ui_; }
    LanResultGrid& Grid() const { return *grid_; }

    void cbStopBitChange();
    void cbCRCBitChange();
    // Whether a typed character goes into the speed: digits and control characters, six characters at most.
    bool cbBaudKeyPress(QChar key);
    void SyncRowCells(int row, int col);
    // OnChange of the channel lists.
    void cbChTxDChange(QComboBox* combo);
    void strgridResultDblClick();
    void spbtCalcBaudClick();
    void spbtDeCodeClick();
    // Decodes RxD (rx) or TxD into its columns; returns the number of bytes.
    int DecodeLine(bool rx, double bitTime);
    void spbtCodeClick();
    void sbHardClick();

    // Start times (seconds) of the bytes in rows 1..count of the RxD and TxD columns; index = row.
    std::vector<double> UARTRxTimes, UARTTxTimes;
    int UARTRxCount = 0;
    int UARTTxCount = 0;
    QString UARTErrorText;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ReadSpeed(UartSpeed& speed);
    UartFraming Framing() const;
    void ShowSpeedError(const UartSpeed& speed);

    std::unique_ptr<Ui::TfmLAN_UART> ui_;
    LanResultGrid* grid_ = nullptr;
};

} // namespace quarvel

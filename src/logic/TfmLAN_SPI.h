#pragma once

#include "device/lan_spi_code.h"
#include "logic/lan_protocol_window.h"

#include <memory>
#include <vector>

namespace Ui {
class TfmLAN_SPI;
}

namespace quarvel {

class LanResultGrid;

// The SPI window: decodes SCK, MOSI and MISO from marker 1 into byte pairs and encodes the table's MOSI
// bytes as clock and data into the generator table.
class TfmLAN_SPI : public LanProtocolWindow {
    Q_OBJECT
public:
    explicit TfmLAN_SPI(QWidget* parent = nullptr);
    ~TfmLAN_SPI() override;

    Ui::TfmLAN_SPI& ui() const { return *ui_; }
    LanResultGrid& Grid() const { return *grid_; }

    void cbPolarityChange();
    void cbOrderChange();
    bool edBaudKeyPress(QChar key);
    void SyncRowCells(int row, int col);
    // OnChange of the channel lists.
    void cbChMISOChange(QComboBox* combo);
    void strgridResultDblClick();
    void spbtDeCodeClick();
    void spbtCodeClick();
    void sbHardClick();

    // Start times (seconds) of the bytes in rows 1..count; index = row.
    std::vector<double> SPIMisoTimes, SPIMosiTimes;
    int SPIMisoCount = 0;
    int SPIMosiCount = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SpiFraming Framing() const;

    std::unique_ptr<Ui::TfmLAN_SPI> ui_;
    LanResultGrid* grid_ = nullptr;
};

} // namespace quarvel

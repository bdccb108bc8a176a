#pragma once

#include "device/lan_i2c_code.h"
#include "logic/lan_protocol_window.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class TfmLAN_I2C;
}

namespace quarvel {

class LanResultGrid;

// The I2C window: decodes SCL and SDA from marker 1 into a transfer table (start, address, R/W, acknowledges,
// data, stop) and encodes such a table as a bus master's clock and data into the generator table.
class TfmLAN_I2C : public LanProtocolWindow {
    Q_OBJECT
public:
    explicit TfmLAN_I2C(QWidget* parent = nullptr);
    ~TfmLAN_I2C() override;

    Ui::TfmLAN_I2C& ui() const { return *ui_; }
    LanResultGrid& Grid() const { return *grid_; }

    // Whether a typed character goes into the speed: digits and control characters.
    bool cbBaudKeyPress(QChar key);
    QString strgridResultGetEditMask(int col) const;
    QString strgridResultGetEditText(int row, int col) const;
    // Whether a typed character goes into a cell of the column.
    bool strgridResultKeyPress(int col, QChar key) const;
    // Enter in a cell: the address, R/W or data cell is rewritten in its form and the cursor moves down.
    void strgridResultEnter(int row, int col);
    // OnChange of the channel lists.
    void cbChSCLChange(QComboBox* combo);
    void strgridResultDblClick();
    void spbtDeCodeClick();
    void spbtCodeClick();
    void sbHardClick();

    // Times (seconds) of the items of rows 1..20001 in columns 1..7; kI2cNoTime where a cell has none.
    std::array<std::vector<double>, 8> I2CRowTimes;
    int I2CRowCount = 0;
    // Sounds once for each clock interval the estimate leaves out; tests count the calls.
    std::function<void()> Beep;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ClearTimes();
    std::unique_ptr<Ui::TfmLAN_I2C> ui_;
    LanResultGrid* grid_ = nullptr;
};

} // namespace quarvel

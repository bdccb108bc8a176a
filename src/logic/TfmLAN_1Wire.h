#pragma once

#include "device/lan_onewire_code.h"
#include "logic/lan_protocol_window.h"

#include <memory>
#include <vector>

namespace Ui {
class TfmLAN_1Wire;
}

namespace quarvel {

class LanResultGrid;

// The 1-Wire window: decodes the DQ line from marker 1 into reset and presence pulses and bytes, and names
// the commands and data bytes of the thermometer chips.
class TfmLAN_1Wire : public LanProtocolWindow {
    Q_OBJECT
public:
    explicit TfmLAN_1Wire(QWidget* parent = nullptr);
    ~TfmLAN_1Wire() override;

    Ui::TfmLAN_1Wire& ui() const { return *ui_; }
    LanResultGrid& Grid() const { return *grid_; }

    // OnChange of the channel lists.
    void cbChDQChange(QComboBox* combo);
    void strgridResultDblClick();
    void spbtDeCodeClick();
    void sbHardClick();

    // Times (seconds) of the pulse or byte of rows 1..OneWireRowCount; index = row.
    std::vector<double> OneWireRowTimes;
    int OneWireRowCount = 0;

private:
    std::unique_ptr<Ui::TfmLAN_1Wire> ui_;
    LanResultGrid* grid_ = nullptr;
};

} // namespace quarvel

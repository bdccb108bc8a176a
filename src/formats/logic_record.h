#pragma once
// The logic-analyser page's share of a data file as a value: the capture it shows (both buses' samples, the
// rate and reading form) and how it shows it (zoom, bus modes, lines, time unit and window), gathered by the
// page, and the record the data file's writer takes made from it.

#include "device/usb_decode.h"
#include "formats/data_file.h"

#include <QString>

#include <cstdint>

namespace quarvel {

struct LogicState {
    double captureFs = 0.0;    // hertz; 0 without a capture
    int zoom = 0;              // item of cbLANZoom
    bool modeBusG = false;     // sbLANModeBusG down
    bool modeBusA = false;     // sbLANModeBusA down: bus B reads eight more lines
    std::uint8_t modeCode = 0; // byte 0 of the capture's parameter block
    std::uint8_t lineMask = 0; // the lines shown (lan_use_ch_mask)
    double timeUnit = 1.0;
    double busAStartTime = 0.0; // chart units
    AxisLimits bottom;
    QString remark;
    TDataBus busA, busB; // bus B's samples count only while modeBusA is down
};

// Both buses of a file span the same samples: the shorter bus is filled with 0, as a join leaves a gap; bus B
// has no block when it holds nothing.
LANDataRecord LANRecordOf(LogicState state);

} // namespace quarvel

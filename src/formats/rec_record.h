#pragma once
// The recorder page's share of a data file as a value: what the page shows (the recording's points and
// period, its settings, axes, read-outs and user markers), gathered by the page or by quarvel-cli from its
// own recording, and the record the data file's writer takes made from it.

#include "formats/data_file.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quarvel {

struct RecorderMarker {
    QString comment;
    std::uint32_t color = 0; // red in the low byte
    double time = 0.0;       // days on the recorder's time axis
};

struct RecorderState {
    double realPeriod = 0.0; // seconds between points
    int zoom = 0;            // item of cbRecZoom (-1: none)
    std::array<bool, 2> channelOn{};
    int timeKnob = 0;               // knRecTimeDiv position
    std::array<int, 2> scaleKnob{}; // knRecCh1, knRecCh2 positions
    AxisLimits left, right, bottom;
    QString runTime; // lbRecRunTime
    // lbRecUmaxCh1, lbRecUminCh1, lbRecUsrCh1, lbRecUmaxCh2, lbRecUminCh2, lbRecUsrCh2.
    std::array<QString, 6> readouts;
    std::array<std::optional<RecorderMarker>, datafile::kRecMarkerSlots> markers; // slot i + 1
    QString remark;
    std::optional<std::vector<double>> ch1, ch2; // volts
};

// The texts cut to their fields.
RecDataRecord RecRecordOf(const RecorderState& state);

} // namespace quarvel

#pragma once
// The oscilloscope page's share of a data file as a value: what the page shows (its capture's samples and
// period, its settings, trigger levels, figures and markers), gathered by the page or by quarvel-cli from its
// own capture, and the record the data file's writer takes made from it.

#include "device/usb_math.h"
#include "formats/data_file.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace quarvel {

struct OscState {
    double samplePeriod = 0.0; // seconds, of the capture shown
    int zoom = 0;              // item of cbOscZoom (-1: none)
    std::array<bool, 2> channelOn{};
    std::array<int, 2> scaleKnob{};       // knOscCh1, knOscCh2 positions
    std::array<double, 2> triggerLevel{}; // volts
    std::array<double, 2> firstX{};       // seconds: each channel's first sample; 0 without samples
    AxisLimits left, right, bottom;       // bottom: the time axis, also while an XY mode shows volts on it
    TRSignalParams signalParamsCh1, signalParamsCh2;
    std::optional<std::array<double, 2>> markers; // seconds; none where nothing placed them
    QString remark;
    std::optional<std::vector<double>> ch1, ch2; // volts, as the chart holds them
};

OscDataRecord OscRecordOf(const OscState& state);

} // namespace quarvel

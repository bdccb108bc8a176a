#pragma once
// The spectrum page's share of a data file as a value: what the page shows (its capture's linear spectra
// and rate, its settings, figures, read-outs and markers), gathered by the page or by quarvel-cli from its
// own capture, and the record the data file's writer takes made from it.

#include "device/spectrum_data.h"
#include "device/usb_math.h"
#include "formats/data_file.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace quarvel {

struct SpectrumState {
    double sampleRate = 0.0; // hertz, of the capture the spectra came from
    int zoom = 0;            // item of cbFFTZoom (-1: none)
    std::array<bool, 2> channelOn{};
    // spbtFFTCh1dB, spbtFFTCh10dB, spbtFFTCh2dB, spbtFFTCh20dB.
    std::array<bool, 4> decibels{};
    std::array<int, 2> scaleKnob{}; // knFFTCh1, knFFTCh2 positions
    AxisLimits left, right, bottom;
    TRSignalParams signalParamsCh1, signalParamsCh2;
    TRFFTResults results;
    bool kniMax = false;
    // edFFTKNIF, then lbFFTKNI1Ch1, lbFFTKNI3Ch1, lbFFTF1Ch1, lbFFTKNI1Ch2, lbFFTKNI3Ch2, lbFFTF1Ch2.
    std::array<QString, 7> texts;
    QString remark;
    std::array<double, 2> markers{}; // hertz
    // The window function the spectra were taken with (item of cbFFTWinParam); none when not known.
    std::optional<int> window;
    // The linear spectra (volts) of channel A and B, and how many of their values the chart shows (0: none).
    std::vector<double> spectrumCh1, spectrumCh2;
    std::array<int, 2> shownValues{};
};

// The record a data file keeps of `state`: a channel's spectrum as many values as are shown, at most a
// spectrum array's length; the texts cut to their fields.
FFTDataRecord FFTRecordOf(const SpectrumState& state);

} // namespace quarvel

#pragma once
// The oscilloscope's processing of one acquisition: inversion, channel arithmetic, measurement, wavelet
// smoothing and digital filtering, in place over the sample arrays, and the filling of the chart series in
// the Y/T and XY display modes. Plain functions over plain structs, so tests and benchmarks drive them
// without the page.

#include "device/filter_curve.h"
#include "device/usb_math.h"

#include <cstdint>
#include <span>

namespace quarvel {

class ChartSeries;

// The Analog signals menu's channel arithmetic (a radio group).
enum class OscMathOp { None, ApB, AmB, BpA, BmA };

// 0 Y/T, 1 A plotted against B (A vertical), 2 B plotted against A.
enum OscDisplayModes : std::uint8_t { kOscYT = 0, kOscAB = 1, kOscBA = 2 };

struct OscChannelProcessing {
    bool invert = false;                  // miAnalogMathInvA / miAnalogMathInvB
    int smoothingLevel = 0;                // EvenningLevelCh1/2: 0 none, else the wavelet levels
    int smoothingOrder = 4;                // EvenningOrderCh1/2
    bool filterOn = false;                // chboxOscFiltrationOnCh1/2
    const TRFilterCurve* curve = nullptr; // FilterCurveCh1/2
};

struct OscProcessSettings {
    OscMathOp math = OscMathOp::None;
    bool measureAfter = false; // miAnalogGetParamAfter checked (else measured before processing)
    OscChannelProcessing ch1;
    OscChannelProcessing ch2;
    double samplePeriod = 5e-6; // OscSamplePeriod
};

// One channel's samples of the acquisition: count valid values, on = taking part in it.
struct OscChannelSamples {
    std::span<double> samples;
    int count = 0;
    bool on = false;
    int triggerIndex = 0;
};

struct OscProcessResult {
    double halfOffset = 0.0; // 0.5 with both channels: B was sampled half a period after A
    bool measuredCh1 = false;
    bool measuredCh2 = false;
};

// Processes both channels in place and measures each channel once, before or after smoothing and filtering
// as the settings say. A channel that is off or has no samples is skipped and its record kept.
OscProcessResult OscProcessSamples(OscChannelSamples a, OscChannelSamples b, const OscProcessSettings& s,
                                   TRSignalParams& paramsCh1, TRSignalParams& paramsCh2);

// Points of the XY curve: the shorter channel decides, so no sample beyond either channel's data is used.
int OscXYCount(const OscChannelSamples& a, const OscChannelSamples& b);

// X of sample i in the Y/T mode, in the time axis' unit.
inline double OscTimeX(int i, int triggerIndex, double halfOffset, double samplePeriod, double timeUnit) {
    return (i - triggerIndex + halfOffset) * samplePeriod * timeUnit;
}

// Fills the series from processed samples: in Y/T channel A into ch1Series and channel B into ch2Series,
// in the XY modes the curve into abSeries. The series are cleared first.
void OscFillSeries(const OscChannelSamples& a, const OscChannelSamples& b, double halfOffset,
                   std::uint8_t displayMode, double samplePeriod, double timeUnit, ChartSeries& ch1Series,
                   ChartSeries& ch2Series, ChartSeries& abSeries);

} // namespace quarvel

#pragma once
// The spectrum page's computation without the page: each channel's samples become its amplitude spectrum,
// its figures (maximum, fundamental, harmonic distortion, third-harmonic factor) and the points to plot on a
// linear or decibel scale. Also the small rules of the page's controls: the rate knob's reading mode, the
// fundamental edit, the option ranges and the frequency axis before any spectrum.

#include "device/filter_curve.h"
#include "device/spectrum_filter.h"
#include "device/usb_math.h"

#include <QString>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quarvel {

// Samples per channel that the options offer for streamed reading.
inline constexpr std::array<int, 6> kFFTPipeSizes{2048, 4096, 8192, 16384, 32768, 65536};
// The rate knob's positions (Hz).
inline constexpr std::array<double, 39> kFFTRatePositions{
    100,   200,   250,    300,    400,    500,    700,    800,    900,    1000,   2000,   2500,   3000,
    4000,  5000,  6000,   7000,   8000,   9000,   10000,  20000,  25000,  30000,  40000,  50000,  70000,
    80000, 90000, 100000, 110000, 120000, 130000, 140000, 150000, 160000, 170000, 180000, 190000, 200000};
// With both channels on, the positions from this one on are disabled (at most 100 kHz).
inline constexpr int kFFTRateFirstDisabledWithBoth = 29;
// Decibels are drawn down to this floor; the decibel axes span from just below it.
inline constexpr double kFFTDbFloor = -60.0;
inline constexpr double kFFTDbAxisMinimum = -60.1;
inline constexpr double kFFTDbuAxisMaximum = 25.0;
inline constexpr double kFFTDbUmaxAxisMaximum = 0.1;
// Relative size of the transform's rounding noise: bins no larger than this share of the largest bin are
// taken as empty when the fundamental is searched.
inline constexpr double kFFTRoundingNoise = 1e-12;
// 0 dBu: a root-mean-square voltage.
inline constexpr double kFFTDbuReference = 0.775;

// Option values as the page keeps them: a streamed block no larger than the spectrum arrays, a threshold
// position the rate knob has, a harmonic count the options offer.
int FFTClampPipeSize(int value);
int FFTClampIndexBuf(int value);
int FFTClampHarmonics(int value);

struct FFTReadingChoice {
    double knobRate = 200000.0; // FFTKnobRate: the knob's rate snapped to the clock
    bool bufMode = false;       // FFTBufMode
    int sampleCount = 8192;     // FFTSampleCount
};
// thresholdKnobValue: the knob's value at position count_fft_index_buf - 1, 0 when that option is 0 (always
// buffered). Rates above the threshold (halved with both channels) are buffered, the others streamed.
FFTReadingChoice FFTChooseReading(double knobValue, double thresholdKnobValue, bool bothChannels,
                                  int countSamplePipe);

// The rate knob's position whose rate (snapped to the clock) lies nearest to a rate taken at.
int FFTKnobPositionOf(double rate);

// The typed fundamental kept within 1 Hz .. a third of the rate.
double FFTClampFundamental(double f, double knobRate);
// The fundamental edit's text read (a text that does not convert keeps previous), clamped, and shown again
// with 15 significant digits in the locale's decimal separator.
struct FFTFundamentalEntry {
    double value = 800.0;
    QString text;
};
FFTFundamentalEntry FFTFundamentalEntered(const QString& text, double previous, double knobRate);

// The frequency axis' unit for a rate: kHz above 10 kHz, else Hz.
double FFTUnitFor(double rate);
struct FFTAxisSpan {
    double unit = 1000.0;
    double minimum = 0.0;
    double maximum = 0.0;
    double increment = 0.0;
};
// Before any spectrum: 0 .. half the knob's rate, zoomed around its middle.
FFTAxisSpan FFTEmptyAxis(double knobRate, double zoom);

// The largest bin in Round(0.9 Centre) .. min(Round(1.1 Centre), Limit); 0 when that range is empty.
double FFTHarmonicPeak(std::span<const double> spectrum, int centre, int limit);

// A peak of the spectrum read from its main lobe: a tone between two bins shows in both, lower than its
// amplitude; the ratio of the two bins, through the window's response, gives where the tone lies and how
// large it is.
struct FFTPeak {
    double amplitude = 0.0; // volts, 0 when there is no peak
    double position = 0.0;  // in bins, fractional
};
// The largest bin above `floor` in lo .. hi (the first of equal ones) read with its larger neighbour among
// bins 1 .. last (bin 0 holds the mean, not a part of the lobe). `count` is the transform's size.
FFTPeak FFTPeakRead(std::span<const double> spectrum, long lo, long hi, long last, double floor,
                    std::uint8_t window, int count);

// One channel going into and out of the computation.
struct FFTChannelState {
    std::span<double> samples;  // the acquisition's samples; replaced by the spectrum on a full computation
    int sampleCount = 0;        // that channel's own N
    bool acqOn = false;         // the channel took part in the acquisition
    std::span<double> spectrum; // the channel's spectrum array
    int spectrumCount = 0;      // in/out: N of the spectrum the array holds, 0 for none
    const TRFilterCurve* curve = nullptr;
    bool curveOn = false;             // weigh the spectrum with the curve
    bool dB = false;                  // decibel scale
    bool dBUmax = false;              // 0 dB = the spectrum's maximum instead of 0.775 V
    TRSignalParams* params = nullptr; // measured on a full computation
};

struct FFTCalcSettings {
    double fs = 0.0;             // the acquisition's sample rate (Hz)
    double freqUnit = 1000.0;    // axis unit (1 or 1000)
    bool redrawOnly = false;     // plot again only
    bool keepSpectrum = false;   // keep the spectra, compute the figures again
    std::uint8_t window = 0;     // window kind 0 .. 4
    bool autoFundamental = true; // the largest bin above DC is the fundamental
    QString fundamentalText;     // the fundamental edit's text
    double fundamental = 800.0;  // the fundamental kept from before (Hz)
    double knobRate = 200000.0;  // for the clamp of the typed fundamental
    int harmonics = 2;           // harmonics above the fundamental in the distortion
};

struct FFTChannelOutcome {
    bool computed = false;    // the channel has a spectrum to show (x, y hold its points)
    std::vector<double> x, y; // points to plot, the Nyquist end point included
    double df = 0.0;          // bin width in axis units
    SpectrumStatus status = SpectrumStatus::Done;
    bool figures = false;                 // the figures below were computed (the labels follow them)
    bool fundamental = false;             // a fundamental was found (or typed at a usable bin)
    double max = 0.0, a1 = 0.0, f1 = 0.0; // f1 in Hz
    QString f1Text, hdText, k3Text;       // empty: none
};

struct FFTCalcResult {
    std::array<FFTChannelOutcome, 2> channels;
    bool fundamentalRead = false; // the typed fundamental was read (manual mode, figures computed)
    FFTFundamentalEntry fundamental;
};

// Computes both channels. A channel with no samples, a refused spectrum or a sample rate not above 0 shows
// nothing and has no figures.
FFTCalcResult FFTCalcSpectrum(std::array<FFTChannelState, 2>& channels, const FFTCalcSettings& settings);

// The figure texts: the fundamental ("%-4.0f", kilohertz with a K above 9999 Hz) and a distortion ratio.
QString FFTFundamentalText(double f1);
QString FFTRatioText(double ratio);

} // namespace quarvel

#pragma once
// Acquisition parameter blocks: the 13-byte analog block (request 5) built for the oscilloscope, spectrum and
// recorder pages, the 9-byte logic-analyser block (request 7), and the generator table upload (request 8).
// The builders are pure: they take a plain struct of the page's settings and return the bytes, the request
// fields and the timing values. The Set* wrappers run at a start: OscSetParams and FFTSetParams give the
// parameters of one run (OscRunParams, device/osc_capture.h), RecSetParams and LANSetParams the builder's
// result. The analog wrappers keep the index field the block goes with in the device link
// (AnalogRequestRecord); nothing else is stored.

#include "device/calibration.h"
#include "device/capture_sizes.h"
#include "device/usb_math.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace quarvel {

inline constexpr int OscParamBlockSize = 13;
inline constexpr int LanParamBlockSize = 9;

inline constexpr std::uint8_t RequestSetAnalogParams = 5;
inline constexpr std::uint8_t RequestSetLANParams = 7;
inline constexpr std::uint8_t RequestWriteMemory = 8;

using OscParamBytes = std::array<std::uint8_t, OscParamBlockSize>;
using LanParamBytes = std::array<std::uint8_t, LanParamBlockSize>;

inline constexpr std::uint8_t RangeCodeKCh1 = 11;
inline constexpr std::uint8_t RangeCodeKCh2 = 10;

// The stream worker's own trigger: points past the level it needs (also the extra pre-trigger points it
// keeps), the other-side count at which its counters restart, and the largest pre-trigger ring it keeps.
inline constexpr int StreamTriggerCountP = 5;
inline constexpr int StreamTriggerCountO = 5;
inline constexpr int StreamRingMax = 2048;

// Above this volts-per-division value a channel uses the K range (input divider 1/20).
inline constexpr double KRangeAboveVoltsPerDiv = 2.0;

// What the device can be set to, the limits a stored rate or period must keep to be believed.
// The logic analyser divides the clock by 1 ... 65536 (an external clock of 1 ... 1000 kHz lies within).
inline constexpr double LanSlowestRateHz = BaseClockHz / 65536.0;
inline constexpr double LanFastestRateHz = BaseClockHz;
// An analog sample takes at least one clock cycle; the rate field counts whole hertz at its slowest, and a
// point averages at most 65535 samples of each of the two channels.
inline constexpr double AnalogSlowestRateHz = 1.0;
inline constexpr double AnalogFastestRateHz = BaseClockHz;
inline constexpr double AnalogShortestPeriod = 1.0 / AnalogFastestRateHz;
inline constexpr double AnalogLongestPeriod = 2.0 * 65535.0 / AnalogSlowestRateHz;

// Request fields that go with a block. A field left empty keeps whatever the request record held.
struct ParamRequest {
    std::uint8_t request = 0;
    std::optional<std::uint16_t> value;
    std::optional<std::uint16_t> index;
};

// ---- Analog block
// ------------------------------------------------------------------------------------------

struct OscPageSettings {
    double timeDiv = 1e-5;           // knOscTimeDiv: sample period (s) per point
    int countIndexBuf = 0;           // count_osc_index_buf
    double limitTimeDiv = 0.0;       // value of knOscTimeDiv at position countIndexBuf - 1
    double voltsDivCh1 = 1.0;        // knOscCh1
    double voltsDivCh2 = 1.0;        // knOscCh2
    bool chOnCh1 = true;             // OscChOnCh1
    bool chOnCh2 = true;             // OscChOnCh2
    bool couplingDownCh1 = false;    // sbOscModeCh1
    bool couplingDownCh2 = false;    // sbOscModeCh2
    bool triggerOn = false;          // sbOscTriggerOn
    bool sourceExt = false;          // sbOscTriggerSourceExt
    bool sourceCh1 = true;           // sbOscTriggerSourceCh1
    bool edgeRising = true;          // sbOscTriggerEdgeRising
    bool edgeFalling = false;        // sbOscTriggerEdgeFailling
    bool levelTrigger = true;        // spOscTriggerAbs
    QString triggerDifText;          // edOscTriggerDif
    double previousTriggerDif = 1.0; // OscTriggerDif before this build
    double triggerLevelCh1 = 0.0;    // channel A axis value at the trigger marker line (V)
    double triggerLevelCh2 = 0.0;
    bool bufMode = true;                 // OscBufMode
    int sampleCount = OscCaptureSamples; // OscSampleCount
    int passCount = 100;                 // OscPassCount
    bool disableAverage = false;         // osc_disable_average
    bool mode8Bit = false;               // Mode8Bit
};

// What every analog builder gives.
struct AnalogParamsResult {
    OscParamBytes block{};
    ParamRequest request;
    int avgCount = 1; // AvgCount
    bool acqCh1On = false;
    bool acqCh2On = false;
    TRActiveCalibration calibration{};
    double sampleRate = 0.0; // snapped device rate f
};

struct OscParamsResult : AnalogParamsResult {
    double samplePeriod = 0.0; // OscSamplePeriod = m x n / f
    int targetCount = 0;       // AcqTargetCount
    int passCount = 0;         // AcqPassCount: pre-trigger points as sent in byte 2
    double triggerDif = 0.0;   // OscTriggerDif after parsing and clamping
    QString triggerDifText;    // what edOscTriggerDif shows afterwards
};

OscParamsResult BuildOscParams(const OscPageSettings& s, const TRCalibCoefs& cal, RangeCodes codes = {});

struct FFTPageSettings {
    double rate = 10000.0;    // knFFTFrecDiv: point rate (Hz)
    int countIndexBuf = 0;    // count_fft_index_buf
    double limitRate = 0.0;   // value of knFFTFrecDiv at position countIndexBuf - 1
    double voltsDivCh1 = 1.0; // knFFTCh1
    double voltsDivCh2 = 1.0; // knFFTCh2
    bool chOnCh1 = true;
    bool chOnCh2 = true;
    bool couplingDownCh1 = false;        // sbFFTModeCh1
    bool couplingDownCh2 = false;        // sbFFTModeCh2
    bool bufMode = true;                 // FFTBufMode
    int sampleCount = OscTrimmedSamples; // FFTSampleCount
    bool disableAverage = false;         // fft_disable_average
    bool mode8Bit = false;               // Mode8Bit
};

struct FFTParamsResult : AnalogParamsResult {
    double fftSampleRate = 0.0; // FFTSampleRate: SnapFrequency of the knob's rate
    int targetCount = 0;
};

FFTParamsResult BuildFFTParams(const FFTPageSettings& s, const TRCalibCoefs& cal, RangeCodes codes = {});

struct RecPageSettings {
    double timeDiv = 1.0;     // knRecTimeDiv: seconds per point
    double voltsDivCh1 = 1.0; // knRecCh1
    double voltsDivCh2 = 1.0; // knRecCh2
    bool chOnCh1 = true;
    bool chOnCh2 = true;
    bool couplingDownCh1 = false;    // sbRecModeCh1
    bool couplingDownCh2 = false;    // sbRecModeCh2
    double samplePeriod = 1.0;       // RecSamplePeriod
    bool disableAverage = false;     // rec_disable_average
    double thresholdAvg = 200000.0;  // RecRateThresholdAvg
    double thresholdFast = 200000.0; // RecRateThresholdFast
};

struct RecParamsResult : AnalogParamsResult {
    bool fastMode = false;   // RecFastMode (the page enables scbrRec exactly when this is false)
    double realPeriod = 0.0; // RecRealPeriod
};

RecParamsResult BuildRecParams(const RecPageSettings& s, const TRCalibCoefs& cal, RangeCodes codes = {});

// ---- Logic-analyser block
// ----------------------------------------------------------------------------------

struct LanPageSettings {
    int rateKnobPosition = 31;                            // knLANFrecDiv position
    bool bufMode = true;                                  // LANBufMode
    bool modeBusA = false;                                // sbLANModeBusA: bus B is a second input bus
    bool modeBusG = false;                                // sbLANModeBusG: bus B is the generator
    bool loopGeneration = false;                          // miLANCG checked
    bool keepOutputs = false;                             // miLANKeepOUT checked
    bool extSampling = false;                             // sbLANExtSampling
    bool extEdgeRising = true;                            // sbLANExtEdgeRising
    int extSmplCh = 0;                                    // cbLANChExtSmpl item index (lan_ch_ext_smpl)
    bool triggerOn = false;                               // sbLANTriggerOn
    bool triggerMask = false;                             // sbLANTriggerMask
    bool triggerEdgeRising = true;                        // sbLANTriggerEdgeRising
    bool triggerMaskOnBusA = true;                        // sbLANTriggerMaskOnBusA
    QString triggerMaskText = QStringLiteral("00000000"); // edLANTriggerMask
    int triggerEdgeCh = 0;    // cbLANTriggerEdgeCh item index: 0-7 A.0-A.7, 8-15 B.0-B.7
    bool passRising = false;  // sbLANPassImpulsRising
    bool passFalling = false; // sbLANPassImpulsFailling
    int passCount = 0;        // udLANPassImpuls position
    int passCh = 0;           // cbLANPassImpulsCh item index
    double fs = 1000000.0;    // LANFs
    int preTrg = 0;           // LANPreTrg
    bool busAInverse = false; // LanBusAInverse
};

struct LanParamsResult {
    LanParamBytes block{};
    ParamRequest request;
    bool uploadGenerator = false; // bus B is the generator: the table goes to the device first
    double LANCaptureFs = 0.0;    // samples per second
    double LANStepPeriod = 0.0;   // seconds per step of the run (and of the generator it plays)
    double LANSamplePeriod = 0.0; // seconds per sample of its capture
};

LanParamsResult BuildLanParams(const LanPageSettings& s);

// Pre-trigger share of a streamed capture: Round(size x percent / 100), halves to even, in 64 bits (the
// largest stream buffer times the percentage does not fit 32 bits).
std::int64_t LanPipePreTrigger(std::int64_t bufSize, int percent);

// One cmdWriteMemory request of the generator upload.
struct MemoryWrite {
    std::uint16_t memory = 0; // value field
    std::uint16_t offset = 0; // index field
    std::vector<std::uint8_t> data;
};

// The 26 writes that carry the generator table, in the order the device expects them.
std::vector<MemoryWrite> GeneratorUploadWrites(std::span<const std::uint8_t, GeneratorTableSize> table);

// ---- Start-time wrappers (main thread)
// ---------------------------------------------------------------------------

struct OscRunParams;
// The parameters of an oscilloscope or spectrum run: the block built for this device's range codes, the
// request fields (those the block leaves empty keep what the previous analog block set) and the values the
// worker and the decoder read.
OscRunParams OscSetParams(const OscPageSettings& s, const TRCalibration& cal);
OscRunParams FFTSetParams(const FFTPageSettings& s, const TRCalibration& cal);
// The analog request record: r's request, its index field, when left empty, the one the previous analog
// block was sent with (the device link keeps the last index sent).
ParamRequest AnalogRequestRecord(const ParamRequest& r);
// Builds the recorder's block and keeps its index field (AnalogRequestRecord); the page shows what changed
// from the result (the recorder's scroll bar).
RecParamsResult RecSetParams(const RecPageSettings& s, const TRCalibration& cal);
// When bus B is the generator, the table is uploaded through sendWrite (one call per write; the sender adds
// the device's pause after each) before the block is built; the result is the run's, nothing is stored.
LanParamsResult LANSetParams(const LanPageSettings& s,
                             std::span<const std::uint8_t, GeneratorTableSize> table,
                             const std::function<void(const MemoryWrite&)>& sendWrite);

} // namespace quarvel

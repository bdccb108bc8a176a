#pragma once
// One oscilloscope or spectrum acquisition as a value: the parameters its block was built with and what the
// worker read. The worker fills the capture it was given while the run lasts; the completion then hands it
// to the page, which decodes (buffered reading) and shows it. A page keeps the capture it shows, so each run
// fills a capture of its own.

#include "device/calibration.h"
#include "device/capture_sizes.h"
#include "device/usb_params.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quarvel {

inline constexpr int SampleArraySize = 263168; // the longest SamplesCh1 / SamplesCh2 of a streamed run

// The parameters an analog run was built with: the block, its request fields and the values derived from
// them that the workers and decoders read.
struct OscRunParams {
    std::uint32_t AcqStartTick = 0; // tick count when the block was built
    OscParamBytes OscParamBlock{};
    ParamRequest OscParamRequest{RequestSetAnalogParams, std::nullopt, std::nullopt};
    bool AcqCh1On = false;
    bool AcqCh2On = false;
    int AvgCount = 1;
    int AcqTargetCount = 0; // points per channel of a complete streamed run
    int AcqPassCount = 0;   // pre-trigger points
    double OscSamplePeriod = 0.0;
    double OscTriggerDif = 1.0;
    double OscTriggerLevelCh1 = 0.0;
    double OscTriggerLevelCh2 = 0.0;
    double FFTSampleRate = 0.0;
    // The (U0, K) pair of each channel's selected range.
    TRActiveCalibration ActiveCalibration{kStartCalibCoefs.Ch1K_U0, kStartCalibCoefs.Ch1K_K,
                                          kStartCalibCoefs.Ch2K_U0, kStartCalibCoefs.Ch2K_K};
    std::uint8_t RangeCodeCh2 = 9; // channel B's Kx10 code on this device
    bool Mode8Bit = false;         // drop the two low bits of every sample

    // The block asks for a streamed reading.
    bool Streamed() const { return (OscParamBlock[0] & 0x80) != 0; }
    bool TriggerOn() const { return (OscParamBlock[0] & 0x40) != 0; }
};

struct OscCapture {
    OscRunParams params;
    // A buffered reading's bytes as the device sent them (decoded into the samples on the main thread).
    std::array<std::uint8_t, OscCaptureBytes> RawAcqBuffer{};
    // The worker delivered complete data.
    bool AcqReady = false;
    // Volts per point of each channel that took part (a channel that is off keeps no samples).
    std::vector<double> SamplesCh1;
    std::vector<double> SamplesCh2;
    std::int32_t SampleCountCh1 = 0;
    std::int32_t SampleCountCh2 = 0;
    std::int32_t TriggerIndexCh1 = 0;
    std::int32_t TriggerIndexCh2 = 0;

    // Sizes the sample arrays for the run its params describe, keeping the memory they already hold.
    void SizeForRun();
};

// The oscilloscope's and the spectrum's completion: runs on the main thread with the capture the worker
// filled.
using OscDoneHandler = std::function<void(std::shared_ptr<OscCapture>)>;

} // namespace quarvel

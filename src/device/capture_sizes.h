#pragma once
// The sizes of the device's buffered captures and of its generator table: what the workers read, the
// decoders unpack and the pages count. Every such size is named here once.

namespace quarvel {

// ---- Analog (oscilloscope, spectrum)

// Bytes of one buffered analog capture as the device sends it.
inline constexpr int OscCaptureBytes = 1412;
// Samples of a buffered analog capture that are used (half of them per channel with both channels on).
inline constexpr int OscCaptureSamples = 1126;
// The used samples cut to a power of two, which filtering and spectra need (half per channel with both on).
inline constexpr int OscTrimmedSamples = 1024;

// ---- Logic analyser

// Bytes a buffered logic-analyser capture spans: bytes 0-136 and 512-1919.
inline constexpr int LanCaptureBytes = 1920;
// Samples of a full buffered capture (bytes 0-135 and 512-1919).
inline constexpr int LanBufferSamples = 1544;
// Samples per bus of a full buffered capture with both buses captured.
inline constexpr int LanTwoBusSamples = LanBufferSamples / 2;
// Samples of a buffered capture at 2 and 2.667 MHz.
inline constexpr int LanHighRateSamples = 1160;
// The pre-trigger ring at 2 and 2.667 MHz, at the start of such a capture.
inline constexpr int LanHighRateRingSamples = 8;
// Samples of a buffered capture at 4, 6 and 8 MHz (bytes 0-127).
inline constexpr int LanFastRateSamples = 128;
// Steps of the pattern generator's table: one per sample of a full buffered capture, uploaded into the
// same two memories.
inline constexpr int GeneratorTableSize = LanBufferSamples;

} // namespace quarvel

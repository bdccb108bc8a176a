#pragma once
// Raw data decoding: the device's buffered analog capture (packed 10-bit samples with a pre-trigger ring)
// into volts, and its logic-analyser captures (device-specific byte orders) into time-ordered bus bytes.
// The pure decoders work on explicit inputs; OscDecodeBuffer applies them to an oscilloscope capture,
// LANDecodeBuffer to a logic-analyser capture.

#include "device/osc_capture.h"
#include "device/usb_params.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quarvel {

inline constexpr int RawAcqBufferSize = 2048; // at least the 1920 bytes a logic-analyser capture spans
inline constexpr int LanStageSize = 2048;     // a staged bus of a buffered capture
inline constexpr int LanCaptureBytes = 1920;  // bytes 0-136 and 512-1919 of a buffered capture

using TDataBus = std::vector<std::uint8_t>;

// ---- Analog
// ------------------------------------------------------------------------------------------------

// The four 10-bit samples of a 5-byte group h0 h1 h2 h3 L.
std::array<std::uint16_t, 4> DecodeSampleGroup(const std::uint8_t* group);

// The 1126 raw samples of a buffered capture in time order (pre-trigger ring unrolled). Reads only
// raw[0 .. 1411], whatever ring position the device sent.
std::array<std::uint16_t, OscCaptureSamples>
UnpackOscCapture(std::span<const std::uint8_t, OscCaptureBytes> raw, const OscParamBytes& block,
                 bool mode8Bit);

struct OscDecodeSetup {
    bool ch1On = false; // AcqCh1On
    bool ch2On = false; // AcqCh2On
    int passCount = 0;  // AcqPassCount
    TRActiveCalibration calibration;
    std::uint8_t rangeCodeCh2 = 9; // RangeCodeCh2
    bool mode8Bit = false;
    bool trimCh1 = false; // filtering on channel A, or a power of two requested
    bool trimCh2 = false;
};

struct OscDecodeCounts {
    std::int32_t countCh1 = 0;
    std::int32_t countCh2 = 0;
    std::int32_t triggerIndexCh1 = 0;
    std::int32_t triggerIndexCh2 = 0;
};

// Decodes into ch1 / ch2 (each at least 1126 entries) and returns the counts and trigger indexes.
OscDecodeCounts DecodeOscCapture(std::span<const std::uint8_t, OscCaptureBytes> raw,
                                 const OscParamBytes& block, const OscDecodeSetup& setup,
                                 std::span<double> ch1, std::span<double> ch2);

// Decodes the capture's RawAcqBuffer with the parameters it was built with into its SamplesCh1 /
// SamplesCh2, counts and trigger indexes. The filtering switches of the oscilloscope page also ask for
// power-of-two counts.
void OscDecodeBuffer(OscCapture& capture, bool TrimToPowerOfTwo, bool filtrationOnCh1 = false,
                     bool filtrationOnCh2 = false);

// ---- Logic analyser
// ----------------------------------------------------------------------------------------

std::uint8_t ReverseByteBits(std::uint8_t B);

struct LanStaged {
    std::array<std::uint8_t, LanStageSize> busA{};
    std::array<std::uint8_t, LanStageSize> busB{};
    std::int32_t busACount = 0;
    std::int32_t busBCount = 0;
    std::int32_t preTrgCount = 0;
};

// A buffered capture (block byte 0 at most 5) in time order. Reads only raw[0 .. 1919].
LanStaged DecodeLanBuffer(std::span<const std::uint8_t, LanCaptureBytes> raw, const LanParamBytes& block,
                          bool busAInverse);

// A streamed capture: puts the pre-trigger ring of busA (newest byte at triggerIndex) in time order and
// applies the bit reversal. Works in place; indexes outside the data leave the ring as it is. Returns whether
// the ring was reordered.
bool ArrangeLanStream(TDataBus& busA, std::int32_t preTrgCount, std::int32_t triggerIndex, bool triggerOn,
                      bool busAInverse);

struct LanCapture;

// Decodes a logic-analyser capture: its RawAcqBuffer into BusAData / BusBData for a buffered reading,
// BusAData in place for a streamed one.
void LANDecodeBuffer(LanCapture& capture);

} // namespace quarvel

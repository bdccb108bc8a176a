#pragma once
// Raw data decoding: the device's buffered analog capture (packed 10-bit samples with a pre-trigger ring)
// into volts, and its logic-analyser captures (device-specific byte orders) into time-ordered bus bytes.
// The pure decoders work on explicit inputs; OscDecodeBuffer applies them to an oscilloscope capture,
// LANDecodeBuffer to a logic-analyser capture.

#include "device/capture_sizes.h"
#include "device/osc_capture.h"
#include "device/usb_params.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

namespace quarvel {

inline constexpr int RawAcqBufferSize = 2048; // at least the 1920 bytes a logic-analyser capture spans
inline constexpr int LanStageSize = 2048;     // a staged bus of a buffered capture

// Bus bytes are std::vector's usual bytes, except that ResizeForOverwrite can grow a bus without writing
// the new bytes: a loaded half gigabyte is read straight into its array, not zero-filled first.
struct BusByteForOverwrite {
    // Only where the library assigns instead of constructing (inserting before existing bytes, which
    // ResizeForOverwrite never does) is the byte written, as 0.
    constexpr operator std::uint8_t() const noexcept { return 0; }
};

template <class T> class BusAllocator : public std::allocator<T> {
public:
    using value_type = T;
    template <class U> struct rebind { using other = BusAllocator<U>; };
    BusAllocator() noexcept = default;
    template <class U> BusAllocator(const BusAllocator<U>&) noexcept {}
    // Every other construction is the ordinary one (value-initialised, copied).
    template <class U> void construct(U*, BusByteForOverwrite) noexcept {}
};

using TDataBus = std::vector<std::uint8_t, BusAllocator<std::uint8_t>>;

// Makes the bus `size` bytes long. Bytes it had are kept; the added ones are left unwritten, for a caller
// that overwrites them all before anyone reads them.
void ResizeForOverwrite(TDataBus& bus, std::size_t size);

// ---- Analog
// ------------------------------------------------------------------------------------------------

// The four 10-bit samples of a 5-byte group h0 h1 h2 h3 L.
std::array<std::uint16_t, 4> DecodeSampleGroup(const std::uint8_t* group);

// The OscCaptureSamples raw samples of a buffered capture in time order (pre-trigger ring unrolled). Reads
// only raw[0 .. 1411], whatever ring position the device sent.
std::array<std::uint16_t, OscCaptureSamples>
UnpackOscCapture(std::span<const std::uint8_t, OscCaptureBytes> raw, const OscParamBytes& block,
                 bool mode8Bit);

// Whether a buffered capture keeps its format where the format can tell: the write position of a
// triggered capture's pre-trigger ring lies within the ring. The samples themselves can be any values.
bool OscCaptureWellFormed(std::span<const std::uint8_t, OscCaptureBytes> raw, const OscParamBytes& block);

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

// Decodes into ch1 / ch2 (each at least OscCaptureSamples entries) and returns the counts and trigger
// indexes.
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

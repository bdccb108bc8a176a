#pragma once
// SPI traffic on three logic lines without chip select: bytes framed by counting eight sampling edges of the
// clock from a start sample, and the encoder that writes clock and data into the generator table.

#include "device/lan_store.h"
#include "device/lan_uart_code.h"

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

namespace quarvel {

struct SpiFraming {
    int polarity = 0; // idle level of the clock: 0 low, 1 high
    int phase = 0;    // 0: first clock edge samples, 1: second
    bool lsbFirst = false;
    // Rising clock edges sample when polarity and phase agree.
    bool RisingSamples() const { return polarity == phase; }
};

struct SpiDecodedPair {
    std::uint8_t miso = 0;
    std::uint8_t mosi = 0;
    std::int64_t index = 0; // sample of the byte's first sampling edge
    double misoTime = 0.0;  // seconds, half a clock period before that edge
    double mosiTime = 0.0;
};

enum class SpiDecodeOutcome { Decoded, NoData, StartBeyondData };
struct SpiDecode {
    SpiDecodeOutcome outcome = SpiDecodeOutcome::Decoded;
    double halfPeriod = 0.0; // seconds: mean time between clock changes
    // The clock ran from the line's start through the marker without a pause: the bytes are counted from
    // the marker and may be framed wrongly.
    bool framingUnknown = false;
    std::vector<SpiDecodedPair> pairs;
};
// Reads the three lines up to the end of the shortest of them and lists the bytes whose first sampling edge
// follows sample `start`, framed from the start of their transfer. A trailing part of a byte is not listed;
// at most kLanDecodeMaxRows pairs.
SpiDecode SpiDecodeLines(const LanChannelView& sck, const LanChannelView& mosi, const LanChannelView& miso,
                         std::int64_t start, const SpiFraming& framing);

enum class SpiRateError { None, NotInteger, OutOfRange };
struct SpiRate {
    SpiRateError error = SpiRateError::None;
    int kHz = 0;
    double ClockPeriod() const { return 0.001 / kHz; }
};
// The encoder's clock rate in kHz: an integer of 5..1000.
SpiRate ParseSpiRate(const QString& text);

enum class SpiEncodeError {
    None,
    NoGenerator,
    MosiNotOnBusB,
    SckNotOnBusB,
    SameLine,
    Rate,
    TooFewSteps,
    NoBytes
};
struct SpiEncodeCheck {
    SpiEncodeError error = SpiEncodeError::None;
    int neededRate = 0; // TooFewSteps: 2 x rate, kHz
};
SpiEncodeCheck SpiCheckEncode(bool generatorMode, int mosiLine, int sckLine, const SpiRate& rate,
                              double stepPeriod, std::size_t byteCount);

// Writes bytes (at most kLanEncodeMaxBytes) as clock and data on lines B.sckBit and B.mosiBit from step
// `start`; outside them data idles high and the clock at its idle level. Returns the first step of each
// written byte.
std::vector<std::int64_t> SpiEncode(std::span<std::uint8_t> table, int sckBit, int mosiBit,
                                    std::span<const std::uint8_t> bytes, std::int64_t start,
                                    double clockPeriod, double stepPeriod, const SpiFraming& framing);

} // namespace quarvel

#pragma once
// Asynchronous serial traffic on a logic line: decoding bytes, estimating the speed and writing frames into
// the generator table. Plain code over sample spans; the UART window reads its controls into these structs
// and shows what comes back.

#include "device/lan_store.h"

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

namespace quarvel {

// Rows of a protocol table, as many as a decode lists per line.
inline constexpr int kLanDecodeMaxRows = 20001;
// Bytes an encoder takes from its table.
inline constexpr int kLanEncodeMaxBytes = 2048;

struct LanDecodedByte {
    std::uint8_t value = 0;
    std::int64_t index = 0; // first sample of the byte
    double time = 0.0;      // seconds
};

// The speed items of the baud combo, in list order.
const std::vector<int>& UartBaudItems();

enum class UartSpeedError { None, NotInteger, OutOfRange };
struct UartSpeed {
    UartSpeedError error = UartSpeedError::None;
    int baud = 0;
    double BitTime() const { return 1.0 / baud; }
};
// The speed typed into the baud combo: an integer of 300..115200.
UartSpeed ParseUartSpeed(const QString& text);

struct UartFraming {
    int dataBits = 8; // 5..8
    int parity = 0;   // 0 none, 1 even, 2 odd
    int stopBits = 1; // 1 or 2
};

struct UartLineDecode {
    bool tooFewSamples = false; // two samples per bit or fewer
    int neededRate = 0;         // then: the sampling frequency needed, Hz
    std::vector<LanDecodedByte> bytes;
};
// Decodes a line from sample `start` (where a marker lies) with bit time bitTime seconds: the frames are
// found from the last idle stretch of a frame's length before `start` (else from the line's first sample),
// and those whose start bit ends after `start` are listed. Bits are voted over all their samples; the parity
// bit is skipped unread; a frame whose stop bit is 0 is dropped and decoding goes on one bit after its false
// start; a frame cut by the end of the line is dropped. At most kLanDecodeMaxRows bytes.
UartLineDecode UartDecodeLine(const LanChannelView& line, std::int64_t start, double bitTime,
                              const UartFraming& framing);

enum class UartEstimateError { None, NoData, TooFewPulses, TooFewSamples };
struct UartEstimate {
    UartEstimateError error = UartEstimateError::None;
    double rate = 0.0; // baud, snapped to a close list item, rounded to an integer
};
// The speed from the shortest low pulses of a line and the pulses of about that length.
UartEstimate UartEstimateSpeed(const LanChannelView& line);
// The estimate as the speed box shows it, a whole number; empty when it is no speed at all (beyond what any
// capture can measure, or not a number).
QString UartRateText(double rate);

enum class UartEncodeError { None, NoGenerator, TxdNotOnBusB, Speed, TooFewSteps, NoBytes };
struct UartEncodeCheck {
    UartEncodeError error = UartEncodeError::None;
    int neededRate = 0; // TooFewSteps: 2 x baud
};
// What must hold before frames are written, in the order the window reports it.
UartEncodeCheck UartCheckEncode(bool generatorMode, int txdLine, const UartSpeed& speed, double stepPeriod,
                                std::size_t byteCount);

// Writes the frames of bytes (at most kLanEncodeMaxBytes of them) without gaps into line B.`lineBit` of
// table from step `start` on; the line idles high in every other step, other lines keep their levels.
// Returns the step where each written frame starts.
std::vector<std::int64_t> UartEncode(std::span<std::uint8_t> table, int lineBit,
                                     std::span<const std::uint8_t> bytes, std::int64_t start, double bitTime,
                                     double stepPeriod, const UartFraming& framing);

} // namespace quarvel

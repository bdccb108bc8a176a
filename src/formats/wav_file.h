#pragma once
// Analog traces as WAVE sound files: 32-bit IEEE float samples in volts (format 3, with the fact chunk the
// format asks for), one channel per trace that is on, interleaved.

#include "formats/analog_export.h"

#include <QByteArray>

#include <cstdint>

class QIODevice;

namespace formats {

// The header's fixed part: RIFF, "fmt " (18 bytes), "fact" and the data chunk's header.
inline constexpr std::uint32_t kWavHeaderBytes = 58;
// The largest data chunk a RIFF size of 32 bits leaves room for.
inline constexpr std::uint64_t kWavMaxDataBytes = 0xFFFFFFFFull - (kWavHeaderBytes - 8);

enum class WavFault {
    None,
    NoChannel,  // no trace with a value
    RateTooLow, // a sample rate below 1 Hz: the header holds whole hertz
    TooLarge,   // the samples pass the format's 4 GiB
};

// The plan of a file: the rate the header states (the trace's rate rounded to whole hertz), frames and
// channels, or why the trace cannot be written.
struct WavPlan {
    WavFault fault = WavFault::None;
    std::uint32_t rate = 0;
    double exactRate = 0.0;
    std::uint64_t frames = 0;
    int channels = 0;
    std::uint64_t DataBytes() const { return frames * static_cast<std::uint64_t>(channels) * 4; }
};
WavPlan PlanWav(const AnalogExport& trace);

// The header of a file of that many frames.
QByteArray WavHeader(int channels, std::uint32_t rate, std::uint64_t frames);

// Writes the file in pieces (a channel without a value at a frame, where the traces do not start together,
// holds 0). False when the plan has a fault or a write fails.
bool WriteWav(QIODevice& out, const AnalogExport& trace);
QByteArray WavBytes(const AnalogExport& trace);

} // namespace formats

/*
 * Writes analog traces as 32-bit float WAV files. PlanWav counts the channels that have values,
 * takes the trace's rows as frames and rounds 1/step to a whole sample rate. WriteWav then emits
 * the header and the interleaved frames, flushing in pieces so memory stays bounded. WavBytes
 * collects the same output in memory.
 */
#include "formats/wav_file.h"

#include <QBuffer>
#include <QIODevice>

#include <bit>
#include <cmath>

namespace formats {

namespace {

// Frames gather in one buffer that is written out each time it reaches a mebibyte.
constexpr qsizetype kWavPieceBytes = qsizetype{1} << 20;

// WAV fields are little-endian: low byte first.
void Put16(QByteArray& out, std::uint16_t v) {
    out.append(static_cast<char>(v & 0xFF)).append(static_cast<char>(v >> 8));
}

void Put32(QByteArray& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((v >> shift) & 0xFF));
}

} // namespace

WavPlan PlanWav(const AnalogExport& trace) {
    WavPlan plan;
    for (const AnalogChannel& c : trace.channels)
        if (!c.values.empty()) ++plan.channels;
    plan.frames = static_cast<std::uint64_t>(trace.Rows());
    if (plan.channels == 0 || plan.frames == 0) {
        plan.fault = WavFault::NoChannel;
        return plan;
    }
    plan.exactRate = trace.step > 0.0 ? 1.0 / trace.step : 0.0;
    const double rounded = std::round(plan.exactRate);
    // The negated test also refuses NaN, and the rate must fit the 32-bit field. A step of 2 s
    // gives 0.5, which rounds up to 1 and passes; a step of 3 s rounds to 0 and is refused.
    if (!(rounded >= 1.0) || rounded > 4294967295.0) {
        plan.fault = WavFault::RateTooLow;
        return plan;
    }
    plan.rate = static_cast<std::uint32_t>(rounded);
    if (plan.DataBytes() > kWavMaxDataBytes) plan.fault = WavFault::TooLarge;
    return plan;
}

QByteArray WavHeader(int channels, std::uint32_t rate, std::uint64_t frames) {
    // One frame holds four bytes per channel, so a stereo frame is 8 bytes.
    const auto blockAlign = static_cast<std::uint16_t>(channels * 4);
    const auto dataBytes = static_cast<std::uint32_t>(frames * blockAlign);
    QByteArray h;
    h.reserve(kWavHeaderBytes);
    h.append("RIFF");
    // The RIFF size counts every byte after its own 8-byte preamble.
    Put32(h, kWavHeaderBytes - 8 + dataBytes);
    h.append("WAVE");
    h.append("fmt ");
    // The 18-byte format chunk includes the zero extension size. Float formats also carry the fact
    // chunk with the frame count.
    Put32(h, 18);
    Put16(h, 3); // IEEE float
    Put16(h, static_cast<std::uint16_t>(channels));
    Put32(h, rate);
    Put32(h, rate * blockAlign);
    Put16(h, blockAlign);
    Put16(h, 32);
    Put16(h, 0); // no extension
    h.append("fact");
    Put32(h, 4);
    Put32(h, static_cast<std::uint32_t>(frames));
    h.append("data");
    Put32(h, dataBytes);
    return h;
}

bool WriteWav(QIODevice& out, const AnalogExport& trace) {
    const WavPlan plan = PlanWav(trace);
    if (plan.fault != WavFault::None) return false;
    std::vector<const AnalogChannel*> channels;
    for (const AnalogChannel& c : trace.channels)
        if (!c.values.empty()) channels.push_back(&c);
    QByteArray piece = WavHeader(plan.channels, plan.rate, plan.frames);
    piece.reserve(kWavPieceBytes + 64);
    for (std::uint64_t i = 0; i < plan.frames; ++i) {
        for (const AnalogChannel* c : channels) {
            // The offset delays a channel: with offset 2, frames 0 and 1 are 0.0 and frame 2 is
            // values[0].
            const std::int64_t k = static_cast<std::int64_t>(i) - c->offset;
            const float v = k >= 0 && k < static_cast<std::int64_t>(c->values.size())
                                ? static_cast<float>(c->values[static_cast<size_t>(k)])
                                : 0.0f;
            Put32(piece, std::bit_cast<std::uint32_t>(v));
        }
        if (piece.size() >= kWavPieceBytes) {
            if (out.write(piece) != piece.size()) return false;
            piece.clear();
        }
    }
    return piece.isEmpty() || out.write(piece) == piece.size();
}

QByteArray WavBytes(const AnalogExport& trace) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // A trace PlanWav refuses gives an empty array, since nothing is written.
    WriteWav(buffer, trace);
    return buffer.data();
}

} // namespace formats

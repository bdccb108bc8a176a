#pragma once

#include <QByteArray>

#include <optional>

namespace quarvel::sound {

// PCM samples of a wave file as they are stored: 8-bit unsigned or 16-bit signed little-endian,
// interleaved channels.
struct WaveData {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    QByteArray samples;
};

// A RIFF/WAVE file with a PCM format chunk (8 or 16 bits, 1 or 2 channels, any rate) and a data chunk.
// Every chunk size is checked against the bytes there are; anything else gives nothing.
std::optional<WaveData> ParseWave(const QByteArray& file);

} // namespace quarvel::sound

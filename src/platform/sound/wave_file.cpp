/*
 * Reads a RIFF/WAVE image held in memory into WaveData by walking its chunks from offset 12. Each
 * chunk's id and little-endian size are read; a "fmt " chunk fills and checks the format, and the
 * first "data" chunk after it takes the samples and ends the walk. Chunks with other ids are
 * skipped.
 */
#include "platform/sound/wave_file.h"

#include <cstdint>

namespace quarvel::sound {

namespace {

// Little-endian reads; callers keep the bytes they read inside the array.
uint32_t U32(const QByteArray& b, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const QByteArray& b, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

std::optional<WaveData> ParseWave(const QByteArray& file) {
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") return std::nullopt;
    WaveData wave;
    bool haveFormat = false, haveData = false;
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const uint64_t size = U32(file, at + 4);
        const qsizetype body = at + 8;
        // The size is held in 64 bits and compared with the bytes left, so a size near 4 GiB is
        // rejected rather than wrapping.
        if (size > uint64_t(file.size() - body)) return std::nullopt; // a chunk that runs past the file
        if (id == "fmt ") {
            if (size < 16) return std::nullopt;
            const uint16_t format = U16(file, body);
            wave.channels = U16(file, body + 2);
            wave.sampleRate = static_cast<int>(U32(file, body + 4));
            wave.bitsPerSample = U16(file, body + 14);
            if (format != 1 || (wave.channels != 1 && wave.channels != 2) ||
                (wave.bitsPerSample != 8 && wave.bitsPerSample != 16) || wave.sampleRate <= 0 ||
                wave.sampleRate > 384000)
                return std::nullopt;
            haveFormat = true;
        } else if (id == "data") {
            // A data chunk before the format chunk rejects the file, since the frame size is not
            // yet known.
            if (!haveFormat) return std::nullopt;
            const qsizetype frame = wave.channels * wave.bitsPerSample / 8;
            // The samples are cut to whole frames, e.g. 1001 bytes of 16-bit stereo (4-byte
            // frames) keep 1000.
            wave.samples = file.mid(body, static_cast<qsizetype>(size) / frame * frame);
            haveData = true;
            break;
        }
        // E.g. a 3-byte chunk at offset 12 moves the walk on to 12 + 8 + 3 + 1 = 24.
        at = body + static_cast<qsizetype>(size) + (size & 1); // chunks are padded to even sizes
    }
    if (!haveData) return std::nullopt;
    return wave;
}

} // namespace quarvel::sound

#pragma once
// Edges and pulse lengths of the eight lines of a bus, and their texts for the statistics window.

#include <QString>
#include <array>
#include <cstdint>
#include <span>

namespace quarvel {

struct LANLineStat {
    std::int64_t rising = 0;
    std::int64_t falling = 0;
    double highMin = 0.0, highMax = 0.0, highMean = 0.0; // us
    double lowMin = 0.0, lowMax = 0.0, lowMean = 0.0;    // us
    double frequency = 0.0;                              // kHz
};
using LANLineStats = std::array<LANLineStat, 8>;

// Samples [0, count) of data, period seconds apart. Only pulses between two edges of a line are measured.
LANLineStats LANStatCompute(std::span<const std::uint8_t> data, std::int64_t count, double period);

struct LANStatUnits {
    QString us, ms, Hz, kHz;
};
struct LANStatTexts {
    QString rising, falling, highMin, highMax, highMean, lowMin, lowMax, lowMean, frequency;
};
// Pulse lengths in milliseconds once their mean passes 2000 us, the frequency in hertz below 0.9 kHz; fewer
// decimals for larger values.
LANStatTexts LANStatFormat(const LANLineStat& s, const LANStatUnits& units);
// The texts of a bus's eight lines; the figures of a column (one figure over the lines) that share a unit
// take one number of decimals.
std::array<LANStatTexts, 8> LANStatFormatBus(const LANLineStats& stats, const LANStatUnits& units);

} // namespace quarvel

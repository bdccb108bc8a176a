#pragma once

#include <cstdint>
#include <span>

namespace quarvel {

// Window kinds as the spectrum page numbers them; any other kind leaves the data unchanged.
enum : std::uint8_t {
    WindowNone = 0,
    WindowHamming = 1,
    WindowHann = 2,
    WindowBlackman = 3,
    WindowBlackmanHarris = 4,
};

// Multiplies the samples in place by the periodic window Kind over Data.size() samples.
void ApplyWindow(std::span<double> Data, std::uint8_t Kind);

} // namespace quarvel

#pragma once

#include <cstddef>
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

// The window's coherent gain: the mean of its samples (1 for no window). Dividing a windowed spectrum by it
// gives a sine that lies on a bin the same amplitude whatever the window.
double WindowCoherentGain(std::uint8_t Kind);

// Magnitude of the window's response, relative to its peak, at `offset` bins from a tone's frequency, for a
// transform of `count` points (the tone's mirror image at the negative frequency is left out).
double WindowResponse(std::uint8_t Kind, double offset, std::size_t count);

} // namespace quarvel

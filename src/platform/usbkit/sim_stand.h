#pragma once

#include "platform/usbkit/sim_signals.h"

#include <cstdint>
#include <span>

namespace quarvel::usbkit {

class SimDevice;
struct SimState;

// The calibration stand the simulated device sits on. While the calibration window selects (request 16 with
// a non-zero byte), both analog inputs carry a DC reference instead of their signals. Bits 0-1 of the byte
// choose the range: 2 the K = 1/20 range, 1 the K = 1/2 range. Each select for the same range moves the stand
// to the next reference of that range's list (after the last it starts again); a select for the other range
// starts its list from the first. The README lists both lists.
std::span<const double> SimStandReferences(uint8_t select);
// The reference the stand applies now; 0 when no range is selected.
double SimStandReference(const SimState& state);
// What the analog inputs carry: the stand's reference on both channels while a range is selected, else the
// device's own signals.
SimSignals SimStandInputs(const SimState& state);

// Request 16 as the stand sees it (replaces the plain select).
void InstallCalibrationStand(SimDevice& device);

} // namespace quarvel::usbkit

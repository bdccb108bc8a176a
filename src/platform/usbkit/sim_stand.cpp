/*
 * Models the calibration stand on the simulated device. Request 16 stores the select byte and
 * either advances or restarts a step counter in the device state. The analog inputs are then
 * replaced by a DC level taken from one of two voltage lists, chosen by bits 0-1 of that byte, at
 * the step modulo the list's length.
 */
#include "platform/usbkit/sim_stand.h"

#include "platform/usbkit/sim_device.h"

#include <array>

namespace quarvel::usbkit {

namespace {

// Request number whose Application-mode handler the stand replaces.
constexpr uint8_t kStandCalibSelect = 16;

// Volts, in the order the stand applies them.
constexpr std::array<double, 18> kRangeK = {1.0,  2.0,  3.0,  4.0,  5.0,  6.0,  8.0,   10.0,  12.0,
                                            14.0, 16.0, 18.0, 20.0, -2.0, -5.0, -10.0, -15.0, -20.0};
constexpr std::array<double, 10> kRangeKx10 = {0.2, 0.5, 0.8, 1.0, 1.5, 2.0, -0.5, -1.0, -1.5, -2.0};

} // namespace

std::span<const double> SimStandReferences(uint8_t select) {
    // Only bits 0-1 count. Values 2 and 1 choose a list; 0 and 3 give an empty span, which the
    // callers below read as no range selected.
    switch (select & 3) {
    case 2:
        return kRangeK;
    case 1:
        return kRangeKx10;
    default:
        return {};
    }
}

double SimStandReference(const SimState& state) {
    const std::span<const double> list = SimStandReferences(state.calibSelect);
    if (list.empty()) return 0.0;
    // The modulo wraps the step: with kRangeKx10 (10 entries), step 12 gives index 2, 0.8 V.
    return list[state.standStep % list.size()];
}

SimSignals SimStandInputs(const SimState& state) {
    SimSignals inputs = state.inputs;
    // With no range selected, the device's own signals pass through unchanged.
    if (SimStandReferences(state.calibSelect).empty()) return inputs;
    // Every analog channel gets the same DC level: the reference goes in the third field and the
    // others are zero.
    for (SimAnalogSignal& channel : inputs.analog)
        channel = SimAnalogSignal{SimWaveform::DC, 0.0, SimStandReference(state), 0.0};
    return inputs;
}

void InstallCalibrationStand(SimDevice& device) {
    device.SetHandler(SimDevice::Mode::Application, kStandCalibSelect, [](SimDevice& d, const SimRequest& r) {
        // A request without a byte leaves both the select and the step as they were.
        if (r.data.empty()) return;
        SimState& s = d.State();
        const uint8_t select = r.data[0];
        // Only bits 0-1 are compared. Select 6 after 2 counts as the same range and advances the
        // step; 1 after 2, or 2 after a deselecting 0, restarts at step 0.
        const bool sameRange = (s.calibSelect & 3) == (select & 3);
        s.standStep = sameRange ? s.standStep + 1 : 0;
        s.calibSelect = select;
    });
}

} // namespace quarvel::usbkit

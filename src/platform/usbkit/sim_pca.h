#pragma once
// The simulated device's frequency/PWM generator on lines B.0-B.4 (request 15).

#include "platform/usbkit/sim_signals.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace quarvel::usbkit {

class SimDevice;

// What a 30-byte block makes the five lines do. "PCAOK" with a channel "OK": 'F' a square wave of
// 1,000,000 / value Hz (0 meaning 256), 'B' PWM of 7.8125 kHz, high for (1 - value / 256) of each period;
// "--" releases the line, and so does the "-----" header for all of them. Nothing for any other header
// or a short block (the device ignores it).
std::optional<std::array<std::optional<SimDigitalLine>, 5>> SimPcaDrive(std::span<const std::uint8_t> block);

// Installs request 15 into the application firmware.
void InstallPcaFirmware(SimDevice& device);

} // namespace quarvel::usbkit

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace quarvel::usbkit {

class SimDevice;

// zlib's CRC-32.
uint32_t Crc32(std::span<const uint8_t> bytes);

// The version record (major, minor, day, month, year) of a valid application image in the flash: "QVFW", a
// length of at most 16384 and the CRC-32 of bytes 10 .. length-1; nothing for anything else.
std::optional<std::array<uint8_t, 5>> ValidImageVersion(std::span<const uint8_t> flash);

// The boot loader's requests: 6 erases the flash and empties the page buffer; 4 (value 0, 64 .. 448, exactly
// 64 bytes) fills one slot of the page buffer; 5 (value: a page offset, a multiple of 512 below 16384)
// programs the page when all eight slots were loaded since the last program request and the page was erased,
// and replies its status (0 programmed); 3 starts the application when the flash holds a valid image (with
// that image's version), else stays in the boot loader.
void InstallBootLoader(SimDevice& device);

} // namespace quarvel::usbkit

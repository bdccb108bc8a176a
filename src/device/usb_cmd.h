#pragma once

#include "device/usb.h"

#include <array>
#include <cstdint>
#include <optional>

// The device's vendor requests and the short request sequences.
namespace quarvel {

// Request codes. Codes 3 to 6 mean other things to the boot loader (4 only there); 13 is not used.
enum DeviceCommand : uint8_t {
    cmdGetID = 0,
    cmdLedOn = 1,
    cmdLedOff = 2,
    cmdBootLoader = 3,
    cmdLoadPage = 4,
    cmdSetAnalogParams = 5,
    cmdProgramPage = 5,
    cmdReadBuffer = 6,
    cmdBeginProgramming = 6,
    cmdSetLANParams = 7,
    cmdWriteMemory = 8,
    cmdReleaseOutputs = 9,
    cmdGetVersion = 10,
    cmdReadCalibration = 11,
    cmdStoreCalibration = 12,
    cmdI2CTransfer = 14,
    cmdSetPCA = 15,
    cmdCalibSelect = 16,
    cmdSetCoupling = 17,
};

// Identity bytes.
constexpr uint8_t kIdApplication = 0xAA;
constexpr uint8_t kIdBootLoader = 0x55;

// One request as one step: under the request lock, sets the request byte and (only where given) the value
// and index fields of the link's SetupPacket, then UsbWrite of the data (the link's UsbOutBuffer with length
// 0 when none). Fields not given keep what the previous sender left. Returns UsbWrite's byte count.
int32_t SendRequest(uint8_t request, const uint8_t* data = nullptr, int32_t length = 0,
                    std::optional<uint16_t> value = std::nullopt,
                    std::optional<uint16_t> index = std::nullopt);

// Identify: request 0, pause 50 ms (unless pause is false, as for the test button), read 1 byte into
// the link's UsbInBuffer. Returns the identity byte, or 0 when the read did not deliver exactly one byte.
uint8_t Identify(bool pause = true);
// Request 10, pause 10 ms, read 5 bytes. Returns the bytes read; version is set only when all 5 arrived.
int32_t ReadFirmwareVersion(TRFirmwareVersion& version);

int32_t LedOn();
int32_t LedOff();
int32_t SwitchToBootLoader(); // in the boot loader the same request starts the application
int32_t LANSetOutputs();      // the device stops driving the bus B lines
int32_t CalibSelect(uint8_t selection);
int32_t SetCoupling(uint8_t coupling);

// The calibration-select byte: 2 for a K = 1/20 range, else 1; plus 4 when the point's reference voltage is
// not above 0 (no number counts as 1.0).
uint8_t CalibSelectByte(bool kRangeSelected, std::optional<double> referenceVoltage);
// The coupling byte: bit 6 when channel A's coupling button is up, bit 5 when channel B's is.
uint8_t CouplingByte(bool ch1ButtonUp, bool ch2ButtonUp);

} // namespace quarvel

/*
 * Wraps the device's vendor requests into single steps over the device link. SendRequest fills the
 * shared setup packet and writes through UsbWrite inside one RequestScope. The queries keep their
 * own scope across request, pause and read, so no request from another thread falls between a
 * request and its reply. The remaining commands send a request with no data or one byte, and two
 * helpers build those bytes.
 */
#include "device/usb_cmd.h"

#include <cmath>

namespace quarvel {

// A null data pointer sends the link's UsbOutBuffer with the given length, so a caller can fill
// that buffer first.
int32_t SendRequest(uint8_t request, const uint8_t* data, int32_t length, std::optional<uint16_t> value,
                    std::optional<uint16_t> index) {
    RequestScope scope;
    TRDeviceLink& link = DeviceLink();
    link.SetupPacket.request = request;
    if (value) link.SetupPacket.value = *value;
    if (index) link.SetupPacket.index = *index;
    return UsbWrite(data ? data : link.UsbOutBuffer.data(), length);
}

uint8_t Identify(bool pause) {
    RequestScope scope;
    TRDeviceLink& link = DeviceLink();
    link.UsbInBuffer[0] = 0; // a read that delivers nothing must not leave an old identity behind
    SendRequest(cmdGetID);
    if (pause) Pause(50);
    const int32_t n = UsbRead(link.UsbInBuffer.data(), 1);
    // The identity counts only when exactly one byte arrived with a successful status.
    return n == 1 && link.LastReadStatus == usbkit::kStatusSuccess ? link.UsbInBuffer[0] : 0;
}

int32_t ReadFirmwareVersion(TRFirmwareVersion& version) {
    RequestScope scope;
    SendRequest(cmdGetVersion);
    Pause(10);
    std::array<uint8_t, 5> reply{};
    const int32_t n = UsbRead(reply.data(), static_cast<int32_t>(reply.size()));
    // A short reply leaves version as it was.
    if (n == 5) version = {reply[0], reply[1], reply[2], reply[3], reply[4]};
    return n;
}

int32_t LedOn() {
    return SendRequest(cmdLedOn);
}
int32_t LedOff() {
    return SendRequest(cmdLedOff);
}
int32_t SwitchToBootLoader() {
    return SendRequest(cmdBootLoader);
}
int32_t LANSetOutputs() {
    return SendRequest(cmdReleaseOutputs);
}

int32_t CalibSelect(uint8_t selection) {
    return SendRequest(cmdCalibSelect, &selection, 1);
}

int32_t SetCoupling(uint8_t coupling) {
    return SendRequest(cmdSetCoupling, &coupling, 1);
}

// Example: K range with reference -0.5 gives 2 | 4 = 6. No value, or NaN, counts as 1.0 and gives
// 1 or 2.
uint8_t CalibSelectByte(bool kRangeSelected, std::optional<double> referenceVoltage) {
    double ue = referenceVoltage.value_or(1.0);
    if (std::isnan(ue)) ue = 1.0;
    return static_cast<uint8_t>((kRangeSelected ? 2 : 1) | (ue > 0 ? 0 : 4));
}

uint8_t CouplingByte(bool ch1ButtonUp, bool ch2ButtonUp) {
    // Both buttons up gives 0x60.
    return static_cast<uint8_t>((ch1ButtonUp ? 0x40 : 0) | (ch2ButtonUp ? 0x20 : 0));
}

} // namespace quarvel

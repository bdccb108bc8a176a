#include "device/calibration.h"

#include "device/usb_cmd.h"

#include <cmath>
#include <cstring>

namespace quarvel {

std::array<uint8_t, kCalibrationBlockSize> CalibrationBlock{};
TRCalibCoefs CalibCoefs = kStartCalibCoefs;
uint8_t CalibDeviceType = kDeviceTypeNotSet;
uint16_t CalibDeviceNumber = 0;

namespace {

double GetDouble(const uint8_t* at) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(at[i]) << (8 * i);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void PutDouble(uint8_t* at, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

using Block = std::array<uint8_t, kCalibrationBlockSize>;

// Request 11, pause 100 ms, read the record.
int32_t ReadRecord(Block& into) {
    RequestScope scope;
    SendRequest(cmdReadCalibration);
    Pause(100);
    return UsbRead(into.data(), kCalibrationBlockSize);
}

} // namespace

bool CalibrationBlank(const Block& block) {
    return block[0] == 0xFF;
}

TRCalibCoefs CoefsFromBlock(const Block& b) {
    return {GetDouble(&b[0]),  GetDouble(&b[8]),  GetDouble(&b[16]), GetDouble(&b[24]),
            GetDouble(&b[32]), GetDouble(&b[40]), GetDouble(&b[48]), GetDouble(&b[56])};
}

void CoefsToBlock(const TRCalibCoefs& c, Block& b) {
    const double values[8] = {c.Ch1K_U0, c.Ch1K_K, c.Ch1Kx10_U0, c.Ch1Kx10_K,
                              c.Ch2K_U0, c.Ch2K_K, c.Ch2Kx10_U0, c.Ch2Kx10_K};
    for (int i = 0; i < 8; ++i)
        PutDouble(&b[8 * i], values[i]);
}

uint8_t DeviceTypeFromBlock(const Block& b) {
    return b[kCalibDeviceTypeOffset];
}

uint16_t DeviceNumberFromBlock(const Block& b) {
    return static_cast<uint16_t>(b[kCalibDeviceNumberOffset] | b[kCalibDeviceNumberOffset + 1] << 8);
}

bool CoefsValid(const TRCalibCoefs& c) {
    const double values[8] = {c.Ch1K_U0, c.Ch1K_K, c.Ch1Kx10_U0, c.Ch1Kx10_K,
                              c.Ch2K_U0, c.Ch2K_K, c.Ch2Kx10_U0, c.Ch2Kx10_K};
    const TRCalibCoefs& s = kStartCalibCoefs;
    const double start[8] = {s.Ch1K_U0, s.Ch1K_K, s.Ch1Kx10_U0, s.Ch1Kx10_K,
                             s.Ch2K_U0, s.Ch2K_K, s.Ch2Kx10_U0, s.Ch2Kx10_K};
    // The dividers and the converter spread by a few per cent between devices; a coefficient off by more
    // than a factor of two is a damaged record, not a calibration.
    for (int i = 0; i < 8; ++i)
        if (!(values[i] >= start[i] / kCalibPlausibleFactor && values[i] <= start[i] * kCalibPlausibleFactor))
            return false;
    return true;
}

int32_t ReadCalibration(CalibrationReadStatus* status) {
    Block record{};
    const int32_t n = ReadRecord(record);
    CalibrationReadStatus result;
    if (n != kCalibrationBlockSize || LastReadStatus != usbkit::kStatusSuccess) {
        result = CalibrationReadStatus::ReadFailed;
    } else {
        CalibrationBlock = record;
        if (CalibrationBlank(record)) {
            result = CalibrationReadStatus::Blank;
            CalibDeviceType = kDeviceTypeNotSet;
        } else if (!CoefsValid(CoefsFromBlock(record))) {
            result = CalibrationReadStatus::Invalid;
        } else {
            result = CalibrationReadStatus::Taken;
            CalibCoefs = CoefsFromBlock(record);
            CalibDeviceType = DeviceTypeFromBlock(record);
            CalibDeviceNumber = DeviceNumberFromBlock(record);
        }
    }
    if (status) *status = result;
    return n;
}

void PrepareCalibrationBlock(const TRCalibCoefs& coefs, uint8_t deviceType, uint16_t deviceNumber) {
    CoefsToBlock(coefs, CalibrationBlock);
    CalibrationBlock[kCalibDeviceTypeOffset] = deviceType;
    CalibrationBlock[kCalibDeviceNumberOffset] = static_cast<uint8_t>(deviceNumber);
    CalibrationBlock[kCalibDeviceNumberOffset + 1] = static_cast<uint8_t>(deviceNumber >> 8);
}

CalibrationWriteStatus WriteCalibration() {
    RequestScope scope;
    const Block written = CalibrationBlock;
    for (int i = 0; i < 8; ++i) {
        const int32_t n =
            SendRequest(cmdWriteMemory, written.data() + 64 * i, 64, 1, static_cast<uint16_t>(64 * i));
        if (n != 64 || LastWriteStatus != usbkit::kStatusSuccess)
            return CalibrationWriteStatus::WriteFailed; // a partial record is never stored
        Pause(25);
    }
    SendRequest(cmdStoreCalibration);
    if (LastWriteStatus != usbkit::kStatusSuccess) return CalibrationWriteStatus::StoreFailed;
    Pause(100);
    Block readBack{};
    const int32_t n = ReadRecord(readBack);
    if (n != kCalibrationBlockSize || LastReadStatus != usbkit::kStatusSuccess || readBack != written)
        return CalibrationWriteStatus::VerifyFailed;
    return CalibrationWriteStatus::Written;
}

} // namespace quarvel

/*
 * Reads, checks, builds and writes the device's 512-byte calibration record: eight little-endian
 * doubles at offsets 0 to 56, the device type at 256 and the number, low byte first, at 257 and
 * 258. ReadCalibration keeps the record's image and takes its fields only when it is neither blank
 * nor implausible. A write first edits that image with PrepareCalibrationBlock, then
 * WriteCalibration sends it in chunks, has it stored and reads it back to compare.
 */
#include "device/calibration.h"

#include "device/usb_cmd.h"

#include <cmath>
#include <cstring>

namespace quarvel {

namespace {

// Bytes are assembled least significant first whatever the host's byte order, then the 64 bits are
// reinterpreted as a double.
double GetDouble(const uint8_t* at) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(at[i]) << (8 * i);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The inverse of GetDouble: byte 0 gets the lowest 8 bits.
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

// Only the first byte, the lowest byte of Ch1K_U0, decides; the rest of the record is not looked
// at.
bool CalibrationBlank(const Block& block) {
    return block[0] == 0xFF;
}

// The field order matches CoefsToBlock's, so a block written and read gives back the same
// coefficients.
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
    // Example: 0x34 at 257 and 0x12 at 258 give 0x1234.
    return static_cast<uint16_t>(b[kCalibDeviceNumberOffset] | b[kCalibDeviceNumberOffset + 1] << 8);
}

// The test is negated so that a NaN, which fails every comparison, is rejected; for Ch1K_K the
// band is about 0.000326 to 0.001305.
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

void SetOldRangeCodes(TRCalibration& calibration, bool old) {
    // The old kind gets ch1 = 9 and ch2 = 8.
    calibration.CurrentRangeCodes = old ? RangeCodes{9, 8} : RangeCodes{8, 9};
}

int32_t ReadCalibration(TRCalibration& calibration, CalibrationReadStatus* status) {
    Block record{};
    const int32_t n = ReadRecord(record);
    CalibrationReadStatus result;
    // On failure the calibration is left untouched, image included.
    if (n != kCalibrationBlockSize || DeviceLink().LastReadStatus != usbkit::kStatusSuccess) {
        result = CalibrationReadStatus::ReadFailed;
    } else {
        // The image is kept even for a blank or invalid record, so a later PrepareCalibrationBlock
        // keeps the device's other bytes.
        calibration.CalibrationBlock = record;
        if (CalibrationBlank(record)) {
            result = CalibrationReadStatus::Blank;
            // Coefficients and device number keep what they held.
            calibration.CalibDeviceType = kDeviceTypeNotSet;
        } else if (!CoefsValid(CoefsFromBlock(record))) {
            result = CalibrationReadStatus::Invalid;
        } else {
            result = CalibrationReadStatus::Taken;
            calibration.CalibCoefs = CoefsFromBlock(record);
            calibration.CalibDeviceType = DeviceTypeFromBlock(record);
            calibration.CalibDeviceNumber = DeviceNumberFromBlock(record);
        }
    }
    if (status) *status = result;
    // The byte count is returned whatever the outcome; the status tells what was taken.
    return n;
}

void PrepareCalibrationBlock(TRCalibration& calibration, const TRCalibCoefs& coefs, uint8_t deviceType,
                             uint16_t deviceNumber) {
    Block& block = calibration.CalibrationBlock;
    CoefsToBlock(coefs, block);
    block[kCalibDeviceTypeOffset] = deviceType;
    block[kCalibDeviceNumberOffset] = static_cast<uint8_t>(deviceNumber);
    block[kCalibDeviceNumberOffset + 1] = static_cast<uint8_t>(deviceNumber >> 8);
}

CalibrationWriteStatus WriteCalibration(const TRCalibration& calibration) {
    RequestScope scope;
    // A copy, so the read-back is compared with exactly what was sent.
    const Block written = calibration.CalibrationBlock;
    // With 64-byte chunks this is 8 requests at offsets 0, 64, ..., 448.
    for (int i = 0; i < kCalibrationBlockSize / kRequestChunkBytes; ++i) {
        const int32_t n = SendRequest(cmdWriteMemory, written.data() + kRequestChunkBytes * i,
                                      kRequestChunkBytes, 1, static_cast<uint16_t>(kRequestChunkBytes * i));
        if (n != kRequestChunkBytes || DeviceLink().LastWriteStatus != usbkit::kStatusSuccess)
            return CalibrationWriteStatus::WriteFailed; // a partial record is never stored
        Pause(25);
    }
    // The store is asked for only after every chunk went out.
    SendRequest(cmdStoreCalibration);
    if (DeviceLink().LastWriteStatus != usbkit::kStatusSuccess) return CalibrationWriteStatus::StoreFailed;
    Pause(100);
    Block readBack{};
    const int32_t n = ReadRecord(readBack);
    if (n != kCalibrationBlockSize || DeviceLink().LastReadStatus != usbkit::kStatusSuccess)
        return CalibrationWriteStatus::ReadBackFailed;
    // Compares all 512 bytes.
    if (readBack != written) return CalibrationWriteStatus::ReadBackDiffers;
    return CalibrationWriteStatus::Written;
}

} // namespace quarvel

#pragma once

#include <array>
#include <cstdint>

// The device's calibration block: per channel and input range an offset U0 (volts) and a gain K (volts per
// step of a 16-bit count), with the device type and number, in a 512-byte record kept by the device.
namespace quarvel {

constexpr int32_t kCalibrationBlockSize = 512;
constexpr int kCalibDeviceTypeOffset = 256;
constexpr int kCalibDeviceNumberOffset = 257;
constexpr uint8_t kDeviceTypeNotSet = 0xFF;

struct TRCalibCoefs {
    double Ch1K_U0;
    double Ch1K_K;
    double Ch1Kx10_U0;
    double Ch1Kx10_K;
    double Ch2K_U0;
    double Ch2K_K;
    double Ch2Kx10_U0;
    double Ch2Kx10_K;
    bool operator==(const TRCalibCoefs&) const = default;
};

// The working coefficients at program start, and the calibration window's default set.
constexpr TRCalibCoefs kStartCalibCoefs{21.670187140998,      0.000652736885723695, 2.18039644506792,
                                        6.53786390669425e-05, 21.8159860955,        0.000651756143127593,
                                        2.16548485921066,     6.57959854320553e-05};
constexpr TRCalibCoefs kDefaultCalibCoefs{22.8748891964313,     0.00071381527528063, 2.5062196601162,
                                          7.46321147175893e-05, 22.8748891964313,    0.00071381527528063,
                                          2.5062196601162,      7.46321147175893e-05};

// The (U0, K) pair of each channel's selected range for an acquisition (the params it was built with hold
// it as ActiveCalibration).
struct TRActiveCalibration {
    double Ch1U0;
    double Ch1K;
    double Ch2U0;
    double Ch2K;
};

// Range codes of the Kx10 range; devices of the old kind swap them (setting `old`).
struct RangeCodes {
    std::uint8_t ch1 = 8;
    std::uint8_t ch2 = 9;
};

// The calibration the program works with: the device's record as read at start-up, what was taken from it,
// and the range codes of the kind of device. One is made at start-up and handed to the main window, the
// analog pages and the calibration window; the start routines take it for each run.
struct TRCalibration {
    // The image of the device's record, as last read (all zero before the first read).
    std::array<uint8_t, kCalibrationBlockSize> CalibrationBlock{};
    // The working coefficients.
    TRCalibCoefs CalibCoefs = kStartCalibCoefs;
    // Device type and number taken from the last valid record (kDeviceTypeNotSet and 0 until then).
    uint8_t CalibDeviceType = kDeviceTypeNotSet;
    uint16_t CalibDeviceNumber = 0;
    RangeCodes CurrentRangeCodes; // RangeCodeCh1 / RangeCodeCh2
};

// Start-up: the setting `old` swaps the Kx10 range codes.
void SetOldRangeCodes(TRCalibration& calibration, bool old);

// The record's fields.
bool CalibrationBlank(const std::array<uint8_t, kCalibrationBlockSize>& block);
TRCalibCoefs CoefsFromBlock(const std::array<uint8_t, kCalibrationBlockSize>& block);
void CoefsToBlock(const TRCalibCoefs& coefs, std::array<uint8_t, kCalibrationBlockSize>& block);
uint8_t DeviceTypeFromBlock(const std::array<uint8_t, kCalibrationBlockSize>& block);
uint16_t DeviceNumberFromBlock(const std::array<uint8_t, kCalibrationBlockSize>& block);
// Usable coefficients: each within a factor of kCalibPlausibleFactor of the start value (so finite, with
// every K above 0).
constexpr double kCalibPlausibleFactor = 2.0;
bool CoefsValid(const TRCalibCoefs& coefs);

enum class CalibrationReadStatus {
    Taken,      // the record's coefficients, type and number are now in use
    Blank,      // an erased record: the coefficients stay, the type is not set
    ReadFailed, // fewer than 512 bytes or a failed transfer: nothing taken, the block unchanged
    Invalid,    // coefficients outside the plausible band: nothing taken
};

// Reads the device's record (request 11, pause 100 ms, read 512 bytes) and takes what it holds. Returns the
// bytes read (512 on success); status, when given, says what was taken.
int32_t ReadCalibration(TRCalibration& calibration, CalibrationReadStatus* status = nullptr);

enum class CalibrationWriteStatus {
    Written,     // written, stored and read back unchanged
    WriteFailed, // a chunk did not go out: the device was not asked to store anything
    StoreFailed, // the store request failed
    // The record went out and the device was asked to store it, but it is not confirmed:
    ReadBackFailed,  // the read-back failed or came short
    ReadBackDiffers, // the record read back is not the one written
};

// Sets the coefficients, device type and number in the CalibrationBlock for a write; other bytes keep what
// the last read left.
void PrepareCalibrationBlock(TRCalibration& calibration, const TRCalibCoefs& coefs, uint8_t deviceType,
                             uint16_t deviceNumber);
// Writes CalibrationBlock into the device's memory 1 (8 chunks of 64 bytes, request 8), has the device store
// it (request 12) and reads it back to verify.
CalibrationWriteStatus WriteCalibration(const TRCalibration& calibration);

} // namespace quarvel

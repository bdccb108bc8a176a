#pragma once
// The device as quarvel-cli opens it: the backend QUARVEL_DEVICE chooses, opened, identified, its firmware
// version and calibration record read, as the program's start-up does.

#include "device/calibration.h"
#include "device/usb.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace quarvel::cli {

struct OpenedDevice {
    bool opened = false;
    QString error; // why not, in the program's words
    bool simulated = false;
    bool versionRead = false;
    TRFirmwareVersion version;
    CalibrationReadStatus calibrationStatus = CalibrationReadStatus::ReadFailed;
    TRCalibration calibration;
};

// Opens the device the environment names (QUARVEL_DEVICE=sim: the simulated device). Once per process.
OpenedDevice OpenDevice();

// What a run says when the device ended it: no device held, or a failed transfer (the window's words).
QString DeviceFaultText();

// What the page says when a stream ended with a stop code (1 read error, 2 and 3 no memory).
QString StreamStopText(std::uint16_t code);

} // namespace quarvel::cli

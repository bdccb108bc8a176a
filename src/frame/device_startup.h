#pragma once

#include "device/calibration.h"
#include "language/device_texts.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace quarvel {

class StartupSequence;

// The version (major, minor) of the firmware image the program carries.
struct FirmwareImageVersion {
    uint8_t major = 0;
    uint8_t minor = 0;
};

// True when the device runs an older firmware than the image: (major, minor) compared in that order.
bool FirmwareOlderThanImage(uint8_t deviceMajor, uint8_t deviceMinor, FirmwareImageVersion image);

// The fixed question of the update offer.
QString FirmwareUpdateQuestion();

// What the device's calibration record means for the main window.
struct DeviceLayout {
    // The six channel On buttons' designed width: 58 pixels uncovered the coupling buttons beside them, 88
    // covered them. The pages' layouts now keep the coupling buttons in sight whatever it says.
    std::optional<int> onButtonWidth;
    // Device type 0: only the logic-analyser page, tab and menus of the analog pages hidden.
    bool logicAnalyserOnly = false;
};

// What the device steps reach outside the device link. Parts that do not exist yet leave the defaults.
class DeviceStartupHost {
public:
    virtual ~DeviceStartupHost() = default;
    // The carried firmware image's version; nothing when the program carries none.
    virtual std::optional<FirmwareImageVersion> firmwareImageVersion() { return std::nullopt; }
    // Calibration mode: the calibration window is shown once the window is up.
    virtual void armCalibrationWindow() {}
    // The update offer was accepted: the firmware update window opens once the window is up.
    virtual void armAutoUpdate() {}
    // Calibration mode: the device type typed in the calibration window.
    virtual QString calibrationDeviceTypeText() { return {}; }
    virtual void applyDeviceLayout(const DeviceLayout&) {}
    // The calibration the record is read into (a host of its own keeps one of its own).
    virtual TRCalibration& calibration() { return ownCalibration_; }

private:
    TRCalibration ownCalibration_;
};

// Inputs of the device steps (from the command line) and what they found.
struct DeviceStartupState {
    bool calibrationMode = false;
    bool autoUpdate = false;

    bool opened = false;
    uint8_t identity = 0;
    bool versionRead = false;
    bool updateOffered = false;
    std::optional<CalibrationReadStatus> calibration;
    DeviceLayout layout;
};

// The calibration record's meaning for the window: the layout when the record's coefficients were taken,
// none otherwise (a blank, unread or unusable record keeps the built-in coefficients and the full window).
DeviceLayout LayoutForCalibration(CalibrationReadStatus status, uint8_t deviceType, bool calibrationMode);

// Adds the device opening to the sequence: open, identify, boot-loader refusal, version and update offer,
// calibration record, reset.
void AddDeviceSteps(StartupSequence& sequence, DeviceStartupState& state, DeviceStartupHost& host);

// DeviceAbsentText as the start-up's message box shows it: the switch it names kept whole where the box
// wraps its lines.
QString DeviceAbsentMessage();

} // namespace quarvel

#include "frame/device_startup.h"

#include "device/usb.h"
#include "device/usb_cmd.h"
#include "frame/startup.h"
#include "language/message_texts.h"
#include "platform/dialogs/dialogs.h"

namespace quarvel {

bool FirmwareOlderThanImage(uint8_t deviceMajor, uint8_t deviceMinor, FirmwareImageVersion image) {
    if (deviceMajor != image.major) return deviceMajor < image.major;
    return deviceMinor < image.minor;
}

QString FirmwareUpdateQuestion() {
    return QStringLiteral("Your current firmware is not up to date. Firmware should be updated.\r\n\r\n"
                          "Would you like to proceed with update?");
}

DeviceLayout LayoutForCalibration(CalibrationReadStatus status, uint8_t deviceType, bool calibrationMode) {
    DeviceLayout layout;
    if (status != CalibrationReadStatus::Taken) return layout;
    layout.onButtonWidth = deviceType >= 4 || calibrationMode ? 58 : 88;
    layout.logicAnalyserOnly = deviceType == 0 && !calibrationMode;
    return layout;
}

QString DeviceAbsentMessage() {
    // The box wraps its lines after hyphens, which cut the command in two ("quarvel -" / "SETUP"): a
    // non-breaking hyphen keeps the switch whole, and the command line takes it as a hyphen when copied.
    QString text = DeviceAbsentText();
    text.replace(QLatin1String("-SETUP"), QString(kNonBreakingHyphen) + QLatin1String("SETUP"));
    return text;
}

void AddDeviceSteps(StartupSequence& sequence, DeviceStartupState& state, DeviceStartupHost& host) {
    using S = StartupStepId;
    sequence.add(S::DeviceOpen, [&state, &host] {
        // The link is opened once per program run; one already held is kept.
        state.opened = UsbDevice() != 0 || UsbOpen();
        if (!state.opened) {
            dialogs::ShowMessage(DeviceAbsentMessage(), QString(), dialogs::Icon::Error, dialogs::Ok);
            return StepResult::EndSequence();
        }
        if (state.calibrationMode) host.armCalibrationWindow();
        return StepResult::Done();
    });
    sequence.add(S::DeviceIdentify, [&state] { state.identity = Identify(); });
    sequence.add(S::DeviceMode, [&state] {
        // The update window takes the device as it finds it.
        if (state.autoUpdate) return StepResult::EndSequence();
        if (state.identity == kIdBootLoader) return StepResult::Failed(Text(MessageTextId::strErrorBL));
        return StepResult::Done();
    });
    sequence.add(S::FirmwareVersion, [&state, &host] {
        const std::optional<FirmwareImageVersion> image = host.firmwareImageVersion();
        // A short or failed reply says nothing about the device's version: no offer then.
        state.versionRead = ReadFirmwareVersion(DeviceLink().FirmwareVersion) == 5;
        if (!state.versionRead || !image) return;
        if (!FirmwareOlderThanImage(DeviceLink().FirmwareVersion.major, DeviceLink().FirmwareVersion.minor,
                                    *image))
            return;
        state.updateOffered = true;
        if (dialogs::ShowMessage(FirmwareUpdateQuestion(), QString(), dialogs::Icon::Information,
                                 dialogs::Yes | dialogs::No) == dialogs::Answer::Yes)
            host.armAutoUpdate();
    });
    sequence.add(S::CalibrationRead, [&state, &host] {
        CalibrationReadStatus status = CalibrationReadStatus::ReadFailed;
        ReadCalibration(host.calibration(), &status);
        state.calibration = status;
        // An unread or unusable record leaves the built-in coefficients in use; the step's message says the
        // record was not taken.
        if (status == CalibrationReadStatus::ReadFailed || status == CalibrationReadStatus::Invalid)
            return StepResult::Failed(QString());
        return StepResult::Done();
    });
    sequence.add(S::CalibrationApply, [&state, &host] {
        if (state.calibrationMode) {
            bool ok = false;
            const int typed = host.calibrationDeviceTypeText().trimmed().toInt(&ok);
            if (ok) host.calibration().CalibrationBlock[kCalibDeviceTypeOffset] = static_cast<uint8_t>(typed);
        }
        state.layout = LayoutForCalibration(state.calibration.value_or(CalibrationReadStatus::ReadFailed),
                                            host.calibration().CalibrationBlock[kCalibDeviceTypeOffset],
                                            state.calibrationMode);
        host.applyDeviceLayout(state.layout);
    });
    sequence.add(S::DeviceReset, [] { UsbReset(); });
}

} // namespace quarvel

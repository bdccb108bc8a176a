// devices: whether a device is attached, its firmware and calibration, or that the simulated one is used.
#include "cli/cli_args.h"
#include "cli/cli_common.h"
#include "cli/cli_device.h"
#include "language/message_texts.h"

namespace quarvel::cli {

namespace {

// Only Taken shows the record's device type and number. ReadFailed, and any status not listed,
// fall through to "not read".
QString CalibrationText(const OpenedDevice& d) {
    switch (d.calibrationStatus) {
    case CalibrationReadStatus::Taken:
        return QStringLiteral("taken (device type %1, number %2)")
            .arg(d.calibration.CalibDeviceType)
            .arg(d.calibration.CalibDeviceNumber);
    case CalibrationReadStatus::Blank:
        return QStringLiteral("blank: the built-in coefficients are used");
    case CalibrationReadStatus::Invalid:
        return QStringLiteral("unusable coefficients: the built-in ones are used");
    case CalibrationReadStatus::ReadFailed:
        break;
    }
    return QStringLiteral("not read: the built-in coefficients are used");
}

} // namespace

// Takes no arguments of its own. The first positional argument given is named in the refusal.
int RunDevices(const QStringList& args, const CliStreams& io) {
    const ArgsRead read = ParseArgs(args, {});
    if (!read.args) {
        SayError(io, read.error);
        return kExitUsage;
    }
    if (read.args->Has("help")) {
        Print(io.out, Text(MessageTextId::strCliDevicesHelp));
        return kExitOk;
    }
    if (!read.args->positional.isEmpty()) {
        SayError(io, FormatText(MessageTextId::strCliDevicesArgs, {read.args->positional.first()}));
        return kExitUsage;
    }
    const OpenedDevice d = OpenDevice();
    // Failing to open gives kExitDevice, with OpenDevice's reason as the message.
    if (!d.opened) {
        SayError(io, d.error);
        return kExitDevice;
    }
    QString text = QStringLiteral("device: %1\n")
                       .arg(d.simulated ? QStringLiteral("simulated (QUARVEL_DEVICE=sim)")
                                        : QStringLiteral("Quarvel basic on USB"));
    // The year is stored as an offset from 2000, and the month and day are padded to two digits.
    // For example, version 1.2 with year 23, month 4 and day 7 prints "1.2 of 2023-04-07".
    text += QStringLiteral("firmware: %1\n")
                .arg(d.versionRead ? QStringLiteral("%1.%2 of %3-%4-%5")
                                         .arg(d.version.major)
                                         .arg(d.version.minor)
                                         .arg(2000 + d.version.year)
                                         .arg(d.version.month, 2, 10, QLatin1Char('0'))
                                         .arg(d.version.day, 2, 10, QLatin1Char('0'))
                                   : QStringLiteral("not read"));
    text += QStringLiteral("calibration: %1\n").arg(CalibrationText(d));
    // All three lines are printed together, and only after the device has opened.
    Print(io.out, text);
    return kExitOk;
}

} // namespace quarvel::cli

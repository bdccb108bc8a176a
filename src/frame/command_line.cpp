#include "frame/command_line.h"

namespace quarvel {

const std::vector<SwitchEntry>& StartupSwitches() {
    static const std::vector<SwitchEntry> table = {
        {StartupSwitch::Inf, "-INF"},           {StartupSwitch::Clbr, "-CLBR"},
        {StartupSwitch::Debug, "-DEBUG"},       {StartupSwitch::Setup, "-SETUP"},
        {StartupSwitch::Firmware, "-FIRMWARE"},
    };
    return table;
}

StartupSwitch MatchSwitch(const QString& argument) {
    const QString upper = argument.toUpper();
    for (const SwitchEntry& entry : StartupSwitches())
        if (upper.contains(QLatin1String(entry.text))) return entry.which;
    return StartupSwitch::None;
}

CommandLineResult RunCommandLine(const QStringList& arguments, CommandLineHost& host) {
    CommandLineResult result;
    for (const QString& argument : arguments) {
        switch (MatchSwitch(argument)) {
        case StartupSwitch::Inf:
            host.showInfInstaller();
            break;
        case StartupSwitch::Clbr:
            host.enterCalibrationMode();
            result.calibrationMode = true;
            break;
        case StartupSwitch::Debug:
            host.showDebugTools();
            break;
        case StartupSwitch::Setup:
            if (host.showInstaller() == kInstallerCloses) {
                host.closeMainWindow();
                result.endStartup = true;
                return result;
            }
            break;
        case StartupSwitch::Firmware:
            host.armAutoUpdate();
            result.autoUpdate = true;
            break;
        case StartupSwitch::None:
            break;
        }
    }
    return result;
}

} // namespace quarvel

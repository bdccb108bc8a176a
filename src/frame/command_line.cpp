#include "frame/command_line.h"

#include "frame/termination_signals.h"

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
    // A switch is a whole argument: a file name such as "sensor-INFO.dat" must not open the installer.
    for (const SwitchEntry& entry : StartupSwitches())
        if (argument.compare(QLatin1String(entry.text), Qt::CaseInsensitive) == 0) return entry.which;
    return StartupSwitch::None;
}

InfoRequest FindInfoRequest(const QStringList& arguments) {
    // Letter case is ignored here as in the switches.
    auto is = [](const QString& argument, const char* text) {
        return argument.compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
    };
    for (const QString& argument : arguments) {
        if (is(argument, "--help") || is(argument, "-h")) return InfoRequest::Help;
        if (is(argument, "--version")) return InfoRequest::Version;
    }
    return InfoRequest::None;
}

QString UsageText() {
    return QStringLiteral(
        "Usage: quarvel [switch ...]\n"
        "\n"
        "Switches (each a whole argument, letter case ignored):\n"
        "  -SETUP      put Quarvel on the desktop and into the applications menu and install\n"
        "              the udev rule that gives the user at the seat access to the device\n"
        "  -INF        install a udev rules file of your choice\n"
        "  -CLBR       calibration mode: the calibration window joins the Analog menu\n"
        "  -DEBUG      show the device test buttons and the language tools\n"
        "  -FIRMWARE   upload the carried firmware image into the device after the start\n"
        "  --help, -h  print this text and exit\n"
        "  --version   print the version and exit\n"
        "\n"
        "Environment:\n"
        "  QUARVEL_DEVICE      sim: the built-in simulated device; usb or unset: the device on USB\n"
        "  QUARVEL_HOME        the folder for Quarvel.ini and the working folders (default: the\n"
        "                      program's folder when writable, else $XDG_DATA_HOME/Quarvel)\n"
        "  QUARVEL_SIM_LINES   protocols: serial, SPI, I2C and 1-Wire traffic on the simulated bus A\n"
        "  QUARVEL_SIM_FAULTS  faults the simulated device plays, e.g. \"unplug@5s,replug@8s\"\n"
        "  QUARVEL_SOUND_DEVICE  the ALSA device for the sound alarms (default: default)\n");
}

QStringList UnknownArguments(const QStringList& arguments) {
    QStringList unknown;
    for (const QString& argument : arguments)
        if (MatchSwitch(argument) == StartupSwitch::None) unknown << argument;
    return unknown;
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
        // A termination signal closed the window a switch had opened: the program ends instead.
        if (TerminationRequested()) {
            result.endStartup = true;
            return result;
        }
    }
    return result;
}

} // namespace quarvel

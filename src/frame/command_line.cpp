/*
 * Reads the program's command line: start-up switches matched as whole arguments, --help and
 * --version, the options Qt claims for itself, and a missing display. StartupSwitches is the one
 * table that MatchSwitch, UnknownArguments and RunCommandLine all consult. RunCommandLine walks
 * the arguments in order and hands each switch to the CommandLineHost. It stops early when the
 * installer closes the program or a termination signal has arrived, and the later arguments are
 * then not acted on.
 */
#include "frame/command_line.h"

#include "frame/termination_signals.h"

namespace quarvel {

// Built once; MatchSwitch tries the entries in this order and returns the first one equal to the
// argument.
const std::vector<SwitchEntry>& StartupSwitches() {
    static const std::vector<SwitchEntry> table = {
        {StartupSwitch::Inf, "-INF"},           {StartupSwitch::Clbr, "-CLBR"},
        {StartupSwitch::Debug, "-DEBUG"},       {StartupSwitch::Setup, "-SETUP"},
        {StartupSwitch::Firmware, "-FIRMWARE"},
    };
    return table;
}

StartupSwitch MatchSwitch(const QString& argument) {
    QString typed = argument;
    // Only the first character is swapped, so an argument that starts with U+2011 compares like
    // one typed with a plain hyphen.
    if (typed.startsWith(QChar(kNonBreakingHyphen))) typed[0] = QLatin1Char('-');
    // A switch is a whole argument: a file name such as "sensor-INFO.dat" must not open the installer.
    for (const SwitchEntry& entry : StartupSwitches())
        if (typed.compare(QLatin1String(entry.text), Qt::CaseInsensitive) == 0) return entry.which;
    return StartupSwitch::None;
}

InfoRequest FindInfoRequest(const QStringList& arguments) {
    // Letter case is ignored here as in the switches.
    auto is = [](const QString& argument, const char* text) {
        return argument.compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
    };
    for (const QString& argument : arguments) {
        // The first help or version argument in order wins, so "--version --help" prints the
        // version.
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
        "  -CLBR       calibration mode: the calibration window opens at the start, beside the\n"
        "              running oscilloscope, and Analog > Calibration... opens it again\n"
        "  -DEBUG      show the device test buttons and the language tools\n"
        "  -FIRMWARE   simulated device only: upload the carried firmware image into the device\n"
        "              after the start; ends the program once the upload has succeeded\n"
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

// Kept in the order given, duplicates included, with each argument matched exactly as
// RunCommandLine matches it.
QStringList UnknownArguments(const QStringList& arguments) {
    QStringList unknown;
    for (const QString& argument : arguments)
        if (MatchSwitch(argument) == StartupSwitch::None) unknown << argument;
    return unknown;
}

namespace {

// Qt's own command-line options: those with a value, then those without.
const QStringList& QtOptionsWithValue() {
    // Names are stored without dashes and compared with letter case kept, so "-Style" is not taken
    // for Qt's option.
    static const QStringList names = {QStringLiteral("platform"),
                                      QStringLiteral("platformpluginpath"),
                                      QStringLiteral("platformtheme"),
                                      QStringLiteral("plugin"),
                                      QStringLiteral("qwindowgeometry"),
                                      QStringLiteral("geometry"),
                                      QStringLiteral("qwindowicon"),
                                      QStringLiteral("icon"),
                                      QStringLiteral("qwindowtitle"),
                                      QStringLiteral("title"),
                                      QStringLiteral("session"),
                                      QStringLiteral("display"),
                                      QStringLiteral("name"),
                                      QStringLiteral("style"),
                                      QStringLiteral("stylesheet"),
                                      QStringLiteral("qmljsdebugger")};
    return names;
}

const QStringList& QtOptionsAlone() {
    static const QStringList names = {QStringLiteral("reverse"), QStringLiteral("nograb"),
                                      QStringLiteral("dograb"), QStringLiteral("sync"),
                                      QStringLiteral("widgetcount")};
    return names;
}

// The option's name without its dashes and "=value", or nothing when the argument is no dashed word.
QString QtOptionName(const QString& argument) {
    // An argument that does not start with '-' gives an empty name, which matches neither option
    // list.
    if (!argument.startsWith(QLatin1Char('-'))) return {};
    // "-style" and "--style" both reduce to "style".
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    // With no '=', indexOf gives -1 and left(-1) keeps the whole name; "--style=Fusion" gives
    // "style".
    return name.left(name.indexOf(QLatin1Char('=')));
}

} // namespace

QStringList WithoutQtArguments(const QStringList& arguments) {
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const QString name = QtOptionName(argument);
        if (QtOptionsAlone().contains(name)) continue;
        if (QtOptionsWithValue().contains(name)) {
            // "-style Fusion" takes the next argument; "-style=Fusion" holds its value.
            if (!argument.contains(QLatin1Char('='))) ++i;
            continue;
        }
        kept << argument;
    }
    return kept;
}

bool DisplayMissing(const QString& qpaPlatform, const QString& display, const QString& waylandDisplay,
                    const QStringList& arguments) {
    bool platformArgument = false;
    // Any argument whose option name is platform, with one dash or two and with or without =value,
    // counts as choosing a platform.
    for (const QString& argument : arguments)
        platformArgument = platformArgument || QtOptionName(argument) == QLatin1String("platform");
    // Variables holding only whitespace count as unset, so DISPLAY=" " still reports no display.
    return qpaPlatform.trimmed().isEmpty() && !platformArgument && display.trimmed().isEmpty() &&
           waylandDisplay.trimmed().isEmpty();
}

QString NoDisplayText() {
    return QStringLiteral(
        "quarvel: no display found (DISPLAY and WAYLAND_DISPLAY are unset, or the display does not answer); "
        "start it on a desktop, under a virtual display (xvfb-run quarvel) or without one "
        "(QT_QPA_PLATFORM=offscreen quarvel)");
}

CommandLineResult RunCommandLine(const QStringList& arguments, CommandLineHost& host) {
    CommandLineResult result;
    // Switches act in the order they appear; a repeated switch calls its host method again.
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
            // Only the installer result kInstallerCloses stops start-up; any other result carries
            // on with the remaining arguments.
            if (host.showInstaller() == kInstallerCloses) {
                host.closeMainWindow();
                result.endStartup = true;
                // Arguments after -SETUP are not acted on once the main window has been closed.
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

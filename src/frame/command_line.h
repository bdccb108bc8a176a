#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace quarvel {

enum class StartupSwitch { None, Inf, Clbr, Debug, Setup, Firmware };

// The switches in the order an argument is tested against them, with their texts.
struct SwitchEntry {
    StartupSwitch which;
    const char* text;
};
const std::vector<SwitchEntry>& StartupSwitches();

// The hyphen that messages show a switch with, so that a line is not broken inside it (U+2011).
inline constexpr char16_t kNonBreakingHyphen = u'\u2011';

// The switch that the whole argument names, letter case ignored; its hyphen may be a non-breaking one (a
// command copied from a message).
StartupSwitch MatchSwitch(const QString& argument);

// "--help" (or "-h") and "--version" print and end the program before any window exists.
enum class InfoRequest { None, Help, Version };
InfoRequest FindInfoRequest(const QStringList& arguments);
// The text "--help" prints: the switches and the environment variables.
QString UsageText();
// The arguments that name no switch (they are reported and ignored).
QStringList UnknownArguments(const QStringList& arguments);
// The arguments without those Qt takes for itself ("-platform offscreen", "-style=Fusion", "-reverse" ...),
// for naming the unknown ones before Qt has read the command line.
QStringList WithoutQtArguments(const QStringList& arguments);

// Whether windows have nowhere to go before Qt is even asked: no platform chosen (QT_QPA_PLATFORM or
// "-platform") and neither DISPLAY nor WAYLAND_DISPLAY set. A display that is set but does not answer is
// found by Qt itself.
bool DisplayMissing(const QString& qpaPlatform, const QString& display, const QString& waylandDisplay,
                    const QStringList& arguments);
// The line said on standard error when there is no display, with the ways to run the program anyway.
QString NoDisplayText();

// What the switches act on: the windows and controls of the program. Windows that do not exist leave their
// call doing nothing.
class CommandLineHost {
public:
    virtual ~CommandLineHost() = default;
    // "-INF": the driver-INF installer, modal; closing it asks the program to end once start-up is over.
    virtual void showInfInstaller() {}
    // "-CLBR": coupling buttons released, calibration menu item shown, the generator's test data loaded.
    virtual void enterCalibrationMode() {}
    // "-DEBUG": the device test buttons and the language tools shown.
    virtual void showDebugTools() {}
    // "-SETUP": the installer, modal; returns its modal result.
    virtual int showInstaller() { return 0; }
    // After the installer returned kInstallerCloses: close the main window (which runs the shutdown).
    virtual void closeMainWindow() {}
    // "-FIRMWARE": automatic firmware update armed (its timer opens the update window).
    virtual void armAutoUpdate() {}
};

// The installer's modal result that ends the program.
inline constexpr int kInstallerCloses = 4;

struct CommandLineResult {
    bool calibrationMode = false;
    bool autoUpdate = false;
    bool endStartup = false; // the installer closed the program: start-up ends here
};

// Acts on each argument (without the program's own name) in turn.
CommandLineResult RunCommandLine(const QStringList& arguments, CommandLineHost& host);

} // namespace quarvel

#pragma once
// What quarvel-cli's subcommands share: the exit statuses, the streams they write to and the one-line
// error on standard error.

#include <QString>

#include <cstdio>

namespace quarvel::cli {

// The exit statuses: a script tells a mistyped command from a device or file fault.
enum ExitStatus : int {
    kExitOk = 0,
    kExitUsage = 1,  // unknown subcommand or option, a value out of range, a missing argument
    kExitDevice = 2, // no device, or the device failed during the capture
    kExitFile = 3,   // an input that cannot be read or is damaged, an output that cannot be written
};

struct CliStreams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    // A progress line goes to standard error only where a person watches it.
    bool progress = false;
};

// "quarvel-cli: <what>" as one line on standard error (line breaks inside it become spaces).
void SayError(const CliStreams& io, const QString& what);
// Text as it stands on a stream, in the system's encoding.
void Print(std::FILE* stream, const QString& text);

// The subcommands: args are what follows the subcommand's name.
int RunInfo(const QStringList& args, const CliStreams& io);
int RunDevices(const QStringList& args, const CliStreams& io);
int RunDecode(const QStringList& args, const CliStreams& io);
int RunCapture(const QStringList& args, const CliStreams& io);
int RunConvert(const QStringList& args, const CliStreams& io);

// The whole command line after the program's name.
int RunCli(const QStringList& args, const CliStreams& io, const char* version);

} // namespace quarvel::cli

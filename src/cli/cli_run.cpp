#include "cli/cli_common.h"

#include <QStringList>

#include <cerrno>
#include <cstring>

namespace quarvel::cli {

namespace {

const char* const kUsage =
    "Usage: quarvel-cli COMMAND [OPTIONS] [ARGUMENTS]\n"
    "\n"
    "Captures, conversion and decoding of Quarvel basic without a window.\n"
    "\n"
    "Commands:\n"
    "  capture osc|rec|la\n"
    "                   capture on the device and write a file (-o FILE)\n"
    "  decode uart|spi|i2c|onewire FILE\n"
    "                   list what a protocol carried on the lines of a logic capture, as CSV\n"
    "  convert IN OUT   write a capture in the format OUT's extension names\n"
    "  info FILE        what a data file holds\n"
    "  devices          the device attached, its firmware and calibration\n"
    "\n"
    "  quarvel-cli COMMAND --help   the options of a command\n"
    "  quarvel-cli --version        the version\n"
    "\n"
    "Environment: QUARVEL_DEVICE=sim uses the simulated device (QUARVEL_SIM_LINES, QUARVEL_SIM_FAULTS as "
    "for\n"
    "the program).\n"
    "Exit status: 0 done, 1 usage, 2 device, 3 file.\n";

} // namespace

void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

void SayError(const CliStreams& io, const QString& what) {
    QString line = what.simplified();
    Print(io.err, QStringLiteral("quarvel-cli: ") + line + QLatin1Char('\n'));
}

namespace {

int RunCommand(const QStringList& args, const CliStreams& io, const char* version) {
    if (args.isEmpty()) {
        Print(io.err, QString::fromLatin1(kUsage));
        return kExitUsage;
    }
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        Print(io.out, QString::fromLatin1(kUsage));
        return kExitOk;
    }
    if (command == QLatin1String("--version") || command == QLatin1String("-V")) {
        Print(io.out, QStringLiteral("quarvel-cli %1\n").arg(QString::fromLatin1(version)));
        return kExitOk;
    }
    if (command == QLatin1String("info")) return RunInfo(rest, io);
    if (command == QLatin1String("devices")) return RunDevices(rest, io);
    if (command == QLatin1String("decode")) return RunDecode(rest, io);
    if (command == QLatin1String("capture")) return RunCapture(rest, io);
    if (command == QLatin1String("convert")) return RunConvert(rest, io);
    SayError(io, QStringLiteral("unknown command '%1' (see quarvel-cli --help)").arg(command));
    return kExitUsage;
}

} // namespace

int RunCli(const QStringList& args, const CliStreams& io, const char* version) {
    const int status = RunCommand(args, io, version);
    // What a command printed reached standard output only if the stream took it: a full disk fails the
    // command rather than ending it as done.
    errno = 0;
    const bool flushed = std::fflush(io.out) == 0;
    const int error = errno;
    if ((!flushed || std::ferror(io.out) != 0) && status == kExitOk) {
        SayError(io, QStringLiteral("standard output: %1")
                         .arg(error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                                         : QStringLiteral("cannot be written")));
        return kExitFile;
    }
    return status;
}

} // namespace quarvel::cli

/*
 * Entry point of the command line. RunCli passes the first argument to the matching command
 * runner, then checks that standard output took everything written to it. Print and SayError are
 * the shared writers, and every error line goes to standard error prefixed with "quarvel-cli: ".
 */
#include "cli/cli_common.h"
#include "language/message_texts.h"

#include <QStringList>

#include <cerrno>
#include <cstring>

namespace quarvel::cli {

void Print(std::FILE* stream, const QString& text) {
    // Writes in the local 8-bit encoding and adds no newline. A short write shows up in the
    // stream's error flag, which RunCli checks.
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

void SayError(const CliStreams& io, const QString& what) {
    // simplified collapses newlines and runs of spaces, so each error stays on one line.
    QString line = what.simplified();
    Print(io.err, QStringLiteral("quarvel-cli: ") + line + QLatin1Char('\n'));
}

namespace {

QString Usage() {
    return Text(MessageTextId::strCliUsage) + Text(MessageTextId::strCliUsageEnd);
}

int RunCommand(const QStringList& args, const CliStreams& io, const char* version) {
    // With no arguments, usage goes to standard error with the usage status.
    if (args.isEmpty()) {
        Print(io.err, Usage());
        return kExitUsage;
    }
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        Print(io.out, Usage());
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
    // Any first argument not matched above is an unknown command.
    SayError(io, FormatText(MessageTextId::strCliUnknownCommand, {command}));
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
    // This check can only turn success into failure: a command that already failed keeps its own
    // status.
    if ((!flushed || std::ferror(io.out) != 0) && status == kExitOk) {
        SayError(io, FormatText(MessageTextId::strCliStandardOutput,
                                {error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                                            : Text(MessageTextId::strCliCannotBeWritten)}));
        return kExitFile;
    }
    return status;
}

} // namespace quarvel::cli

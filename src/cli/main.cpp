// quarvel-cli: captures, conversion and decoding without a window (QtCore only, no display needed).
#include "cli/cli_common.h"
#include "device/usb.h"
#include "language/language_choice.h"
#include "language/message_texts.h"
#include "language/string_section.h"
#include "platform/paths.h"
#include "platform/text/ansi_codec.h"
#include "platform/text/conventions.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <csignal>
#include <unistd.h>

int main(int argc, char** argv) {
    // A file grown past the size limit (ulimit -f) must fail its write with a reason, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // The program-wide objects, as the program's main makes them; the device link goes last.
    quarvel::text::TextConventions textConventions;
    quarvel::text::ScopedTextConventions textConventionsInstalled(textConventions);
    quarvel::TRDeviceLink link;
    quarvel::ScopedDeviceLink linkInstalled(link);
    QCoreApplication app(argc, argv);
    quarvel::MessageTexts messages;
    quarvel::ScopedMessages messagesInstalled(messages);
    quarvel::ApplyBuiltInEnglishTexts(quarvel::Messages());
    // The language the user chose in the window, read from its settings file as the window reads it.
    quarvel::ApplyStoredLanguageTexts(
        quarvel::Messages(),
        quarvel::ReadStoredLanguage(QDir(quarvel::ProgramFolder()).filePath(QStringLiteral("Quarvel.ini"))));
    quarvel::text::SetAnsiCodePage(quarvel::text::CodePageOfLocale(QLocale::system()));

    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    quarvel::cli::CliStreams io;
    io.progress = isatty(STDERR_FILENO) != 0;
    const int status = quarvel::cli::RunCli(args, io, QUARVEL_VERSION);
    std::fflush(stdout);
    return status;
}

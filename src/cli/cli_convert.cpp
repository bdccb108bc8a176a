// convert IN OUT: a capture read by the program's reader, written in the format OUT's extension names.
#include "cli/cli_args.h"
#include "cli/cli_common.h"
#include "cli/cli_input.h"
#include "cli/cli_output.h"
#include "cli/cli_progress.h"

#include <QFileInfo>

namespace quarvel::cli {

namespace {

const char* const kConvertHelp =
    "Usage: quarvel-cli convert IN OUT\n"
    "\n"
    "Reads IN (a data file of the program, a CSV table the program wrote, a VCD file or a sigrok session),\n"
    "checks it whole and writes it to OUT in the format OUT's extension names: .dat, .csv, .wav (analog),\n"
    ".vcd or .sr (logic); \"-\" writes CSV to standard output. OUT is replaced only when the new file is\n"
    "whole; nothing is written for an input that is refused.\n";

} // namespace

int RunConvert(const QStringList& args, const CliStreams& io) {
    const ArgsRead read = ParseArgs(args, {});
    if (!read.args) {
        SayError(io, read.error);
        return kExitUsage;
    }
    if (read.args->Has("help")) {
        Print(io.out, QString::fromLatin1(kConvertHelp));
        return kExitOk;
    }
    if (read.args->positional.size() != 2) {
        SayError(
            io, QStringLiteral("convert takes an input and an output file (see quarvel-cli convert --help)"));
        return kExitUsage;
    }
    const QString in = read.args->positional[0];
    const QString out = read.args->positional[1];
    if (const QString refused = OutputRefusal(out); !refused.isEmpty()) {
        SayError(io, refused);
        return kExitUsage;
    }
    const ProgressLine progress(io, QStringLiteral("converting %1").arg(in));
    const InputRead input = ReadInput(in);
    if (!input.record) {
        SayError(io, input.error);
        return kExitFile;
    }
    if (const QString refused = OutputRefusal(out, std::holds_alternative<LANDataRecord>(*input.record));
        !refused.isEmpty()) {
        SayError(io, refused);
        return kExitUsage;
    }
    return WriteOutput(*input.record, out, io);
}

} // namespace quarvel::cli

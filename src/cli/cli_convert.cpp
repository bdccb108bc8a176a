// convert IN OUT: a capture read by the program's reader, written in the format OUT's extension names.
#include "cli/cli_args.h"
#include "cli/cli_common.h"
#include "cli/cli_input.h"
#include "cli/cli_output.h"
#include "cli/cli_progress.h"
#include "language/message_texts.h"

#include <QFileInfo>

namespace quarvel::cli {

// Refusals of the output path are exit status kExitUsage, while an input that cannot be read is
// kExitFile.
int RunConvert(const QStringList& args, const CliStreams& io) {
    const ArgsRead read = ParseArgs(args, {});
    if (!read.args) {
        SayError(io, read.error);
        return kExitUsage;
    }
    if (read.args->Has("help")) {
        Print(io.out, Text(MessageTextId::strCliConvertHelp));
        return kExitOk;
    }
    if (read.args->positional.size() != 2) {
        SayError(io, Text(MessageTextId::strCliConvertArgs));
        return kExitUsage;
    }
    const QString in = read.args->positional[0];
    const QString out = read.args->positional[1];
    // The path alone is checked first, so a bad output name fails before the input is read.
    if (const QString refused = OutputRefusal(out); !refused.isEmpty()) {
        SayError(io, refused);
        return kExitUsage;
    }
    // Made before the read and held until the function returns, so it spans both the read and the
    // write.
    const ProgressLine progress(io, FormatText(MessageTextId::strCliConverting, {in}));
    const InputRead input = ReadInput(in);
    if (!input.record) {
        SayError(io, input.error);
        return kExitFile;
    }
    // A second check, now told whether the record is a logic capture, since that can change which
    // outputs are refused.
    if (const QString refused = OutputRefusal(out, std::holds_alternative<LANDataRecord>(*input.record));
        !refused.isEmpty()) {
        SayError(io, refused);
        return kExitUsage;
    }
    return WriteOutput(*input.record, out, io);
}

} // namespace quarvel::cli

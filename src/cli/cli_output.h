#pragma once
// Where quarvel-cli writes a capture: the format the output file's extension names (.dat, .csv, .wav, .vcd,
// .sr; "-" CSV on standard output), through the program's one write path.

#include "cli/cli_common.h"
#include "formats/data_file.h"

#include <QString>

namespace quarvel::cli {

// Why no capture can be written to path (an extension that names no format); empty when one can.
QString OutputRefusal(const QString& path);
// Why a logic or an analog capture cannot be written to path (checked before a capture runs and before a
// conversion writes): WAV holds analog traces, VCD and sigrok sessions logic lines. Empty when it can.
QString OutputRefusal(const QString& path, bool logic);

// Writes the record; an existing file is replaced only when the new one is whole. The exit status.
int WriteOutput(const DataRecord& record, const QString& path, const CliStreams& io);

} // namespace quarvel::cli

#pragma once
// Where quarvel-cli writes a capture: the format the output file's extension names, through the program's
// one write path.

#include "cli/cli_common.h"
#include "formats/data_file.h"

#include <QString>

namespace quarvel::cli {

// Why a capture cannot be written to path in this version (checked before the capture runs); empty when it
// can.
QString OutputRefusal(const QString& path);

// Writes the record; an existing file is replaced only when the new one is whole. The exit status.
int WriteOutput(const DataRecord& record, const QString& path, const CliStreams& io);

} // namespace quarvel::cli

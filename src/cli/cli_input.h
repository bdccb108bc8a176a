#pragma once
// The captures quarvel-cli reads: a file given on its command line, read whole by the program's own reader
// and checked before anything uses it.

#include "formats/data_file.h"

#include <QString>

#include <optional>

namespace quarvel::cli {

struct InputRead {
    std::optional<DataRecord> record;
    QString error; // "<file>: <why>", in the program's words
};

// Reads a data file of the program.
InputRead ReadInput(const QString& path);

// A page's name as info prints it: "oscilloscope", "spectrum", "recorder", "logic analyser".
QString PageName(const DataRecord& record);

} // namespace quarvel::cli

#pragma once

#include <QByteArray>
#include <QString>

namespace formats {

// The outside formats a capture can leave the program in, and come back from.
enum class FormatKind {
    Unknown,
    Csv,           // comma-separated values with a header row
    Wav,           // RIFF/WAVE sound file
    Vcd,           // IEEE 1364 value change dump
    SigrokSession, // sigrok's zip container (.sr)
};

// Tells a file's format from its first bytes (at least the first 4 KiB where the file is that long); the file
// name's extension only decides between text formats that the content leaves open.
FormatKind DetectFormat(const QByteArray& head, const QString& fileName);

// The format an output file name asks for by its extension (case ignored), Unknown for any other.
FormatKind FormatForExtension(const QString& fileName);

} // namespace formats

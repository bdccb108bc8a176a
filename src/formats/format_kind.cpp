/*
 * Names a file's outside format: DetectFormat tests the head for a zip, RIFF/WAVE or VCD opening
 * first and only then asks FormatForExtension, which decides CSV alone.
 */
#include "formats/format_kind.h"

#include <QFileInfo>

namespace formats {

FormatKind FormatForExtension(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("csv")) return FormatKind::Csv;
    if (ext == QLatin1String("wav")) return FormatKind::Wav;
    if (ext == QLatin1String("vcd")) return FormatKind::Vcd;
    if (ext == QLatin1String("sr")) return FormatKind::SigrokSession;
    return FormatKind::Unknown;
}

FormatKind DetectFormat(const QByteArray& head, const QString& fileName) {
    if (head.startsWith("PK\x03\x04")) return FormatKind::SigrokSession;
    // Twelve bytes hold RIFF, a size and the WAVE tag at offset 8.
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE") return FormatKind::Wav;
    // A VCD opens with one of its declaration keywords, after optional white space.
    const QByteArray text = head.trimmed();
    for (const char* keyword : {"$date", "$version", "$timescale", "$comment", "$scope", "$var"}) {
        if (text.startsWith(keyword)) return FormatKind::Vcd;
    }
    // A .csv name counts only for a head without NUL bytes.
    if (FormatForExtension(fileName) == FormatKind::Csv && !head.contains('\0')) return FormatKind::Csv;
    return FormatKind::Unknown;
}

} // namespace formats

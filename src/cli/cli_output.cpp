#include "cli/cli_output.h"

#include "formats/format_kind.h"

#include <QFileInfo>

namespace quarvel::cli {

namespace {

bool IsDataFile(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("dat"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString OutputRefusal(const QString& path) {
    if (IsDataFile(path)) return {};
    if (path == QLatin1String("-"))
        return QStringLiteral("'-o -' (CSV on standard output): not in this version; write a .dat file");
    if (formats::FormatForExtension(path) != formats::FormatKind::Unknown)
        return QStringLiteral("%1: writing .%2 files is not in this version; write a .dat file")
            .arg(path, QFileInfo(path).suffix());
    return QStringLiteral("%1: no format for the extension '%2' (.dat)").arg(path, QFileInfo(path).suffix());
}

int WriteOutput(const DataRecord& record, const QString& path, const CliStreams& io) {
    if (const std::optional<QString> error = SaveDataFile(path, record)) {
        SayError(io, QStringLiteral("%1: %2").arg(path, *error));
        return kExitFile;
    }
    return kExitOk;
}

} // namespace quarvel::cli

/*
 * Chooses an output format from the path alone: "-" means standard output, ".dat" means the
 * program's data file, and otherwise the extension decides. That choice is checked against whether
 * the record is logic or analog, and the matching writer is called. CSV and WAV files go through
 * WriteWhole, which writes into a WholeFile and commits only after the writer reports success.
 * Standard output always gets CSV. WriteOutput reports any failure once on standard error,
 * prefixed with the path unless the target is "-".
 */
#include "cli/cli_output.h"

#include "formats/csv_table.h"
#include "formats/format_kind.h"
#include "formats/record_exports.h"
#include "formats/sigrok_session.h"
#include "formats/vcd_file.h"
#include "formats/wav_file.h"
#include "language/message_texts.h"
#include "platform/whole_file.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>

namespace quarvel::cli {

namespace {

enum class OutputKind { DataFile, Csv, Wav, Vcd, Sigrok, StandardOutput };

std::optional<OutputKind> KindOf(const QString& path) {
    // "-" is checked first, so it is never treated as a file name.
    if (path == QLatin1String("-")) return OutputKind::StandardOutput;
    // ".dat" in any letter case is tested before FormatForExtension, so the data file format wins
    // for that extension.
    if (QFileInfo(path).suffix().compare(QLatin1String("dat"), Qt::CaseInsensitive) == 0)
        return OutputKind::DataFile;
    switch (formats::FormatForExtension(path)) {
    case formats::FormatKind::Csv:
        return OutputKind::Csv;
    case formats::FormatKind::Wav:
        return OutputKind::Wav;
    case formats::FormatKind::Vcd:
        return OutputKind::Vcd;
    case formats::FormatKind::SigrokSession:
        return OutputKind::Sigrok;
    case formats::FormatKind::Unknown:
        break;
    }
    return std::nullopt;
}

// Only a LAN record counts as logic; every other record is analog.
bool IsLogic(const DataRecord& record) {
    return std::holds_alternative<LANDataRecord>(record);
}

// Writes through the one write path: the target is replaced only when the writer gave every byte.
QString WriteWhole(const QString& path, const std::function<bool(QIODevice&)>& write,
                   const QString& refused) {
    WholeFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.failure();
    // When the writer fails, the file's own failure text is preferred. The given refusal covers a
    // writer that returned false without any I/O error, for example "cannot write as CSV".
    if (!write(file)) return file.failure().isEmpty() ? refused : file.failure();
    // A failed commit is reported as well.
    if (!file.commit()) return file.failure();
    return {};
}

QString NoTrace() {
    return Text(MessageTextId::strCliNoTrace);
}

} // namespace

QString OutputRefusal(const QString& path) {
    // Any path whose kind is known passes; whether the kind fits logic or analog is checked by the
    // two-argument overload.
    if (KindOf(path)) return {};
    return FormatText(MessageTextId::strCliNoFormatFor, {path, QFileInfo(path).suffix()});
}

QString OutputRefusal(const QString& path, bool logic) {
    const std::optional<OutputKind> kind = KindOf(path);
    if (!kind) return OutputRefusal(path);
    if (logic && *kind == OutputKind::Wav) return FormatText(MessageTextId::strCliLogicNotWav, {path});
    if (!logic && (*kind == OutputKind::Vcd || *kind == OutputKind::Sigrok))
        return FormatText(MessageTextId::strCliAnalogNotLogicFormat, {path});
    return {};
}

// Exit status: usage for a path naming no format, file status for any refusal or write error, ok
// otherwise.
int WriteOutput(const DataRecord& record, const QString& path, const CliStreams& io) {
    const std::optional<OutputKind> kind = KindOf(path);
    if (!kind) {
        SayError(io, OutputRefusal(path));
        return kExitUsage;
    }
    QString error;
    const bool logic = IsLogic(record);
    if (*kind == OutputKind::DataFile) {
        // The data file format takes any record. An empty result from SaveDataFile means success.
        error = SaveDataFile(path, record).value_or(QString());
    } else if (logic) {
        const formats::LogicCaptureView view = LogicViewOf(std::get<LANDataRecord>(record));
        switch (*kind) {
        case OutputKind::Vcd:
            error = formats::SaveVcd(path, view);
            break;
        case OutputKind::Sigrok:
            error = formats::SaveSigrokSession(path, view);
            break;
        case OutputKind::Csv:
            error = WriteWhole(
                path, [&](QIODevice& out) { return formats::WriteLogicCsv(out, view); },
                FormatText(MessageTextId::strCliCannotWriteAs, {"CSV"}));
            break;
        case OutputKind::StandardOutput: {
            QFile out;
            // The QFile wraps the FILE* of standard output. The explicit flush makes an error
            // while writing the buffered rest count as a failure here.
            if (!out.open(io.out, QIODevice::WriteOnly) || !formats::WriteLogicCsv(out, view) || !out.flush())
                error = FormatText(MessageTextId::strCliStandardOutput, {out.errorString()});
            break;
        }
        // Data files never reach here. WAV does, and gets the logic-not-WAV refusal.
        default:
            error = OutputRefusal(path, true);
        }
    } else {
        // A record without an analog trace cannot be written in any analog format.
        const std::optional<formats::AnalogExport> trace = AnalogExportOf(record);
        if (!trace) {
            error = NoTrace();
        } else {
            switch (*kind) {
            case OutputKind::Csv:
                error = WriteWhole(
                    path, [&](QIODevice& out) { return formats::WriteAnalogCsv(out, *trace); },
                    FormatText(MessageTextId::strCliCannotWriteAs, {"CSV"}));
                break;
            case OutputKind::Wav:
                error = WriteWhole(
                    path, [&](QIODevice& out) { return formats::WriteWav(out, *trace); },
                    FormatText(MessageTextId::strCliCannotWriteAs, {"WAV"}));
                break;
            case OutputKind::StandardOutput: {
                QFile out;
                if (!out.open(io.out, QIODevice::WriteOnly) || !formats::WriteAnalogCsv(out, *trace) ||
                    !out.flush())
                    error = FormatText(MessageTextId::strCliStandardOutput, {out.errorString()});
                break;
            }
            // VCD and sigrok session reach here for analog records and get the matching refusal.
            default:
                error = OutputRefusal(path, false);
            }
        }
    }
    if (!error.isEmpty()) {
        // For "-" no path is prefixed, since there is no file to name.
        SayError(io, path == QLatin1String("-") ? error : QStringLiteral("%1: %2").arg(path, error));
        return kExitFile;
    }
    return kExitOk;
}

} // namespace quarvel::cli

#include "cli/cli_input.h"

#include "formats/format_kind.h"
#include "language/message_texts.h"

#include <QFile>

namespace quarvel::cli {

namespace {

// Why a data file is refused, in the words the window uses.
QString FaultText(const DataFileRead& read) {
    using M = MessageTextId;
    switch (read.fault) {
    case DataFileFault::Unreadable:
        return read.refusal;
    case DataFileFault::Empty:
        return Text(M::strFileEmpty);
    case DataFileFault::CutShort:
        return Text(M::strDataFileCut);
    case DataFileFault::Damaged:
        return Text(M::strDataFileDamaged);
    case DataFileFault::ImpossibleValue:
        return FormatText(M::strDataFileValue, {read.figure});
    case DataFileFault::None:
    case DataFileFault::UnknownFormat:
        break;
    }
    return QStringLiteral("not a data file of the program");
}

QString KindName(formats::FormatKind kind) {
    switch (kind) {
    case formats::FormatKind::Csv:
        return QStringLiteral("a CSV file");
    case formats::FormatKind::Wav:
        return QStringLiteral("a WAV file");
    case formats::FormatKind::Vcd:
        return QStringLiteral("a VCD file");
    case formats::FormatKind::SigrokSession:
        return QStringLiteral("a sigrok session");
    case formats::FormatKind::Unknown:
        break;
    }
    return {};
}

} // namespace

InputRead ReadInput(const QString& path) {
    DataFileRead read = LoadDataFile(path);
    if (read.record) return {std::move(read.record), QString()};
    if (read.fault == DataFileFault::UnknownFormat) {
        // Say what the file is when it is one of the outside formats.
        QFile f(path);
        QByteArray head;
        if (f.open(QIODevice::ReadOnly)) head = f.read(4096);
        const QString kind = KindName(formats::DetectFormat(head, path));
        if (!kind.isEmpty())
            return {std::nullopt,
                    QStringLiteral("%1: %2, which this version reads only as a data file of the "
                                   "program")
                        .arg(path, kind)};
    }
    return {std::nullopt, path + QStringLiteral(": ") + FaultText(read)};
}

QString PageName(const DataRecord& record) {
    switch (record.index()) {
    case 0:
        return QStringLiteral("oscilloscope");
    case 1:
        return QStringLiteral("spectrum");
    case 2:
        return QStringLiteral("recorder");
    default:
        return QStringLiteral("logic analyser");
    }
}

} // namespace quarvel::cli

/*
 * Turns a path from the command line into a DataRecord. The program's own data file reader is
 * tried first. Only when it reports an unknown format are the first 4096 bytes sniffed to choose
 * the VCD, sigrok session or CSV importer. Every failure comes back as "path: why", with the fault
 * translated into the same message texts the window uses. A CSV trace is laid onto an empty record
 * of its page, and a logic capture becomes a logic record.
 */
#include "cli/cli_input.h"

#include "formats/csv_table.h"
#include "formats/format_kind.h"
#include "formats/record_exports.h"
#include "formats/sigrok_session.h"
#include "formats/vcd_file.h"
#include "language/message_texts.h"

#include <QFile>

namespace quarvel::cli {

namespace {

// Why a data file is refused, in the words the window uses.
QString FaultText(const DataFileRead& read) {
    using M = MessageTextId;
    // Unreadable carries its own text (the refusal from the reader). None and UnknownFormat fall
    // through to the unknown-format message.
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
    return Text(M::strCliUnknownFormat);
}

// Why a VCD file or sigrok session is refused, in the words the logic analyser's import uses.
QString LogicFaultText(const formats::LogicImportResult& read) {
    using F = formats::LogicImportFault;
    using M = MessageTextId;
    // Damaged and None fall through to the damaged message, which carries the importer's detail.
    switch (read.fault) {
    case F::Unreadable:
        return read.detail;
    case F::Damaged:
    case F::None:
        break;
    case F::NoLogicLines:
        return Text(M::strLogicFileNoLines);
    case F::TooManyLines:
        return FormatText(M::strLogicFileTooManyLines, {read.detail});
    case F::TooLong:
        return FormatText(M::strLogicFileTooLong, {read.detail});
    case F::RateOutOfRange:
        return FormatText(M::strLogicFileRate, {read.detail});
    }
    return FormatText(M::strLogicFileDamaged, {read.detail});
}

// Why a CSV table is refused, in the words the window's import uses.
QString CsvFaultText(const formats::AnalogCsvRead& read) {
    using F = formats::CsvFault;
    using M = MessageTextId;
    switch (read.fault) {
    case F::NotOurs:
        return Text(M::strCsvNotOurs);
    case F::BadRow:
        // The row number the parser stopped at is shown in the message.
        return FormatText(M::strCsvBadRow, {static_cast<int>(read.line)});
    case F::Uneven:
        return Text(M::strCsvUneven);
    case F::TooLong:
        return Text(M::strCsvTooLong);
    case F::None:
        break;
    }
    // A read with no fault gives an empty reason.
    return {};
}

// An empty record of the page a trace belongs to, for the trace to be laid over.
DataRecord EmptyRecordOf(formats::AnalogPage page) {
    // Oscilloscope, and any page value the switch does not name, gets an oscilloscope record.
    switch (page) {
    case formats::AnalogPage::Spectrum:
        return FFTDataRecord{};
    case formats::AnalogPage::Recorder:
        return RecDataRecord{};
    case formats::AnalogPage::Oscilloscope:
        break;
    }
    return OscDataRecord{};
}

// A refusal holds no record, and its error text is "path: why".
InputRead Refused(const QString& path, const QString& why) {
    return {std::nullopt, path + QStringLiteral(": ") + why};
}

} // namespace

InputRead ReadInput(const QString& path) {
    DataFileRead read = LoadDataFile(path);
    if (read.record) return {std::move(read.record), QString()};
    // Any fault other than an unknown format is final: the outside importers are tried only for
    // files the own reader does not recognise.
    if (read.fault != DataFileFault::UnknownFormat) return Refused(path, FaultText(read));
    // Not a data file of the program: one of the outside formats, told by its first bytes.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return Refused(path, f.errorString());
    // DetectFormat gets up to 4096 leading bytes plus the path. A shorter file gives only what it
    // holds.
    const QByteArray head = f.read(4096);
    switch (formats::DetectFormat(head, path)) {
    case formats::FormatKind::Vcd:
    case formats::FormatKind::SigrokSession: {
        // The importers open the file by path themselves, so this handle is closed first.
        f.close();
        // DetectFormat runs again on the same head and path to choose between the two logic
        // importers.
        formats::LogicImportResult logic = formats::DetectFormat(head, path) == formats::FormatKind::Vcd
                                               ? formats::LoadVcd(path)
                                               : formats::LoadSigrokSession(path);
        if (!logic.capture) return Refused(path, LogicFaultText(logic));
        return {DataRecord(LogicRecordOf(std::move(*logic.capture))), QString()};
    }
    case formats::FormatKind::Csv: {
        // A file larger than 64 bytes per allowed recorder point is refused before it is read
        // whole into memory.
        if (f.size() > static_cast<qint64>(datafile::kRecMaxPoints) * 64)
            return Refused(path, Text(MessageTextId::strCsvTooLong));
        // Reading the head moved the position by up to 4096 bytes. Without rewinding, readAll
        // would miss the start of the table.
        f.seek(0);
        const formats::AnalogCsvRead table =
            formats::ParseAnalogCsv(f.readAll(), static_cast<std::int64_t>(datafile::kRecMaxPoints));
        if (!table.trace) return Refused(path, CsvFaultText(table));
        // The parsed trace is laid onto an empty record of the page it names.
        return {WithTrace(EmptyRecordOf(table.trace->page), *table.trace), QString()};
    }
    case formats::FormatKind::Wav:
        // WAV is recognised, but it is refused as an input.
        return Refused(path, Text(MessageTextId::strCliWavNotRead));
    case formats::FormatKind::Unknown:
        break;
    }
    // Only an unrecognised format reaches here, so read.fault is still UnknownFormat and the
    // unknown-format text is given.
    return Refused(path, FaultText(read));
}

// Names the page by the variant's index: 0 to 2 follow the DataRecord alternatives' order, and any
// other index is the logic analyser.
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

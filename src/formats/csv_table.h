#pragma once
// Captures as comma-separated tables (RFC 4180): a comma between fields, '.' as the decimal point whatever
// the locale, CR LF at the end of every line, a header row naming each column with its unit.

#include "formats/analog_export.h"
#include "formats/logic_export.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

class QIODevice;

namespace formats {

// The decimals of an axis column: enough to write its step with at least four significant digits, so the
// rate can be taken back from the table and one sample told from the next.
int CsvAxisDecimals(double step);

// An analog trace: "time_s,A_V,B_V" (the recorder "elapsed_s,...", the spectrum "frequency_Hz,A_dBu,...")
// and one row per axis step; values in the shortest form that reads back to the same double, a cell
// left empty where a channel has no value. Written to `out` in pieces; false when a write fails.
bool WriteAnalogCsv(QIODevice& out, const AnalogExport& trace);
QByteArray AnalogCsvBytes(const AnalogExport& trace);

// A logic capture: "time_s,<line>,..." with the user's line names (quoted where they hold a comma, a quote
// or a line break) and one row per sample, 0 or 1 per line, as sigrok-cli's CSV input takes it
// ("-I csv:column_formats=t,<lines>l"). Written in pieces; false when a write fails.
bool WriteLogicCsv(QIODevice& out, const LogicCaptureView& capture);
QByteArray LogicCsvBytes(const LogicCaptureView& capture);

// Why a table is refused.
enum class CsvFault {
    None,
    NotOurs, // the header is not one this program writes
    BadRow,  // a row without a number in a column, or with too many or too few cells; `line` says which
    Uneven,  // fewer than two rows, or an axis that is not evenly spaced
    TooLong, // more rows than the page holds
};

struct AnalogCsvRead {
    std::optional<AnalogExport> trace;
    CsvFault fault = CsvFault::None;
    std::int64_t line = 0; // 1-based line of a BadRow
};

// Reads a table this program wrote for an analog page (CR LF or LF line ends). A trace of more than
// `maxRows` rows is refused before it is held.
AnalogCsvRead ParseAnalogCsv(const QByteArray& bytes, std::int64_t maxRows);

// The page a table's header names, from the file's first bytes; nothing for a header this program does not
// write for an analog page.
std::optional<AnalogPage> AnalogCsvPage(const QByteArray& head);

// A logic table this program wrote ("time_s,<line>,..." and a 0 or 1 per line and row), read as the logic
// analyser takes a capture from a file: its lines in the table's order, the rate from its time column, the
// trigger's sample where its times start below 0. Anything else is refused with the reason.
LogicImportResult ParseLogicCsv(const QByteArray& bytes);
// The same from a file, walked in place (mapped) rather than read into memory.
LogicImportResult LoadLogicCsv(const QString& fileName);
// The first line is a logic table's header (not an analog one).
bool IsLogicCsvHeader(const QByteArray& head);

} // namespace formats

/*
 * Writes analog traces and logic captures as CSV tables and reads them back. The writers build
 * rows in a piece buffer that is written to the QIODevice whenever it passes about a megabyte; the
 * *Bytes variants run the same writers into a QBuffer. The analog reader parses a header of the
 * axis title and one or two channel columns, then every row, and rebuilds first and step from an
 * evenly spaced axis. The logic reader takes only a header the analog parser refuses and makes two
 * passes over the bytes: one counts rows and derives the rate, the other packs each row's levels
 * into bus bytes. Both readers split lines with NextLine, which takes LF or CR LF endings.
 */
#include "formats/csv_table.h"

#include "device/usb_params.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>

#include <charconv>
#include <cmath>
#include <string_view>

namespace formats {

namespace {

// Rows are gathered into pieces of about this size before they are written.
constexpr qsizetype kPieceBytes = qsizetype{1} << 20;

// ParseHeader maps these same titles back to a page, so the two lists must stay matched.
const char* AxisTitle(AnalogPage page) {
    switch (page) {
    case AnalogPage::Oscilloscope:
        return "time_s";
    case AnalogPage::Spectrum:
        return "frequency_Hz";
    case AnalogPage::Recorder:
        return "elapsed_s";
    }
    return "";
}

// 400 bytes holds the largest finite double in fixed notation (309 digits) with a sign, a point
// and the 18 decimals CsvAxisDecimals allows at most.
void AppendFixed(QByteArray& out, double value, int decimals) {
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    out.append(buffer, r.ptr - buffer);
}

// The shortest text that reads back as the same double.
void AppendShortest(QByteArray& out, double value) {
    // Any double's shortest round-trip text is well under 64 characters.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr - buffer);
}

// A field quoted where RFC 4180 asks for it: a comma, a quote or a line break inside.
QByteArray CsvField(const QString& text) {
    // Only these four characters force quoting; inner quotes are doubled, so A_"V" is written as
    // "A_""V""".
    QByteArray bytes = text.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\r') && !bytes.contains('\n'))
        return bytes;
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

// The piece is emptied even after a short write; false then makes the writer stop at once.
bool Flush(QIODevice& out, QByteArray& piece) {
    if (piece.isEmpty()) return true;
    const bool ok = out.write(piece) == piece.size();
    piece.clear();
    return ok;
}

// from_chars takes no leading '+', so one is skipped; the whole cell must be consumed, so " 1.5"
// or "1.5x" give nothing, as does an empty cell.
std::optional<double> ParseNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    const char* begin = text.data();
    if (*begin == '+') ++begin;
    const auto r = std::from_chars(begin, text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

// Leading zeros of the step plus three, so the step keeps four significant digits: 1e-6 gives 6 +
// 3 = 9 decimals, 0.5 gives 1 + 3 = 4, and 1000 gives -3 + 3 = 0. The 1e-9 keeps an exact power of
// ten from rounding up one place; a zero, negative, NaN or infinite step gives 0.
int CsvAxisDecimals(double step) {
    if (!(step > 0.0) || !std::isfinite(step)) return 0;
    const int leading = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return std::clamp(leading + 3, 0, 18);
}

// Rows run to the end of the longest channel; a channel with offset 2 and three values leaves its
// cells empty in rows 0, 1 and any row after 4. Returns false when a write falls short.
bool WriteAnalogCsv(QIODevice& out, const AnalogExport& trace) {
    QByteArray piece;
    // The extra 4096 bytes leave room for the row that pushes the piece past its threshold.
    piece.reserve(kPieceBytes + 4096);
    piece.append(AxisTitle(trace.page));
    for (const AnalogChannel& c : trace.channels)
        piece.append(',').append(CsvField(c.name + u'_' + c.unit));
    piece.append("\r\n");
    const int decimals = CsvAxisDecimals(trace.step);
    const std::int64_t rows = trace.Rows();
    for (std::int64_t i = 0; i < rows; ++i) {
        // Each axis value is computed from its index rather than summed step by step, so rounding
        // does not drift along long tables.
        AppendFixed(piece, trace.first + static_cast<double>(i) * trace.step, decimals);
        for (const AnalogChannel& c : trace.channels) {
            piece.append(',');
            const std::int64_t k = i - c.offset;
            if (k >= 0 && k < static_cast<std::int64_t>(c.values.size()))
                AppendShortest(piece, c.values[static_cast<size_t>(k)]);
        }
        piece.append("\r\n");
        if (piece.size() >= kPieceBytes && !Flush(out, piece)) return false;
    }
    return Flush(out, piece);
}

// A QBuffer write does not fall short, so the writer's result is not needed here.
QByteArray AnalogCsvBytes(const AnalogExport& trace) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteAnalogCsv(buffer, trace);
    return buffer.data();
}

// One column per logic line holding that line's level as 0 or 1; times count from the trigger
// sample when there is one.
bool WriteLogicCsv(QIODevice& out, const LogicCaptureView& capture) {
    QByteArray piece;
    piece.reserve(kPieceBytes + 4096);
    piece.append("time_s");
    for (const LogicLine& line : capture.lines)
        piece.append(',').append(CsvField(line.name));
    piece.append("\r\n");
    // A rate that is not positive gives step 0, so every time is written as 0 with no decimals.
    const double step = capture.sampleRate > 0.0 ? 1.0 / capture.sampleRate : 0.0;
    const int decimals = CsvAxisDecimals(step);
    // With the trigger at sample 100, row 0 gets time -100 * step and the trigger row gets 0.
    const std::int64_t first = capture.trigger ? -*capture.trigger : 0;
    const size_t samples = capture.Samples();
    for (size_t i = 0; i < samples; ++i) {
        AppendFixed(piece, static_cast<double>(first + static_cast<std::int64_t>(i)) * step, decimals);
        const std::uint8_t a = capture.busA[i];
        // A bus B shorter than the capture reads as all-low.
        const std::uint8_t b = i < capture.busB.size() ? capture.busB[i] : 0;
        for (const LogicLine& line : capture.lines) {
            const std::uint8_t bus = line.bus == 0 ? a : b;
            piece.append(',').append((bus >> line.bit) & 1 ? '1' : '0');
        }
        piece.append("\r\n");
        if (piece.size() >= kPieceBytes && !Flush(out, piece)) return false;
    }
    return Flush(out, piece);
}

QByteArray LogicCsvBytes(const LogicCaptureView& capture) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteLogicCsv(buffer, capture);
    return buffer.data();
}

namespace {

// The page and the channels in column order, each with offset 0 and no values until the rows fill
// them.
struct Header {
    AnalogPage page = AnalogPage::Oscilloscope;
    std::vector<AnalogChannel> channels;
};

// Splits on plain commas with no quote handling and accepts two or three fields: the axis title,
// then A_<unit> and/or B_<unit> in that order. "B_V,A_V" or "A_V,A_V" are refused; V passes on
// every page, dBu and dB only with frequency_Hz.
std::optional<Header> ParseHeader(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = line.find(',', start);
        // A count of npos takes the rest of the line for the last field.
        fields.push_back(line.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (fields.size() < 2 || fields.size() > 3) return std::nullopt;
    Header h;
    if (fields[0] == "time_s")
        h.page = AnalogPage::Oscilloscope;
    else if (fields[0] == "elapsed_s")
        h.page = AnalogPage::Recorder;
    else if (fields[0] == "frequency_Hz")
        h.page = AnalogPage::Spectrum;
    else
        return std::nullopt;
    QString previous;
    for (size_t i = 1; i < fields.size(); ++i) {
        const std::string_view f = fields[i];
        // At least three characters, so the unit after "A_" or "B_" is never empty.
        if (f.size() < 3 || (f[0] != 'A' && f[0] != 'B') || f[1] != '_') return std::nullopt;
        const QString name(QChar::fromLatin1(f[0]));
        const QString unit = QString::fromLatin1(f.substr(2));
        // A before B, each at most once; the spectrum's units are those it shows, the others' volts.
        if (!previous.isEmpty() && name <= previous) return std::nullopt;
        previous = name;
        const bool volts = unit == QLatin1String("V");
        const bool decibels = unit == QLatin1String("dBu") || unit == QLatin1String("dB");
        if (!volts && (h.page != AnalogPage::Spectrum || !decibels)) return std::nullopt;
        h.channels.push_back({name, unit, 0, {}});
    }
    return h;
}

// The next line of `bytes` from `pos` without its CR LF or LF; false at the end.
bool NextLine(const QByteArray& bytes, qsizetype& pos, std::string_view& line) {
    if (pos >= bytes.size()) return false;
    qsizetype end = bytes.indexOf('\n', pos);
    const qsizetype next = end < 0 ? bytes.size() : end + 1;
    if (end < 0) end = bytes.size();
    if (end > pos && bytes[end - 1] == '\r') --end;
    line = std::string_view(bytes.constData() + pos, static_cast<size_t>(end - pos));
    pos = next;
    return true;
}

} // namespace

// Needs only the first line, so head may be just the start of a file; a header cut off inside head
// is judged as it stands.
std::optional<AnalogPage> AnalogCsvPage(const QByteArray& head) {
    qsizetype pos = 0;
    std::string_view line;
    if (!NextLine(head, pos, line)) return std::nullopt;
    const std::optional<Header> h = ParseHeader(line);
    if (!h) return std::nullopt;
    return h->page;
}

AnalogCsvRead ParseAnalogCsv(const QByteArray& bytes, std::int64_t maxRows) {
    AnalogCsvRead read;
    qsizetype pos = 0;
    std::string_view line;
    std::optional<Header> header;
    if (NextLine(bytes, pos, line)) header = ParseHeader(line);
    if (!header) {
        read.fault = CsvFault::NotOurs;
        return read;
    }
    const size_t columns = header->channels.size();
    std::vector<double> axis;
    // Per channel: whether its values have ended (a blank cell after them).
    std::vector<bool> ended(columns, false);
    std::int64_t lineNumber = 1;
    while (NextLine(bytes, pos, line)) {
        ++lineNumber;
        // A blank final line is skipped; a blank line elsewhere fails the comma count below as a
        // bad row.
        if (line.empty() && pos >= bytes.size()) break; // the file's last line end
        if (static_cast<std::int64_t>(axis.size()) >= maxRows) {
            read.fault = CsvFault::TooLong;
            return read;
        }
        const auto bad = [&] {
            read.fault = CsvFault::BadRow;
            read.line = lineNumber;
            return read;
        };
        size_t start = 0;
        // A row must hold exactly one comma per channel: with two channels "0.1,1.5,2" passes,
        // while "0.1,1.5" reaches its end at column 1 and is a bad row.
        for (size_t column = 0; column <= columns; ++column) {
            const size_t comma = line.find(',', start);
            if ((comma == std::string_view::npos) != (column == columns)) return bad();
            const std::string_view cell =
                line.substr(start, comma == std::string_view::npos ? comma : comma - start);
            start = comma + 1;
            if (column == 0) {
                const std::optional<double> x = ParseNumber(cell);
                if (!x || !std::isfinite(*x)) return bad();
                axis.push_back(*x);
                continue;
            }
            AnalogChannel& c = header->channels[column - 1];
            const std::int64_t row = static_cast<std::int64_t>(axis.size()) - 1;
            // Blank cells before a channel's first value move its offset; a blank after its values
            // ends it, and any value after that is a bad row, so each channel is one unbroken run.
            if (cell.empty()) {
                if (!c.values.empty()) ended[column - 1] = true;
                continue;
            }
            const std::optional<double> v = ParseNumber(cell);
            if (!v || ended[column - 1]) return bad();
            if (c.values.empty()) c.offset = row;
            c.values.push_back(*v);
        }
    }
    // Evenly spaced within a hundredth of a step (the table writes the step to four digits or more).
    if (axis.size() < 2) {
        read.fault = CsvFault::Uneven;
        return read;
    }
    // The step is the mean spacing from the endpoints; a descending or constant axis gives a step
    // that is not positive.
    const double step = (axis.back() - axis.front()) / static_cast<double>(axis.size() - 1);
    if (!(step > 0.0)) {
        read.fault = CsvFault::Uneven;
        return read;
    }
    // With rows at 0, 0.001 and 0.002 the step is 0.001, so a middle row at 0.00102 is 2% away and
    // the table is Uneven.
    for (size_t i = 0; i < axis.size(); ++i) {
        if (std::abs(axis[i] - (axis.front() + static_cast<double>(i) * step)) > step * 0.01) {
            read.fault = CsvFault::Uneven;
            return read;
        }
    }
    AnalogExport trace;
    trace.page = header->page;
    trace.first = axis.front();
    trace.step = step;
    // A channel whose cells were all blank is dropped from the trace.
    for (AnalogChannel& c : header->channels)
        if (!c.values.empty()) trace.channels.push_back(std::move(c));
    read.trace = std::move(trace);
    return read;
}

namespace {

// The fields of a header line, quotes undone (RFC 4180: a quoted field may hold commas and doubled quotes);
// nothing when a quote is left open.
std::optional<std::vector<QByteArray>> HeaderFields(std::string_view line) {
    // A quote opens a quoted part only at a field's start and once per field; after it closes,
    // further characters are kept as written, so "a,b"c reads as a,bc, and a quote inside an
    // unquoted field stays literal.
    std::vector<QByteArray> fields;
    QByteArray field;
    bool quoted = false;
    bool wasQuoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') {
                field.append(c);
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                field.append('"');
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"' && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
            wasQuoted = false;
        } else {
            field.append(c);
        }
    }
    if (quoted) return std::nullopt;
    fields.push_back(field);
    return fields;
}

} // namespace

// A header the analog parser takes, such as time_s,A_V, is never a logic table; otherwise time_s
// and at least one line name are needed.
bool IsLogicCsvHeader(const QByteArray& head) {
    qsizetype pos = 0;
    std::string_view line;
    if (!NextLine(head, pos, line) || ParseHeader(line)) return false;
    const std::optional<std::vector<QByteArray>> fields = HeaderFields(line);
    return fields && fields->size() >= 2 && fields->front() == "time_s";
}

// Two passes over the same bytes let the buses be reserved to their exact size before any sample
// is decoded.
LogicImportResult ParseLogicCsv(const QByteArray& bytes) {
    LogicImportResult result;
    const auto refuse = [&](LogicImportFault fault, const QString& detail) {
        result.fault = fault;
        result.detail = detail;
        return result;
    };
    qsizetype pos = 0;
    std::string_view line;
    std::optional<std::vector<QByteArray>> fields;
    if (NextLine(bytes, pos, line) && !ParseHeader(line)) fields = HeaderFields(line);
    if (!fields || fields->size() < 2 || fields->front() != "time_s")
        return refuse(LogicImportFault::Damaged, QStringLiteral("no header time_s,<line>,..."));
    const size_t lines = fields->size() - 1;
    if (lines > static_cast<size_t>(kLogicImportMaxLines))
        return refuse(LogicImportFault::TooManyLines, QString::number(lines));
    LogicImport capture;
    for (size_t i = 1; i < fields->size(); ++i)
        capture.names << QString::fromUtf8((*fields)[i]);
    // First pass: the rows and the times of the first and the last, which give the rate.
    const qsizetype body = pos;
    std::uint64_t rows = 0;
    std::string_view firstRow, lastRow;
    while (NextLine(bytes, pos, line)) {
        if (line.empty() && pos >= bytes.size()) break;
        if (rows == 0) firstRow = line;
        lastRow = line;
        // The count is capped before any row is parsed, so an oversized table fails early.
        if (++rows > kLogicImportMaxSamples) return refuse(LogicImportFault::TooLong, QString::number(rows));
    }
    const auto timeOf = [](std::string_view row) -> std::optional<double> {
        const size_t comma = row.find(',');
        if (comma == std::string_view::npos) return std::nullopt;
        const std::optional<double> t = ParseNumber(row.substr(0, comma));
        return t && std::isfinite(*t) ? t : std::nullopt;
    };
    const std::optional<double> first = timeOf(firstRow);
    const std::optional<double> last = timeOf(lastRow);
    if (rows < 2 || !first || !last)
        return refuse(LogicImportFault::Damaged, QStringLiteral("fewer than two samples"));
    const double step = (*last - *first) / static_cast<double>(rows - 1);
    if (!(step > 0.0)) return refuse(LogicImportFault::Damaged, QStringLiteral("times not evenly spaced"));

    // Second pass: the samples, each row's time within a hundredth of a step of its place.
    capture.busA.reserve(rows);
    if (lines > 8) capture.busB.reserve(rows);
    pos = body;
    std::int64_t lineNumber = 1;
    for (std::uint64_t i = 0; i < rows; ++i) {
        NextLine(bytes, pos, line);
        ++lineNumber;
        const size_t comma = line.find(',');
        const std::optional<double> t = timeOf(line);
        // After the time's comma each line takes exactly two characters, so two lines need ",1,0",
        // four characters from the comma; timeOf having succeeded ensures the comma exists.
        if (!t || line.size() - comma != 2 * lines)
            return refuse(LogicImportFault::Damaged, QStringLiteral("line %1").arg(lineNumber));
        if (std::abs(*t - (*first + static_cast<double>(i) * step)) > step * 0.01)
            return refuse(LogicImportFault::Damaged, QStringLiteral("times not evenly spaced"));
        std::uint8_t a = 0, b = 0;
        for (size_t k = 0; k < lines; ++k) {
            const char sep = line[comma + 2 * k];
            const char bit = line[comma + 2 * k + 1];
            if (sep != ',' || (bit != '0' && bit != '1'))
                return refuse(LogicImportFault::Damaged, QStringLiteral("line %1").arg(lineNumber));
            if (bit == '1') (k < 8 ? a : b) |= static_cast<std::uint8_t>(1u << (k % 8));
        }
        capture.busA.push_back(a);
        if (lines > 8) capture.busB.push_back(b);
    }
    // The rate must lie within a thousandth of the logic analyser's slowest and fastest rates.
    capture.sampleRate = 1.0 / step;
    // The times carry the step to four digits or more: the rate is known to a thousandth.
    if (capture.sampleRate < quarvel::LanSlowestRateHz * (1 - 1e-3) ||
        capture.sampleRate > quarvel::LanFastestRateHz * (1 + 1e-3))
        return refuse(LogicImportFault::RateOutOfRange, QString::number(capture.sampleRate, 'g', 10));
    // The table's times count from the trigger's sample.
    if (*first < 0.0) capture.trigger = std::llround(-*first / step);
    result.capture = std::move(capture);
    return result;
}

// Empty files map to nothing and reach ParseLogicCsv as empty bytes, which it refuses as Damaged.
LogicImportResult LoadLogicCsv(const QString& fileName) {
    LogicImportResult result;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        result.fault = LogicImportFault::Unreadable;
        result.detail = file.errorString();
        return result;
    }
    // The longest table the page can take: its most samples, each a time and sixteen levels.
    constexpr qint64 kMostBytes = qint64{kLogicImportMaxSamples} * 64;
    // The rough row count in the detail uses the same 64 bytes per row.
    if (file.size() > kMostBytes) {
        result.fault = LogicImportFault::TooLong;
        result.detail = QString::number(file.size() / 64);
        return result;
    }
    // Mapped, not read: the table is walked in place and only the samples are held.
    const qint64 size = file.size();
    uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && mapped == nullptr) {
        result.fault = LogicImportFault::Unreadable;
        result.detail = file.errorString();
        return result;
    }
    // fromRawData wraps the mapping without copying, so parsing must finish before the unmap; the
    // result keeps only names and buses it built itself.
    result = ParseLogicCsv(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size));
    if (mapped != nullptr) file.unmap(mapped);
    return result;
}

} // namespace formats

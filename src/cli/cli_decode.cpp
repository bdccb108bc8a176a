// decode uart|spi|i2c|onewire FILE: the rows the protocol windows list, as CSV on standard output, from the
// same decoders over the same lines.
#include "cli/cli_args.h"
#include "cli/cli_common.h"
#include "cli/cli_input.h"
#include "cli/cli_units.h"
#include "device/lan_i2c_code.h"
#include "device/lan_onewire_code.h"
#include "device/lan_spi_code.h"
#include "device/lan_uart_code.h"
#include "language/message_texts.h"

#include <algorithm>
#include <array>

namespace quarvel::cli {

namespace {

// One table for every protocol, so an option meant for another protocol is accepted and then
// ignored. Judging by how the options are read, true marks an option that takes a value: "auto",
// "lsb-first" and "thermometer" are only tested for presence.
constexpr std::array<OptionRule, 15> kDecodeOptions{{{"line", true},
                                                     {"baud", true},
                                                     {"auto", false},
                                                     {"bits", true},
                                                     {"parity", true},
                                                     {"stop", true},
                                                     {"sck", true},
                                                     {"mosi", true},
                                                     {"miso", true},
                                                     {"cpol", true},
                                                     {"cpha", true},
                                                     {"lsb-first", false},
                                                     {"scl", true},
                                                     {"sda", true},
                                                     {"thermometer", false}}};

// "a or b" in the user's language: the values an option takes.
QString OneOf(const char* first, const char* last) {
    return FormatText(MessageTextId::strCliOr, {first, last});
}

// One CSV row. byte and flags stay empty for rows that carry no value, such as I2C start and stop.
struct DecodedRow {
    double time = 0.0;
    QString line;
    QString byte;
    QString flags;
};

// At least two upper-case hex digits, with the prefix lowered again. For example, 10 gives "0x0a",
// then "0X0A", then "0x0A". Values above 0xFF simply get wider.
QString Hex(unsigned value) {
    return QStringLiteral("0x%1")
        .arg(value, 2, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QLatin1String("0X"), QLatin1String("0x"));
}

// Twelve significant digits in 'g' form, so a small time such as 0.000015 comes out as 1.5e-05.
QString TimeText(double seconds) {
    return QString::number(seconds, 'g', 12);
}

// A CSV field: quoted where it holds a comma or a quote.
QString Field(const QString& text) {
    // A field without a comma or a quote goes out unchanged. Otherwise its quotes are doubled and
    // it is wrapped in quotes, so a"b becomes "a""b".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))) return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A line of the capture as the protocol windows read it from the page's store: its bus, bit, sample period
// and the time of its first sample.
std::optional<LanChannelView> LineView(const LANDataRecord& r, int line) {
    const std::optional<TDataBus>& bus = line < 8 ? r.busA : r.busB;
    if (!bus || bus->empty()) return std::nullopt;
    LanChannelView v;
    v.data = std::span<const std::uint8_t>(bus->data(), bus->size());
    v.bit = line % 8;
    // The store counts the steps between the first and the last sample.
    v.count = static_cast<std::int64_t>(bus->size()) - 1;
    // Callers only get here with LANCaptureFs > 0, which RunDecode checks before it decodes.
    v.period = 1.0 / r.LANCaptureFs;
    // Both buses take busA's start time. A timeUnit of zero or less starts the line at 0 seconds.
    v.startSeconds = r.timeUnit > 0.0 ? r.busAStartTime / r.timeUnit : 0.0;
    return v;
}

// The default status, kExitUsage, is for bad options. Faults found in the capture itself set
// kExitFile.
struct Failure {
    QString what;
    int status = kExitUsage;
};

using Outcome = std::variant<std::vector<DecodedRow>, Failure>;

// A missing option and a value that names no line are both failures. The reason is written into
// failure and nullopt is returned.
std::optional<int> LineOption(const ParsedArgs& a, const char* name, Failure& failure) {
    if (!a.Has(name)) {
        failure = {FormatText(MessageTextId::strCliMissingOption, {QString::fromLatin1(name)})};
        return std::nullopt;
    }
    const std::optional<int> line = ParseLine(a.Value(name));
    if (!line)
        failure = {FormatText(MessageTextId::strCliNoLine, {QString::fromLatin1(name), a.Value(name)})};
    return line;
}

std::optional<LanChannelView> CaptureLine(const LANDataRecord& r, int line, Failure& failure) {
    std::optional<LanChannelView> v = LineView(r, line);
    if (!v) failure = {FormatText(MessageTextId::strCliNoSamplesOfLine, {LineName(line)}), kExitFile};
    return v;
}

// ParseLines gives a 16-bit mask. Each set line is decoded on its own with the same framing, and
// the rows of all lines are merged by time. Framing options left out keep UartFraming's defaults.
Outcome DecodeUart(const ParsedArgs& a, const LANDataRecord& r) {
    Failure failure;
    if (!a.Has("line")) return Failure{FormatText(MessageTextId::strCliMissingOption, {"line"})};
    const std::optional<std::uint16_t> lines = ParseLines(a.Value("line"));
    if (!lines) return Failure{FormatText(MessageTextId::strCliNoLines, {"line", a.Value("line")})};
    UartFraming framing;
    if (a.Has("bits")) {
        bool ok = false;
        framing.dataBits = a.Value("bits").toInt(&ok);
        if (!ok || framing.dataBits < 5 || framing.dataBits > 8)
            return Failure{FormatText(MessageTextId::strCliNotOneOf, {"bits", a.Value("bits"), "5 ... 8"})};
    }
    if (a.Has("parity")) {
        const QString p = a.Value("parity").toLower();
        // Matched after toLower, so "EVEN" is accepted. -1 marks an unknown word and is refused
        // just below.
        framing.parity = p == QLatin1String("none")   ? 0
                         : p == QLatin1String("even") ? 1
                         : p == QLatin1String("odd")  ? 2
                                                      : -1;
        if (framing.parity < 0)
            return Failure{FormatText(MessageTextId::strCliNotOneOf,
                                      {"parity", a.Value("parity"), OneOf("none, even", "odd")})};
    }
    if (a.Has("stop")) {
        // Only the exact texts "1" and "2" pass, so " 1" or "01" is refused even though toInt
        // would read them.
        framing.stopBits = a.Value("stop").toInt();
        if (a.Value("stop") != QLatin1String("1") && a.Value("stop") != QLatin1String("2"))
            return Failure{
                FormatText(MessageTextId::strCliNotOneOf, {"stop", a.Value("stop"), OneOf("1", "2")})};
    }
    // Exactly one of --baud and --auto is required. Giving both is refused, and so is giving
    // neither.
    if (a.Has("baud") == a.Has("auto")) return Failure{Text(MessageTextId::strCliGiveBaud)};
    std::vector<DecodedRow> rows;
    // Lines are taken in ascending order. The first line that fails stops the whole decode, and no
    // rows are printed.
    for (int line = 0; line < 16; ++line) {
        if ((*lines & (1u << line)) == 0) continue;
        const std::optional<LanChannelView> v = CaptureLine(r, line, failure);
        if (!v) return failure;
        int baud = 0;
        if (a.Has("auto")) {
            // With --auto each line is estimated separately, so two lines can be decoded at
            // different speeds.
            const UartEstimate e = UartEstimateSpeed(*v);
            if (e.error != UartEstimateError::None)
                return Failure{FormatText(MessageTextId::strCliBaudNotEstimated, {LineName(line)}),
                               kExitFile};
            baud = static_cast<int>(e.rate);
        } else {
            const UartSpeed speed = ParseUartSpeed(a.Value("baud"));
            if (speed.error != UartSpeedError::None)
                return Failure{FormatText(MessageTextId::strCliBaudRange, {a.Value("baud")})};
            baud = speed.baud;
        }
        // The bit time is the reciprocal of the speed. For example, 9600 baud gives about 104.2
        // microseconds per bit.
        const UartLineDecode d = UartDecodeLine(*v, 0, 1.0 / baud, framing);
        // The message carries the sample rate the decoder reports it would need for this speed.
        if (d.tooFewSamples)
            return Failure{FormatText(MessageTextId::strCliTooFewSamplesPerBit,
                                      {LineName(line), baud, QString::number(d.neededRate)}),
                           kExitFile};
        for (const LanDecodedByte& b : d.bytes)
            rows.push_back({b.time, LineName(line), Hex(b.value), QString()});
    }
    // A stable sort keeps equal times in line order, so bytes at the same instant are listed by
    // ascending line.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const DecodedRow& x, const DecodedRow& y) { return x.time < y.time; });
    return rows;
}

// The three line options are checked in the order sck, mosi, miso, and the first one missing is
// the one reported.
Outcome DecodeSpi(const ParsedArgs& a, const LANDataRecord& r) {
    Failure failure;
    const std::optional<int> sck = LineOption(a, "sck", failure);
    if (!sck) return failure;
    const std::optional<int> mosi = LineOption(a, "mosi", failure);
    if (!mosi) return failure;
    const std::optional<int> miso = LineOption(a, "miso", failure);
    if (!miso) return failure;
    SpiFraming framing;
    // Each of cpol and cpha takes only "0" or "1". Leaving one out keeps SpiFraming's default.
    for (const char* name : {"cpol", "cpha"}) {
        if (!a.Has(name)) continue;
        const QString v = a.Value(name);
        if (v != QLatin1String("0") && v != QLatin1String("1"))
            return Failure{
                FormatText(MessageTextId::strCliNotOneOf, {QString::fromLatin1(name), v, OneOf("0", "1")})};
        (name == std::string_view("cpol") ? framing.polarity : framing.phase) = v.toInt();
    }
    framing.lsbFirst = a.Has("lsb-first");
    // The reads are chained so that failure holds the first line without samples and later lines
    // are not looked at.
    const std::optional<LanChannelView> vs = CaptureLine(r, *sck, failure);
    const std::optional<LanChannelView> vo = vs ? CaptureLine(r, *mosi, failure) : std::nullopt;
    const std::optional<LanChannelView> vi = vo ? CaptureLine(r, *miso, failure) : std::nullopt;
    if (!vi) return failure;
    const SpiDecode d = SpiDecodeLines(*vs, *vo, *vi, 0, framing);
    // Any result other than Decoded gives no rows: the CSV header alone, with exit status 0.
    if (d.outcome != SpiDecodeOutcome::Decoded) return std::vector<DecodedRow>{};
    // The flag is per decode, so it goes on every row.
    const QString flags = d.framingUnknown ? QStringLiteral("framing unknown") : QString();
    std::vector<DecodedRow> rows;
    // Each pair gives two rows, mosi first and then miso. They are not re-sorted by time.
    for (const SpiDecodedPair& p : d.pairs) {
        rows.push_back({p.mosiTime, QStringLiteral("mosi"), Hex(p.mosi), flags});
        rows.push_back({p.misoTime, QStringLiteral("miso"), Hex(p.miso), flags});
    }
    return rows;
}

Outcome DecodeI2c(const ParsedArgs& a, const LANDataRecord& r) {
    Failure failure;
    const std::optional<int> scl = LineOption(a, "scl", failure);
    if (!scl) return failure;
    const std::optional<int> sda = LineOption(a, "sda", failure);
    if (!sda) return failure;
    const std::optional<LanChannelView> vc = CaptureLine(r, *scl, failure);
    const std::optional<LanChannelView> vd = vc ? CaptureLine(r, *sda, failure) : std::nullopt;
    if (!vd) return failure;
    const I2cDecode d = I2cDecodeLines(*vc, *vd, 0);
    std::vector<DecodedRow> rows;
    // Columns 1 ... 7 of a window row: start, address, R/W, ACK, data, ACK, stop.
    for (const I2cRow& row : d.rows) {
        // kI2cNoTime marks a window row that has no start condition.
        if (row.times[1] != kI2cNoTime) rows.push_back({row.times[1], QStringLiteral("start"), {}, {}});
        // The address cell holds binary digits. Its flags are the R/W cell and the ACK cell joined
        // by a space.
        if (!row.cells[2].isEmpty())
            rows.push_back({row.times[2], QStringLiteral("address"),
                            Hex(static_cast<unsigned>(BinStrToInt(row.cells[2]))),
                            row.cells[3] + QLatin1Char(' ') + row.cells[4]});
        if (!row.cells[5].isEmpty())
            rows.push_back({row.times[5], QStringLiteral("data"),
                            Hex(static_cast<unsigned>(BinStrToInt(row.cells[5]))), row.cells[6]});
        // kI2cNoTime marks a window row that has no stop condition.
        if (row.times[7] != kI2cNoTime) rows.push_back({row.times[7], QStringLiteral("stop"), {}, {}});
    }
    return rows;
}

Outcome DecodeOneWire(const ParsedArgs& a, const LANDataRecord& r) {
    Failure failure;
    const std::optional<int> line = LineOption(a, "line", failure);
    if (!line) return failure;
    const std::optional<LanChannelView> v = CaptureLine(r, *line, failure);
    if (!v) return failure;
    const OneWireDecode d = OneWireDecodeLine(*v, 0, a.Has("thermometer"));
    // Both period outcomes give the same message and kExitFile. Every other outcome goes on to
    // list whatever rows were found.
    if (d.outcome == OneWireDecodeOutcome::PeriodTooLong || d.outcome == OneWireDecodeOutcome::PeriodInvalid)
        return Failure{FormatText(MessageTextId::strCliOneWirePeriodTooLong, {LineName(*line)}), kExitFile};
    std::vector<DecodedRow> rows;
    for (const OneWireRow& row : d.rows) {
        // Any kind other than Reset or Presence is listed as "byte".
        const QString kind = row.kind == OneWireRowKind::Reset      ? QStringLiteral("reset")
                             : row.kind == OneWireRowKind::Presence ? QStringLiteral("presence")
                                                                    : QStringLiteral("byte");
        const QString description = OneWireRowDescription(row, QString(), QString(), QStringLiteral("#"));
        rows.push_back(
            {row.time, kind, row.kind == OneWireRowKind::Byte ? Hex(row.value) : QString(), description});
    }
    return rows;
}

// Why a file that holds another page's capture, or a logic capture without a rate, is not decoded.
QString NotLogicText(const QString& path, const DataRecord& record) {
    using M = MessageTextId;
    // A logic record only reaches this point when its rate failed the check in RunDecode, so the
    // message shows that rate.
    if (const auto* logic = std::get_if<LANDataRecord>(&record))
        return path + QStringLiteral(": ") +
               FormatText(M::strLogicFileRate, {QString::number(logic->LANCaptureFs)});
    // Every other record kind is named by its own message, and any kind not matched here is
    // described as a recording.
    const M id = std::holds_alternative<OscDataRecord>(record)   ? M::strCliNotLogicOsc
                 : std::holds_alternative<FFTDataRecord>(record) ? M::strCliNotLogicSpectrum
                                                                 : M::strCliNotLogicRec;
    return FormatText(id, {path});
}

} // namespace

int RunDecode(const QStringList& args, const CliStreams& io) {
    const ArgsRead read = ParseArgs(args, kDecodeOptions);
    if (!read.args) {
        SayError(io, read.error);
        return kExitUsage;
    }
    const ParsedArgs& a = *read.args;
    if (a.Has("help")) {
        Print(io.out, Text(MessageTextId::strCliDecodeHelp) + Text(MessageTextId::strCliDecodeHelpOptions));
        return kExitOk;
    }
    if (a.positional.size() != 2) {
        SayError(io, Text(MessageTextId::strCliDecodeArgs));
        return kExitUsage;
    }
    // Protocol names are matched case-insensitively, and "1-wire" is accepted as another spelling
    // of onewire.
    const QString protocol = a.positional[0].toLower();
    Outcome (*decode)(const ParsedArgs&, const LANDataRecord&) = nullptr;
    if (protocol == QLatin1String("uart"))
        decode = DecodeUart;
    else if (protocol == QLatin1String("spi"))
        decode = DecodeSpi;
    else if (protocol == QLatin1String("i2c"))
        decode = DecodeI2c;
    else if (protocol == QLatin1String("onewire") || protocol == QLatin1String("1-wire"))
        decode = DecodeOneWire;
    if (decode == nullptr) {
        SayError(io, FormatText(MessageTextId::strCliUnknownProtocol, {a.positional[0]}));
        return kExitUsage;
    }
    const InputRead input = ReadInput(a.positional[1]);
    if (!input.record) {
        SayError(io, input.error);
        return kExitFile;
    }
    const auto* logic = std::get_if<LANDataRecord>(&*input.record);
    // The negated comparison refuses zero, negative and NaN rates alike.
    if (logic == nullptr || !(logic->LANCaptureFs > 0.0)) {
        SayError(io, NotLogicText(a.positional[1], *input.record));
        return kExitFile;
    }
    const Outcome outcome = decode(a, *logic);
    if (const Failure* f = std::get_if<Failure>(&outcome)) {
        SayError(io, f->what);
        // The status comes from the decoder: kExitUsage for options, kExitFile for faults in the
        // capture.
        return f->status;
    }
    const auto& rows = std::get<std::vector<DecodedRow>>(outcome);
    // The header is written even when there are no rows.
    QString text = QStringLiteral("time,line,byte,flags\n");
    // Appended a field at a time into room taken once: a row put together first was a fifth of a decode.
    text.reserve(static_cast<qsizetype>(rows.size()) * 40 + text.size());
    for (const DecodedRow& row : rows) {
        text += TimeText(row.time);
        text += QLatin1Char(',');
        text += Field(row.line);
        text += QLatin1Char(',');
        // Left unquoted, since Hex never produces a comma or a quote.
        text += row.byte;
        text += QLatin1Char(',');
        text += Field(row.flags);
        text += QLatin1Char('\n');
    }
    Print(io.out, text);
    return kExitOk;
}

} // namespace quarvel::cli

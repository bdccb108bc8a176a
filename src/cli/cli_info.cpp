// info FILE: what a data file holds, one "name: value" line each.
#include "cli/cli_args.h"
#include "cli/cli_common.h"
#include "cli/cli_input.h"
#include "cli/cli_units.h"
#include "language/message_texts.h"

#include <array>

namespace quarvel::cli {

namespace {

// Gives the number of values in a channel, or "-" when the channel is absent. A channel that is
// present but empty prints "0".
QString Count(const std::optional<std::vector<double>>& values) {
    return values ? QString::number(values->size()) : QStringLiteral("-");
}

// Gives "A,B" when both channels are present, "A" or "B" when only one is, and "none" when neither
// is.
QString ChannelsText(bool a, bool b) {
    QStringList on;
    if (a) on << QStringLiteral("A");
    if (b) on << QStringLiteral("B");
    return on.isEmpty() ? QStringLiteral("none") : on.join(QLatin1Char(','));
}

// Each newline in the decoded remark becomes the two characters backslash and n, so the whole
// comment stays on its single "comment: ..." line.
QString Comment(const QByteArray& remark) {
    return RemarkFromFile(remark).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

// One printed line of info: the name comes before ": " and the value after it.
struct InfoRow {
    QString name, value;
};

// Start time and frequency rows are given for both channels even when a channel is absent, so
// every oscilloscope file prints the same rows.
std::vector<InfoRow> OscRows(const OscDataRecord& r) {
    return {{QStringLiteral("sample period"), QuantityText(r.OscSamplePeriod, QStringLiteral("s"))},
            {QStringLiteral("channels"), ChannelsText(r.ch1.has_value(), r.ch2.has_value())},
            {QStringLiteral("samples A"), Count(r.ch1)},
            {QStringLiteral("samples B"), Count(r.ch2)},
            {QStringLiteral("start time A"), QuantityText(r.firstXCh1, QStringLiteral("s"))},
            {QStringLiteral("start time B"), QuantityText(r.firstXCh2, QStringLiteral("s"))},
            {QStringLiteral("frequency A"), QuantityText(r.SignalParamsCh1.F, QStringLiteral("Hz"))},
            {QStringLiteral("frequency B"), QuantityText(r.SignalParamsCh2.F, QStringLiteral("Hz"))},
            {QStringLiteral("comment"), Comment(r.remark)}};
}

std::vector<InfoRow> FFTRows(const FFTDataRecord& r) {
    return {{QStringLiteral("sample rate"), QuantityText(r.FFTSampleRate, QStringLiteral("Hz"))},
            {QStringLiteral("channels"), ChannelsText(r.ch1.has_value(), r.ch2.has_value())},
            {QStringLiteral("spectrum values A"), Count(r.ch1)},
            {QStringLiteral("spectrum values B"), Count(r.ch2)},
            {QStringLiteral("comment"), Comment(r.remark)}};
}

std::vector<InfoRow> RecRows(const RecDataRecord& r) {
    // Counts only the marker slots flagged as used, not the size of the marker list.
    int markers = 0;
    for (const RecFileMarker& m : r.markers)
        markers += m.used ? 1 : 0;
    return {{QStringLiteral("sample period"), QuantityText(r.RecRealPeriod, QStringLiteral("s"))},
            {QStringLiteral("channels"), ChannelsText(r.ch1.has_value(), r.ch2.has_value())},
            {QStringLiteral("samples A"), Count(r.ch1)},
            {QStringLiteral("samples B"), Count(r.ch2)},
            {QStringLiteral("run time"), ShortTextFromFile(r.lbRecRunTime)},
            {QStringLiteral("markers"), QString::number(markers)},
            {QStringLiteral("comment"), Comment(r.remark)}};
}

std::vector<InfoRow> LANRows(const LANDataRecord& r) {
    // Uses bus A's length when bus A exists, else bus B's, else 0. With both buses present, only A
    // is counted.
    const std::size_t samples = r.busA ? r.busA->size() : r.busB ? r.busB->size() : 0;
    std::uint16_t lines = r.lan_use_ch_mask;
    // When bus B was captured, all its eight lines are shown. For example, a mask of 0x000F with
    // bus B becomes 0xFF0F, which prints as "A.0-A.3,B.0-B.7".
    if (r.busB) lines |= 0xFF00;
    // The start time is divided by the time unit only when that unit is positive, so a zero unit
    // prints 0 s instead of dividing by zero.
    const double start = r.timeUnit > 0.0 ? r.busAStartTime / r.timeUnit : 0.0;
    // A mode code of 6 reads as "stream" and any other as "buffer". Bus B is "none" when absent,
    // otherwise "generator" or "input" by sbLANModeBusG.
    return {
        {QStringLiteral("sample rate"), QuantityText(r.LANCaptureFs, QStringLiteral("Hz"))},
        {QStringLiteral("reading"), r.modeCode == 6 ? QStringLiteral("stream") : QStringLiteral("buffer")},
        {QStringLiteral("samples"), QString::number(samples)},
        {QStringLiteral("lines"), LinesText(lines)},
        {QStringLiteral("bus B"), !r.busB           ? QStringLiteral("none")
                                  : r.sbLANModeBusG ? QStringLiteral("generator")
                                                    : QStringLiteral("input")},
        {QStringLiteral("start time"), QuantityText(start, QStringLiteral("s"))},
        {QStringLiteral("comment"), Comment(r.remark)}};
}

} // namespace

// Exit status: usage when the arguments fail to parse or there is not exactly one file, file
// status when the file cannot be read, ok otherwise.
int RunInfo(const QStringList& args, const CliStreams& io) {
    const ArgsRead read = ParseArgs(args, {});
    if (!read.args) {
        SayError(io, read.error);
        return kExitUsage;
    }
    // Help is honoured before the file count is checked, so "info --help extra" still prints help.
    if (read.args->Has("help")) {
        Print(io.out, Text(MessageTextId::strCliInfoHelp));
        return kExitOk;
    }
    if (read.args->positional.size() != 1) {
        SayError(io, Text(MessageTextId::strCliInfoArgs));
        return kExitUsage;
    }
    const QString path = read.args->positional.first();
    const InputRead input = ReadInput(path);
    if (!input.record) {
        SayError(io, input.error);
        return kExitFile;
    }
    const DataRecord& record = *input.record;
    // The file and page rows come first for every kind of record.
    std::vector<InfoRow> rows{{QStringLiteral("file"), path}, {QStringLiteral("page"), PageName(record)}};
    // Each branch returns rows for one record kind. A kind without a branch would deduce a void
    // return, and std::visit would reject it at compile time.
    const std::vector<InfoRow> own = std::visit(
        [](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, OscDataRecord>) return OscRows(r);
            if constexpr (std::is_same_v<R, FFTDataRecord>) return FFTRows(r);
            if constexpr (std::is_same_v<R, RecDataRecord>) return RecRows(r);
            if constexpr (std::is_same_v<R, LANDataRecord>) return LANRows(r);
        },
        record);
    rows.insert(rows.end(), own.begin(), own.end());
    // Each row prints as "name: value" on its own line of standard output.
    for (const InfoRow& row : rows)
        Print(io.out, row.name + QStringLiteral(": ") + row.value + QLatin1Char('\n'));
    return kExitOk;
}

} // namespace quarvel::cli

#pragma once
// Values typed on quarvel-cli's command line: numbers with an SI prefix and a unit ("10us", "1MHz", "2V",
// "1M"), logic lines ("A.0-A.7,B.3") and a trigger ("A:rising:0.5V"). Pure: text in, a value or nothing out.

#include <QString>

#include <cstdint>
#include <optional>

namespace quarvel::cli {

// A number with an optional SI prefix (n, u, µ, m, k, K, M, G) and, when unit is given, that unit or none:
// "10us" and "10u" are 1e-5 with unit "s"; "2V" is 2; "1.5kHz" is 1500. Case matters for the prefixes (m
// milli, M mega) but not for the unit. Nothing for a text that is no such number or not finite.
std::optional<double> ParseQuantity(const QString& text, const QString& unit = QString());

// A count of samples: a whole number with an optional k, M or G (decimal: "1M" is 1,000,000) or Ki, Mi, Gi
// (binary: "1Mi" is 1,048,576). Nothing for a fraction, a negative count or no number.
std::optional<std::int64_t> ParseCount(const QString& text);

// A set of logic lines: bus A lines A.0 ... A.7 are bits 0 ... 7, bus B lines B.0 ... B.7 bits 8 ... 15.
// Items are separated by commas; an item is a line or a range of lines of one bus ("A.0-A.7", "A.2-5").
std::optional<std::uint16_t> ParseLines(const QString& text);

// A set of lines as ParseLines reads it: "A.0-A.7,B.2".
QString LinesText(std::uint16_t mask);

// One line's name: 0 is "A.0", 15 is "B.7".
QString LineName(int line);

// One line, as ParseLines reads it: 0 ... 15.
std::optional<int> ParseLine(const QString& text);

// An analog trigger: source channel, edge and level ("A:rising:0.5V", "B:falling:-1V", "ext:rising").
struct AnalogTrigger {
    bool external = false;
    bool channelA = true;
    bool rising = true;
    double level = 0.0; // volts
};
std::optional<AnalogTrigger> ParseAnalogTrigger(const QString& text);

// A logic trigger: an edge on one line ("A.3:rising", "B.0:falling").
struct LogicTrigger {
    int line = 0; // 0 ... 15
    bool rising = true;
};
std::optional<LogicTrigger> ParseLogicTrigger(const QString& text);

// A channel list of the analog modes: "A", "B", "A,B".
struct AnalogChannels {
    bool a = false;
    bool b = false;
};
std::optional<AnalogChannels> ParseChannels(const QString& text);

// A frequency, period or duration as a person reads it: "1 MHz", "10 us", "2.5 s".
QString QuantityText(double value, const QString& unit);

} // namespace quarvel::cli

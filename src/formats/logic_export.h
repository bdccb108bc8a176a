#pragma once
// A logic-analyser capture as it leaves the program and comes back: the values the outside formats' writers
// and readers exchange with the logic-analyser page (and with the command-line program), not the page.

#include "device/usb_decode.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace formats {

// One line of a capture: where its bit lies (bus A: lines A.0 ... A.7, bus B: B.0 ... B.7) and the name the
// user gave it.
struct LogicLine {
    int bus = 0; // 0 bus A, 1 bus B
    int bit = 0; // 0 ... 7
    QString name;
    bool operator==(const LogicLine&) const = default;
};

// A capture to write. The buses are the page's own arrays, one byte per sample, bit n = line n of the bus;
// the view does not own them (a capture of 256 M samples is not copied to be written).
struct LogicCaptureView {
    double sampleRate = 0.0;            // hertz
    std::span<const std::uint8_t> busA; // every sample of bus A
    std::span<const std::uint8_t> busB; // empty, or as many samples as bus A
    std::vector<LogicLine> lines;       // the lines that are on, in the order they are written
    std::optional<std::int64_t>
        trigger; // the sample the trigger condition was met on, where the capture has one
    std::size_t Samples() const { return busA.size(); }
};

// A capture read from an outside file: its lines in the file's order are mapped to A.0 ... A.7, then B.0 ...
// B.7 (line i on bus i / 8, bit i % 8).
struct LogicImport {
    double sampleRate = 0.0; // hertz, as the file gives it
    QStringList names;       // one name per line of the file, 1 ... 16
    quarvel::TDataBus busA;  // every sample
    quarvel::TDataBus busB;  // empty when the file has at most eight lines, else as long as bus A
    std::optional<std::int64_t> trigger;
};

// Why a file is refused; the page words each for the user.
enum class LogicImportFault {
    None,
    Unreadable,    // the file cannot be read: detail is the system's reason
    Damaged,       // not a capture of its kind, or cut or inconsistent: detail says what, in the file's terms
    NoLogicLines,  // a file of the kind that holds no logic line (an analog-only session)
    TooManyLines,  // more lines than the page has: detail is the count
    TooLong,       // more samples than the page holds: detail is the count
    RateOutOfRange // a sample rate the page cannot show: detail is the rate in hertz
};

// What a reader gives: the capture, or why the file is refused (nothing is half read).
struct LogicImportResult {
    std::optional<LogicImport> capture;
    LogicImportFault fault = LogicImportFault::None;
    QString detail;
};

inline LogicImportResult LogicRefusal(LogicImportFault fault, const QString& detail = QString()) {
    LogicImportResult r;
    r.fault = fault;
    r.detail = detail;
    return r;
}

// The most lines and samples a capture read from a file may have: what the logic-analyser page can hold.
inline constexpr int kLogicImportMaxLines = 16;
inline constexpr std::uint64_t kLogicImportMaxSamples = std::uint64_t{1} << 28;

} // namespace formats

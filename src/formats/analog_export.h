#pragma once
// An analog trace as it leaves the program and comes back (CSV, WAV): the values the outside formats'
// writers and readers exchange with the oscilloscope, spectrum and recorder pages, not the pages.

#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace formats {

// The page a trace belongs to; it decides the first column of a table (and so which page opens it again).
enum class AnalogPage {
    Oscilloscope, // time_s: seconds from the trigger
    Spectrum,     // frequency_Hz
    Recorder,     // elapsed_s: seconds from the recording's first sample
};

// One channel that is on: its letter ("A", "B"), its unit as the page shows it ("V", "dBu", "dB") and its
// values, one per step of the trace's axis starting at index `offset`.
struct AnalogChannel {
    QString name;
    QString unit;
    std::int64_t offset = 0;
    std::vector<double> values;
    bool operator==(const AnalogChannel&) const = default;
};

struct AnalogExport {
    AnalogPage page = AnalogPage::Oscilloscope;
    double first = 0.0; // the axis value of index 0: seconds, or hertz for the spectrum
    double step = 0.0;  // the sample period in seconds, or the spectrum's bin width in hertz
    std::vector<AnalogChannel> channels;
    // Axis indices from 0 to the last value of any channel.
    std::int64_t Rows() const {
        std::int64_t rows = 0;
        for (const AnalogChannel& c : channels)
            rows = std::max<std::int64_t>(rows, c.offset + static_cast<std::int64_t>(c.values.size()));
        return rows;
    }
    bool operator==(const AnalogExport&) const = default;
};

} // namespace formats

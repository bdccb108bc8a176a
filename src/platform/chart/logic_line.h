#pragma once
// Logic lines held outside the chart: a source answers for any range of its samples whether the line stays
// low, stays high or changes there, so a chart column costs the same at any capture length.

#include "platform/chart/decimate.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quarvel {

enum class LineLevel : std::uint8_t { Low = 0, High = 1, Changing = 2 };

// Samples first .. last, both included.
struct SampleRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    bool operator==(const SampleRange&) const = default;
};

// One logic line: sample i lies at X = FirstX() + i * StepX() and holds its level until sample i + 1; the
// line ends at its last sample.
class LogicLineSource {
public:
    virtual ~LogicLineSource() = default;
    virtual std::int64_t Count() const = 0;
    virtual double FirstX() const = 0;
    virtual double StepX() const = 0;
    // Y values of a low and a high sample.
    virtual double LowY() const = 0;
    virtual double HighY() const = 0;
    virtual bool Sample(std::int64_t i) const = 0;
    // Levels over many ranges (inside 0 .. Count() - 1) at once.
    virtual void Levels(std::span<const SampleRange> ranges, std::span<LineLevel> out) const = 0;

    double LastX() const { return FirstX() + static_cast<double>(Count() - 1) * StepX(); }
};

// The samples each pixel column firstColumn .. lastColumn touches: column c covers the X values that round to
// pixel c, sample i the X values from its own X to the next sample's. Columns
// outside the line get {-1, -1}. The neighbours of a change both see it, so a change between columns shows.
void LogicColumnRanges(std::int64_t count, double firstX, double stepX, const AxisMap& xMap, int firstColumn,
                       int lastColumn, std::vector<SampleRange>& out);

// Pixels one sample takes on the map (positive).
double LogicPixelsPerSample(double stepX, const AxisMap& xMap);

} // namespace quarvel

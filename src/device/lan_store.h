#pragma once
// The logic-analyser capture store: beside each bus's sample bytes a summary (OR and AND of every 64-sample
// block, then of every 64 blocks of the level below, and so on), so that any line over any sample range is
// known to be low, high or changing after a few dozen steps. The chart's logic series, the search, the
// statistics, the protocol windows and the data files take their line facts from here.

#include "platform/chart/logic_line.h"

#include <QObject>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace quarvel {

// OR and AND of a run of samples: a line is high throughout when its AND bit is set, low throughout when its
// OR bit is clear, else it changes.
struct LanOrAnd {
    std::uint8_t orBits = 0;
    std::uint8_t andBits = 0xFF;
    void Add(LanOrAnd o) {
        orBits |= o.orBits;
        andBits &= o.andBits;
    }
    LineLevel Level(int line) const {
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << line);
        if (andBits & bit) return LineLevel::High;
        if (!(orBits & bit)) return LineLevel::Low;
        return LineLevel::Changing;
    }
};

// The summary of one bus. It keeps a view of the samples, which must stay where they are until the next
// Build or Clear.
class LanBusSummary {
public:
    static constexpr int kBlockShift = 6; // 64 samples per block, 64 entries per entry of the next level
    static constexpr std::int64_t kBlock = std::int64_t{1} << kBlockShift;

    void Build(std::span<const std::uint8_t> samples);
    void Clear();

    std::int64_t Count() const { return static_cast<std::int64_t>(data_.size()); }
    std::span<const std::uint8_t> Samples() const { return data_; }
    // OR and AND of samples [from, to); the empty range gives OR 0 and AND 0xFF.
    LanOrAnd Range(std::int64_t from, std::int64_t to) const;
    LineLevel Level(int line, std::int64_t from, std::int64_t to) const {
        return Range(from, to).Level(line);
    }
    // Summary entries of level k (level 0: one per block).
    std::span<const LanOrAnd> SummaryLevel(int k) const { return levels_[static_cast<size_t>(k)]; }
    int LevelCount() const { return static_cast<int>(levels_.size()); }
    std::size_t SummaryBytes() const;

private:
    std::span<const std::uint8_t> data_;
    std::vector<std::vector<LanOrAnd>> levels_;
};

// What the chart series of a capture show: bus A in series 0-7, bus B or the generator table in 8-15, the
// merge capture's buses in 16-23 and 24-31.
enum class LanSource : int { BusA = 0, BusB = 1, Generator = 2, MergeA = 3, MergeB = 4 };
inline constexpr int kLanSourceCount = 5;
inline constexpr int kLanStoreSeries = 32;

// Facts of one line (chart series) as the other windows need them.
struct LanLineFacts {
    bool hasPoints = false;
    double first = 0.0; // X (chart units) of the first and last sample
    double last = 0.0;
    std::int64_t count = 0;
    double step = 0.0; // X per sample
};

// One logic line as the protocol windows read it: its samples (shared with the store, not copied), its bit in
// a sample byte, how far a decoder may read and the time of each sample.
struct LanChannelView {
    std::span<const std::uint8_t> data;
    int bit = 0;            // 0..7
    std::int64_t count = 0; // sample steps between the first and the last sample; indexes below it are read
    double period = 0.0;    // seconds per sample
    double startSeconds = 0.0;
    double IndexToTime(std::int64_t i) const { return startSeconds + period * static_cast<double>(i); }
};

// A marker far right of a line gives this index rather than a wrapped one; every reader and writer stops
// before it.
inline constexpr std::int64_t kLanIndexBeyond = std::int64_t{1} << 62;

class LanCaptureStore : public QObject {
    Q_OBJECT
public:
    LanCaptureStore();
    ~LanCaptureStore() override;

    // Places samples: sample i at X = firstX + i * stepX. lineMask names the lines shown (bit n = line n).
    // The samples must stay where they are until the source is placed again or cleared.
    void SetSource(LanSource source, std::span<const std::uint8_t> samples, double firstX, double stepX,
                   std::uint8_t lineMask = 0xFF);
    void ClearSource(LanSource source);
    // Moves a placed source (its first sample to firstX).
    void MoveSource(LanSource source, double firstX);
    // Multiplies every X (a change of the time unit).
    void Rescale(double factor);
    // Series 8-15 show the generator table instead of bus B.
    void SetGeneratorShown(bool on);
    bool GeneratorShown() const { return generatorShown_; }

    const LanBusSummary& Summary(LanSource source) const;
    bool Placed(LanSource source) const { return Slot(source).count > 0; }
    double FirstX(LanSource source) const { return Slot(source).firstX; }
    double StepX(LanSource source) const { return Slot(source).stepX; }
    std::uint8_t LineMask(LanSource source) const { return Slot(source).mask; }
    // Changes whenever the source's samples are placed or cleared (not when they are moved or rescaled).
    std::uint64_t SamplesStamp(LanSource source) const { return Slot(source).stamp; }

    // The source and line of chart series 0-31.
    LanSource SeriesSource(int series) const;
    LanLineFacts Line(int series) const;
    // The level of series' line over samples [from, to) of its source.
    LineLevel Level(int series, std::int64_t from, std::int64_t to) const;
    // What a chart's logic series draws.
    const LogicLineSource* SeriesLine(int series) const;

    // The chart's time unit (1, 1e3 or 1e6 X per second).
    void SetTimeUnit(double unit) { timeUnit_ = unit; }
    double TimeUnit() const { return timeUnit_; }
    // Seconds per sample of the capture shown, and per step of the generator table (the rate set now).
    void SetLANSamplePeriod(double seconds) { samplePeriod_ = seconds; }
    double LANSamplePeriod() const { return samplePeriod_; }
    void SetLANStepPeriod(double seconds) { stepPeriod_ = seconds; }
    double LANStepPeriod() const { return stepPeriod_; }

    // Sample access of lines 0..15 (A.0..A.7, B.0..B.7; B lines read the generator table while it is shown).
    // Times T are chart X; returned times are seconds.
    std::span<const std::uint8_t> LANChannelData(int Ch) const;
    double LANChannelPeriod(int Ch) const;
    double LANChannelTimeStep(int Ch) const;
    // The sample at or left of T: a T on a sample's X gives that sample, a hair left of it the one before;
    // 0 left of the data, kLanIndexBeyond for a T too far right to count.
    std::int64_t LANTimeToIndex(int Ch, double T) const;
    double LANIndexToTime(int Ch, std::int64_t I) const;
    // Sample steps between the line's first and last sample (0 for an empty line).
    std::int64_t LANChannelCount(int Ch) const;
    LanChannelView Channel(int Ch) const;

    // Largest last X and smallest first X over the series with points, each starting from 0.
    double MaxTime() const;
    double MinTime() const;

signals:
    // Samples were placed, moved or cleared.
    void Changed();

private:
    struct SourceSlot {
        LanBusSummary summary;
        std::int64_t count = 0;
        double firstX = 0.0;
        double stepX = 0.0;
        std::uint8_t mask = 0xFF;
        std::uint64_t stamp = 0;
    };
    class SeriesView;
    // The last column answers of a source, for the other seven lines of its bus.
    struct Cache {
        std::uint64_t generation = 0;
        std::vector<SampleRange> ranges;
        std::vector<LanOrAnd> answers;
    };

    const SourceSlot& Slot(LanSource s) const { return slots_[static_cast<size_t>(s)]; }
    SourceSlot& Slot(LanSource s) { return slots_[static_cast<size_t>(s)]; }

    std::array<SourceSlot, kLanSourceCount> slots_;
    std::array<std::unique_ptr<SeriesView>, kLanStoreSeries> views_;
    bool generatorShown_ = false;
    double timeUnit_ = 1000000.0;
    double samplePeriod_ = 0.0;
    double stepPeriod_ = 0.0;
    std::uint64_t generation_ = 1;
    mutable std::array<Cache, kLanSourceCount> caches_;
};

} // namespace quarvel

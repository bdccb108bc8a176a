#include "device/lan_store.h"

#include "device/usb_params.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quarvel {

namespace {

// OR and AND of 64 bytes, a word at a time.
LanOrAnd Block64(const std::uint8_t* p) {
    // AND starts with every bit set so that the first word alone decides it.
    std::uint64_t o = 0, a = ~std::uint64_t{0};
    for (int i = 0; i < 8; ++i) {
        std::uint64_t w;
        std::memcpy(&w, p + 8 * i, sizeof w);
        o |= w;
        a &= w;
    }
    // Folding halves onto each other leaves the low byte holding the OR of all eight byte lanes,
    // that is of all 64 samples; the AND is folded the same way.
    o |= o >> 32;
    o |= o >> 16;
    o |= o >> 8;
    a &= a >> 32;
    a &= a >> 16;
    a &= a >> 8;
    return {static_cast<std::uint8_t>(o), static_cast<std::uint8_t>(a)};
}

// Used for a partial block and for loose range ends; with n = 0 it returns OR 0 and AND 0xFF,
// which Add leaves without effect.
LanOrAnd Bytes(const std::uint8_t* p, std::int64_t n) {
    LanOrAnd r;
    for (std::int64_t i = 0; i < n; ++i) {
        r.orBits |= p[i];
        r.andBits &= p[i];
    }
    return r;
}

std::int64_t RoundUp(std::int64_t v) {
    // kBlock is a power of two, so masking rounds; for example 10 gives 64 and 64 stays 64. Range
    // also applies it to entry indices, since each level groups 64 entries.
    return (v + LanBusSummary::kBlock - 1) & ~(LanBusSummary::kBlock - 1);
}

std::int64_t RoundDown(std::int64_t v) {
    return v & ~(LanBusSummary::kBlock - 1);
}

} // namespace

void LanBusSummary::Build(std::span<const std::uint8_t> samples) {
    data_ = samples;
    levels_.clear();
    const std::int64_t n = Count();
    if (n == 0) return;
    // One entry per block, the last one covering a partial block when n is not a multiple of 64.
    std::vector<LanOrAnd> level(static_cast<size_t>((n + kBlock - 1) / kBlock));
    const std::int64_t full = n / kBlock;
    const std::uint8_t* p = samples.data();
    for (std::int64_t b = 0; b < full; ++b)
        level[static_cast<size_t>(b)] = Block64(p + b * kBlock);
    if (full < static_cast<std::int64_t>(level.size()))
        level.back() = Bytes(p + full * kBlock, n - full * kBlock);
    levels_.push_back(std::move(level));
    // Levels are added until one has at most 64 entries; 1,000,000 samples give 15,625, then 245,
    // then 4 entries.
    while (levels_.back().size() > static_cast<size_t>(kBlock)) {
        const std::vector<LanOrAnd>& below = levels_.back();
        std::vector<LanOrAnd> up((below.size() + kBlock - 1) / kBlock);
        for (size_t i = 0; i < below.size(); ++i)
            up[i >> kBlockShift].Add(below[i]);
        levels_.push_back(std::move(up));
    }
}

void LanBusSummary::Clear() {
    data_ = {};
    levels_.clear();
}

std::size_t LanBusSummary::SummaryBytes() const {
    std::size_t bytes = 0;
    for (const auto& l : levels_)
        bytes += l.size() * sizeof(LanOrAnd);
    return bytes;
}

LanOrAnd LanBusSummary::Range(std::int64_t from, std::int64_t to) const {
    LanOrAnd r;
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, Count());
    if (from >= to) return r;
    const std::uint8_t* p = data_.data();
    // Loose samples at both ends, then whole entries level by level.
    const std::int64_t headEnd = std::min(RoundUp(from), to);
    r.Add(Bytes(p + from, headEnd - from));
    if (headEnd == to) return r;
    const std::int64_t tailStart = std::max(RoundDown(to), headEnd);
    r.Add(Bytes(p + tailStart, to - tailStart));
    // From here a and b are entry indices of the current level, half-open.
    std::int64_t a = headEnd >> kBlockShift;
    std::int64_t b = tailStart >> kBlockShift;
    for (size_t k = 0; k < levels_.size() && a < b; ++k) {
        const LanOrAnd* e = levels_[k].data();
        // The top level has nothing above it, so every entry still left is added here.
        if (k + 1 == levels_.size()) {
            for (std::int64_t i = a; i < b; ++i)
                r.Add(e[i]);
            break;
        }
        const std::int64_t ha = std::min(RoundUp(a), b);
        for (std::int64_t i = a; i < ha; ++i)
            r.Add(e[i]);
        if (ha == b) break;
        const std::int64_t tb = std::max(RoundDown(b), ha);
        for (std::int64_t i = tb; i < b; ++i)
            r.Add(e[i]);
        // What remains is a run of 64-aligned groups, each one entry of the next level; with a = 1
        // and b = 156 this adds entries 1-63 and 128-155, then entry 1 of level 1.
        a = ha >> kBlockShift;
        b = tb >> kBlockShift;
    }
    return r;
}

// ---- The store
// -------------------------------------------------------------------------------------------

// One chart series' line over its source. Column questions of the eight lines of a bus are the same, so the
// bus's last answers are kept.
class LanCaptureStore::SeriesView final : public LogicLineSource {
public:
    SeriesView(const LanCaptureStore& store, int series) : store_(store), series_(series) {}

    std::int64_t Count() const override {
        const SourceSlot& s = Slot();
        // A line whose mask bit is clear counts zero samples, so Line, LANChannelCount and Channel
        // treat it as empty.
        return (s.mask >> (series_ % 8)) & 1 ? s.count : 0;
    }
    double FirstX() const override { return Slot().firstX; }
    double StepX() const override { return Slot().stepX; }
    // Each group of sixteen series is stacked top down: series 0 and 16 at 15, series 15 and 31 at
    // 0.
    double LowY() const override { return 15 - series_ % 16; }
    double HighY() const override { return LowY() + 0.7; }
    bool Sample(std::int64_t i) const override {
        return (Slot().summary.Samples()[static_cast<size_t>(i)] >> (series_ % 8)) & 1;
    }
    void Levels(std::span<const SampleRange> ranges, std::span<LineLevel> out) const override {
        const SourceSlot& s = Slot();
        Cache& c = store_.caches_[static_cast<size_t>(store_.SeriesSource(series_))];
        // The first line of a bus asked for a set of columns computes them; the other seven lines
        // asking with the same ranges reuse those answers.
        if (c.generation != store_.generation_ || c.ranges.size() != ranges.size() ||
            !std::equal(ranges.begin(), ranges.end(), c.ranges.begin())) {
            c.generation = store_.generation_;
            c.ranges.assign(ranges.begin(), ranges.end());
            c.answers.resize(ranges.size());
            for (size_t i = 0; i < ranges.size(); ++i)
                c.answers[i] = s.summary.Range(ranges[i].first, ranges[i].last + 1);
        }
        for (size_t i = 0; i < ranges.size(); ++i)
            out[i] = c.answers[i].Level(series_ % 8);
    }

private:
    const SourceSlot& Slot() const { return store_.Slot(store_.SeriesSource(series_)); }
    const LanCaptureStore& store_;
    int series_;
};

LanCaptureStore::LanCaptureStore() {
    for (int i = 0; i < kLanStoreSeries; ++i)
        views_[static_cast<size_t>(i)] = std::make_unique<SeriesView>(*this, i);
}

LanCaptureStore::~LanCaptureStore() = default;

void LanCaptureStore::SetSource(LanSource source, std::span<const std::uint8_t> samples, double firstX,
                                double stepX, std::uint8_t lineMask) {
    SourceSlot& s = Slot(source);
    s.summary.Build(samples);
    s.count = static_cast<std::int64_t>(samples.size());
    s.firstX = firstX;
    s.stepX = stepX;
    s.mask = lineMask;
    // The new generation also invalidates every cached column answer.
    s.stamp = ++generation_;
    emit Changed();
}

void LanCaptureStore::ClearSource(LanSource source) {
    SourceSlot& s = Slot(source);
    // An already empty source gets no new stamp and no signal.
    if (s.count == 0 && s.summary.Count() == 0) return;
    s.summary.Clear();
    s.count = 0;
    s.stamp = ++generation_;
    emit Changed();
}

void LanCaptureStore::MoveSource(LanSource source, double firstX) {
    // Only X changes: stamp and generation stay, because the cached answers are per sample index.
    Slot(source).firstX = firstX;
    emit Changed();
}

void LanCaptureStore::Rescale(double factor) {
    for (SourceSlot& s : slots_) {
        s.firstX *= factor;
        s.stepX *= factor;
    }
    emit Changed();
}

void LanCaptureStore::SetGeneratorShown(bool on) {
    if (generatorShown_ == on) return;
    generatorShown_ = on;
    emit Changed();
}

const LanBusSummary& LanCaptureStore::Summary(LanSource source) const {
    return Slot(source).summary;
}

LanSource LanCaptureStore::SeriesSource(int series) const {
    if (series < 8) return LanSource::BusA;
    if (series < 16) return generatorShown_ ? LanSource::Generator : LanSource::BusB;
    if (series < 24) return LanSource::MergeA;
    // Series 24 and above read MergeB; negative series fall into BusA above.
    return LanSource::MergeB;
}

LanLineFacts LanCaptureStore::Line(int series) const {
    LanLineFacts f;
    if (series < 0 || series >= kLanStoreSeries) return f;
    const LogicLineSource& v = *views_[static_cast<size_t>(series)];
    f.count = v.Count();
    f.hasPoints = f.count > 0;
    if (!f.hasPoints) return f;
    f.step = v.StepX();
    f.first = v.FirstX();
    f.last = v.LastX();
    return f;
}

LineLevel LanCaptureStore::Level(int series, std::int64_t from, std::int64_t to) const {
    return Summary(SeriesSource(series)).Level(series % 8, from, to);
}

const LogicLineSource* LanCaptureStore::SeriesLine(int series) const {
    return views_[static_cast<size_t>(series)].get();
}

std::span<const std::uint8_t> LanCaptureStore::LANChannelData(int Ch) const {
    if (Ch < 0 || Ch > 15) return {};
    const SourceSlot& s = Slot(SeriesSource(Ch));
    // The span stops at the placed count, which is 0 after ClearSource; the mask is not consulted
    // here.
    return s.summary.Samples().first(static_cast<size_t>(std::max<std::int64_t>(s.count, 0)));
}

double LanCaptureStore::LANChannelPeriod(int Ch) const {
    // B lines read the generator table while it is shown, so they take its step period.
    return Ch >= 8 && generatorShown_ ? stepPeriod_ : samplePeriod_;
}

double LanCaptureStore::LANChannelTimeStep(int Ch) const {
    return LANChannelPeriod(Ch) * timeUnit_;
}

std::int64_t LanCaptureStore::LANTimeToIndex(int Ch, double T) const {
    const LanLineFacts f = Line(Ch);
    if (!f.hasPoints || !(f.step > 0.0)) return 0;
    // Dividing by the X step gives fractional samples; NaN and positions left of the first sample
    // fail the test below and give 0.
    const double q = (T - f.first) / f.step;
    if (!(q > 0.0)) return 0;
    if (q >= static_cast<double>(kLanIndexBeyond)) return kLanIndexBeyond;
    auto i = static_cast<std::int64_t>(q);
    // The chart draws sample i at first + i * step. The division can land a marker placed there, or one
    // brought back from seconds, just below i; a millionth of a sample decides.
    const double slack = f.step * 1e-6;
    const auto x = [&](std::int64_t k) { return f.first + static_cast<double>(k) * f.step; };
    // For first 0 and step 0.1, T = 0.3 gives q = 2.9999999999999996 and i = 2, but x(3) =
    // 0.30000000000000004 lies within the slack, so i becomes 3.
    if (x(i + 1) <= T + slack)
        ++i;
    else if (i > 0 && x(i) > T + slack)
        --i;
    return i;
}

double LanCaptureStore::LANIndexToTime(int Ch, std::int64_t I) const {
    const LanLineFacts f = Line(Ch);
    // Dividing by the time unit turns chart X into seconds; a first X of 2000 at unit 1e6 starts
    // at 0.002 s.
    return f.first / timeUnit_ + LANChannelPeriod(Ch) * static_cast<double>(I);
}

std::int64_t LanCaptureStore::LANChannelCount(int Ch) const {
    const LanLineFacts f = Line(Ch);
    // 1000 samples give 999 steps.
    return f.hasPoints ? f.count - 1 : 0;
}

LanChannelView LanCaptureStore::Channel(int Ch) const {
    LanChannelView v;
    if (Ch < 0 || Ch > 15) return v;
    v.data = LANChannelData(Ch);
    v.bit = Ch % 8;
    // The count is kept to the samples actually present, and is 0 for a line hidden by the mask.
    v.count = std::min<std::int64_t>(LANChannelCount(Ch), static_cast<std::int64_t>(v.data.size()));
    v.period = LANChannelPeriod(Ch);
    v.startSeconds = LANIndexToTime(Ch, 0);
    return v;
}

double LanCaptureStore::MaxTime() const {
    double m = 0.0;
    for (int i = 0; i < kLanStoreSeries; ++i) {
        const LanLineFacts f = Line(i);
        if (f.hasPoints) m = std::max(m, f.last);
    }
    return m;
}

double LanCaptureStore::MinTime() const {
    double m = 0.0;
    for (int i = 0; i < kLanStoreSeries; ++i) {
        const LanLineFacts f = Line(i);
        // A series starting right of 0 cannot raise the result above 0.
        if (f.hasPoints) m = std::min(m, f.first);
    }
    return m;
}

} // namespace quarvel

#include "logic/lan_stat.h"

#include "platform/text/format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarvel {

namespace {

struct Pulses {
    std::int64_t min = std::numeric_limits<std::int64_t>::max();
    std::int64_t max = 0;
    std::int64_t sum = 0;
    std::int64_t count = 0;
};

// One line while the samples are walked. Its edges are gathered in a buffer and measured a buffer at a
// time: a loop over hundreds of edges runs without mispredicted branches, where a loop per stretch of
// samples would stop after a different number of edges each time. The level toggles with every edge, so
// edge k of the buffer ends a pulse of the kind `level ^ (k & 1)`.
class LineWalk {
public:
    void Start(unsigned level) { level_ = first_ = level; }

    // Edges at base + k for each bit k of edges (not 0), in order.
    void Add(std::int64_t base, std::uint64_t edges) {
        const int n = std::popcount(edges);
        std::int64_t* out = buffer_.data() + size_;
        // Eight places are written whatever the count; the count decides how many stay.
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            out[k] = base + std::countr_zero(edges);
            edges &= edges - 1;
        }
        if (n > 8)
            for (int k = 8; edges != 0; ++k) {
                out[k] = base + std::countr_zero(edges);
                edges &= edges - 1;
            }
        size_ += n;
        if (size_ >= kFlushAt) Flush();
    }

    void Flush() {
        const std::int64_t* e = buffer_.data();
        std::int64_t n = size_;
        size_ = 0;
        edges_ += n;
        if (n == 0) return;
        if (last_ == 0) {
            // The first edge starts the first pulse.
            last_ = e[0];
            level_ ^= 1u;
            ++e;
            --n;
        }
        Pulses a = pulses_[level_], b = pulses_[level_ ^ 1u];
        std::int64_t last = last_, k = 0;
        for (; k + 2 <= n; k += 2) {
            const std::int64_t x = e[k] - last, y = e[k + 1] - e[k];
            last = e[k + 1];
            a.min = std::min(a.min, x);
            a.max = std::max(a.max, x);
            a.sum += x;
            b.min = std::min(b.min, y);
            b.max = std::max(b.max, y);
            b.sum += y;
        }
        a.count += k / 2;
        b.count += k / 2;
        if (k < n) {
            const std::int64_t x = e[k] - last;
            last = e[k];
            a.min = std::min(a.min, x);
            a.max = std::max(a.max, x);
            a.sum += x;
            ++a.count;
        }
        pulses_[level_] = a;
        pulses_[level_ ^ 1u] = b;
        last_ = last;
        level_ ^= static_cast<unsigned>(n & 1);
    }

    const Pulses& High() const {
        return pulses_[1];
    }
    const Pulses& Low() const {
        return pulses_[0];
    }
    // Edges alternate, starting with a rising one from a low first sample.
    std::int64_t Rising() const {
        return first_ != 0 ? edges_ / 2 : (edges_ + 1) / 2;
    }
    std::int64_t Falling() const {
        return edges_ - Rising();
    }

private:
    static constexpr std::int64_t kFlushAt = 256;
    std::array<std::int64_t, kFlushAt + 64> buffer_{};
    std::int64_t size_ = 0;
    std::array<Pulses, 2> pulses_{}; // [0] low pulses (end at a rising edge), [1] high pulses
    std::int64_t last_ = 0;          // sample of the last edge measured, 0 before the first
    std::int64_t edges_ = 0;         // edges measured
    unsigned level_ = 0;             // level after the last edge measured
    unsigned first_ = 0;             // level of sample 0
};

constexpr std::int64_t kWord = 64;

// Bit n of each of the 64 bytes at p, for the eight bits n: word[n] bit k = bit n of p[k]. False, with word
// left alone, when all 64 bytes equal `before`: nothing changes in the stretch.
bool BitPlanes(const std::uint8_t* p, std::uint8_t before, std::array<std::uint64_t, 8>& word) {
#if defined(__SSE2__)
    // A capture far larger than the caches streams from memory: asking for it well ahead keeps the walk
    // from waiting (a prefetch past the end is harmless).
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + 2048), _MM_HINT_T0);
    __m128i v[4];
    const __m128i b = _mm_set1_epi8(static_cast<char>(before));
    __m128i same = _mm_set1_epi8(-1);
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        same = _mm_and_si128(same, _mm_cmpeq_epi8(v[k], b));
    }
    if (_mm_movemask_epi8(same) == 0xFFFF) return false;
#pragma GCC unroll 8
    for (int n = 7; n >= 0; --n) {
        // The top bit of every byte goes to movemask; adding a byte to itself brings the next bit up.
        std::uint64_t w = 0;
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            w |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(v[k]))} << (16 * k);
            v[k] = _mm_add_epi8(v[k], v[k]);
        }
        word[static_cast<size_t>(n)] = w;
    }
#else
    if (std::all_of(p, p + kWord, [before](std::uint8_t x) { return x == before; })) return false;
    for (int n = 0; n < 8; ++n) {
        std::uint64_t w = 0;
        for (int k = 0; k < 8; ++k) {
            std::uint64_t x;
            std::memcpy(&x, p + 8 * k, sizeof x);
            x = (x >> n) & 0x0101010101010101ULL;
            w |= ((x * 0x0102040810204080ULL) >> 56) << (8 * k);
        }
        word[static_cast<size_t>(n)] = w;
    }
#endif
    return true;
}

// The popcount instruction counts each stretch's edges; processors without it take the plain clone.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define LAN_STAT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define LAN_STAT_CLONES
#endif

LAN_STAT_CLONES void Walk(const std::uint8_t* p, std::int64_t count, std::array<LineWalk, 8>& lines) {
    for (unsigned n = 0; n < 8; ++n)
        lines[n].Start((p[0] >> n) & 1u);
    // 64 samples at a time: a quiet stretch costs one compare with the sample before it; else each
    // line's bits of the stretch, against the same bits one sample earlier, give its edges as one word.
    std::array<std::uint64_t, 8> planes{};
    std::int64_t i = 1;
    for (; i + kWord <= count; i += kWord) {
        const unsigned before = p[i - 1];
        if (!BitPlanes(p + i, static_cast<std::uint8_t>(before), planes)) continue;
#pragma GCC unroll 8
        for (unsigned n = 0; n < 8; ++n) {
            const std::uint64_t w = planes[n];
            if (const std::uint64_t edges = w ^ ((w << 1) | ((before >> n) & 1u)); edges != 0)
                lines[n].Add(i, edges);
        }
    }
    for (; i < count; ++i)
        if (const unsigned changed = p[i] ^ p[i - 1]; changed != 0)
            for (unsigned n = 0; n < 8; ++n)
                if ((changed >> n) & 1u) lines[n].Add(i, 1);
    for (LineWalk& line : lines)
        line.Flush();
}

} // namespace

LANLineStats LANStatCompute(std::span<const std::uint8_t> data, std::int64_t count, double period) {
    LANLineStats out{};
    count = std::min<std::int64_t>(count, static_cast<std::int64_t>(data.size()));
    std::array<LineWalk, 8> lines{};
    if (count >= 2) Walk(data.data(), count, lines);

    const double us = period * 1e6;
    for (size_t n = 0; n < 8; ++n) {
        LANLineStat& s = out[n];
        const LineWalk& w = lines[n];
        s.rising = w.Rising();
        s.falling = w.Falling();
        auto fill = [us](const Pulses& x, double& mn, double& mx, double& mean) {
            if (x.count == 0) return;
            mn = static_cast<double>(x.min) * us;
            mx = static_cast<double>(x.max) * us;
            mean = static_cast<double>(x.sum) / static_cast<double>(x.count) * us;
        };
        fill(w.High(), s.highMin, s.highMax, s.highMean);
        fill(w.Low(), s.lowMin, s.lowMax, s.lowMean);
        if (w.High().count > 0 && w.Low().count > 0 && s.highMean + s.lowMean > 0.0)
            s.frequency = 1000.0 / (s.highMean + s.lowMean);
    }
    return out;
}

namespace {

// One line's figures in the units they are shown in, and the decimals each would take on its own: fewer
// decimals for larger values (0 above 1000, 1 above 100, else 2; a minimum or maximum follows its mean
// unless it passes 1000 itself).
struct LANStatShown {
    static constexpr int kFigures = 7; // high min, max, mean, low min, max, mean, frequency
    std::array<double, kFigures> value{};
    std::array<const QString*, kFigures> unit{};
    std::array<int, kFigures> decimals{};
};
int LANStatMeanDecimals(double v) {
    return v > 1000.0 ? 0 : v > 100.0 ? 1 : 2;
}
int LANStatLimitDecimals(double v, double mean) {
    return v > 1000.0 ? 0 : mean > 100.0 ? 1 : 2;
}

LANStatShown LANStatPlan(const LANLineStat& s, const LANStatUnits& units) {
    LANStatShown p;
    auto lengths = [&](int at, double mn, double mx, double mean) {
        const QString* unit = &units.us;
        if (mean > 2000.0) {
            unit = &units.ms;
            mn /= 1000.0;
            mx /= 1000.0;
            mean /= 1000.0;
        }
        p.value[static_cast<size_t>(at)] = mn;
        p.value[static_cast<size_t>(at + 1)] = mx;
        p.value[static_cast<size_t>(at + 2)] = mean;
        p.decimals[static_cast<size_t>(at)] = LANStatLimitDecimals(mn, mean);
        p.decimals[static_cast<size_t>(at + 1)] = LANStatLimitDecimals(mx, mean);
        p.decimals[static_cast<size_t>(at + 2)] = LANStatMeanDecimals(mean);
        for (int k = 0; k < 3; ++k)
            p.unit[static_cast<size_t>(at + k)] = unit;
    };
    lengths(0, s.highMin, s.highMax, s.highMean);
    lengths(3, s.lowMin, s.lowMax, s.lowMean);
    double f = s.frequency;
    p.unit[6] = &units.kHz;
    if (f < 0.9) {
        p.unit[6] = &units.Hz;
        f *= 1000.0;
    }
    p.value[6] = f;
    p.decimals[6] = LANStatMeanDecimals(f);
    return p;
}

// The figure in its unit with the user's decimal separator, five places wide at least.
QString LANStatText(const LANStatShown& p, int k, int decimals) {
    const auto at = static_cast<size_t>(k);
    return text::Format(QStringLiteral("%5.%1f").arg(decimals) + *p.unit[at], {p.value[at]});
}

LANStatTexts LANStatTextsOf(const LANLineStat& s, const LANStatShown& p,
                            const std::array<int, LANStatShown::kFigures>& decimals) {
    LANStatTexts t;
    t.rising = QString::number(s.rising);
    t.falling = QString::number(s.falling);
    QString* figures[] = {&t.highMin, &t.highMax, &t.highMean, &t.lowMin,
                          &t.lowMax,  &t.lowMean, &t.frequency};
    for (int k = 0; k < LANStatShown::kFigures; ++k)
        *figures[k] = LANStatText(p, k, decimals[static_cast<size_t>(k)]);
    return t;
}

} // namespace

LANStatTexts LANStatFormat(const LANLineStat& s, const LANStatUnits& units) {
    const LANStatShown p = LANStatPlan(s, units);
    return LANStatTextsOf(s, p, p.decimals);
}

std::array<LANStatTexts, 8> LANStatFormatBus(const LANLineStats& stats, const LANStatUnits& units) {
    // The figures of one column in one unit take one number of decimals: the fewest any of them takes, so
    // that the column stays as narrow as its largest figure needs.
    std::array<LANStatShown, 8> plans;
    for (size_t n = 0; n < plans.size(); ++n)
        plans[n] = LANStatPlan(stats[n], units);
    std::array<LANStatTexts, 8> out;
    for (size_t n = 0; n < out.size(); ++n) {
        std::array<int, LANStatShown::kFigures> decimals = plans[n].decimals;
        for (size_t k = 0; k < decimals.size(); ++k)
            for (const LANStatShown& other : plans)
                if (other.unit[k] == plans[n].unit[k]) decimals[k] = std::min(decimals[k], other.decimals[k]);
        out[n] = LANStatTextsOf(stats[n], plans[n], decimals);
    }
    return out;
}

} // namespace quarvel

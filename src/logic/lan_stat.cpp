#include "logic/lan_stat.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quarvel {

namespace {

struct Pulses {
    std::int64_t min = std::numeric_limits<std::int64_t>::max();
    std::int64_t max = 0;
    std::int64_t sum = 0;
    std::int64_t count = 0;
    void Add(std::int64_t n) {
        min = std::min(min, n);
        max = std::max(max, n);
        sum += n;
        ++count;
    }
};

} // namespace

LANLineStats LANStatCompute(std::span<const std::uint8_t> data, std::int64_t count, double period) {
    LANLineStats out{};
    count = std::min<std::int64_t>(count, static_cast<std::int64_t>(data.size()));
    std::array<Pulses, 8> high{}, low{};
    std::array<std::int64_t, 8> lastEdge{}, rising{}, falling{};
    const std::uint8_t* p = data.data();
    auto edgesAt = [&](std::int64_t i) {
        unsigned changed = static_cast<unsigned>(p[i] ^ p[i - 1]);
        while (changed != 0) {
            const int n = __builtin_ctz(changed);
            changed &= changed - 1;
            const bool up = (p[i] >> n) & 1;
            if (up)
                ++rising[static_cast<size_t>(n)];
            else
                ++falling[static_cast<size_t>(n)];
            std::int64_t& last = lastEdge[static_cast<size_t>(n)];
            if (last > 0) (up ? low : high)[static_cast<size_t>(n)].Add(i - last);
            last = i;
        }
    };
    // Eight samples at a time against the eight before them; quiet stretches cost one compare.
    std::int64_t i = 1;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, p + i, 8);
        std::memcpy(&b, p + i - 1, 8);
        if (a == b) continue;
        for (std::int64_t k = i; k < i + 8; ++k)
            if (p[k] != p[k - 1]) edgesAt(k);
    }
    for (; i < count; ++i)
        if (p[i] != p[i - 1]) edgesAt(i);

    const double us = period * 1e6;
    for (size_t n = 0; n < 8; ++n) {
        LANLineStat& s = out[n];
        s.rising = rising[n];
        s.falling = falling[n];
        auto fill = [us](const Pulses& x, double& mn, double& mx, double& mean) {
            if (x.count == 0) return;
            mn = static_cast<double>(x.min) * us;
            mx = static_cast<double>(x.max) * us;
            mean = static_cast<double>(x.sum) / static_cast<double>(x.count) * us;
        };
        fill(high[n], s.highMin, s.highMax, s.highMean);
        fill(low[n], s.lowMin, s.lowMax, s.lowMean);
        if (high[n].count > 0 && low[n].count > 0 && s.highMean + s.lowMean > 0.0)
            s.frequency = 1000.0 / (s.highMean + s.lowMean);
    }
    return out;
}

namespace {

QString Format(const char* number, double v, const QString& unit) {
    return QString::asprintf(number, v) + unit;
}
const char* MeanFormat(double v) {
    return v > 1000.0 ? "%5.0f" : v > 100.0 ? "%5.1f" : "%5.2f";
}
const char* LimitFormat(double v, double mean) {
    return v > 1000.0 ? "%5.0f" : mean > 100.0 ? "%5.1f" : "%5.2f";
}

} // namespace

LANStatTexts LANStatFormat(const LANLineStat& s, const LANStatUnits& units) {
    LANStatTexts t;
    t.rising = QString::number(s.rising);
    t.falling = QString::number(s.falling);
    auto lengths = [&](double mn, double mx, double mean, QString& tMin, QString& tMax, QString& tMean) {
        QString unit = units.us;
        if (mean > 2000.0) {
            unit = units.ms;
            mn /= 1000.0;
            mx /= 1000.0;
            mean /= 1000.0;
        }
        tMin = Format(LimitFormat(mn, mean), mn, unit);
        tMax = Format(LimitFormat(mx, mean), mx, unit);
        tMean = Format(MeanFormat(mean), mean, unit);
    };
    lengths(s.highMin, s.highMax, s.highMean, t.highMin, t.highMax, t.highMean);
    lengths(s.lowMin, s.lowMax, s.lowMean, t.lowMin, t.lowMax, t.lowMean);
    double f = s.frequency;
    QString unit = units.kHz;
    if (f < 0.9) {
        unit = units.Hz;
        f *= 1000.0;
    }
    t.frequency = Format(MeanFormat(f), f, unit);
    return t;
}

} // namespace quarvel

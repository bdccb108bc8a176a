#include "logic/lan_search.h"

#include <algorithm>
#include <cstring>

namespace quarvel {

namespace {

constexpr int kShift = LanBusSummary::kBlockShift;
constexpr std::int64_t kBlock = LanBusSummary::kBlock;

// Walks whole summary entries forward from an index on a block boundary while `skip` holds for them, taking
// the largest entry that starts there. Returns the first index not passed over.
template <typename Skip>
std::int64_t SkipForward(const LanBusSummary& s, std::int64_t j, std::int64_t n, Skip skip) {
    const int levels = s.LevelCount();
    while (j < n) {
        if (levels == 0 || !skip(s.SummaryLevel(0)[static_cast<size_t>(j >> kShift)])) return j;
        int k = 0;
        int shift = kShift;
        while (k + 1 < levels && (j & ((std::int64_t{1} << (shift + kShift)) - 1)) == 0 &&
               skip(s.SummaryLevel(k + 1)[static_cast<size_t>(j >> (shift + kShift))])) {
            ++k;
            shift += kShift;
        }
        j += std::int64_t{1} << shift;
    }
    return n;
}

// The same backward: j + 1 is on a block boundary (or j is the last sample); entries ending at j are passed
// over while `skip` holds. Returns the last index not passed over (-1: all).
template <typename Skip> std::int64_t SkipBackward(const LanBusSummary& s, std::int64_t j, Skip skip) {
    const int levels = s.LevelCount();
    while (j >= 0) {
        if (levels == 0 || !skip(s.SummaryLevel(0)[static_cast<size_t>(j >> kShift)])) return j;
        int k = 0;
        int shift = kShift;
        const std::int64_t start = j >> kShift << kShift; // first sample of the block
        std::int64_t first = start;
        while (k + 1 < levels && ((j + 1) & ((std::int64_t{1} << (shift + kShift)) - 1)) == 0 &&
               skip(s.SummaryLevel(k + 1)[static_cast<size_t>(j >> (shift + kShift))])) {
            ++k;
            shift += kShift;
            first = j >> shift << shift;
        }
        j = first - 1;
    }
    return -1;
}

bool Uniform(LanOrAnd e, std::uint8_t mask, bool high) {
    return high ? (e.andBits & mask) != 0 : (e.orBits & mask) == 0;
}

// The first index at or after `from` whose line is not at `high` (n: none).
std::int64_t NextChange(const LanSearchData& d, std::int64_t from, std::uint8_t mask, bool high) {
    const std::uint8_t* p = d.samples.data();
    const auto n = static_cast<std::int64_t>(d.samples.size());
    const std::uint8_t want = high ? mask : 0;
    std::int64_t j = from;
    if (d.summary == nullptr) {
        for (; j < n; ++j)
            if ((p[j] & mask) != want) return j;
        return n;
    }
    while (j < n) {
        for (; j < n && (j & (kBlock - 1)) != 0; ++j)
            if ((p[j] & mask) != want) return j;
        j = SkipForward(*d.summary, j, n, [mask, high](LanOrAnd e) { return Uniform(e, mask, high); });
        const std::int64_t end = std::min(j + kBlock, n);
        for (; j < end; ++j)
            if ((p[j] & mask) != want) return j;
    }
    return n;
}

// The last index at or before `from` whose line is not at `high` (-1: none).
std::int64_t PreviousChange(const LanSearchData& d, std::int64_t from, std::uint8_t mask, bool high) {
    const std::uint8_t* p = d.samples.data();
    const auto n = static_cast<std::int64_t>(d.samples.size());
    const std::uint8_t want = high ? mask : 0;
    std::int64_t j = from;
    if (d.summary == nullptr) {
        for (; j >= 0; --j)
            if ((p[j] & mask) != want) return j;
        return -1;
    }
    while (j >= 0) {
        // Down to the end of a block (or the last, partial block's last sample).
        for (; j >= 0 && ((j + 1) & (kBlock - 1)) != 0 && j != n - 1; --j)
            if ((p[j] & mask) != want) return j;
        if (j < 0) break;
        j = SkipBackward(*d.summary, j, [mask, high](LanOrAnd e) { return Uniform(e, mask, high); });
        if (j < 0) break;
        const std::int64_t start = j >> kShift << kShift;
        for (; j >= start; --j)
            if ((p[j] & mask) != want) return j;
    }
    return -1;
}

bool MayHold(LanOrAnd e, std::uint8_t v) {
    // Every bit set throughout must be set in v, every bit of v must be set somewhere.
    return (e.andBits & ~v) == 0 && (e.orBits & v) == v;
}

bool AllEqual(LanOrAnd e, std::uint8_t v) {
    return e.andBits == v && e.orBits == v;
}

// The first index at or after `from` equal to v (n: none).
std::int64_t NextEqual(const LanSearchData& d, std::int64_t from, std::uint8_t v) {
    const std::uint8_t* p = d.samples.data();
    const auto n = static_cast<std::int64_t>(d.samples.size());
    const auto find = [p, v](std::int64_t a, std::int64_t b) -> std::int64_t {
        if (b <= a) return -1;
        const void* hit = std::memchr(p + a, v, static_cast<size_t>(b - a));
        return hit ? static_cast<const std::uint8_t*>(hit) - p : -1;
    };
    if (d.summary == nullptr) {
        const std::int64_t hit = find(from, n);
        return hit < 0 ? n : hit;
    }
    const std::span<const LanOrAnd> blocks = d.summary->SummaryLevel(0);
    std::int64_t j = from;
    while (j < n) {
        const std::int64_t head = std::min((j + kBlock - 1) & ~(kBlock - 1), n);
        if (const std::int64_t hit = find(j, head); hit >= 0) return hit;
        j = SkipForward(*d.summary, head, n, [v](LanOrAnd e) { return !MayHold(e, v); });
        // The blocks that may hold it are read in one run.
        std::int64_t end = j;
        while (end < n && MayHold(blocks[static_cast<size_t>(end >> kShift)], v))
            end += kBlock;
        end = std::min(end, n);
        if (const std::int64_t hit = find(j, end); hit >= 0) return hit;
        j = end;
    }
    return n;
}

std::int64_t PreviousEqual(const LanSearchData& d, std::int64_t from, std::uint8_t v) {
    const std::uint8_t* p = d.samples.data();
    const auto n = static_cast<std::int64_t>(d.samples.size());
    // a .. b inclusive, the last hit.
    const auto find = [p, v](std::int64_t a, std::int64_t b) -> std::int64_t {
        if (b < a) return -1;
        const void* hit = memrchr(p + a, v, static_cast<size_t>(b - a + 1));
        return hit ? static_cast<const std::uint8_t*>(hit) - p : -1;
    };
    if (d.summary == nullptr) return find(0, from);
    const std::span<const LanOrAnd> blocks = d.summary->SummaryLevel(0);
    std::int64_t j = from;
    while (j >= 0) {
        // The part of j's block up to j, unless j ends its block.
        if (((j + 1) & (kBlock - 1)) != 0 && j != n - 1) {
            const std::int64_t start = j >> kShift << kShift;
            if (const std::int64_t hit = find(start, j); hit >= 0) return hit;
            j = start - 1;
            continue;
        }
        j = SkipBackward(*d.summary, j, [v](LanOrAnd e) { return !MayHold(e, v); });
        if (j < 0) break;
        std::int64_t start = j >> kShift << kShift;
        while (start > 0 && MayHold(blocks[static_cast<size_t>((start - 1) >> kShift)], v))
            start -= kBlock;
        if (const std::int64_t hit = find(start, j); hit >= 0) return hit;
        j = start - 1;
    }
    return -1;
}

// Past the run of samples equal to v that holds `from`.
std::int64_t NextDifferent(const LanSearchData& d, std::int64_t from, std::uint8_t v) {
    const std::uint8_t* p = d.samples.data();
    const auto n = static_cast<std::int64_t>(d.samples.size());
    std::int64_t j = from;
    while (j < n) {
        for (; j < n && (d.summary == nullptr || (j & (kBlock - 1)) != 0); ++j)
            if (p[j] != v) return j;
        if (j >= n) break;
        j = SkipForward(*d.summary, j, n, [v](LanOrAnd e) { return AllEqual(e, v); });
        const std::int64_t end = std::min(j + kBlock, n);
        for (; j < end; ++j)
            if (p[j] != v) return j;
    }
    return n;
}

std::int64_t PreviousDifferent(const LanSearchData& d, std::int64_t from, std::uint8_t v) {
    const std::uint8_t* p = d.samples.data();
    const auto n = static_cast<std::int64_t>(d.samples.size());
    std::int64_t j = from;
    while (j >= 0) {
        for (; j >= 0 && (d.summary == nullptr || (((j + 1) & (kBlock - 1)) != 0 && j != n - 1)); --j)
            if (p[j] != v) return j;
        if (j < 0) break;
        j = SkipBackward(*d.summary, j, [v](LanOrAnd e) { return AllEqual(e, v); });
        if (j < 0) break;
        const std::int64_t start = j >> kShift << kShift;
        for (; j >= start; --j)
            if (p[j] != v) return j;
    }
    return -1;
}

bool EdgeWanted(LanEdge edge, bool toHigh) {
    return edge == LanEdge::Either || (edge == LanEdge::Rising) == toHigh;
}

LanSearchData Checked(LanSearchData d) {
    // A summary of other samples would pass over the wrong blocks.
    if (d.summary != nullptr && (d.summary->Count() != static_cast<std::int64_t>(d.samples.size()) ||
                                 d.summary->Samples().data() != d.samples.data()))
        d.summary = nullptr;
    return d;
}

} // namespace

std::int64_t LanFindForward(const LanSearchData& data, const LanFindRequest& request, std::int64_t from,
                            bool skipping) {
    const LanSearchData d = Checked(data);
    const auto n = static_cast<std::int64_t>(d.samples.size());
    if (from < 0) from = 0;
    if (from >= n) return -1;
    if (request.pattern) {
        std::int64_t j = from;
        if (skipping) j = NextDifferent(d, j, request.value);
        if (j >= n) return -1;
        j = NextEqual(d, j, request.value);
        return j < n ? j : -1;
    }
    const auto mask = static_cast<std::uint8_t>(1u << (request.line & 7));
    bool high = (d.samples[static_cast<size_t>(from)] & mask) != 0;
    std::int64_t j = from;
    for (;;) {
        j = NextChange(d, j + 1, mask, high);
        if (j >= n) return -1;
        high = !high;
        if (EdgeWanted(request.edge, high)) return j;
    }
}

std::int64_t LanFindBackward(const LanSearchData& data, const LanFindRequest& request, std::int64_t from,
                             bool skipping) {
    const LanSearchData d = Checked(data);
    const auto n = static_cast<std::int64_t>(d.samples.size());
    if (n == 0) return -1;
    if (from >= n) from = n - 1;
    if (from < 0) return -1;
    if (request.pattern) {
        std::int64_t j = from;
        if (skipping) j = PreviousDifferent(d, j, request.value);
        if (j < 0) return -1;
        return PreviousEqual(d, j, request.value);
    }
    const auto mask = static_cast<std::uint8_t>(1u << (request.line & 7));
    bool high = (d.samples[static_cast<size_t>(from)] & mask) != 0;
    std::int64_t j = from;
    for (;;) {
        // j: the sample before the edge; its line is the other level.
        const std::int64_t before = PreviousChange(d, j - 1, mask, high);
        if (before < 0) return -1;
        if (EdgeWanted(request.edge, high)) return before + 1;
        high = !high;
        j = before;
    }
}

} // namespace quarvel

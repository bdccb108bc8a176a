/*
 * Implements the out-of-line parts of LanLineScan: the constructor, the slow word read near the
 * capture's end, the searches for the next or previous differing sample, and the change count.
 * Each one reads 64-sample words through Word, masks off samples past its limit with LowBits, and
 * finds the wanted bit by counting zeros.
 */
#include "device/lan_line_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quarvel {

namespace {

std::uint64_t LowBits(std::int64_t n) {
    // The n >= 64 case is needed because shifting a 64-bit value by 64 is undefined.
    return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

} // namespace

LanLineScan::LanLineScan(std::span<const std::uint8_t> data, int line, std::int64_t end)
    : data_(data.data()), line_(line & 7),
      end_(std::clamp<std::int64_t>(end, 0, static_cast<std::int64_t>(data.size()))) {}

std::uint64_t LanLineScan::PartWord(std::int64_t i) const {
    if (i < 0 || i >= end_) return 0;
    std::uint64_t w = 0;
    for (std::int64_t k = 0; i + k < end_; ++k)
        w |= std::uint64_t{At(i + k)} << k;
    return w;
}

std::int64_t LanLineScan::NextChange(std::int64_t from, std::int64_t to, bool level) const {
    to = std::min(to, end_);
    from = std::max<std::int64_t>(from, 0);
    const std::uint64_t flip = level ? ~std::uint64_t{0} : 0;
    for (std::int64_t i = from; i < to; i += 64) {
        // XOR with flip makes each sample that differs from level a 1. For example, with level
        // true, word 0b101 and to - i = 3, this gives 0b010, so the result is i + 1.
        const std::uint64_t w = (Word(i) ^ flip) & LowBits(to - i);
        if (w != 0) return i + std::countr_zero(w);
    }
    // When from is already at or past to, this returns from.
    return std::max(from, to);
}

std::int64_t LanLineScan::PreviousChange(std::int64_t from, bool level) const {
    from = std::min(from, end_ - 1);
    const std::uint64_t flip = level ? ~std::uint64_t{0} : 0;
    for (std::int64_t hi = from; hi >= 0; hi -= 64) {
        const std::int64_t lo = std::max<std::int64_t>(hi - 63, 0);
        const std::uint64_t w = (Word(lo) ^ flip) & LowBits(hi - lo + 1);
        // The highest set bit is the latest differing sample at or below hi.
        if (w != 0) return lo + 63 - std::countl_zero(w);
    }
    return -1;
}

std::int64_t LanLineScan::CountChanges(std::int64_t from, std::int64_t to) const {
    to = std::min(to, end_);
    from = std::max<std::int64_t>(from, 1);
    if (from >= to) return 0;
    std::int64_t n = 0;
    bool previous = At(from - 1);
    for (std::int64_t i = from; i < to; i += 64) {
        const std::uint64_t w = Word(i);
        // The previous word's top sample shifts in, so bit k compares sample i + k with sample i +
        // k - 1.
        const std::uint64_t before = (w << 1) | std::uint64_t{previous};
        n += Ones((w ^ before) & LowBits(to - i));
        previous = (w >> 63) & 1;
    }
    return n;
}

} // namespace quarvel

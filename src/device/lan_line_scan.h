#pragma once
// Reading one logic line of a capture 64 samples at a time: the protocol decoders walk a line from change to
// change, so a quiet stretch costs one step per 64 samples and a bit of a slow line one or two steps.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarvel {

class LanLineScan {
public:
    // Samples [0, end) of data are read; end is cut to data's size.
    LanLineScan(std::span<const std::uint8_t> data, int line, std::int64_t end);

    std::int64_t End() const { return end_; }
    bool At(std::int64_t i) const { return (data_[static_cast<size_t>(i)] >> line_) & 1; }
    // Samples [i, i + 64) of the line, bit k = sample i + k; samples at or past the end read as 0.
    std::uint64_t Word(std::int64_t i) const {
        if (i >= 0 && i + 64 <= end_) return FullWord(data_ + i);
        return PartWord(i);
    }
    // The first index in [from, to) whose level is not `level`; `to` when there is none.
    std::int64_t NextChange(std::int64_t from, std::int64_t to, bool level) const;
    // The last index in [0, from] whose level is not `level`; -1 when there is none.
    std::int64_t PreviousChange(std::int64_t from, bool level) const;
    // High samples in [from, to).
    std::int64_t CountHigh(std::int64_t from, std::int64_t to) const {
        to = to < end_ ? to : end_;
        std::int64_t n = 0;
        for (std::int64_t i = from < 0 ? 0 : from; i < to; i += 64) {
            const std::uint64_t w = Word(i);
            n += Ones(to - i >= 64 ? w : w & ((std::uint64_t{1} << (to - i)) - 1));
        }
        return n;
    }
    // Indexes i in [from, to) (from >= 1) where the level differs from sample i - 1.
    std::int64_t CountChanges(std::int64_t from, std::int64_t to) const;
    // Calls f(i, level at i) for each such change in order while f returns true.
    template <class F> void ForEachChange(std::int64_t from, std::int64_t to, F&& f) const;

    static int Ones(std::uint64_t w) {
        // Without a popcount instruction in the baseline, std::popcount is a library call.
        w = w - ((w >> 1) & 0x5555555555555555ULL);
        w = (w & 0x3333333333333333ULL) + ((w >> 2) & 0x3333333333333333ULL);
        w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
        return static_cast<int>((w * 0x0101010101010101ULL) >> 56);
    }

private:
    std::uint64_t FullWord(const std::uint8_t* p) const {
#if defined(__SSE2__)
        // Shifting each 16-bit lane moves the line's bit to the top of every byte, where movemask collects
        // it.
        const __m128i shift = _mm_cvtsi32_si128(7 - line_);
        std::uint64_t w = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            const auto m = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_sll_epi16(v, shift)));
            w |= std::uint64_t{m} << (16 * k);
        }
        return w;
#else
        std::uint64_t w = 0;
        for (int k = 0; k < 8; ++k) {
            std::uint64_t x;
            std::memcpy(&x, p + 8 * k, sizeof x);
            x = (x >> line_) & 0x0101010101010101ULL;
            w |= ((x * 0x0102040810204080ULL) >> 56) << (8 * k);
        }
        return w;
#endif
    }
    std::uint64_t PartWord(std::int64_t i) const;
    const std::uint8_t* data_;
    int line_;
    std::int64_t end_;
};

// A walk forward along one line that keeps the last 64 samples it read: a decoder that looks for the next
// change a few samples on, again and again, reads each word of the line once instead of once per look.
class LanLineCursor {
public:
    explicit LanLineCursor(const LanLineScan& scan) : scan_(scan) {}

    bool At(std::int64_t i) const { return scan_.At(i); }
    // The same as LanLineScan::NextChange.
    std::int64_t NextChange(std::int64_t from, std::int64_t to, bool level) {
        to = to < scan_.End() ? to : scan_.End();
        from = from < 0 ? 0 : from;
        if (from >= to) return from;
        const std::uint64_t flip = level ? ~std::uint64_t{0} : 0;
        std::int64_t i = from;
        if (i >= base_ && i - base_ < 64) {
            const std::int64_t shift = i - base_;
            const std::int64_t valid = 64 - shift;
            const std::uint64_t w = ((word_ >> shift) ^ flip) & Low(to - i < valid ? to - i : valid);
            if (w != 0) return i + std::countr_zero(w);
            i = base_ + 64;
        }
        for (; i < to; i += 64) {
            word_ = scan_.Word(i);
            base_ = i;
            const std::uint64_t w = (word_ ^ flip) & Low(to - i);
            if (w != 0) return i + std::countr_zero(w);
        }
        return to;
    }

private:
    static std::uint64_t Low(std::int64_t n) {
        return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    }
    const LanLineScan& scan_;
    std::int64_t base_ = -128; // samples [base_, base_ + 64) are in word_
    std::uint64_t word_ = 0;
};

template <class F> void LanLineScan::ForEachChange(std::int64_t from, std::int64_t to, F&& f) const {
    to = to < end_ ? to : end_;
    from = from < 1 ? 1 : from;
    if (from >= to) return;
    std::uint64_t previous = At(from - 1) ? 1 : 0;
    for (std::int64_t i = from; i < to; i += 64) {
        const std::uint64_t w = Word(i);
        std::uint64_t changes = w ^ ((w << 1) | previous);
        if (to - i < 64) changes &= (std::uint64_t{1} << (to - i)) - 1;
        while (changes != 0) {
            const int k = std::countr_zero(changes);
            if (!f(i + k, ((w >> k) & 1) != 0)) return;
            changes &= changes - 1;
        }
        previous = w >> 63;
    }
}

} // namespace quarvel

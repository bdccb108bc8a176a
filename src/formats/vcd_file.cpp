/*
 * Writes logic captures as Value Change Dump text and reads such text back into captures. The
 * writer picks a timescale from the sample rate and puts out a header whose comments hold the
 * rate, the trigger and each line's place and name. It then formats the changes of samples 1 to
 * n-1 in pieces through a PiecePipeline whose workers share one ChangeText, and ends with the time
 * of sample n. The reader makes two passes over one seekable device through Words. The first
 * checks declarations and changes and works out the rate and sample count; the second, after
 * Restart seeks back to the start, fills the buses. The header comments are the forms ReadComment
 * recognises, so rate, trigger and names survive a round trip.
 */
#include "formats/vcd_file.h"

#include "device/usb_params.h"
#include "formats/piece_pipeline.h"
#include "formats/rate_text.h"
#include "platform/whole_file.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace formats {

namespace {

// Index u names the unit 10^(-3u) seconds; VcdTimescale::Text and ReadTimescale both index this
// table.
constexpr const char* kUnits[] = {"s", "ms", "us", "ns", "ps", "fs"};
constexpr qsizetype kVcdChunk = qsizetype{1} << 20; // what the reader reads at once
// The longest word a file may have (a name, a comment's word): nothing the program or a viewer writes comes
// near it, and a file of one endless word is not read into memory.
constexpr qsizetype kVcdLongestWord = qsizetype{1} << 16;

double Pow10(int e) {
    return std::pow(10.0, static_cast<double>(e));
}

// The line's place on the page, "A.0" ... "B.7".
QByteArray LinePlace(const LogicLine& line) {
    // For example, bus 1 bit 3 gives "B.3"; any bus other than 0 is written as B.
    return QByteArray(line.bus == 0 ? "A." : "B.") + QByteArray::number(line.bit);
}

// The name as a comment word keeps it: '%', '$', '"', control characters and spaces that a reader could not
// tell apart (leading, trailing, doubled) as %XX of their UTF-8 bytes.
QByteArray EscapedName(const QString& name) {
    // A space is plain only with a non-space on both sides and not first or last, so "a b" stays
    // while "a  b" becomes "a%20%20b". Section later joins words by single spaces, and Words
    // splits on tabs and newlines, so escaping is what keeps such spaces and control bytes.
    // Escaping '$' keeps a name from holding a word "$end" that would close the comment. Bytes
    // from 0x80 up pass through as they are.
    const QByteArray utf8 = name.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const bool plainSpace =
            c == ' ' && i > 0 && i + 1 < utf8.size() && utf8[i - 1] != ' ' && utf8[i + 1] != ' ';
        if (c == '%' || c == '$' || c == '"' || c < 0x20 || c == 0x7F || (c == ' ' && !plainSpace)) {
            out += '%';
            // Two uppercase hex digits, zero-padded: a tab (0x09) becomes "%09".
            out += QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

QString UnescapedName(const QByteArray& text) {
    // Reverses EscapedName: the %XX bytes are decoded first, then the whole is read as UTF-8.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

// Times of samples in the file's unit.
class SampleTimes {
public:
    // With an exact timescale the integer step is multiplied; otherwise the fractional tick count
    // is multiplied in long double and rounded, so the error never builds up from sample to
    // sample.
    explicit SampleTimes(const VcdTimescale& ts)
        : exact_(ts.exact), step_(static_cast<std::uint64_t>(std::llround(ts.ticksPerSample))),
          ticks_(static_cast<long double>(ts.ticksPerSample)) {}
    std::uint64_t operator()(std::uint64_t sample) const {
        if (exact_) return sample * step_;
        return static_cast<std::uint64_t>(std::llroundl(static_cast<long double>(sample) * ticks_));
    }

private:
    bool exact_;
    std::uint64_t step_;
    long double ticks_;
};

} // namespace

// Splits exponent e into a unit and a multiplier of 1, 10 or 100. For e = -8: unit = 10/3 = 3
// ("ns"), extra = -8 + 9 = 1, giving "10 ns". For e = -6: unit 2, extra 0, giving "1 us".
QByteArray VcdTimescale::Text() const {
    const int unit = (-exponent + 2) / 3;
    const int extra = exponent + 3 * unit;
    return QByteArray::number(static_cast<int>(Pow10(extra))) + ' ' + kUnits[unit];
}

// A rate that is zero, negative, NaN or infinite gets one tick per sample, marked exact.
VcdTimescale VcdTimescaleFor(double sampleRate) {
    VcdTimescale ts;
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate)) {
        ts.ticksPerSample = 1.0;
        ts.exact = true;
        return ts;
    }
    // Tries units from 1 s down to 1 fs and takes the coarsest in which a sample is a whole number
    // of ticks (within 1e-12 relative) and below 1e12 ticks. For example, 1 MHz stops at e = -6
    // with 1 tick per sample ("1 us").
    for (int e = 0; e >= -15; --e) {
        const double ticks = Pow10(-e) / sampleRate;
        if (ticks >= 1.0 && ticks < 1e12 &&
            std::fabs(std::round(ticks) * sampleRate - Pow10(-e)) <= 1e-12 * Pow10(-e)) {
            ts.exponent = e;
            ts.ticksPerSample = std::round(ticks);
            ts.exact = true;
            return ts;
        }
    }
    // No exact unit was found, so the fallback uses the first unit with at least 1000 ticks per
    // sample; rounding then errs by at most half a tick, 1/2000 of a sample. For 3 MHz, e = -10
    // gives 3333.33 ticks ("100 ps"), marked not exact.
    int e = 0;
    while (e > -15 && Pow10(-e) / sampleRate < 1000.0)
        --e;
    ts.exponent = e;
    ts.ticksPerSample = Pow10(-e) / sampleRate;
    return ts;
}

// Each UTF-16 unit outside [A-Za-z0-9_] becomes '_', so a surrogate pair gives two. An empty name
// takes the fallback, and a leading digit gets '_' before it: "3.3V" becomes "_3_3V".
QByteArray VcdIdentifier(const QString& name, const QByteArray& fallback) {
    QByteArray id;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool legal =
            (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
        id += legal ? static_cast<char>(u) : '_';
    }
    if (id.isEmpty()) return fallback;
    if (id[0] >= '0' && id[0] <= '9') id.prepend('_');
    return id;
}

namespace {

// The pieces the changes are formatted in: each holds at most this much text.
constexpr std::size_t kVcdPieceBytes = std::size_t{3} << 20;
// The most helpers that format pieces; with the pieces waiting to be written, what they hold stays below
// 40 MiB whatever the capture.
constexpr int kVcdMostHelpers = 6;

// Two decimal digits at a time: "00" ... "99".
constexpr std::array<char, 200> kDigitPairs = [] {
    // Entry 2v and 2v+1 hold v's tens and units, so v = 47 sets pairs[94] = '4' and pairs[95] =
    // '7'.
    std::array<char, 200> pairs{};
    for (int v = 0; v < 100; ++v) {
        pairs[static_cast<std::size_t>(2 * v)] = static_cast<char>('0' + v / 10);
        pairs[static_cast<std::size_t>(2 * v + 1)] = static_cast<char>('0' + v % 10);
    }
    return pairs;
}();

// Four digits of v < 10^4 at p, leading zeros included.
inline void FourDigits(char* p, std::uint32_t v) {
    // Zero-padded: v = 305 writes "03" then "05", giving "0305".
    std::memcpy(p, kDigitPairs.data() + 2 * (v / 100), 2);
    std::memcpy(p + 2, kDigitPairs.data() + 2 * (v % 100), 2);
}

// v < 10^4 in decimal at p; the end.
inline char* UpToFour(char* p, std::uint32_t v) {
    // Unlike FourDigits, no leading zeros are written; the returned pointer is one past the last
    // digit.
    if (v < 10) {
        *p = static_cast<char>('0' + v);
        return p + 1;
    }
    if (v < 100) {
        std::memcpy(p, kDigitPairs.data() + 2 * v, 2);
        return p + 2;
    }
    if (v < 1000) {
        *p = static_cast<char>('0' + v / 100);
        std::memcpy(p + 1, kDigitPairs.data() + 2 * (v % 100), 2);
        return p + 3;
    }
    FourDigits(p, v);
    return p + 4;
}

// v < 10^8 in decimal at p; the end.
inline char* UpToEight(char* p, std::uint32_t v) {
    // The high part has no leading zeros, the low four always have them. For 123456: "12" then
    // "3456".
    if (v < 10000) return UpToFour(p, v);
    p = UpToFour(p, v / 10000);
    FourDigits(p, v % 10000);
    return p + 4;
}

// v in decimal at p; the end. The times of a capture's changes, ten digits and more at the fastest rates,
// are most of a VCD's text: its pieces of four digits are worked out side by side, not one after another.
inline char* Decimal(char* p, std::uint64_t v) {
    // Below 10^16, the high eight digits go out unpadded and the low eight as two zero-padded
    // groups of four. For 1234567890 that is "12", "3456", "7890". Larger values use to_chars, and
    // 20 bytes hold any uint64.
    if (v < 100000000) return UpToEight(p, static_cast<std::uint32_t>(v));
    if (v < 10000000000000000ULL) {
        p = UpToEight(p, static_cast<std::uint32_t>(v / 100000000));
        const auto low = static_cast<std::uint32_t>(v % 100000000);
        FourDigits(p, low / 10000);
        FourDigits(p + 4, low % 10000);
        return p + 8;
    }
    return std::to_chars(p, p + 20, v).ptr;
}

// The changes of a capture's lines as text, for any range of its samples: a range needs only the sample
// before it, so ranges are formatted apart (and at once) and joined in order into the same text.
class ChangeText {
public:
    // Bus B is used only when it holds one byte per sample; otherwise b_ is null and maskB_ is
    // cleared, so lines placed on B read as 0.
    ChangeText(const LogicCaptureView& capture, const std::vector<char>& codes, const SampleTimes& timeOf)
        : timeOf_(timeOf), a_(capture.busA.data()),
          b_(capture.busB.size() == capture.Samples() ? capture.busB.data() : nullptr) {
        for (std::size_t k = 0; k < capture.lines.size(); ++k) {
            const LogicLine& line = capture.lines[k];
            (line.bus == 0 ? maskA_ : maskB_) |= static_cast<std::uint8_t>(1u << line.bit);
            places_.push_back({line.bus != 0, static_cast<std::uint8_t>(line.bit), codes[k]});
        }
        if (b_ == nullptr) maskB_ = 0;
        // Repeats the byte mask into all eight bytes, so one AND masks eight samples at once in
        // Changes.
        constexpr std::uint64_t kEvery = 0x0101010101010101ULL;
        wideMaskA_ = maskA_ * kEvery;
        wideMaskB_ = maskB_ * kEvery;
        // Up to 32 lines, a sample's changed lines are the bits of one word, in the lines' order.
        byTable_ = places_.size() <= 32;
        for (std::size_t k = 0; byTable_ && k < places_.size(); ++k) {
            const Place& place = places_[k];
            // linesA_[v] (or linesB_) gets bit k when line k sits on that bus and its bit is 1 in
            // bus value v. Since places_ follows capture.lines, bit order is line order.
            for (int v = 0; v < 256; ++v)
                if ((v >> place.bit) & 1)
                    (place.busB ? linesB_ : linesA_)[static_cast<std::size_t>(v)] |= std::uint32_t{1} << k;
            // Each entry is the 4-byte word "0c\n\0" or "1c\n\0". Change copies four bytes but
            // advances three, so the NUL is overwritten next, which is why MostPerSample counts
            // one spare byte.
            for (int v = 0; v < 2; ++v) {
                const char words[4] = {static_cast<char>('0' + v), place.code, '\n', '\0'};
                std::memcpy(&lineText_[k][static_cast<std::size_t>(v)], words, 4);
            }
        }
    }
    // The most one sample adds: its time and a change of every line (and a byte that a line's text may
    // write beyond its own three).
    std::size_t MostPerSample() const { return 23 + 3 * places_.size(); }
    // The values of the lines at sample 0, as "#0" lists them.
    char* First(char* p) const {
        // Reads sample 0, so it needs at least one sample; WriteVcd calls it only when n > 0.
        const std::uint8_t va = a_[0] & maskA_;
        const std::uint8_t vb = b_ != nullptr ? (b_[0] & maskB_) : 0;
        for (const Place& place : places_) {
            *p++ = static_cast<char>('0' + (((place.busB ? vb : va) >> place.bit) & 1));
            *p++ = place.code;
            *p++ = '\n';
        }
        return p;
    }
    // The changes of samples [from, to), from >= 1, at p: at most (to - from) * MostPerSample() bytes.
    char* Changes(std::size_t from, std::size_t to, char* p) const {
        // from must be at least 1 because every sample is compared with the one before it.
        std::size_t i = from;
        // Eight samples at a time, each against the one before it: a byte of `hits` per sample that changed.
        for (; i + 8 <= to; i += 8) {
            // Loads samples i-1 .. i+7 as two words; both stay in range since i + 8 <= to <= n.
            std::uint64_t diff = (Word(a_ + i) ^ Word(a_ + i - 1)) & wideMaskA_;
            if (b_ != nullptr) diff |= (Word(b_ + i) ^ Word(b_ + i - 1)) & wideMaskB_;
            constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
            // Sets bit 7 of each byte whose diff is nonzero. Adding 0x7F to the low seven bits
            // carries into bit 7 when any is set, and OR-ing diff catches bit 7 itself; no byte
            // overflows, since 0x7F + 0x7F = 0xFE. For example, byte 0x01 becomes 0x80 (a hit),
            // byte 0x00 becomes 0x7F (none).
            std::uint64_t hits = (((diff & kLow7) + kLow7) | diff) & ~kLow7;
            while (hits != 0) {
                // The lowest set bit's byte is the sample offset, e.g. bit 23 is offset 2;
                // clearing that bit keeps the changes in sample order.
                p = Change(i + static_cast<std::size_t>(std::countr_zero(hits) / 8), p);
                hits &= hits - 1;
            }
        }
        // Fewer than eight samples are left, so they are compared one by one.
        for (; i < to; ++i)
            if (((a_[i] ^ a_[i - 1]) & maskA_) != 0 || (b_ != nullptr && ((b_[i] ^ b_[i - 1]) & maskB_) != 0))
                p = Change(i, p);
        return p;
    }

private:
    struct Place {
        bool busB;
        std::uint8_t bit;
        char code;
    };
    // Eight samples, the first in the lowest byte.
    static std::uint64_t Word(const std::uint8_t* at) {
        // memcpy allows unaligned addresses; on big-endian hosts the swap keeps the first sample
        // in the low byte, as the countr_zero in Changes needs.
        std::uint64_t w = 0;
        std::memcpy(&w, at, 8);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        return w;
    }
    // Sample i's time and the lines that changed from sample i - 1.
    [[gnu::always_inline]] char* Change(std::size_t i, char* p) const {
        // changedA and changedB hold the bits of lines whose value differs from sample i-1.
        const std::uint8_t va = a_[i] & maskA_;
        const std::uint8_t vb = b_ != nullptr ? (b_[i] & maskB_) : 0;
        const std::uint8_t changedA = va ^ (a_[i - 1] & maskA_);
        const std::uint8_t changedB = b_ != nullptr ? vb ^ (b_[i - 1] & maskB_) : 0;
        *p++ = '#';
        p = Decimal(p, timeOf_(i));
        *p++ = '\n';
        if (byTable_) {
            std::uint32_t changed = linesA_[changedA] | linesB_[changedB];
            const std::uint32_t values = linesA_[va] | linesB_[vb];
            while (changed != 0) {
                const int k = std::countr_zero(changed);
                std::memcpy(p, &lineText_[static_cast<std::size_t>(k)][(values >> k) & 1], 4);
                p += 3;
                changed &= changed - 1;
            }
            return p;
        }
        // More than 32 lines do not fit the tables' 32-bit sets, so every place is tested.
        for (const Place& place : places_) {
            if ((((place.busB ? changedB : changedA) >> place.bit) & 1) == 0) continue;
            *p++ = static_cast<char>('0' + (((place.busB ? vb : va) >> place.bit) & 1));
            *p++ = place.code;
            *p++ = '\n';
        }
        return p;
    }

    // Held by reference: the SampleTimes passed in must outlive this object, as it does in
    // WriteVcd, where both are locals.
    const SampleTimes& timeOf_;
    const std::uint8_t* a_;
    const std::uint8_t* b_;
    std::uint8_t maskA_ = 0;
    std::uint8_t maskB_ = 0;
    std::uint64_t wideMaskA_ = 0;
    std::uint64_t wideMaskB_ = 0;
    std::vector<Place> places_;
    bool byTable_ = false;
    std::array<std::uint32_t, 256> linesA_{}; // a bus value -> the lines (bit k: line k) that are 1 in it
    std::array<std::uint32_t, 256> linesB_{};
    std::array<std::array<std::uint32_t, 2>, 32> lineText_{}; // line k at 0 and 1: "0c\n", "1c\n"
};

// A piece of the changes' text.
struct TextPiece {
    // Filled by ChangeText::Changes; size is the count of bytes written.
    std::unique_ptr<char[]> bytes; // not cleared: a piece fills what it uses
    std::size_t size = 0;
};

} // namespace

// Uses the same per-sample bound as ChangeText::MostPerSample. With 16 lines that is 71 bytes, so
// 3 MiB / 71 gives 44306 samples per piece.
VcdPieces VcdPiecesFor(const LogicCaptureView& capture) {
    const std::size_t mostPerSample = 23 + 3 * capture.lines.size();
    VcdPieces pieces;
    // hardware_concurrency may report 0, which the clamp turns into 1.
    pieces.samples = std::max<std::size_t>(1, kVcdPieceBytes / mostPerSample);
    // A capture of a piece or two is formatted where it is written: threads would cost more than they save.
    if (capture.Samples() > 2 * pieces.samples)
        pieces.threads =
            std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kVcdMostHelpers);
    return pieces;
}

bool WriteVcd(QIODevice& out, const LogicCaptureView& capture) {
    return WriteVcd(out, capture, VcdPiecesFor(capture));
}

// The whole header is built in memory and written at once before any change text.
bool WriteVcd(QIODevice& out, const LogicCaptureView& capture, const VcdPieces& pieces) {
    const std::size_t n = capture.Samples();
    const VcdTimescale ts = VcdTimescaleFor(capture.sampleRate);
    const SampleTimes timeOf(ts);
    const auto lineCount = static_cast<int>(capture.lines.size());

    QByteArray text;
    text += "$version Quarvel $end\n";
    // This is the form ReadComment matches, so the reader gets the exact stated rate back, not one
    // worked out from time steps.
    text += "$comment\n  Acquisition with " + QByteArray::number(lineCount) + '/' +
            QByteArray::number(lineCount) + " channels at " + RateText(capture.sampleRate) + "\n$end\n";
    // ReadComment reads this comment back only for values of at most 12 digits.
    if (capture.trigger)
        text += "$comment\n  Trigger at sample " +
                QByteArray::number(static_cast<qlonglong>(*capture.trigger)) + "\n$end\n";
    std::vector<char> codes;
    QSet<QByteArray> taken;
    std::vector<QByteArray> refs;
    for (int i = 0; i < lineCount; ++i) {
        const LogicLine& line = capture.lines[static_cast<size_t>(i)];
        // Printable codes from '!', leaving out '$' that starts a keyword.
        const char code = static_cast<char>('!' + i + (i >= 3 ? 1 : 0));
        codes.push_back(code);
        const QByteArray place = LinePlace(line);
        // With an empty or all-illegal name, the place with '.' replaced by '_' stands in, e.g.
        // "A_0".
        QByteArray ref = VcdIdentifier(line.name, QByteArray(place).replace('.', '_'));
        // Two lines of one name stay apart.
        for (int k = 2; taken.contains(ref); ++k)
            ref = VcdIdentifier(line.name, place) + '_' + QByteArray::number(k);
        taken.insert(ref);
        refs.push_back(ref);
        // VcdIdentifier loses characters, so the full name is kept here; the reader matches it to
        // the code and restores it.
        text += "$comment\n  " + QByteArray(1, code) + " is line " + place + ", named \"" +
                EscapedName(line.name) + "\"\n$end\n";
    }
    text += "$timescale " + ts.Text() + " $end\n";
    text += "$scope module quarvel $end\n";
    for (int i = 0; i < lineCount; ++i)
        text += "$var wire 1 " + QByteArray(1, codes[static_cast<size_t>(i)]) + ' ' +
                refs[static_cast<size_t>(i)] + " $end\n";
    text += "$upscope $end\n$enddefinitions $end\n";
    // A capture with no samples gets only the header: no "#0" and no end time.
    if (n == 0) return out.write(text) == text.size();

    const ChangeText changes(capture, codes, timeOf);
    {
        // Three bytes per line is exactly what First writes.
        std::vector<char> first(3 * static_cast<std::size_t>(lineCount));
        text += "#0\n";
        text.append(first.data(), changes.First(first.data()) - first.data());
    }
    if (out.write(text) != text.size()) return false;

    // Samples 1 ... n - 1 in pieces, formatted ahead (by helpers, where there are any) and written in order.
    const std::size_t perPiece = std::clamp<std::size_t>(pieces.samples, 1, std::max<std::size_t>(1, n - 1));
    const std::size_t count = (n - 1 + perPiece - 1) / perPiece;
    // Changes writes at most MostPerSample bytes per sample, so this bound fits any piece.
    const std::size_t capacity = perPiece * changes.MostPerSample();
    PiecePipeline<TextPiece> pipeline(
        count, pieces.threads, 2 * static_cast<std::size_t>(std::max(pieces.threads, 1)),
        [&](std::size_t index, TextPiece& piece) {
            // The buffer is allocated the first time a TextPiece object is used and reused after
            // that.
            if (!piece.bytes) piece.bytes.reset(new char[capacity]);
            // Piece index covers samples [1 + index·perPiece, min(n, …)), so pieces can be
            // formatted apart and still join into one text.
            const std::size_t from = 1 + index * perPiece;
            const std::size_t to = std::min(n, from + perPiece);
            piece.size =
                static_cast<std::size_t>(changes.Changes(from, to, piece.bytes.get()) - piece.bytes.get());
        });
    while (const TextPiece* piece = pipeline.Take()) {
        const auto size = static_cast<qint64>(piece->size);
        // A piece with no changes has size 0 and is not written.
        if (size > 0 && out.write(piece->bytes.get(), size) != size) return false;
    }
    // The end of the last sample: the reader counts the samples from it.
    char end[24];
    end[0] = '#';
    char* p = std::to_chars(end + 1, end + 21, timeOf(n)).ptr;
    *p++ = '\n';
    return out.write(end, p - end) == p - end;
}

// Nothing is written if open fails; the text of a failed open, write or commit comes from
// file.failure().
QString SaveVcd(const QString& path, const LogicCaptureView& capture) {
    quarvel::WholeFile file(path);
    if (file.open(QIODevice::WriteOnly) && WriteVcd(file, capture) && file.commit()) return QString();
    return file.failure();
}

namespace {

// The words of a VCD, read from the device in pieces.
class Words {
public:
    // Splits a device into words separated by the six ASCII whitespace bytes, reading 1 MiB at a
    // time.
    explicit Words(QIODevice& in) : in_(in) {}
    enum class Got { Word, End, TooLong, ReadError };
    Got Next(QByteArray& word) {
        word.clear();
        for (;;) {
            if (pos_ >= buf_.size() && !Refill())
                return failed_ ? Got::ReadError : (word.isEmpty() ? Got::End : Got::Word);
            const char* p = buf_.constData();
            const qsizetype size = buf_.size();
            if (word.isEmpty()) {
                while (pos_ < size && IsSpace(p[pos_]))
                    ++pos_;
                // The buffer ran out inside whitespace, so it is refilled before a word starts.
                if (pos_ >= size) continue;
            }
            const qsizetype from = pos_;
            while (pos_ < size && !IsSpace(p[pos_]))
                ++pos_;
            word.append(p + from, pos_ - from);
            // Checked as the word grows, so a file of one huge word is refused after at most 64
            // KiB plus one chunk.
            if (word.size() > kVcdLongestWord) return Got::TooLong;
            // Reaching the buffer's end does not finish a word: it may go on in the next chunk.
            if (pos_ < size) return Got::Word;
        }
    }
    // The second pass needs a seekable device; the QFile and QBuffer this file passes are
    // seekable.
    bool Restart() {
        buf_.clear();
        pos_ = 0;
        failed_ = false;
        return in_.seek(0);
    }

private:
    static bool IsSpace(char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f';
    }
    bool Refill() {
        buf_.resize(kVcdChunk);
        // A result of -1 marks a read error and 0 marks the end; either way the buffer is left
        // empty.
        const qint64 got = in_.read(buf_.data(), buf_.size());
        if (got < 0) failed_ = true;
        buf_.resize(std::max<qint64>(got, 0));
        pos_ = 0;
        return got > 0;
    }
    QIODevice& in_;
    QByteArray buf_;
    qsizetype pos_ = 0;
    bool failed_ = false;
};

LogicImportResult VcdDamaged(const QString& detail) {
    return LogicRefusal(LogicImportFault::Damaged, detail);
}

// lines maps an id to its index in names, except ids past kLogicImportMaxLines, which are stored
// only so the size counts them. ignored holds the ids of real variables, so their changes are not
// refused as unknown.
struct Declarations {
    QHash<QByteArray, int> lines; // id -> line index
    QSet<QByteArray> ignored;     // real variables: not logic lines
    QStringList names;
    QHash<QByteArray, QString> commentNames; // id -> the name a comment keeps
    int exponent = 0;
    double multiplier = 1.0;
    bool hasTimescale = false;
    std::optional<double> statedRate;
    std::optional<std::int64_t> trigger;
};

// The words up to "$end", joined by single spaces.
bool Section(Words& words, QByteArray& text, LogicImportResult& failure) {
    text.clear();
    QByteArray w;
    for (;;) {
        const Words::Got got = words.Next(w);
        if (got == Words::Got::TooLong) {
            failure = VcdDamaged(QStringLiteral("a word longer than %1 bytes").arg(kVcdLongestWord));
            return false;
        }
        if (got != Words::Got::Word) {
            failure = got == Words::Got::ReadError
                          ? LogicRefusal(LogicImportFault::Unreadable, QString())
                          : VcdDamaged(QStringLiteral("the file ends inside a section"));
            return false;
        }
        if (w == "$end") return true;
        if (text.size() + w.size() > kVcdLongestWord) {
            failure = VcdDamaged(QStringLiteral("a section longer than %1 bytes").arg(kVcdLongestWord));
            return false;
        }
        if (!text.isEmpty()) text += ' ';
        text += w;
    }
}

// Only the writer's three comment forms are recognised; any other comment is dropped.
void ReadComment(const QByteArray& text, Declarations& d) {
    static const QRegularExpression acquisition(
        QStringLiteral("^Acquisition with \\d+/\\d+ channels at (.+)$"));
    // At most 12 digits, so toLongLong cannot overflow.
    static const QRegularExpression trigger(QStringLiteral("^Trigger at sample (\\d{1,12})$"));
    // The greedy (.*) runs to the last quote, so a name that itself holds a quote still matches.
    static const QRegularExpression named(QStringLiteral("^(\\S+) is line [AB]\\.[0-7], named \"(.*)\"$"));
    const QString s = QString::fromUtf8(text);
    if (const QRegularExpressionMatch m = acquisition.match(s); m.hasMatch()) {
        if (const std::optional<double> rate = ParseRateText(m.captured(1).toUtf8())) d.statedRate = rate;
    } else if (const QRegularExpressionMatch t = trigger.match(s); t.hasMatch()) {
        d.trigger = t.captured(1).toLongLong();
    } else if (const QRegularExpressionMatch l = named.match(s); l.hasMatch()) {
        d.commentNames.insert(l.captured(1).toUtf8(), UnescapedName(l.captured(2).toUtf8()));
    }
}

// Spaces are removed so both "1 ns" and "1ns" are read. The multiplier must be 1, 10 or 100, and
// the exponent is -3u plus its zeros, e.g. "100 us" gives -6 + 2 = -4. Any other multiplier, such
// as "5 ns", is refused.
bool ReadTimescale(const QByteArray& text, Declarations& d) {
    QByteArray t = text;
    t.replace(' ', "");
    qsizetype digits = 0;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9')
        ++digits;
    const QByteArray number = t.left(digits);
    const QByteArray unit = t.mid(digits);
    int extra = 0;
    if (number == "1") {
        extra = 0;
    } else if (number == "10") {
        extra = 1;
    } else if (number == "100") {
        extra = 2;
    } else {
        return false;
    }
    for (int u = 0; u < 6; ++u) {
        if (unit == kUnits[u]) {
            d.exponent = -3 * u + extra;
            d.hasTimescale = true;
            return true;
        }
    }
    return false;
}

// The declarations up to $enddefinitions.
bool ReadDeclarations(Words& words, Declarations& d, LogicImportResult& failure) {
    QByteArray w;
    QByteArray text;
    for (;;) {
        const Words::Got got = words.Next(w);
        if (got == Words::Got::TooLong) {
            failure = VcdDamaged(QStringLiteral("a word longer than %1 bytes").arg(kVcdLongestWord));
            return false;
        }
        if (got != Words::Got::Word) {
            failure = got == Words::Got::ReadError ? LogicRefusal(LogicImportFault::Unreadable, QString())
                                                   : VcdDamaged(QStringLiteral("no $enddefinitions"));
            return false;
        }
        if (!w.startsWith('$')) {
            failure = VcdDamaged(
                QStringLiteral("\"%1\" among the declarations").arg(QString::fromUtf8(w.left(40))));
            return false;
        }
        const QByteArray keyword = w;
        if (!Section(words, text, failure)) return false;
        if (keyword == "$enddefinitions") return true;
        if (keyword == "$comment") {
            ReadComment(text, d);
        } else if (keyword == "$timescale") {
            if (!ReadTimescale(text, d)) {
                failure = VcdDamaged(
                    QStringLiteral("time scale \"%1\" unknown").arg(QString::fromUtf8(text.left(40))));
                return false;
            }
        } else if (keyword == "$var") {
            // The parts are type, width, id and reference; a reference of several words (such as a
            // bit select) is joined back at the name.
            const QList<QByteArray> parts = text.split(' ');
            if (parts.size() < 4) {
                failure = VcdDamaged(QStringLiteral("a $var without its reference"));
                return false;
            }
            const QByteArray& type = parts[0];
            const QByteArray& id = parts[2];
            // Real variables are recorded as known and then skipped.
            if (type == "real" || type == "realtime" || type == "parameter") {
                d.ignored.insert(id);
                continue;
            }
            bool ok = false;
            const int width = parts[1].toInt(&ok);
            if (!ok || width < 1) {
                failure = VcdDamaged(QStringLiteral("wire %1 has no width").arg(QString::fromUtf8(id)));
                return false;
            }
            if (width != 1) {
                failure = VcdDamaged(QStringLiteral("wire %1 has %2 bits; only 1-bit wires are read")
                                         .arg(QString::fromUtf8(id))
                                         .arg(width));
                return false;
            }
            // An id declared again in another scope is the same wire.
            if (d.lines.contains(id)) continue;
            // Past the limit, ids are still inserted so that lines.size() reports the true count,
            // but names does not grow; ReadVcd refuses the file afterwards.
            if (d.lines.size() >= kLogicImportMaxLines) {
                d.lines.insert(id, static_cast<int>(d.lines.size()));
                continue; // counted for the refusal
            }
            d.lines.insert(id, static_cast<int>(d.names.size()));
            d.names << QString::fromUtf8(parts.mid(3).join(' '));
        }
    }
}

} // namespace

LogicImportResult ReadVcd(QIODevice& in) {
    Words words(in);
    Declarations d;
    LogicImportResult failure;
    if (!ReadDeclarations(words, d, failure)) return failure;
    if (d.lines.isEmpty()) return LogicRefusal(LogicImportFault::NoLogicLines, QString());
    if (d.lines.size() > kLogicImportMaxLines)
        return LogicRefusal(LogicImportFault::TooManyLines, QString::number(d.lines.size()));
    // A name from the writer's comment, matched by id code, replaces the $var reference, which
    // lost characters in VcdIdentifier.
    for (auto it = d.lines.cbegin(); it != d.lines.cend(); ++it)
        if (const auto name = d.commentNames.constFind(it.key()); name != d.commentNames.cend())
            d.names[it.value()] = *name;
    if (!d.hasTimescale) return VcdDamaged(QStringLiteral("no $timescale"));

    // First pass over the changes: times, the smallest step, unknown wires.
    QByteArray w;
    std::optional<std::uint64_t> first;
    std::uint64_t now = 0;
    std::uint64_t smallestStep = std::numeric_limits<std::uint64_t>::max();
    bool changesAtLast = false;
    bool changesBeforeTime = false;
    QByteArray text;
    // The whole word after '#' must be an unsigned decimal that fits 64 bits: a lone "#", "#12a"
    // and overflow all fail.
    const auto time = [](const QByteArray& word, std::uint64_t& t) {
        const char* b = word.constData() + 1;
        const char* e = word.constData() + word.size();
        const auto r = std::from_chars(b, e, t);
        return b != e && r.ec == std::errc() && r.ptr == e;
    };
    const auto known = [&](const QByteArray& id) { return d.lines.contains(id) || d.ignored.contains(id); };
    for (;;) {
        const Words::Got got = words.Next(w);
        if (got == Words::Got::End) break;
        if (got == Words::Got::TooLong)
            return VcdDamaged(QStringLiteral("a word longer than %1 bytes").arg(kVcdLongestWord));
        if (got == Words::Got::ReadError) return LogicRefusal(LogicImportFault::Unreadable, in.errorString());
        // Next returns Word only with at least one byte, so w[0] exists.
        const char c = w[0];
        if (c == '#') {
            std::uint64_t t = 0;
            if (!time(w, t))
                return VcdDamaged(
                    QStringLiteral("time \"%1\" unreadable").arg(QString::fromUtf8(w.left(40))));
            // Equal times are accepted; only a decrease is refused.
            if (first && t < now)
                return VcdDamaged(QStringLiteral("time goes backwards from %1 to %2").arg(now).arg(t));
            // The smallest positive gap between successive times becomes the sample period if no
            // rate is stated.
            if (first && t > now) smallestStep = std::min(smallestStep, t - now);
            if (!first) first = t;
            now = t;
            // Reset at every time; set when a change follows the latest time, so the last time
            // then counts as a sample of its own.
            changesAtLast = false;
        } else if (c == '0' || c == '1' || c == 'x' || c == 'X' || c == 'z' || c == 'Z') {
            const QByteArray id = w.mid(1);
            if (!known(id))
                return VcdDamaged(QStringLiteral("unknown wire \"%1\"").arg(QString::fromUtf8(id.left(40))));
            if (first) {
                changesAtLast = true;
            } else {
                changesBeforeTime = true;
            }
        } else if (c == 'b' || c == 'B' || c == 'r' || c == 'R') {
            // Vector and real changes are a value word followed by an id word.
            const Words::Got idGot = words.Next(w);
            if (idGot != Words::Got::Word)
                return VcdDamaged(QStringLiteral("the file ends inside a value change"));
            if (!known(w))
                return VcdDamaged(QStringLiteral("unknown wire \"%1\"").arg(QString::fromUtf8(w.left(40))));
            changesAtLast = first.has_value();
        } else if (c == '$') {
            // $dumpvars, $dumpall, $dumpon, $dumpoff open a block of changes that "$end" closes; a comment is
            // skipped whole.
            if (w == "$comment") {
                // The comment is read through its $end; other dump keywords and their "$end" pass
                // as single words, so changes inside them are read like any others.
                if (!Section(words, text, failure)) return failure;
            } else if (w != "$end" && w != "$dumpvars" && w != "$dumpall" && w != "$dumpon" &&
                       w != "$dumpoff") {
                return VcdDamaged(
                    QStringLiteral("\"%1\" among the changes").arg(QString::fromUtf8(w.left(40))));
            }
        } else {
            return VcdDamaged(QStringLiteral("\"%1\" among the changes").arg(QString::fromUtf8(w.left(40))));
        }
    }
    if (!first) return VcdDamaged(QStringLiteral("no time"));
    (void)changesBeforeTime;

    // Seconds per tick is 10^exponent, e.g. 1e-9 for "1 ns".
    const long double secondsPerTick = std::pow(10.0L, static_cast<long double>(d.exponent));
    double rate = 0.0;
    // A rate stated in the writer's comment wins. Otherwise the smallest step sets it: 10 ticks of
    // 1 ns gives 1/(10·1e-9) = 100 MHz.
    if (d.statedRate && *d.statedRate > 0.0) {
        rate = *d.statedRate;
    } else if (smallestStep != std::numeric_limits<std::uint64_t>::max()) {
        rate = static_cast<double>(1.0L / (static_cast<long double>(smallestStep) * secondsPerTick));
    } else {
        return VcdDamaged(QStringLiteral("a single time: the sample rate is unknown"));
    }
    // Written as a negated range test so that NaN is refused too; the 1e-9 relative slack accepts
    // rates that were rounded in text.
    if (!(rate >= quarvel::LanSlowestRateHz * (1 - 1e-9) && rate <= quarvel::LanFastestRateHz * (1 + 1e-9)))
        return LogicRefusal(LogicImportFault::RateOutOfRange, QString::number(rate, 'g', 10));
    // Samples per tick maps a time to a sample index, counted from the first time and rounded. At
    // 100 MHz with 1 ns ticks it is 0.1, so 250 ticks after the first time is sample 25.
    const long double samplesPerTick = secondsPerTick * static_cast<long double>(rate);
    const auto indexOf = [&](std::uint64_t t) -> long double {
        return std::roundl(static_cast<long double>(t - *first) * samplesPerTick);
    };
    const long double lastIndex = indexOf(now);
    // The last time's index is the count, plus one when changes follow it; a file ending in the
    // writer's "#<time of n>" with no changes gives exactly n.
    const long double count = lastIndex + (changesAtLast ? 1.0L : 0.0L);
    if (count > static_cast<long double>(kLogicImportMaxSamples))
        return LogicRefusal(LogicImportFault::TooLong, QString::number(static_cast<double>(count), 'f', 0));
    // At least one sample, even if all times map to index 0.
    const auto n = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(count));

    // Second pass: the samples.
    LogicImport capture;
    capture.sampleRate = rate;
    capture.names = d.names;
    // A trigger outside [0, n) is dropped.
    capture.trigger =
        d.trigger && *d.trigger >= 0 && static_cast<std::uint64_t>(*d.trigger) < n ? d.trigger : std::nullopt;
    const int lineCount = static_cast<int>(d.names.size());
    quarvel::ResizeForOverwrite(capture.busA, n);
    // Bus B exists only past eight lines; every byte of [0, n) on both buses is set by fillTo
    // before returning.
    if (lineCount > 8) quarvel::ResizeForOverwrite(capture.busB, n);
    if (!words.Restart()) return LogicRefusal(LogicImportFault::Unreadable, in.errorString());
    // The declarations are parsed again only to reach the changes; `again` is discarded and the
    // first pass's d gives the ids.
    Declarations again;
    if (!ReadDeclarations(words, again, failure)) return failure;
    std::uint8_t curA = 0;
    std::uint8_t curB = 0;
    std::uint64_t filled = 0;
    // At each time, samples from the last filled index up to that time's index take the values in
    // force before it, capped at n. Changes after the time then update curA and curB, so the
    // time's own sample shows them.
    const auto fillTo = [&](std::uint64_t end) {
        end = std::min(end, n);
        if (end <= filled) return;
        std::memset(capture.busA.data() + filled, curA, end - filled);
        if (lineCount > 8) std::memset(capture.busB.data() + filled, curB, end - filled);
        filled = end;
    };
    // Ids not among the lines (real variables) are dropped. Line k below 8 is bit k of bus A,
    // otherwise bit k-8 of bus B. Only '1' sets a bit; '0', 'x', 'X', 'z' and 'Z' clear it.
    const auto set = [&](const QByteArray& id, char value) {
        const auto it = d.lines.constFind(id);
        if (it == d.lines.cend()) return;
        const int line = it.value();
        std::uint8_t& bus = line < 8 ? curA : curB;
        const auto bit = static_cast<std::uint8_t>(1u << (line % 8));
        bus = value == '1' ? static_cast<std::uint8_t>(bus | bit) : static_cast<std::uint8_t>(bus & ~bit);
    };
    for (;;) {
        const Words::Got got = words.Next(w);
        if (got == Words::Got::End) break;
        if (got != Words::Got::Word) return LogicRefusal(LogicImportFault::Unreadable, in.errorString());
        const char c = w[0];
        if (c == '#') {
            std::uint64_t t = 0;
            time(w, t);
            fillTo(static_cast<std::uint64_t>(indexOf(t)));
        } else if (c == '0' || c == '1' || c == 'x' || c == 'X' || c == 'z' || c == 'Z') {
            set(w.mid(1), c);
        } else if (c == 'b' || c == 'B') {
            // Only 1-bit wires are lines, so the last character of the value word, e.g. '1' in
            // "b1", is the wire's value.
            const QByteArray value = w;
            words.Next(w);
            set(w, value.back());
        } else if (c == 'r' || c == 'R') {
            // A real value's id is skipped along with it.
            words.Next(w);
        } else if (w == "$comment") {
            Section(words, text, failure);
        }
    }
    // The last values are held up to sample n.
    fillTo(n);
    return {std::move(capture), LogicImportFault::None, QString()};
}

// QBuffer takes a non-const QByteArray, so the bytes are copied. The buffer is seekable, which the
// second pass needs.
LogicImportResult ParseVcd(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ReadVcd(buffer);
}

// A QFile opened for reading can be seeked, which the reader's Restart needs.
LogicImportResult LoadVcd(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LogicRefusal(LogicImportFault::Unreadable, file.errorString());
    return ReadVcd(file);
}

} // namespace formats

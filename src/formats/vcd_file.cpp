#include "formats/vcd_file.h"

#include "device/usb_params.h"
#include "formats/rate_text.h"
#include "platform/whole_file.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace formats {

namespace {

constexpr const char* kUnits[] = {"s", "ms", "us", "ns", "ps", "fs"};
constexpr qsizetype kVcdChunk = qsizetype{1} << 20;
// The longest word a file may have (a name, a comment's word): nothing the program or a viewer writes comes
// near it, and a file of one endless word is not read into memory.
constexpr qsizetype kVcdLongestWord = qsizetype{1} << 16;

double Pow10(int e) {
    return std::pow(10.0, static_cast<double>(e));
}

// The line's place on the page, "A.0" ... "B.7".
QByteArray LinePlace(const LogicLine& line) {
    return QByteArray(line.bus == 0 ? "A." : "B.") + QByteArray::number(line.bit);
}

// The name as a comment word keeps it: '%', '$', '"', control characters and spaces that a reader could not
// tell apart (leading, trailing, doubled) as %XX of their UTF-8 bytes.
QByteArray EscapedName(const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const bool plainSpace =
            c == ' ' && i > 0 && i + 1 < utf8.size() && utf8[i - 1] != ' ' && utf8[i + 1] != ' ';
        if (c == '%' || c == '$' || c == '"' || c < 0x20 || c == 0x7F || (c == ' ' && !plainSpace)) {
            out += '%';
            out += QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

QString UnescapedName(const QByteArray& text) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

// Times of samples in the file's unit.
class SampleTimes {
public:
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

QByteArray VcdTimescale::Text() const {
    const int unit = (-exponent + 2) / 3;
    const int extra = exponent + 3 * unit;
    return QByteArray::number(static_cast<int>(Pow10(extra))) + ' ' + kUnits[unit];
}

VcdTimescale VcdTimescaleFor(double sampleRate) {
    VcdTimescale ts;
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate)) {
        ts.ticksPerSample = 1.0;
        ts.exact = true;
        return ts;
    }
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
    int e = 0;
    while (e > -15 && Pow10(-e) / sampleRate < 1000.0)
        --e;
    ts.exponent = e;
    ts.ticksPerSample = Pow10(-e) / sampleRate;
    return ts;
}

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

bool WriteVcd(QIODevice& out, const LogicCaptureView& capture) {
    const std::size_t n = capture.Samples();
    const VcdTimescale ts = VcdTimescaleFor(capture.sampleRate);
    const SampleTimes timeOf(ts);
    const auto lineCount = static_cast<int>(capture.lines.size());

    QByteArray text;
    text.reserve(kVcdChunk + 4096);
    text += "$version Quarvel $end\n";
    text += "$comment\n  Acquisition with " + QByteArray::number(lineCount) + '/' +
            QByteArray::number(lineCount) + " channels at " + RateText(capture.sampleRate) + "\n$end\n";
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
        QByteArray ref = VcdIdentifier(line.name, QByteArray(place).replace('.', '_'));
        // Two lines of one name stay apart.
        for (int k = 2; taken.contains(ref); ++k)
            ref = VcdIdentifier(line.name, place) + '_' + QByteArray::number(k);
        taken.insert(ref);
        refs.push_back(ref);
        text += "$comment\n  " + QByteArray(1, code) + " is line " + place + ", named \"" +
                EscapedName(line.name) + "\"\n$end\n";
    }
    text += "$timescale " + ts.Text() + " $end\n";
    text += "$scope module quarvel $end\n";
    for (int i = 0; i < lineCount; ++i)
        text += "$var wire 1 " + QByteArray(1, codes[static_cast<size_t>(i)]) + ' ' +
                refs[static_cast<size_t>(i)] + " $end\n";
    text += "$upscope $end\n$enddefinitions $end\n";

    if (n > 0) {
        const std::uint8_t* a = capture.busA.data();
        const std::uint8_t* b = capture.busB.size() == n ? capture.busB.data() : nullptr;
        std::uint8_t maskA = 0;
        std::uint8_t maskB = 0;
        for (const LogicLine& line : capture.lines)
            (line.bus == 0 ? maskA : maskB) |= static_cast<std::uint8_t>(1u << line.bit);
        if (b == nullptr) maskB = 0;

        std::uint8_t prevA = a[0] & maskA;
        std::uint8_t prevB = b != nullptr ? (b[0] & maskB) : 0;
        text += "#0\n";
        for (int i = 0; i < lineCount; ++i) {
            const LogicLine& line = capture.lines[static_cast<size_t>(i)];
            const std::uint8_t v = line.bus == 0 ? prevA : prevB;
            text += ((v >> line.bit) & 1) ? '1' : '0';
            text += codes[static_cast<size_t>(i)];
            text += '\n';
        }
        constexpr std::uint64_t kEvery = 0x0101010101010101ULL;
        const std::uint64_t wideMaskA = maskA * kEvery;
        const std::uint64_t wideMaskB = maskB * kEvery;
        // The changes are put straight into a buffer of their own: a capture of protocol traffic has a
        // change every few samples, and appending them a character at a time cost more than the disk.
        struct Place {
            bool busB;
            std::uint8_t bit;
            char code;
        };
        std::vector<Place> places;
        for (int k = 0; k < lineCount; ++k) {
            const LogicLine& line = capture.lines[static_cast<size_t>(k)];
            places.push_back(
                {line.bus != 0, static_cast<std::uint8_t>(line.bit), codes[static_cast<size_t>(k)]});
        }
        // The most one sample adds (its time and a change of every line); the buffer is written out after
        // every eight samples at most.
        const std::size_t mostPerSample = 24 + 3 * places.size();
        if (out.write(text) != text.size()) return false;
        text.clear();
        std::vector<char> buffer(static_cast<std::size_t>(kVcdChunk) + 9 * mostPerSample);
        char* const begin = buffer.data();
        char* const full = begin + kVcdChunk;
        char* p = begin;
        std::size_t i = 1;
        while (i < n) {
            // Eight samples at a time while nothing changes: a capture is mostly long runs.
            if (i + 8 <= n) {
                std::uint64_t wa = 0;
                std::uint64_t wb = 0;
                std::memcpy(&wa, a + i, 8);
                if (b != nullptr) std::memcpy(&wb, b + i, 8);
                if (((wa ^ (prevA * kEvery)) & wideMaskA) == 0 &&
                    ((wb ^ (prevB * kEvery)) & wideMaskB) == 0) {
                    i += 8;
                    continue;
                }
            }
            const std::size_t end = std::min(i + 8, n);
            for (; i < end; ++i) {
                const std::uint8_t va = a[i] & maskA;
                const std::uint8_t vb = b != nullptr ? (b[i] & maskB) : 0;
                if (va == prevA && vb == prevB) continue;
                *p++ = '#';
                p = std::to_chars(p, p + 20, timeOf(i)).ptr;
                *p++ = '\n';
                const std::uint8_t changedA = va ^ prevA;
                const std::uint8_t changedB = vb ^ prevB;
                for (const Place& place : places) {
                    if ((((place.busB ? changedB : changedA) >> place.bit) & 1) == 0) continue;
                    *p++ = static_cast<char>('0' + (((place.busB ? vb : va) >> place.bit) & 1));
                    *p++ = place.code;
                    *p++ = '\n';
                }
                prevA = va;
                prevB = vb;
            }
            if (p >= full) {
                if (out.write(begin, p - begin) != p - begin) return false;
                p = begin;
            }
        }
        // The end of the last sample: the reader counts the samples from it.
        *p++ = '#';
        p = std::to_chars(p, p + 20, timeOf(n)).ptr;
        *p++ = '\n';
        return out.write(begin, p - begin) == p - begin;
    }
    return out.write(text) == text.size();
}

QString SaveVcd(const QString& path, const LogicCaptureView& capture) {
    quarvel::WholeFile file(path);
    if (file.open(QIODevice::WriteOnly) && WriteVcd(file, capture) && file.commit()) return QString();
    return file.failure();
}

namespace {

// The words of a VCD, read from the device in pieces.
class Words {
public:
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
                if (pos_ >= size) continue;
            }
            const qsizetype from = pos_;
            while (pos_ < size && !IsSpace(p[pos_]))
                ++pos_;
            word.append(p + from, pos_ - from);
            if (word.size() > kVcdLongestWord) return Got::TooLong;
            if (pos_ < size) return Got::Word;
        }
    }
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

void ReadComment(const QByteArray& text, Declarations& d) {
    static const QRegularExpression acquisition(
        QStringLiteral("^Acquisition with \\d+/\\d+ channels at (.+)$"));
    static const QRegularExpression trigger(QStringLiteral("^Trigger at sample (\\d{1,12})$"));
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
            const QList<QByteArray> parts = text.split(' ');
            if (parts.size() < 4) {
                failure = VcdDamaged(QStringLiteral("a $var without its reference"));
                return false;
            }
            const QByteArray& type = parts[0];
            const QByteArray& id = parts[2];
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
        const char c = w[0];
        if (c == '#') {
            std::uint64_t t = 0;
            if (!time(w, t))
                return VcdDamaged(
                    QStringLiteral("time \"%1\" unreadable").arg(QString::fromUtf8(w.left(40))));
            if (first && t < now)
                return VcdDamaged(QStringLiteral("time goes backwards from %1 to %2").arg(now).arg(t));
            if (first && t > now) smallestStep = std::min(smallestStep, t - now);
            if (!first) first = t;
            now = t;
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

    const long double secondsPerTick = std::pow(10.0L, static_cast<long double>(d.exponent));
    double rate = 0.0;
    if (d.statedRate && *d.statedRate > 0.0) {
        rate = *d.statedRate;
    } else if (smallestStep != std::numeric_limits<std::uint64_t>::max()) {
        rate = static_cast<double>(1.0L / (static_cast<long double>(smallestStep) * secondsPerTick));
    } else {
        return VcdDamaged(QStringLiteral("a single time: the sample rate is unknown"));
    }
    if (!(rate >= quarvel::LanSlowestRateHz * (1 - 1e-9) && rate <= quarvel::LanFastestRateHz * (1 + 1e-9)))
        return LogicRefusal(LogicImportFault::RateOutOfRange, QString::number(rate, 'g', 10));
    const long double samplesPerTick = secondsPerTick * static_cast<long double>(rate);
    const auto indexOf = [&](std::uint64_t t) -> long double {
        return std::roundl(static_cast<long double>(t - *first) * samplesPerTick);
    };
    const long double lastIndex = indexOf(now);
    const long double count = lastIndex + (changesAtLast ? 1.0L : 0.0L);
    if (count > static_cast<long double>(kLogicImportMaxSamples))
        return LogicRefusal(LogicImportFault::TooLong, QString::number(static_cast<double>(count), 'f', 0));
    const auto n = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(count));

    // Second pass: the samples.
    LogicImport capture;
    capture.sampleRate = rate;
    capture.names = d.names;
    capture.trigger =
        d.trigger && *d.trigger >= 0 && static_cast<std::uint64_t>(*d.trigger) < n ? d.trigger : std::nullopt;
    const int lineCount = static_cast<int>(d.names.size());
    quarvel::ResizeForOverwrite(capture.busA, n);
    if (lineCount > 8) quarvel::ResizeForOverwrite(capture.busB, n);
    if (!words.Restart()) return LogicRefusal(LogicImportFault::Unreadable, in.errorString());
    Declarations again;
    if (!ReadDeclarations(words, again, failure)) return failure;
    std::uint8_t curA = 0;
    std::uint8_t curB = 0;
    std::uint64_t filled = 0;
    const auto fillTo = [&](std::uint64_t end) {
        end = std::min(end, n);
        if (end <= filled) return;
        std::memset(capture.busA.data() + filled, curA, end - filled);
        if (lineCount > 8) std::memset(capture.busB.data() + filled, curB, end - filled);
        filled = end;
    };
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
            const QByteArray value = w;
            words.Next(w);
            set(w, value.back());
        } else if (c == 'r' || c == 'R') {
            words.Next(w);
        } else if (w == "$comment") {
            Section(words, text, failure);
        }
    }
    fillTo(n);
    return {std::move(capture), LogicImportFault::None, QString()};
}

LogicImportResult ParseVcd(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ReadVcd(buffer);
}

LogicImportResult LoadVcd(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LogicRefusal(LogicImportFault::Unreadable, file.errorString());
    return ReadVcd(file);
}

} // namespace formats

/*
 * Builds fixed-width text tables of chart series and 16-bit PCM bytes from their values.
 * BuildTable keeps the series that reach the requested X range, turns the range into index ranges,
 * then merges the series row by row, writing each cell straight into a TableWriter buffer through
 * FormatNumber or DateTimeCells. The Char parameter picks the output: UTF-16 into a QString for
 * the clipboard, or ANSI bytes into a QByteArray for files. TableWriter keeps the last table's
 * buffer in a static so its storage can be reused, which ties table building to one thread. The
 * PCM helpers scale volts to samples and interleave stereo frames.
 */
#include "frame/GeneralChart.h"

#include "platform/chart/chart.h"
#include "platform/text/ansi_codec.h"
#include "platform/wait_cursor.h"
#include "platform/whole_file.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QLocale>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace quarvel {

namespace {

constexpr char16_t kEllipsis = 0x2026;
// Date-time X values are in days; one day is 24 * 60 * 60 * 1000 ms.
constexpr double kMsPerDay = 86400000.0;
// Digits of a millisecond at most in a date-time cell (to the nanosecond).
constexpr int kMaxDateTimeFraction = 6;
// The longest cell the builder writes (a number of 1e308 with its separators).
constexpr int kMaxCell = 512;

// Writes the cells of a table straight into one growing buffer of characters (Char = char16_t) or of
// bytes of the ANSI code page (Char = char), the text a table file holds.
template <typename Char> class TableWriter {
public:
    using Buffer = std::conditional_t<std::is_same_v<Char, char>, QByteArray, QString>;

    explicit TableWriter(qsizetype reserve) {
        // The storage of the last table is written again when its user has let it go: a table of tens of
        // MiB in fresh memory costs more in first touches of its pages than in writing the text.
        Buffer& kept = Kept();
        // Detached means nobody else still shares the kept buffer, so taking it costs no copy; a
        // buffer still shared stays with its holder.
        if (kept.isDetached()) buffer_.swap(kept);
        // Drops the static's share, so a table still held elsewhere is owned by that holder alone.
        kept = Buffer();
        buffer_.resize(std::max<qsizetype>(reserve, 4096));
    }

    qsizetype Size() const { return pos_; }
    void Rewind(qsizetype pos) { pos_ = pos; }
    // Room for at least n more characters.
    void Ensure(qsizetype n) {
        if (pos_ + n <= buffer_.size()) return;
        // Doubling keeps growth amortised: size 4096, pos 4000, n 200 gives 8192; resize keeps the
        // text already written.
        buffer_.resize(std::max(buffer_.size() * 2, pos_ + n));
    }
    // QString's data is QChar, one char16_t each, so the same cast serves both buffer types.
    Char* At() { return reinterpret_cast<Char*>(buffer_.data()) + pos_; }
    // n <= kMaxCell + 1 blanks, copied as one block.
    void Blanks(qsizetype n) {
        static const std::array<Char, kMaxCell + 1> blanks = [] {
            std::array<Char, kMaxCell + 1> b;
            b.fill(Char(' '));
            return b;
        }();
        // No Ensure here: the caller must have reserved the room, as BuildTable does once per row
        // with rowBound.
        std::memcpy(At(), blanks.data(), static_cast<size_t>(n) * sizeof(Char));
        pos_ += n;
    }
    // A cell of n characters already written at At(): padded to the width, then the blank after it.
    void FinishCell(int n, int width) {
        pos_ += n;
        // The padding and the separating blank in one copy: n 5, width 24 writes 20 blanks. A cell
        // of width characters or more gets only the one blank, so that row's columns no longer
        // line up.
        Blanks(n < width ? width - n + 1 : 1);
    }
    void Text(const QString& text) {
        if constexpr (std::is_same_v<Char, char>) {
            const QByteArray bytes = text::ToAnsi(text);
            Ensure(bytes.size());
            std::memcpy(At(), bytes.constData(), static_cast<size_t>(bytes.size()));
            pos_ += bytes.size();
        } else {
            Ensure(text.size());
            std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), At());
            pos_ += text.size();
        }
    }
    void LineEnd() {
        // Writes without Ensure; rowBound keeps two characters for the line end.
        Char* p = At();
        p[0] = Char('\r');
        p[1] = Char('\n');
        pos_ += 2;
    }
    // The text written; its storage is handed over as it is (trimming the spare room would copy it all).
    Buffer Take() {
        // Shrinking does not release capacity, so the spare room travels with the text.
        buffer_.resize(pos_);
        // Now the caller's copy and the static share the data; the next writer can take it only
        // once the caller has dropped its copy.
        Kept() = buffer_;
        return std::move(buffer_);
    }

private:
    // Shared with the last table handed out (main thread only, as the tables are).
    static Buffer& Kept() {
        static Buffer kept;
        return kept;
    }

    Buffer buffer_;
    qsizetype pos_ = 0;
};

// "#,##0.###" into out (at least kMaxCell characters), or with more decimals than three; returns the length.
template <typename Char> int FormatNumber(double value, Char group, Char point, Char* out, int decimals = 3) {
    // Infinities and NaN have no fixed-point form and are written as words.
    if (!std::isfinite(value)) {
        const char* t = std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
        int n = 0;
        for (; t[n]; ++n)
            out[n] = static_cast<Char>(t[n]);
        return n;
    }
    // Large enough for any finite double in fixed form: about 309 integer digits, the sign, the
    // point and up to 12 decimals.
    char digits[400];
    // Three decimals are the least; e.g. 0.5 written with 3 is "0.500" before trimming.
    decimals = std::clamp(decimals, 3, kMaxTableDecimals);
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    const char* end = result.ptr;
    const char* p = digits;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    // Fixed form always puts exactly decimals digits after the point, so the point sits at a known
    // place. E.g. 1234.5 with 3 gives "1234.500": zeros trimmed leave "1234.5", and four integer
    // digits put a group before the second digit, "1,234.5".
    const char* dot = end - 1 - decimals; // fixed: "...d.ddd"
    const char* fracEnd = end;
    while (fracEnd > dot + 1 && fracEnd[-1] == '0')
        --fracEnd;
    const int intDigits = static_cast<int>(dot - p);
    // -0.0001 becomes "-0.000", which trims to no fraction; without this it would be written as
    // "-0".
    if (negative && intDigits == 1 && *p == '0' && fracEnd == dot + 1) negative = false; // rounds to zero
    int n = 0;
    if (negative) out[n++] = Char('-');
    for (int i = 0; i < intDigits; ++i) {
        // A null group character is zero, so no separator is written.
        if (i > 0 && (intDigits - i) % 3 == 0 && group) out[n++] = group;
        out[n++] = static_cast<Char>(p[i]);
    }
    if (fracEnd > dot + 1) {
        out[n++] = point;
        for (const char* f = dot + 1; f < fracEnd; ++f)
            out[n++] = static_cast<Char>(*f);
    }
    return n;
}

// A given separator wins; otherwise the locale string's first character, or null when the locale
// gives none.
QChar SeparatorOf(QChar given, const QString& fromLocale) {
    if (!given.isNull()) return given;
    return fromLocale.isEmpty() ? QChar() : fromLocale.at(0);
}

// One character in the ANSI code page ("?" where it has none; a null stays null).
char AnsiByte(QChar c) {
    if (c.isNull()) return '\0';
    const QByteArray b = text::ToAnsi(QString(c));
    // A character that becomes several bytes or none in the ANSI code page is written as the
    // missing-character byte.
    return b.size() == 1 ? b.at(0) : text::kMissingCharacter;
}

// Date-time cells. The usual time formats are written directly; anything else goes through the chart's
// own formatting.
class DateTimeCells {
public:
    // The axis formats every value the direct path cannot.
    explicit DateTimeCells(const QString& format) : axis_(AxisSide::Bottom) {
        axis_.SetDateTimeFormat(format);
        fast_ = Compile(format);
    }

    // fraction: digits of the milliseconds' fraction after point, written when the format ends in them.
    template <typename Char>
    int Write(double days, Char* out, int fraction = 0, Char point = Char('.')) const {
        // Falls back to the axis for a format Compile refused, a non-finite value, or one so large
        // that rounding to units could overflow. The text is cut to kMaxCell so it fits the row's
        // reserved room.
        if (!fast_ || !std::isfinite(days) || std::fabs(days) > 1e9) {
            const QString text = axis_.DateTimeText(days).left(kMaxCell);
            if constexpr (std::is_same_v<Char, char>) {
                const QByteArray bytes = text::ToAnsi(text).left(kMaxCell);
                std::memcpy(out, bytes.constData(), static_cast<size_t>(bytes.size()));
                return static_cast<int>(bytes.size());
            } else {
                std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), out);
                return static_cast<int>(text.size());
            }
        }
        int n = 0;
        if (days < 0) {
            out[n++] = Char('-');
            days = -days;
        }
        // A fraction only follows a format whose last field is the milliseconds; otherwise it
        // would follow some other field.
        if (tokens_.empty() || tokens_.back().field != 3) fraction = 0;
        fraction = std::clamp(fraction, 0, kMaxDateTimeFraction);
        long long scale = 1;
        for (int i = 0; i < fraction; ++i)
            scale *= 10;
        // The time of day in whole units of the last digit, rounded once so that no field can carry over.
        const long long units =
            std::llround((days - std::floor(days)) * kMsPerDay * static_cast<double>(scale)) %
            (static_cast<long long>(kMsPerDay) * scale);
        const long long ms = units / scale;
        const int fields[] = {static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                              static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000)};
        for (const Token& t : tokens_) {
            if (t.field < 0) {
                out[n++] =
                    std::is_same_v<Char, char> ? static_cast<Char>(t.ansi) : static_cast<Char>(t.literal);
                continue;
            }
            int v = fields[t.field];
            // Three digits only for milliseconds, as Compile accepts "zzz" alone for them.
            if (t.digits == 3) {
                out[n++] = static_cast<Char>('0' + v / 100);
                v %= 100;
                out[n++] = static_cast<Char>('0' + v / 10);
                out[n++] = static_cast<Char>('0' + v % 10);
            } else if (t.digits == 2 || v >= 10) {
                if (v >= 100) out[n++] = static_cast<Char>('0' + v / 100 % 10);
                out[n++] = static_cast<Char>('0' + v / 10 % 10);
                out[n++] = static_cast<Char>('0' + v % 10);
            } else {
                out[n++] = static_cast<Char>('0' + v);
            }
        }
        if (fraction > 0) {
            out[n++] = point;
            long long rest = units % scale;
            // Digits go in from the right, so leading zeros remain: rest 5 with fraction 2 gives
            // "05".
            for (int i = fraction - 1; i >= 0; --i, rest /= 10)
                out[n + i] = static_cast<Char>('0' + rest % 10);
            n += fraction;
        }
        return n;
    }

private:
    struct Token {
        int field = -1; // 0 hours, 1 minutes, 2 seconds, 3 milliseconds; -1 a literal character
        int digits = 0;
        char16_t literal = 0;
        char ansi = 0; // the literal in the ANSI code page
    };

    // Splits the format into runs of one character. h or H, m, s and z are the fields; any other
    // letter or a quote gives false, which sends every value to the axis. Other characters become
    // literal tokens, one per character.
    bool Compile(const QString& format) {
        for (qsizetype i = 0; i < format.size();) {
            const QChar c = format.at(i);
            qsizetype run = 1;
            while (i + run < format.size() && format.at(i + run) == c)
                ++run;
            int field = -1;
            if (c == u'h' || c == u'H')
                field = 0;
            else if (c == u'm')
                field = 1;
            else if (c == u's')
                field = 2;
            else if (c == u'z')
                field = 3;
            if (field < 0) {
                if (c.isLetter() || c == u'\'') return false;
                tokens_.push_back({-1, 0, c.unicode(), AnsiByte(c)});
                ++i;
                continue;
            }
            // Milliseconds must be exactly "zzz"; the other fields take one or two letters.
            if (field == 3 ? run != 3 : run > 2) return false;
            tokens_.push_back({field, static_cast<int>(run), 0, 0});
            i += run;
        }
        return true;
    }

    ChartAxis axis_;
    bool fast_ = false;
    std::vector<Token> tokens_;
};

// One series in a table: index is its next pending point, stop its last included point, base the
// level a logic line is measured from, and dateTime says its X values are days.
struct Column {
    const ChartSeries* series;
    int index;
    int stop;
    bool logic;
    double base;
    bool dateTime;
};

} // namespace

bool HoldsPoints(const ChartSeries& series) {
    // A series drawing from a source has no X list of its own, so only series without one need an
    // X value for every point.
    return series.Count() > 0 && (series.Source() || series.XValues().Count() >= series.Count());
}

double XToIndex(const ChartSeries& series, bool equidistant, double x) {
    if (!HoldsPoints(series)) return -1.0;
    if (std::isnan(x)) return -1.0;
    const int count = series.Count();
    if (count == 1) return 0.0;
    const auto xs = [&series](int i) { return series.XValue(i); };
    const double last = count - 1;
    // X before the first point or after the last clamps to the ends rather than giving -1.
    if (x < xs(0)) return 0.0;
    if (x > xs(count - 1)) return last;
    double result;
    if (equidistant) {
        const double d = xs(1) - xs(0);
        if (!(d > 0.0)) return -1.0;
        // Equidistant X trusts the first step: X values 0, 2, 4 and x 3 give 1.5.
        result = (x - xs(0)) / d;
    } else {
        int lo = 0;
        int hi = count - 1;
        int mid = (lo + hi) / 2;
        // Narrows lo and hi until they are neighbours, then interpolates. E.g. X values 0, 1, 4
        // and x 2: mid 1 has 1 < 2, so lo becomes 1 and the loop stops; 1 + (2 - 1) / (4 - 1)
        // gives 1.333.
        while (mid != lo && mid != hi) {
            if (xs(mid) < x)
                lo = mid;
            else
                hi = mid;
            mid = std::clamp((lo + hi) / 2, 0, count - 1);
        }
        // Two equal X values would divide by zero, so lo is taken.
        if (xs(hi) == xs(lo))
            result = lo;
        else
            result = lo + (x - xs(lo)) / (xs(hi) - xs(lo));
    }
    // Infinite X values can still give NaN or infinity here.
    if (!std::isfinite(result)) return -1.0;
    return std::clamp(result, 0.0, last);
}

SeriesArray SeriesArrayOf(std::initializer_list<const ChartSeries*> series) {
    return SeriesArray(series);
}

SeriesArray CollectActiveSeries(const Chart& chart, const SeriesArray& exclude) {
    SeriesArray result;
    for (int i = 0; i < chart.SeriesCount(); ++i) {
        const ChartSeries* s = chart.Series(i);
        if (s->Active() && std::find(exclude.begin(), exclude.end(), s) == exclude.end()) result.push_back(s);
    }
    return result;
}

void SeriesIndexRanges(const SeriesArray& series, std::vector<int>& first, std::vector<int>& last,
                       double xMin, double xMax) {
    first.assign(series.size(), 0);
    last.assign(series.size(), 0);
    for (size_t i = 0; i < series.size(); ++i) {
        const ChartSeries* s = series[i];
        if (!s || s->Count() == 0) continue;
        const int top = s->Count() - 1;
        // Trunc of the fractional index; -1 (no index) stays inside the series.
        first[i] = std::clamp(static_cast<int>(std::max(XToIndex(*s, false, xMin), 0.0)), 0, top);
        last[i] = std::clamp(static_cast<int>(std::max(XToIndex(*s, false, xMax), 0.0)), 0, top);
    }
}

QString PadRight(const QString& text, int width) {
    if (text.size() >= width) return text;
    return text + QString(width - text.size(), u' ');
}

QString CutWithEllipsis(const QString& text, int width) {
    if (width <= 0) return QString();
    // Width 1 gives the ellipsis alone.
    return text.left(width - 1) + QChar(kEllipsis);
}

QString FitToWidth(const QString& text, int width) {
    if (text.size() > width) return CutWithEllipsis(text, width);
    return PadRight(text, width);
}

QString NumberCellText(double value, QChar groupSeparator, QChar decimalPoint) {
    char16_t out[kMaxCell];
    const int n = FormatNumber<char16_t>(value, groupSeparator.unicode(), decimalPoint.unicode(), out);
    return QString(reinterpret_cast<const QChar*>(out), n);
}

SeriesArray TableSeries(const SeriesArray& series, const TableRequest& request) {
    SeriesArray valid;
    for (const ChartSeries* s : series) {
        if (!s || !HoldsPoints(*s)) continue;
        // Keeps series whose X span overlaps the range; a NaN at either end fails the test and
        // drops the series.
        if (!(s->XValue(0) <= request.xMax && s->XValue(s->Count() - 1) >= request.xMin)) continue;
        valid.push_back(s);
    }
    return valid;
}

namespace {

template <typename Char, typename Table>
Table BuildTable(const SeriesArray& series, const TableRequest& request) {
    Table table;
    if (series.empty()) return table;
    // Pending events are handled before the build holds the thread under the wait cursor.
    QCoreApplication::processEvents();
    WaitCursor wait;

    // Keeps every cell within the blanks block and rowBound.
    const int width = std::clamp(request.width, 1, 255);
    std::vector<Column> columns;
    const SeriesArray valid = TableSeries(series, request);
    if (valid.empty()) return table;
    std::vector<int> first, last;
    SeriesIndexRanges(valid, first, last, request.xMin, request.xMax);
    for (size_t i = 0; i < valid.size(); ++i) {
        const ChartSeries* s = valid[i];
        const bool logic = (s->Tag() & kLogicLineTagBit) != 0;
        // base is meaningful only for logic lines, whose tag holds the bit plus the base.
        columns.push_back({s, first[i], last[i], logic, static_cast<double>(s->Tag() - kLogicLineTagBit),
                           s->XValues().DateTime()});
    }

    const QLocale locale;
    // Numbers are written without group separators unless asked: a spreadsheet or awk reads them.
    const QChar groupChar = request.groupSeparator;
    const QChar pointChar = SeparatorOf(request.decimalPoint, locale.decimalPoint());
    Char group, point;
    if constexpr (std::is_same_v<Char, char>) {
        group = AnsiByte(groupChar);
        point = AnsiByte(pointChar);
    } else {
        group = groupChar.unicode();
        point = pointChar.unicode();
    }
    const DateTimeCells dateTimes(request.dateTimeFormat);

    // The longest series gives at least that many rows; the reserve adds a line for the header and
    // never goes past kTableLimit.
    qsizetype estimate = 0;
    for (const Column& c : columns)
        estimate = std::max<qsizetype>(estimate, c.stop - c.index + 1);
    const qsizetype lineLength = static_cast<qsizetype>(columns.size() + 1) * (width + 1) + 2;
    TableWriter<Char> out(std::min(kTableLimit, estimate * lineLength + lineLength));

    if (request.header) {
        QString line;
        if (request.withX) line += FitToWidth(request.xTitle, width) + u' ';
        for (const Column& c : columns) {
            const QString title = c.series->Title().isEmpty() ? c.series->Name() : c.series->Title();
            line += FitToWidth(title, width) + u' ';
        }
        out.Text(line + QStringLiteral("\r\n"));
    }
    // The widest row possible: each cell is at most max(width, kMaxCell) characters plus its
    // blank, and then CR LF. One Ensure per row lets the cell writers skip their own checks.
    const qsizetype rowBound =
        static_cast<qsizetype>(columns.size() + 1) * (std::max(width, kMaxCell) + 1) + 2;

    for (;;) {
        // The leader: the earliest pending value (the first series on equal X).
        Column* lead = nullptr;
        for (Column& c : columns)
            if (c.index <= c.stop && (!lead || c.series->XValue(c.index) < lead->series->XValue(lead->index)))
                lead = &c;
        if (!lead) break;
        const double rowX = lead->series->XValue(lead->index);
        // After the leader's last point every pending value joins this row.
        const double nextX = lead->index < lead->stop ? lead->series->XValue(lead->index + 1)
                                                      : std::numeric_limits<double>::infinity();
        const qsizetype rowStart = out.Size();
        out.Ensure(rowBound);
        if (request.withX) {
            // The X cell shows the leader's X; a date-time cell turns the decimals past three into
            // the milliseconds' fraction.
            const int n = lead->dateTime ? dateTimes.Write(rowX, out.At(), request.xDecimals - 3, point)
                                         : FormatNumber(rowX, group, point, out.At(), request.xDecimals);
            out.FinishCell(n, width);
        }
        for (Column& c : columns) {
            // A series joins when its pending X lies before the leader's next X. E.g. A at 0, 1, 2
            // and B at 0.5, 1.5: row 0 holds A0 and B0.5, row 1 holds A1 and B1.5.
            if (c.index > c.stop || !(&c == lead || c.series->XValue(c.index) < nextX)) {
                out.Blanks(width + 1);
                continue;
            }
            const double y = c.series->YValue(c.index);
            // A logic line shows its level above its base, a whole number.
            const int n = FormatNumber(c.logic ? std::nearbyint(y - c.base) : y, group, point, out.At());
            out.FinishCell(n, width);
            ++c.index;
        }
        out.LineEnd();
        // The check comes after the row, so the row that crosses the limit is dropped whole and
        // the text ends on a complete line.
        if (out.Size() > kTableLimit) {
            out.Rewind(rowStart);
            table.cut = true;
            break;
        }
        ++table.rows;
    }
    table.text = out.Take();
    return table;
}

} // namespace

SeriesTextTable BuildSeriesTextTable(const SeriesArray& series, const TableRequest& request) {
    return BuildTable<char16_t, SeriesTextTable>(series, request);
}

SeriesAnsiTable BuildSeriesAnsiTable(const SeriesArray& series, const TableRequest& request) {
    return BuildTable<char, SeriesAnsiTable>(series, request);
}

std::optional<SeriesTextTable> CopySeriesTextTable(const SeriesArray& series, const TableRequest& request) {
    if (series.empty()) return std::nullopt;
    SeriesTextTable table = BuildSeriesTextTable(series, request);
    // The table is returned even when it was cut, so the caller can report the cut.
    QGuiApplication::clipboard()->setText(table.text);
    return table;
}

std::optional<SeriesAnsiTable> SaveSeriesTextTable(const QString& fileName, const SeriesArray& series,
                                                   const TableRequest& request, QString& error) {
    error.clear();
    if (series.empty()) return std::nullopt;
    SeriesAnsiTable table = BuildSeriesAnsiTable(series, request);
    // The wait cursor also covers the file write, which can take long for a large table.
    WaitCursor wait;
    error = WriteFileReplacing(fileName, table.text);
    // The table comes back even when the write fails; error holds the reason.
    return table;
}

qint16 PcmSample(double volts) {
    if (!std::isfinite(volts)) return 0;
    const double v = std::clamp(volts, -20.0, 20.0);
    // 20 * 1638.35 is 32767, so ±20 V reaches the ends of the 16-bit range. nearbyint follows the
    // current rounding mode, ties to even by default.
    return static_cast<qint16>(std::nearbyint(v * 1638.35));
}

namespace {

void PutSample(char*& p, double volts) {
    // Unsigned for the shifts; the low byte first makes the samples little-endian.
    const auto s = static_cast<quint16>(PcmSample(volts));
    *p++ = static_cast<char>(s & 0xFF);
    *p++ = static_cast<char>(s >> 8);
}

template <typename Values> QByteArray PcmMono(qsizetype count, const Values& values) {
    // Every byte is written below, so no fill is needed.
    QByteArray bytes(count * 2, Qt::Uninitialized);
    char* p = bytes.data();
    for (qsizetype i = 0; i < count; ++i)
        PutSample(p, values(i));
    return bytes;
}

template <typename Values> QByteArray PcmStereo(qsizetype frames, const Values& a, const Values& b) {
    QByteArray bytes(frames * 4, Qt::Uninitialized);
    char* p = bytes.data();
    for (qsizetype i = 0; i < frames; ++i) {
        PutSample(p, a(i));
        PutSample(p, b(i));
    }
    return bytes;
}

auto SpanValues(std::span<const double> values) {
    return [values](qsizetype i) { return values[static_cast<size_t>(i)]; };
}

auto SeriesValues(const ChartSeries& series) {
    // Holds the series by reference, so the lambda must not outlive the series; here it is used
    // only within the call.
    return [&series](qsizetype i) { return series.YValue(static_cast<int>(i)); };
}

} // namespace

QByteArray WritePcmMono(std::span<const double> values) {
    return PcmMono(static_cast<qsizetype>(values.size()), SpanValues(values));
}

QByteArray WritePcmStereo(std::span<const double> a, std::span<const double> b) {
    // Extra values of the longer span are left out.
    return PcmStereo(static_cast<qsizetype>(std::min(a.size(), b.size())), SpanValues(a), SpanValues(b));
}

QByteArray WritePcmMono(const ChartSeries& series) {
    return PcmMono(series.Count(), SeriesValues(series));
}

QByteArray WritePcmStereo(const ChartSeries& a, const ChartSeries& b) {
    return PcmStereo(std::min(a.Count(), b.Count()), SeriesValues(a), SeriesValues(b));
}

} // namespace quarvel

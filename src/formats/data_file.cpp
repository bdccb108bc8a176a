/*
 * Writes and reads the program's binary page files: a page header of fixed field offsets, a
 * counted remark block, one counted block per channel, and an end block of five zero bytes.
 * WriteDataFile visits the DataRecord variant, fills a HeaderBytes block for that page, then
 * writes the remark, the channels and the end block in that order. ReadDataFile walks the same
 * order through a BlockReader that tracks how many bytes remain, so a size field larger than the
 * file is refused before anything is read. It zero-extends the header, hands it to the page's
 * parser through HeaderFields, and keeps damage apart from figures no measurement gives. It then
 * takes data blocks until the end block, skipping blocks of other types, and reads large bus
 * blocks of a file with several threads using positioned reads.
 */
#include "formats/data_file.h"

#include "device/usb_params.h"
#include "platform/chart/axis_limits.h"
#include "platform/large_memory.h"
#include "platform/text/ansi_codec.h"
#include "platform/whole_file.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace quarvel {

using namespace datafile;

// Besides bounding the size, this refuses infinities whenever `largest` is finite, since |±inf| is
// above any finite bound.
bool datafile::FigureWithin(double v, double largest) {
    return std::fabs(v) <= largest; // false for NaN as well
}

// Example: ("OscSamplePeriod", 0.001) gives "OscSamplePeriod = 0.001", with the number in
// QString::arg's default form for a double.
QString datafile::NamedFigure(const QString& name, double v) {
    return QStringLiteral("%1 = %2").arg(name).arg(v);
}

bool AxisLimits::Usable() const {
    return AxisLimitsUsable(minimum, maximum);
}

namespace {

// A block prefix is a type byte and a little-endian u32 size. A page header begins with the same
// five bytes, since HeaderBytes puts its type at 0 and its size at 1.
constexpr std::uint32_t kPrefixSize = 5;
// Where the marker positions lie in the oscilloscope's and the spectrum's header.
constexpr int kOscMarkersAt = 182;
// The spectrum header's seven texts end here: 203 + 7 × 10 = 273.
constexpr int kFFTMarkersAt = 273;
// The spectrum's window function follows its markers: the item plus 1, so that older files' zero reads as
// none.
constexpr int kFFTWindowAt = kFFTMarkersAt + 17;
// Items 0..4 are stored as 1..5. FFTHeader writes no item of 5 or above, and ParseFFT accepts only
// stored values 1..5.
constexpr int kFFTWindowCount = 5;
constexpr std::uint32_t kCountedPrefixSize = 9; // prefix and the u32 count
// Each write and read call moves at most 1 MiB, and the conversion buffers hold this many bytes.
constexpr qint64 kChunk = 1 << 20;
// A large bus block is read by at most this many threads, in pieces of about kBusReadPiece bytes, each in
// positioned reads of at most kPieceStep bytes.
constexpr int kBusReadThreads = 4;
// A 512 MiB block makes 32 pieces.
constexpr std::uint64_t kBusReadPiece = std::uint64_t{16} << 20;
// With pieces of about 16 MiB, one pread normally covers a whole piece; this bound only applies
// when a piece is larger.
constexpr std::uint64_t kPieceStep = std::uint64_t{64} << 20;
// Piece ends are rounded up to multiples of 2 MiB in the destination's address.
constexpr std::uintptr_t kHugePageBytes = std::uintptr_t{2} << 20;

// ---- Writing ---------------------------------------------------------------------------------------------

// A header block being filled: zero bytes with fields put at their offsets.
class HeaderBytes {
public:
    // The zero fill makes every field that is not set read back as 0, which the reader takes as
    // "none". The first six bytes are the type, the size the header declares for itself, and the
    // format version, so named fields start at 6.
    HeaderBytes(std::uint8_t type, std::uint32_t size) : bytes_(static_cast<qsizetype>(size), '\0') {
        u8(0, type);
        u32(1, size);
        u8(5, kVersion);
    }
    // The offsets are not checked: each caller's offsets must lie inside the size given to the
    // constructor.
    void u8(int at, std::uint8_t v) { bytes_[at] = static_cast<char>(v); }
    void flag(int at, bool v) { u8(at, v ? 1 : 0); }
    void u16(int at, std::uint16_t v) { qToLittleEndian(v, bytes_.data() + at); }
    void u32(int at, std::uint32_t v) { qToLittleEndian(v, bytes_.data() + at); }
    void f64(int at, double v) { qToLittleEndian(v, bytes_.data() + at); }
    // Sixteen bytes: the maximum first, then the minimum.
    void axis(int at, const AxisLimits& a) {
        f64(at, a.maximum);
        f64(at + 8, a.minimum);
    }
    // Forty bytes in the order Uc, Uv, Umax, Umin, F. This is why the two channels' parameters sit
    // 40 apart (102 and 142, 74 and 114).
    void params(int at, const TRSignalParams& p) {
        const double v[5] = {p.Uc, p.Uv, p.Umax, p.Umin, p.F};
        for (int i = 0; i < 5; ++i)
            f64(at + 8 * i, v[i]);
    }
    // A length byte and `field` character bytes; the text is cut to the field.
    void shortText(int at, int field, const QByteArray& text) {
        // Example: a field of 9 and a 12-byte text store length 9 and the first 9 bytes. A 4-byte
        // text stores 4 and leaves the other 5 bytes zero.
        const int n = static_cast<int>(std::min<qsizetype>(text.size(), field));
        u8(at, static_cast<std::uint8_t>(n));
        std::memcpy(bytes_.data() + at + 1, text.constData(), static_cast<size_t>(n));
    }
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

// The second channel's parameters end at 142 + 40 = 182, exactly where kOscMarkersAt starts.
// Adding a named field means moving the markers as well.
QByteArray OscHeader(const OscDataRecord& r) {
    HeaderBytes h(OscFileHeader, kOscHeaderSize);
    h.f64(6, r.OscSamplePeriod);
    h.u16(14, r.cbOscZoom);
    h.flag(16, r.sbOscOnCh1);
    h.flag(17, r.sbOscOnCh2);
    h.u16(18, r.knOscCh1);
    h.u16(20, r.knOscCh2);
    h.f64(22, r.OscTriggerLevelCh1);
    h.f64(30, r.OscTriggerLevelCh2);
    h.f64(38, r.firstXCh1);
    h.f64(46, r.firstXCh2);
    h.axis(54, r.left);
    h.axis(70, r.right);
    h.axis(86, r.bottom);
    h.params(102, r.SignalParamsCh1);
    h.params(142, r.SignalParamsCh2);
    // The markers follow the named fields in the header's reserved bytes, led by a flag byte so that the
    // zeros of older files read as "no markers".
    if (r.markers) {
        h.flag(kOscMarkersAt, true);
        h.f64(kOscMarkersAt + 1, (*r.markers)[0]);
        h.f64(kOscMarkersAt + 9, (*r.markers)[1]);
    }
    return h.bytes();
}

// The layout after the axes: parameters at 74 and 114 (to 154), six result doubles to 202, a flag
// at 202, then seven 10-byte texts from 203 to 273, where the markers start.
QByteArray FFTHeader(const FFTDataRecord& r) {
    HeaderBytes h(FFTFileHeader, kFFTHeaderSize);
    h.f64(6, r.FFTSampleRate);
    h.u16(14, r.cbFFTZoom);
    h.flag(16, r.sbFFTOnCh1);
    h.flag(17, r.sbFFTOnCh2);
    h.flag(18, r.spbtFFTCh1dB);
    h.flag(19, r.spbtFFTCh10dB);
    h.flag(20, r.spbtFFTCh2dB);
    h.flag(21, r.spbtFFTCh20dB);
    h.u16(22, r.knFFTCh1);
    h.u16(24, r.knFFTCh2);
    h.axis(26, r.left);
    h.axis(42, r.right);
    h.axis(58, r.bottom);
    h.params(74, r.SignalParamsCh1);
    h.params(114, r.SignalParamsCh2);
    for (int i = 0; i < 6; ++i)
        h.f64(154 + 8 * i, r.FFTResults[static_cast<size_t>(i)]);
    h.flag(202, r.cbFFTKNIMax);
    for (int i = 0; i < 7; ++i)
        h.shortText(203 + 10 * i, kReadoutLength, r.texts[static_cast<size_t>(i)]);
    if (r.markers) {
        h.flag(kFFTMarkersAt, true);
        h.f64(kFFTMarkersAt + 1, (*r.markers)[0]);
        h.f64(kFFTMarkersAt + 9, (*r.markers)[1]);
    }
    // A window item of kFFTWindowCount or above is left as 0, which ParseFFT reads back as no
    // window.
    if (r.window && *r.window < kFFTWindowCount) h.u8(kFFTWindowAt, static_cast<std::uint8_t>(*r.window + 1));
    return h.bytes();
}

// Slot 1 starts at 145 and slot 2 at 287. Each slot is 142 bytes: a used flag, the comment from
// +1, the colour u32 at +130 and the time at +134, ending at +142 where the next slot begins.
constexpr int RecMarkerOffset(int slot) {
    return 142 * slot + 3;
}
// Readouts are 10 bytes apart from 85, after the run-time text at 72. The last one ends at 145,
// where RecMarkerOffset(1) begins.
constexpr int kRecReadoutOffsets[6] = {85, 95, 105, 115, 125, 135};

// Only used marker slots are written. The others stay zero, so their flag reads back as unused.
QByteArray RecHeader(const RecDataRecord& r) {
    HeaderBytes h(RecFileHeader, kRecHeaderSize);
    h.f64(6, r.RecRealPeriod);
    h.u16(14, r.cbRecZoom);
    h.flag(16, r.sbRecOnCh1);
    h.flag(17, r.sbRecOnCh2);
    h.u16(18, r.knRecTimeDiv);
    h.u16(20, r.knRecCh1);
    h.u16(22, r.knRecCh2);
    h.axis(24, r.left);
    h.axis(40, r.right);
    h.axis(56, r.bottom);
    h.shortText(72, kRecRunTimeLength, r.lbRecRunTime);
    for (int i = 0; i < 6; ++i)
        h.shortText(kRecReadoutOffsets[i], kReadoutLength, r.readouts[static_cast<size_t>(i)]);
    for (int slot = 1; slot <= kRecMarkerSlots; ++slot) {
        const RecFileMarker& m = r.markers[static_cast<size_t>(slot - 1)];
        if (!m.used) continue;
        const int at = RecMarkerOffset(slot);
        h.u8(at, 1);
        h.shortText(at + 1, kRecCommentLength, m.comment);
        h.u32(at + 130, m.color);
        h.f64(at + 134, m.time);
    }
    return h.bytes();
}

// The only header here without text fields or signal parameters. The mode code and time unit are
// written as given; the reader refuses values it does not know.
QByteArray LANHeader(const LANDataRecord& r) {
    HeaderBytes h(LANFileHeader, kLANHeaderSize);
    h.f64(6, r.LANCaptureFs);
    h.u16(14, r.cbLANZoom);
    h.flag(16, r.sbLANModeBusG);
    h.flag(17, r.sbLANModeBusA);
    h.u8(18, r.modeCode);
    h.u8(19, r.lan_use_ch_mask);
    h.f64(20, r.timeUnit);
    h.f64(28, r.busAStartTime);
    h.axis(36, r.bottom);
    return h.bytes();
}

// The size counts the whole block, this 9-byte prefix included. Example: 1000 doubles give a size
// of 1000 × 8 + 9 = 8009 and a count of 1000, which is the equation ReadDataFile checks. Both
// fields are stored as 32 bits.
QByteArray CountedPrefix(std::uint8_t type, std::uint64_t count, std::uint64_t elementSize) {
    QByteArray p(kCountedPrefixSize, '\0');
    p[0] = static_cast<char>(type);
    qToLittleEndian(static_cast<std::uint32_t>(count * elementSize + kCountedPrefixSize), p.data() + 1);
    qToLittleEndian(static_cast<std::uint32_t>(count), p.data() + 5);
    return p;
}

// A short write is resumed from where it stopped. A call that writes nothing or fails ends the
// loop with false, so the device may then hold part of the data.
bool WriteAll(QIODevice& out, const char* data, qint64 size) {
    while (size > 0) {
        const qint64 n = out.write(data, std::min(size, kChunk));
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

// An element size of 1: the size field is n + 9.
bool WriteBytesBlock(QIODevice& out, std::uint8_t type, const char* data, std::uint64_t n) {
    const QByteArray prefix = CountedPrefix(type, n, 1);
    return WriteAll(out, prefix.constData(), prefix.size()) && WriteAll(out, data, static_cast<qint64>(n));
}

// The bus's bytes go out as they are held, with no byte-order conversion.
bool WriteBusBlock(QIODevice& out, std::uint8_t type, const TDataBus& bus) {
    return WriteBytesBlock(out, type, reinterpret_cast<const char*>(bus.data()), bus.size());
}

// The prefix is written before any sample, so a failure after it leaves a block that is cut short.
bool WriteSampleBlock(QIODevice& out, std::uint8_t type, const std::vector<double>& values) {
    const QByteArray prefix = CountedPrefix(type, values.size(), 8);
    if (!WriteAll(out, prefix.constData(), prefix.size())) return false;
    // Converted to little-endian bytes a chunk at a time.
    const size_t perChunk = std::min(static_cast<size_t>(kChunk) / 8, std::max<size_t>(values.size(), 1));
    std::vector<char> chunk(perChunk * 8);
    for (size_t i = 0; i < values.size(); i += perChunk) {
        const size_t n = std::min(perChunk, values.size() - i);
        qToLittleEndian<double>(values.data() + i, static_cast<qsizetype>(n), chunk.data());
        if (!WriteAll(out, chunk.data(), static_cast<qint64>(n * 8))) return false;
    }
    return true;
}

// The header goes first and the remark second, the order ReadDataFile requires: it refuses a file
// whose second block is not the remark.
bool WriteRemarkAndHeader(QIODevice& out, const QByteArray& header, const QByteArray& remark) {
    return WriteAll(out, header.constData(), header.size()) &&
           WriteBytesBlock(out, RemarkBlock, remark.constData(), static_cast<std::uint64_t>(remark.size()));
}

// Type 0 and size 0. ReadDataFile stops its block loop at this block and counts what follows it as
// bytes left over.
bool WriteEndBlock(QIODevice& out) {
    const char end[kPrefixSize] = {0, 0, 0, 0, 0};
    return WriteAll(out, end, kPrefixSize);
}

// Channel 1 goes in block type base + 1 and channel 2 in base + 2, which is how the reader maps a
// block's type back to its channel. An absent channel writes no block at all.
bool WriteChannels(QIODevice& out, std::uint8_t base, const std::optional<std::vector<double>>& ch1,
                   const std::optional<std::vector<double>>& ch2) {
    if (ch1 && !WriteSampleBlock(out, base + 1, *ch1)) return false;
    if (ch2 && !WriteSampleBlock(out, base + 2, *ch2)) return false;
    return true;
}

// ---- Reading ---------------------------------------------------------------------------------------------

// The fields of a header block read from its bytes, zero-extended to at least the written size.
class HeaderFields {
public:
    // No access here checks bounds: ReadDataFile zero-extends the bytes to at least the page's
    // written size, so every offset the parsers use exists.
    explicit HeaderFields(QByteArray bytes) : b_(std::move(bytes)) {}
    std::uint8_t u8(int at) const { return static_cast<std::uint8_t>(b_[at]); }
    bool flag(int at) const { return u8(at) != 0; }
    std::uint16_t u16(int at) const { return qFromLittleEndian<std::uint16_t>(b_.constData() + at); }
    std::uint32_t u32(int at) const { return qFromLittleEndian<std::uint32_t>(b_.constData() + at); }
    double f64(int at) const { return qFromLittleEndian<double>(b_.constData() + at); }
    AxisLimits axis(int at) const { return {f64(at), f64(at + 8)}; }
    TRSignalParams params(int at) const {
        TRSignalParams p;
        p.Uc = f64(at);
        p.Uv = f64(at + 8);
        p.Umax = f64(at + 16);
        p.Umin = f64(at + 24);
        p.F = f64(at + 32);
        return p;
    }
    // The text of a short text field; nothing when its length byte is above the field.
    std::optional<QByteArray> shortText(int at, int field) const {
        const int n = u8(at);
        if (n > field) return std::nullopt;
        return b_.mid(at + 1, n);
    }

private:
    QByteArray b_;
};

// NaN, infinities, zero and negatives all fail.
bool PositiveFinite(double v) {
    return std::isfinite(v) && v > 0.0;
}

// A rate or period the device cannot be set to is damage: the pages would work with counts of samples
// far beyond any integer.
bool DataFileWithin(double v, double lowest, double highest) {
    // Comparisons with NaN are false, so a NaN is out of range as well.
    return v >= lowest && v <= highest;
}

QString Named(const QString& name, double v) {
    return NamedFigure(name, v);
}

// The first figure of a header beyond what a page can show, named as the program names it.
class FigureCheck {
public:
    // Only the first failing figure is kept; later checks still run but change nothing. The
    // message is what the caller reports.
    void value(const QString& name, double v, double largest) {
        if (bad_.isEmpty() && !FigureWithin(v, largest)) bad_ = Named(name, v);
    }
    // Example: an infinite left maximum is reported as "chOsc.LeftAxis.Maximum = inf".
    void axis(const char* name, const AxisLimits& a) {
        value(QLatin1String(name) + QStringLiteral(".Maximum"), a.maximum, kLargestAxisValue);
        value(QLatin1String(name) + QStringLiteral(".Minimum"), a.minimum, kLargestAxisValue);
    }
    void params(const char* name, const TRSignalParams& p) {
        const QString n = QLatin1String(name);
        value(n + QStringLiteral(".Uc"), p.Uc, kLargestVolts);
        value(n + QStringLiteral(".Uv"), p.Uv, kLargestVolts);
        value(n + QStringLiteral(".Umax"), p.Umax, kLargestVolts);
        value(n + QStringLiteral(".Umin"), p.Umin, kLargestVolts);
        value(n + QStringLiteral(".F"), p.F, kLargestFrequency);
    }
    const QString& bad() const { return bad_; }

private:
    QString bad_;
};

// What a header parser found wrong: nothing, damage, or a figure no measurement gives.
struct HeaderError {
    QString refusal;
    bool impossibleValue = false;
    QString figure;
    static HeaderError Damage(QString why) { return {std::move(why), false, {}}; }
    static HeaderError Value(QString why, QString figure) {
        return {std::move(why), true, std::move(figure)};
    }
    // The named figure serves both as the reason and as the figure reported.
    static HeaderError Figures(const FigureCheck& f) {
        if (f.bad().isEmpty()) return {};
        return Value(f.bad(), f.bad());
    }
};

// Fills a short text or remembers the first field that does not hold one.
struct TextReader {
    // A text that does not fit its field yields empty bytes so that parsing can go on. Only the
    // first such offset is remembered, and the parser checks `error` after it has read all its
    // fields.
    const HeaderFields& h;
    QString error;
    QByteArray take(int at, int field) {
        const std::optional<QByteArray> t = h.shortText(at, field);
        if (!t && error.isEmpty())
            error = QStringLiteral("short text at offset %1 is longer than its field").arg(at);
        return t.value_or(QByteArray());
    }
};

// Two marker positions after a flag byte; none when the flag is 0 or a value is beyond any axis.
std::optional<std::array<double, 2>> MarkersAt(const HeaderFields& h, int at) {
    if (!h.flag(at)) return std::nullopt;
    const std::array<double, 2> m{h.f64(at + 1), h.f64(at + 9)};
    if (!FigureWithin(m[0], kLargestAxisValue) || !FigureWithin(m[1], kLargestAxisValue)) return std::nullopt;
    return m;
}

// The period is checked before any other field is read, and a bad one returns at once. The
// remaining figures are checked only after everything has been read, and only the first bad one is
// reported.
HeaderError ParseOsc(const HeaderFields& h, OscDataRecord& r) {
    r.OscSamplePeriod = h.f64(6);
    const QString period = Named(QStringLiteral("OscSamplePeriod"), r.OscSamplePeriod);
    if (!PositiveFinite(r.OscSamplePeriod))
        return HeaderError::Value(QStringLiteral("sample period is not above 0"), period);
    if (!DataFileWithin(r.OscSamplePeriod, AnalogShortestPeriod, AnalogLongestPeriod))
        return HeaderError::Value(
            QStringLiteral("sample period %1 s is beyond the device").arg(r.OscSamplePeriod), period);
    r.cbOscZoom = h.u16(14);
    r.sbOscOnCh1 = h.flag(16);
    r.sbOscOnCh2 = h.flag(17);
    r.knOscCh1 = h.u16(18);
    r.knOscCh2 = h.u16(20);
    r.OscTriggerLevelCh1 = h.f64(22);
    r.OscTriggerLevelCh2 = h.f64(30);
    r.firstXCh1 = h.f64(38);
    r.firstXCh2 = h.f64(46);
    r.left = h.axis(54);
    r.right = h.axis(70);
    r.bottom = h.axis(86);
    r.SignalParamsCh1 = h.params(102);
    r.SignalParamsCh2 = h.params(142);
    r.markers = MarkersAt(h, kOscMarkersAt);
    FigureCheck f;
    f.value(QStringLiteral("OscTriggerLevelCh1"), r.OscTriggerLevelCh1, kLargestVolts);
    f.value(QStringLiteral("OscTriggerLevelCh2"), r.OscTriggerLevelCh2, kLargestVolts);
    f.value(QStringLiteral("srOsc_Ch1.X0"), r.firstXCh1, kLargestAxisValue);
    f.value(QStringLiteral("srOsc_Ch2.X0"), r.firstXCh2, kLargestAxisValue);
    f.axis("chOsc.LeftAxis", r.left);
    f.axis("chOsc.RightAxis", r.right);
    f.axis("chOsc.BottomAxis", r.bottom);
    f.params("SignalParamsCh1", r.SignalParamsCh1);
    f.params("SignalParamsCh2", r.SignalParamsCh2);
    return HeaderError::Figures(f);
}

// A text longer than its field counts as damage. It is reported before the figure checks, so a
// file with both faults gives the damage reason.
HeaderError ParseFFT(const HeaderFields& h, FFTDataRecord& r) {
    r.FFTSampleRate = h.f64(6);
    const QString rate = Named(QStringLiteral("FFTSampleRate"), r.FFTSampleRate);
    if (!PositiveFinite(r.FFTSampleRate))
        return HeaderError::Value(QStringLiteral("sample rate is not above 0"), rate);
    if (!DataFileWithin(r.FFTSampleRate, AnalogSlowestRateHz, AnalogFastestRateHz))
        return HeaderError::Value(
            QStringLiteral("sample rate %1 Hz is beyond the device").arg(r.FFTSampleRate), rate);
    r.cbFFTZoom = h.u16(14);
    r.sbFFTOnCh1 = h.flag(16);
    r.sbFFTOnCh2 = h.flag(17);
    r.spbtFFTCh1dB = h.flag(18);
    r.spbtFFTCh10dB = h.flag(19);
    r.spbtFFTCh2dB = h.flag(20);
    r.spbtFFTCh20dB = h.flag(21);
    r.knFFTCh1 = h.u16(22);
    r.knFFTCh2 = h.u16(24);
    r.left = h.axis(26);
    r.right = h.axis(42);
    r.bottom = h.axis(58);
    r.SignalParamsCh1 = h.params(74);
    r.SignalParamsCh2 = h.params(114);
    for (int i = 0; i < 6; ++i)
        r.FFTResults[static_cast<size_t>(i)] = h.f64(154 + 8 * i);
    r.cbFFTKNIMax = h.flag(202);
    TextReader t{h, {}};
    for (int i = 0; i < 7; ++i)
        r.texts[static_cast<size_t>(i)] = t.take(203 + 10 * i, kReadoutLength);
    r.markers = MarkersAt(h, kFFTMarkersAt);
    // A stored 0, or anything above kFFTWindowCount, leaves r.window untouched.
    if (const int w = h.u8(kFFTWindowAt); w >= 1 && w <= kFFTWindowCount)
        r.window = static_cast<std::uint8_t>(w - 1);
    if (!t.error.isEmpty()) return HeaderError::Damage(t.error);
    FigureCheck f;
    f.axis("chFFT.LeftAxis", r.left);
    f.axis("chFFT.RightAxis", r.right);
    f.axis("chFFT.BottomAxis", r.bottom);
    f.params("SignalParamsCh1", r.SignalParamsCh1);
    f.params("SignalParamsCh2", r.SignalParamsCh2);
    // Example: FFTResults[0..3] must lie within kLargestVolts, and FFTResults[4] and [5] within
    // kLargestFrequency.
    for (int i = 0; i < 6; ++i)
        f.value(QStringLiteral("FFTResults[%1]").arg(i), r.FFTResults[static_cast<size_t>(i)],
                i < 4 ? kLargestVolts : kLargestFrequency);
    return HeaderError::Figures(f);
}

// Marker times are checked inside the slot loop, so a bad time is reported even when a text error
// came earlier. Text damage is reported after the loop, and axis figures last.
HeaderError ParseRec(const HeaderFields& h, RecDataRecord& r) {
    r.RecRealPeriod = h.f64(6);
    const QString period = Named(QStringLiteral("RecRealPeriod"), r.RecRealPeriod);
    if (!PositiveFinite(r.RecRealPeriod))
        return HeaderError::Value(QStringLiteral("recording period is not above 0"), period);
    if (!DataFileWithin(r.RecRealPeriod, AnalogShortestPeriod, AnalogLongestPeriod))
        return HeaderError::Value(
            QStringLiteral("recording period %1 s is beyond the device").arg(r.RecRealPeriod), period);
    r.cbRecZoom = h.u16(14);
    r.sbRecOnCh1 = h.flag(16);
    r.sbRecOnCh2 = h.flag(17);
    r.knRecTimeDiv = h.u16(18);
    r.knRecCh1 = h.u16(20);
    r.knRecCh2 = h.u16(22);
    r.left = h.axis(24);
    r.right = h.axis(40);
    r.bottom = h.axis(56);
    TextReader t{h, {}};
    r.lbRecRunTime = t.take(72, kRecRunTimeLength);
    for (int i = 0; i < 6; ++i)
        r.readouts[static_cast<size_t>(i)] = t.take(kRecReadoutOffsets[i], kReadoutLength);
    for (int slot = 1; slot <= kRecMarkerSlots; ++slot) {
        const int at = RecMarkerOffset(slot);
        RecFileMarker& m = r.markers[static_cast<size_t>(slot - 1)];
        m.used = h.flag(at);
        if (!m.used) continue;
        m.comment = t.take(at + 1, kRecCommentLength);
        m.color = h.u32(at + 130);
        m.time = h.f64(at + 134);
        if (!FigureWithin(m.time, kLargestAxisValue))
            return HeaderError::Value(QStringLiteral("marker %1 time not finite").arg(slot),
                                      Named(QStringLiteral("RecFileMarker[%1].Time").arg(slot), m.time));
    }
    if (!t.error.isEmpty()) return HeaderError::Damage(t.error);
    FigureCheck f;
    f.axis("chRec.LeftAxis", r.left);
    f.axis("chRec.RightAxis", r.right);
    f.axis("chRec.BottomAxis", r.bottom);
    return HeaderError::Figures(f);
}

// An unknown mode code or time unit counts as damage, not as an impossible value. Only the three
// exact time units written (1, 1000, 1e6) are taken.
HeaderError ParseLAN(const HeaderFields& h, LANDataRecord& r) {
    r.LANCaptureFs = h.f64(6);
    const QString rate = Named(QStringLiteral("LANCaptureFs"), r.LANCaptureFs);
    if (!PositiveFinite(r.LANCaptureFs))
        return HeaderError::Value(QStringLiteral("capture rate is not above 0"), rate);
    if (!DataFileWithin(r.LANCaptureFs, LanSlowestRateHz, LanFastestRateHz))
        return HeaderError::Value(
            QStringLiteral("capture rate %1 Hz is beyond the device").arg(r.LANCaptureFs), rate);
    r.cbLANZoom = h.u16(14);
    r.sbLANModeBusG = h.flag(16);
    r.sbLANModeBusA = h.flag(17);
    r.modeCode = h.u8(18);
    // Codes 0 to 6 are accepted.
    if (r.modeCode > 6)
        return HeaderError::Damage(QStringLiteral("mode code %1 unknown").arg(unsigned{r.modeCode}));
    r.lan_use_ch_mask = h.u8(19);
    r.timeUnit = h.f64(20);
    if (r.timeUnit != 1.0 && r.timeUnit != 1000.0 && r.timeUnit != 1e6)
        return HeaderError::Damage(QStringLiteral("time unit unknown"));
    r.busAStartTime = h.f64(28);
    r.bottom = h.axis(36);
    FigureCheck f;
    f.value(QStringLiteral("LANBusAStartTime"), r.busAStartTime, kLargestAxisValue);
    f.axis("chLAN.BottomAxis", r.bottom);
    return HeaderError::Figures(f);
}

// Bytes [offset, offset + n) of the file into dst, after making dst's pages present. False on a read error or
// the end of the file.
bool ReadFilePiece(int fd, std::uint8_t* dst, std::uint64_t n, std::uint64_t offset) {
    PopulateLargeArray(dst, static_cast<size_t>(n));
    while (n > 0) {
        const ssize_t got =
            ::pread(fd, dst, static_cast<size_t>(std::min(n, kPieceStep)), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        const auto step = static_cast<std::uint64_t>(got);
        dst += step;
        offset += step;
        n -= step;
    }
    return true;
}

// Bytes [offset, offset + n) of the file into dst by up to kBusReadThreads threads, one per processor the
// process may run on. The kernel clears every fresh page it hands out, and a single thread doing that and the
// copy for half a gigabyte takes twice as long as the copy into pages already in use. The block is cut into
// pieces of kBusReadPiece bytes ending on huge-page boundaries of dst, so that each thread prepares whole
// pages of its own, and each thread takes the next piece nobody has taken: a thread that the machine holds
// up delays one piece, not a quarter of the block.
bool ReadFilePieces(int fd, std::uint8_t* dst, std::uint64_t n, std::uint64_t offset) {
    AdviseHugePages(dst, static_cast<size_t>(n));
    const auto base = reinterpret_cast<std::uintptr_t>(dst);
    // Piece k runs from pieceStart(k) to pieceStart(k + 1); all but the last end on a huge-page boundary.
    auto pieceStart = [&](std::uint64_t k) -> std::uint64_t {
        if (k == 0) return 0;
        const std::uint64_t even = k * kBusReadPiece;
        return std::min(n, ((base + even + kHugePageBytes - 1) & ~(kHugePageBytes - 1)) - base);
    };
    const std::uint64_t pieces = (n + kBusReadPiece - 1) / kBusReadPiece;
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> failed{false};
    // Each call claims piece numbers from `next` until they run out. After a failure a thread
    // claims no new piece, though pieces already being read still finish.
    auto readPieces = [&] {
        while (!failed.load(std::memory_order_relaxed)) {
            const std::uint64_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= pieces) return;
            const std::uint64_t from = pieceStart(k), to = pieceStart(k + 1);
            if (to > from && !ReadFilePiece(fd, dst + from, to - from, offset + from))
                failed.store(true, std::memory_order_relaxed);
        }
    };
    // The calling thread counts as one of these threads, so it starts at most threads - 1 helpers.
    // A 10 MiB block, one piece, starts none.
    const auto threads = static_cast<size_t>(std::min<std::uint64_t>(
        {pieces, kBusReadThreads, static_cast<std::uint64_t>(std::max(1, QThread::idealThreadCount()))}));
    // helpers[0] stays empty and unjoinable, because the calling thread does that share.
    std::array<std::thread, kBusReadThreads> helpers;
    for (size_t k = 1; k < threads; ++k) {
        try {
            helpers[k] = std::thread(readPieces);
        } catch (const std::system_error&) {
            break; // no thread to be had: the others take its pieces
        }
    }
    // The calling thread reads too, so every piece is read even if no helper thread could be
    // started.
    readPieces();
    for (auto& helper : helpers)
        if (helper.joinable()) helper.join();
    // The joins come before this load, so every helper's store to `failed` is seen.
    return !failed.load();
}

// Reads blocks from a device whose remaining length is known.
class BlockReader {
public:
    // The remaining length is fixed here from size minus position, clamped at 0. read, skip and
    // bytes lower it, and every length taken from the file is compared with it first.
    explicit BlockReader(QIODevice& in) : in_(in), left_(std::max<qint64>(0, in.size() - in.pos())) {}

    qint64 left() const { return left_; }

    // The length is checked against what remains before anything is read, so an inflated size
    // field fails at once rather than after a long partial read.
    bool read(char* dst, qint64 n) {
        if (n > left_) return false;
        // In pieces of the size the disk and the page cache handle best.
        while (n > 0) {
            const qint64 got = in_.read(dst, std::min(n, kChunk));
            if (got <= 0) return false;
            dst += got;
            n -= got;
            left_ -= got;
        }
        return true;
    }

    // Random-access devices seek over the bytes. Sequential ones are read through a 4 KiB scratch
    // buffer, and `left_` drops in read.
    bool skip(qint64 n) {
        if (n > left_) return false;
        if (!in_.isSequential()) {
            if (!in_.seek(in_.pos() + n)) return false;
            left_ -= n;
            return true;
        }
        char scratch[4096];
        while (n > 0) {
            const qint64 step = std::min<qint64>(n, sizeof scratch);
            if (!read(scratch, step)) return false;
            n -= step;
        }
        return true;
    }

    struct DataBlockHeader {
        std::uint8_t type = 0;
        std::uint32_t size = 0;
    };
    // Nothing when fewer than five bytes remain. The size field is returned as stored; callers
    // check it against the block type and the remaining length.
    std::optional<DataBlockHeader> prefix() {
        char p[kPrefixSize];
        if (!read(p, kPrefixSize)) return std::nullopt;
        return DataBlockHeader{static_cast<std::uint8_t>(p[0]), qFromLittleEndian<std::uint32_t>(p + 1)};
    }

    std::optional<std::uint32_t> count() {
        char c[4];
        if (!read(c, 4)) return std::nullopt;
        return qFromLittleEndian<std::uint32_t>(c);
    }

    // n bytes into an empty bus, straight into its storage: the bus is grown without being zero-filled
    // first. A large block of a file is read in parallel pieces, anything else in order. On false the bytes
    // are partly read.
    bool bytes(TDataBus& v, std::uint64_t n) {
        if (n > static_cast<std::uint64_t>(left_)) return false;
        ResizeForOverwrite(v, static_cast<size_t>(n));
        auto* const file = qobject_cast<QFile*>(&in_);
        const int fd = file && !file->isSequential() && n >= kParallelBusBytes ? file->handle() : -1;
        if (fd < 0) {
            PrepareLargeArray(v.data(), static_cast<size_t>(n));
            return read(reinterpret_cast<char*>(v.data()), static_cast<qint64>(n));
        }
        // Read at the device's position, then moved past the block (which also drops what it buffered).
        const qint64 at = in_.pos();
        if (!ReadFilePieces(fd, v.data(), n, static_cast<std::uint64_t>(at))) return false;
        if (!in_.seek(at + static_cast<qint64>(n))) return false;
        left_ -= static_cast<qint64>(n);
        return true;
    }

    // n little-endian doubles appended to an empty array, in the same way.
    bool doubles(std::vector<double>& v, std::uint64_t n) {
        v.reserve(static_cast<size_t>(n));
        // Works on the reserved capacity, the only storage v.data() points to while v is empty.
        PrepareLargeArray(v.data(), static_cast<size_t>(n * 8));
        std::vector<double> chunk(static_cast<size_t>(std::min<std::uint64_t>(kChunk / 8, n)));
        for (std::uint64_t done = 0; done < n;) {
            const size_t step = static_cast<size_t>(std::min<std::uint64_t>(chunk.size(), n - done));
            if (!read(reinterpret_cast<char*>(chunk.data()), static_cast<qint64>(step * 8))) return false;
            qFromLittleEndian<double>(chunk.data(), static_cast<qsizetype>(step), chunk.data());
            v.insert(v.end(), chunk.data(), chunk.data() + step);
            done += step;
        }
        return true;
    }

private:
    QIODevice& in_;
    qint64 left_;
};

// Counted types carry a u32 count after the prefix, so their blocks must be at least 9 bytes long;
// all others need only the 5-byte prefix. Example: 0x81 and 0xB2 are counted, while 0x83 and 0xC1
// are not.
bool IsCountedType(std::uint8_t type) {
    if (type == RemarkBlock) return true;
    const std::uint8_t low = type & 0x0F;
    const std::uint8_t high = type & 0xF0;
    return (low == 1 || low == 2) && (high == 0x80 || high == 0x90 || high == 0xA0 || high == 0xB0);
}

struct PageTraits {
    std::uint8_t header;
    std::uint32_t writtenSize;
    std::uint64_t elementSize; // 8 doubles, 1 bus bytes
    std::uint64_t maxCount;
};

// The default is the LAN page: ReadDataFile calls this only after checking the type is one of the
// four headers.
PageTraits TraitsOf(std::uint8_t header) {
    switch (header) {
    case OscFileHeader:
        return {OscFileHeader, kOscHeaderSize, 8, kOscMaxPoints};
    case FFTFileHeader:
        return {FFTFileHeader, kFFTHeaderSize, 8, kFFTMaxPoints};
    case RecFileHeader:
        return {RecFileHeader, kRecHeaderSize, 8, kRecMaxPoints};
    default:
        return {LANFileHeader, kLANHeaderSize, 1, kLANMaxSamples};
    }
}

// Channel 1 goes to ch1; any other number to ch2.
template <class Record> void PutChannel(Record& r, int channel, std::vector<double>&& values) {
    (channel == 1 ? r.ch1 : r.ch2) = std::move(values);
}

// No record and no figure, just the fault and its reason.
DataFileRead Refuse(DataFileFault fault, const QString& reason) {
    return {std::nullopt, reason, fault, {}};
}

// The first sample beyond what a page can show: its series and index, or nothing.
QString BadSample(const std::vector<double>& values, std::uint8_t type) {
    const auto bad =
        std::find_if(values.begin(), values.end(), [](double v) { return !FigureWithin(v, kLargestVolts); });
    if (bad == values.end()) return {};
    const int channel = type & 0x0F;
    const char* series = (type & 0xF0) == OscFileHeader   ? "srOsc_Ch%1"
                         : (type & 0xF0) == FFTFileHeader ? "SpectrumCh%1"
                                                          : "srRec_Ch%1";
    return Named(QString::fromLatin1(series).arg(channel) + QStringLiteral("[%1]").arg(bad - values.begin()),
                 *bad);
}

} // namespace

// The first failing write stops the chain and returns false, so the device may hold part of a
// file.
bool WriteDataFile(QIODevice& out, const DataRecord& record) {
    struct Writer {
        QIODevice& out;
        bool operator()(const OscDataRecord& r) const {
            return WriteRemarkAndHeader(out, OscHeader(r), r.remark) &&
                   WriteChannels(out, OscFileHeader, r.ch1, r.ch2) && WriteEndBlock(out);
        }
        bool operator()(const FFTDataRecord& r) const {
            return WriteRemarkAndHeader(out, FFTHeader(r), r.remark) &&
                   WriteChannels(out, FFTFileHeader, r.ch1, r.ch2) && WriteEndBlock(out);
        }
        bool operator()(const RecDataRecord& r) const {
            return WriteRemarkAndHeader(out, RecHeader(r), r.remark) &&
                   WriteChannels(out, RecFileHeader, r.ch1, r.ch2) && WriteEndBlock(out);
        }
        bool operator()(const LANDataRecord& r) const {
            if (!WriteRemarkAndHeader(out, LANHeader(r), r.remark)) return false;
            // busA goes in type LANFileHeader + 1 and busB in + 2. An absent bus writes no block,
            // and a bus of zero bytes still writes a block of size 9.
            for (const auto* bus : {&r.busA, &r.busB}) {
                if (!*bus) continue;
                const std::uint8_t type = bus == &r.busA ? LANFileHeader + 1 : LANFileHeader + 2;
                if (!WriteBusBlock(out, type, **bus)) return false;
            }
            return WriteEndBlock(out);
        }
    };
    return std::visit(Writer{out}, record);
}

// The write's result is not checked: an in-memory buffer takes whatever is written.
QByteArray DataFileBytes(const DataRecord& record) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteDataFile(buffer, record);
    return bytes;
}

// The order is fixed: the page header, the remark as the second block, then data blocks up to the
// end block. Each step refuses with its own fault and reason.
DataFileRead ReadDataFile(QIODevice& in) {
    BlockReader rd(in);
    if (rd.left() == 0) return Refuse(DataFileFault::Empty, QStringLiteral("empty or unreadable"));
    const auto first = rd.prefix();
    if (!first) return Refuse(DataFileFault::UnknownFormat, QStringLiteral("empty or unreadable"));
    const std::uint8_t type = first->type;
    if (type != OscFileHeader && type != FFTFileHeader && type != RecFileHeader && type != LANFileHeader)
        return Refuse(DataFileFault::UnknownFormat, QStringLiteral("first block 0x%1 is no page header")
                                                        .arg(unsigned{type}, 2, 16, QLatin1Char('0')));
    // A header must hold at least its own prefix and at most kMaxHeaderSize bytes, which bounds
    // the allocation below.
    if (first->size < kPrefixSize || first->size > kMaxHeaderSize)
        return Refuse(DataFileFault::UnknownFormat,
                      QStringLiteral("header size %1 out of range").arg(first->size));
    const PageTraits page = TraitsOf(type);

    // The header as written is at least page.writtenSize long; a shorter one reads zero beyond its end.
    QByteArray headerBytes(static_cast<qsizetype>(std::max(first->size, page.writtenSize)), '\0');
    if (!rd.read(headerBytes.data() + kPrefixSize, first->size - kPrefixSize))
        return Refuse(DataFileFault::CutShort, QStringLiteral("file ends inside the header"));
    const HeaderFields h(headerBytes);

    DataRecord record;
    HeaderError error;
    switch (type) {
    case OscFileHeader:
        error = ParseOsc(h, record.emplace<OscDataRecord>());
        break;
    case FFTFileHeader:
        error = ParseFFT(h, record.emplace<FFTDataRecord>());
        break;
    case RecFileHeader:
        error = ParseRec(h, record.emplace<RecDataRecord>());
        break;
    default:
        error = ParseLAN(h, record.emplace<LANDataRecord>());
        break;
    }
    // A figure no measurement gives is reported with that figure as well, so the caller can name
    // it. Any other refusal is damage.
    if (!error.refusal.isEmpty()) {
        if (!error.impossibleValue) return Refuse(DataFileFault::Damaged, error.refusal);
        return {std::nullopt, error.refusal, DataFileFault::ImpossibleValue, error.figure};
    }

    // The remark.
    const auto remark = rd.prefix();
    if (!remark || remark->type != RemarkBlock)
        return Refuse(DataFileFault::Damaged, QStringLiteral("second block is no remark"));
    if (remark->size < kCountedPrefixSize)
        return Refuse(DataFileFault::Damaged, QStringLiteral("remark block too short"));
    // Safe from underflow because the size was just checked to be at least 9.
    if (remark->size - kPrefixSize > static_cast<std::uint64_t>(rd.left()))
        return Refuse(DataFileFault::CutShort, QStringLiteral("file ends inside the remark"));
    const auto remarkLength = rd.count();
    // Example: a 20-byte remark must sit in a block of size 29.
    if (!remarkLength || std::uint64_t{*remarkLength} + kCountedPrefixSize != remark->size)
        return Refuse(DataFileFault::Damaged, QStringLiteral("remark size does not match its length"));
    QByteArray remarkBytes(static_cast<qsizetype>(*remarkLength), '\0');
    if (!rd.read(remarkBytes.data(), *remarkLength))
        return Refuse(DataFileFault::CutShort, QStringLiteral("file ends inside the remark"));
    std::visit([&](auto& r) { r.remark = std::move(remarkBytes); }, record);

    // Data blocks up to the end block.
    std::uint32_t skipped = 0;
    for (;;) {
        const auto block = rd.prefix();
        if (!block) return Refuse(DataFileFault::CutShort, QStringLiteral("no end block"));
        if (block->type == EndBlock) break;
        // A counted block smaller than its 9-byte prefix, or any block under 5 bytes, is damage.
        // This check also keeps the size - kPrefixSize below from wrapping.
        const std::uint32_t least = IsCountedType(block->type) ? kCountedPrefixSize : kPrefixSize;
        if (block->size < least)
            return Refuse(DataFileFault::Damaged, QStringLiteral("block 0x%1 of size %2")
                                                      .arg(unsigned{block->type}, 2, 16, QLatin1Char('0'))
                                                      .arg(block->size));
        if (block->size - kPrefixSize > static_cast<std::uint64_t>(rd.left()))
            return Refuse(DataFileFault::CutShort, QStringLiteral("file ends inside a block"));
        // Only this page's two channel types are read. Every other block, the other pages' channel
        // types included, is skipped whole.
        const bool ours = block->type == type + 1 || block->type == type + 2;
        if (!ours) {
            // Another page's block or one this program does not know.
            if (!rd.skip(block->size - kPrefixSize))
                return Refuse(DataFileFault::CutShort, QStringLiteral("file ends inside a block"));
            ++skipped;
            continue;
        }
        // 1 or 2, since `ours` matched only type + 1 or type + 2.
        const int channel = block->type - type;
        const auto n = rd.count();
        if (!n) return Refuse(DataFileFault::CutShort, QStringLiteral("file ends inside a block"));
        // The size field and the count must agree exactly: for example a bus block of 4096 bytes
        // must declare size 4105.
        if (std::uint64_t{*n} * page.elementSize + kCountedPrefixSize != block->size)
            return Refuse(DataFileFault::Damaged, QStringLiteral("block size does not match its count"));
        if (*n > page.maxCount)
            return Refuse(DataFileFault::Damaged, QStringLiteral("block holds %1 values, too many").arg(*n));
        if (page.elementSize == 1) {
            TDataBus bus;
            if (!rd.bytes(bus, *n))
                return Refuse(DataFileFault::CutShort, QStringLiteral("file ends inside a block"));
            auto& r = std::get<LANDataRecord>(record);
            (channel == 1 ? r.busA : r.busB) = std::move(bus);
            continue;
        }
        std::vector<double> values;
        if (!rd.doubles(values, *n))
            return Refuse(DataFileFault::CutShort, QStringLiteral("file ends inside a block"));
        // The first bad sample refuses the whole file, with the same named figure as the reason
        // and as the figure.
        if (const QString bad = BadSample(values, block->type); !bad.isEmpty())
            return {std::nullopt, bad, DataFileFault::ImpossibleValue, bad};
        std::visit(
            [&](auto& r) {
                // LAN records have no sample channels, and analog blocks reach here only for
                // analog pages. The check just keeps PutChannel from being instantiated for a
                // record without ch1 and ch2.
                if constexpr (!std::is_same_v<std::decay_t<decltype(r)>, LANDataRecord>)
                    PutChannel(r, channel, std::move(values));
            },
            record);
    }

    // Two buses must be the same length; a single bus is taken as it is.
    if (const auto* lan = std::get_if<LANDataRecord>(&record))
        if (lan->busA && lan->busB && lan->busA->size() != lan->busB->size())
            return Refuse(DataFileFault::Damaged, QStringLiteral("bus counts differ"));
    // The last figure is how many bytes follow the end block; they are not read.
    return {std::move(record), {}, DataFileFault::None, {}, skipped, static_cast<std::uint64_t>(rd.left())};
}

DataFileRead ParseDataFile(const QByteArray& bytes) {
    // QBuffer needs a non-const byte array. The copy shares the bytes implicitly, and reading
    // never detaches it.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ReadDataFile(buffer);
}

// Nothing means saved; otherwise the file's failure text is returned. commit is reached only after
// every block has been written.
std::optional<QString> SaveDataFile(const QString& fileName, const DataRecord& record) {
    WholeFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || !WriteDataFile(f, record) || !f.commit()) return f.failure();
    return std::nullopt;
}

DataFileRead LoadDataFile(const QString& fileName) {
    QFile f(fileName);
    // Opened without Qt's buffer, so reads go straight to the file.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return Refuse(DataFileFault::Unreadable, f.errorString());
    return ReadDataFile(f);
}

// Line breaks become CR LF. Existing CR LF pairs are first folded to LF so they do not turn into
// CR CR LF. Example: "a\r\nb\nc" becomes "a\r\nb\r\nc".
QByteArray RemarkToFile(const QString& text) {
    QString crlf = text;
    crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text::ToAnsi(crlf);
}

// Only the first kRemarkFileLimit bytes are decoded. CR LF becomes LF, and a lone CR is kept.
QString RemarkFromFile(const QByteArray& bytes) {
    QString text = text::FromAnsi(bytes.left(kRemarkFileLimit));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// The cut is made after encoding, so `field` limits bytes, not characters.
QByteArray ShortTextToFile(const QString& text, int field) {
    return text::ToAnsi(text).left(field);
}

QString ShortTextFromFile(const QByteArray& bytes) {
    return text::FromAnsi(bytes);
}

// Seconds to days: period × 1000 ms / 86 400 000 ms. Example: a 1 s period gives 1/86400 ≈
// 1.157e-5 days.
double RecSampleStepDays(double period) {
    return period * 1000.0 / 86400000.0;
}

// Channel 2 starts half a period later, but only when channel 1 is present. Example: a 2 s period
// puts channel 2's first sample at 1 s, that is 1/86400 days.
double RecFirstXDays(const RecDataRecord& record, int channel) {
    if (channel == 1 || !record.ch1) return 0.0;
    return (record.RecRealPeriod / 2.0) * 1000.0 / 86400000.0;
}

// A spectrum of n values comes from (n - 1) × 2 samples: 513 values give 1024. Both 0 and 1 give
// 0.
std::int32_t FFTSampleCountOf(std::size_t spectrumValues) {
    if (spectrumValues == 0) return 0;
    return static_cast<std::int32_t>((spectrumValues - 1) * 2);
}

} // namespace quarvel

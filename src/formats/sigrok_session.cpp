#include "formats/sigrok_session.h"

#include "device/usb_params.h"
#include "formats/rate_text.h"
#include "platform/whole_file.h"

#include <QDateTime>
#include <QFile>
#include <QMap>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace formats {

namespace {

// A sample's bits from the page's two bus bytes: line i of the capture on bit i.
class Packer {
public:
    explicit Packer(const LogicCaptureView& c) : c_(c), unit_(SigrokUnitSize(c)) {
        const auto n = c.lines.size();
        identity_ = n == 8 || n == 16;
        for (std::size_t i = 0; i < n; ++i) {
            const LogicLine& l = c.lines[i];
            identity_ = identity_ && l.bus == static_cast<int>(i / 8) && l.bit == static_cast<int>(i % 8);
            for (int v = 0; v < 256; ++v)
                if ((v >> l.bit) & 1)
                    (l.bus == 0 ? lutA_ : lutB_)[static_cast<size_t>(v)] |=
                        static_cast<std::uint16_t>(1u << i);
        }
        hasB_ = c.busB.size() == c.Samples();
    }
    int Unit() const { return unit_; }
    // Samples from `from` on as a chunk holds them, where they are the bus A bytes as they stand; else null.
    const char* Direct(std::size_t from) const {
        return identity_ && unit_ == 1 ? reinterpret_cast<const char*>(c_.busA.data() + from) : nullptr;
    }
    // Samples [from, from + count) into out (count x Unit() bytes).
    void Pack(std::size_t from, std::size_t count, char* out) const {
        const std::uint8_t* a = c_.busA.data() + from;
        const std::uint8_t* b = hasB_ ? c_.busB.data() + from : nullptr;
        if (identity_ && unit_ == 1) {
            std::memcpy(out, a, count);
        } else if (identity_ && b != nullptr) {
            for (std::size_t i = 0; i < count; ++i) {
                out[2 * i] = static_cast<char>(a[i]);
                out[2 * i + 1] = static_cast<char>(b[i]);
            }
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint16_t v =
                    static_cast<std::uint16_t>(lutA_[a[i]] | (b != nullptr ? lutB_[b[i]] : 0));
                out[unit_ * i] = static_cast<char>(v & 0xFF);
                if (unit_ == 2) out[2 * i + 1] = static_cast<char>(v >> 8);
            }
        }
    }

private:
    const LogicCaptureView& c_;
    int unit_;
    bool identity_ = false;
    bool hasB_ = false;
    std::array<std::uint16_t, 256> lutA_{};
    std::array<std::uint16_t, 256> lutB_{};
};

// The chunk entries deflated ahead of the archive, several at once: deflating is what a large capture's
// session costs, and one core did it at a seventh of the disk's pace. The archive takes each chunk's raw
// deflate stream as it is (its method, sizes and CRC are stated), in order; at most one chunk per core (four
// to six) is held: chunks of noise, which deflating does not shrink, stay within 30 MiB.
class ChunkDeflater {
public:
    struct Deflated {
        std::unique_ptr<char[]> bytes; // not cleared: deflating fills what it uses
        std::uint64_t deflated = 0;    // bytes in use
        std::uint32_t crc = 0;
        std::uint64_t size = 0; // before deflating
        bool ok = false;
    };

    ChunkDeflater(const Packer& packer, std::size_t samples, std::size_t perChunk)
        : packer_(packer), samples_(samples), perChunk_(perChunk),
          chunks_((samples + perChunk - 1) / perChunk),
          ahead_(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 4, 6)) {}
    ~ChunkDeflater() {
        for (auto& f : pending_)
            if (f.valid()) f.wait();
    }
    ChunkDeflater(const ChunkDeflater&) = delete;
    ChunkDeflater& operator=(const ChunkDeflater&) = delete;

    std::size_t Chunks() const { return chunks_; }

    // Chunk k (in order, each once), the ones after it started meanwhile; a chunk asked out of order is
    // not ok.
    Deflated Take(std::size_t k) {
        while (started_ < chunks_ && started_ < k + ahead_) {
            pending_.push_back(std::async(std::launch::async, [this, n = started_] { return Deflate(n); }));
            ++started_;
        }
        if (k != taken_ || pending_.empty()) return {};
        Deflated d = pending_.front().get();
        pending_.pop_front();
        ++taken_;
        return d;
    }

private:
    Deflated Deflate(std::size_t k) const {
        Deflated d;
        const std::size_t from = k * perChunk_;
        const std::size_t count = std::min(samples_, from + perChunk_) - from;
        d.size = count * static_cast<std::size_t>(packer_.Unit());
        // Packed anew only where the lines are not the bus bytes as they stand.
        std::vector<char> packed;
        const char* in = packer_.Direct(from);
        if (in == nullptr) {
            packed.resize(d.size);
            packer_.Pack(from, count, packed.data());
            in = packed.data();
        }
        d.crc = static_cast<std::uint32_t>(
            crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(in), d.size));
        z_stream z{};
        // A raw stream (no zlib wrapper) at the fastest level, as the archive's own deflating wrote it.
        if (deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) return d;
        // Room for the worst case, of which a capture's runs use a tenth: the rest is never touched.
        const uLong room = deflateBound(&z, static_cast<uLong>(d.size));
        d.bytes.reset(new char[room]);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        z.avail_in = static_cast<uInt>(d.size);
        z.next_out = reinterpret_cast<Bytef*>(d.bytes.get());
        z.avail_out = static_cast<uInt>(room);
        d.ok = deflate(&z, Z_FINISH) == Z_STREAM_END;
        d.deflated = z.total_out;
        deflateEnd(&z);
        return d;
    }

    const Packer& packer_;
    std::size_t samples_, perChunk_, chunks_, ahead_;
    std::size_t started_ = 0, taken_ = 0;
    std::deque<std::future<Deflated>> pending_;
};

// One chunk entry's deflated bytes, as the archive reads them.
struct ChunkSource {
    ChunkDeflater* deflater;
    std::size_t index;
    std::optional<ChunkDeflater::Deflated> taken; // its bytes are let go once the archive has read them
    std::uint64_t deflatedSize = 0;
    std::uint64_t pos = 0;
    time_t mtime;
    zip_error_t error;
};

zip_int64_t ChunkCallback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<ChunkSource*>(user);
    const auto take = [s]() -> bool {
        if (!s->taken) {
            s->taken = s->deflater->Take(s->index);
            s->deflatedSize = s->taken->deflated;
        }
        if (s->taken->ok) return true;
        zip_error_set(&s->error, ZIP_ER_ZLIB, 0);
        return false;
    };
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        s->pos = 0;
        return take() ? 0 : -1;
    case ZIP_SOURCE_READ: {
        if (!take()) return -1;
        const std::uint64_t left = s->deflatedSize - std::min<std::uint64_t>(s->pos, s->deflatedSize);
        const std::uint64_t n = std::min<std::uint64_t>(len, left);
        std::memcpy(data, s->taken->bytes.get() + s->pos, n);
        s->pos += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        // Read whole: the archive holds it now.
        if (s->taken && s->pos == s->deflatedSize) s->taken->bytes.reset();
        return 0;
    case ZIP_SOURCE_STAT: {
        if (!take()) return -1;
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = s->taken->size;
        st->comp_size = s->deflatedSize;
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = s->taken->crc;
        st->mtime = s->mtime;
        st->valid |=
            ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&s->error);
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// The archive as the zip library writes it, passed on to the one write path. The library goes back only to
// rewrite the header of the entry it has just written, then returns to the end: what lies before that end
// is final and goes to the file, the entry being written (a chunk at most) is held until then.
class ArchiveSink {
public:
    explicit ArchiveSink(quarvel::WholeFile& file) : file_(file) { zip_error_init(&error_); }
    ~ArchiveSink() { zip_error_fini(&error_); }
    ArchiveSink(const ArchiveSink&) = delete;
    ArchiveSink& operator=(const ArchiveSink&) = delete;

    static zip_int64_t Callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<ArchiveSink*>(user)->Command(data, len, cmd);
    }

private:
    zip_int64_t Fail(int code) {
        zip_error_set(&error_, code, code == ZIP_ER_WRITE ? EIO : 0);
        return -1;
    }
    bool Flush() {
        if (held_.empty()) return true;
        const auto size = static_cast<qint64>(held_.size());
        if (file_.write(held_.data(), size) != size) return false;
        base_ += static_cast<std::uint64_t>(size);
        held_.clear();
        return true;
    }
    zip_int64_t Command(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_TELL:
        case ZIP_SOURCE_REMOVE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_FREE:
        case ZIP_SOURCE_READ:
            return 0; // a new archive: nothing to read
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t to = zip_source_seek_compute_offset(0, 0, data, len, &error_);
            return to < 0 ? -1 : 0;
        }
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = 0;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ACCEPT_EMPTY:
            return 1;
        case ZIP_SOURCE_BEGIN_WRITE:
            pos_ = end_ = base_ = 0;
            held_.clear();
            return 0;
        case ZIP_SOURCE_WRITE: {
            if (pos_ < base_) return Fail(ZIP_ER_SEEK);
            const std::uint64_t at = pos_ - base_;
            if (at + len > held_.size()) held_.resize(at + len);
            std::memcpy(held_.data() + at, data, len);
            pos_ += len;
            end_ = std::max(end_, pos_);
            return static_cast<zip_int64_t>(len);
        }
        case ZIP_SOURCE_SEEK_WRITE: {
            const zip_int64_t to = zip_source_seek_compute_offset(pos_, end_, data, len, &error_);
            if (to < 0) return -1;
            if (static_cast<std::uint64_t>(to) < base_) return Fail(ZIP_ER_SEEK);
            pos_ = static_cast<std::uint64_t>(to);
            // Back at the end after an entry's header was rewritten: the entry is final.
            if (pos_ == end_ && !Flush()) return Fail(ZIP_ER_WRITE);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return static_cast<zip_int64_t>(pos_);
        case ZIP_SOURCE_COMMIT_WRITE:
            if (!Flush() || !file_.commit()) return Fail(ZIP_ER_WRITE);
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error_, data, len);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
                ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE,
                ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, ZIP_SOURCE_ACCEPT_EMPTY, -1);
        default:
            return Fail(ZIP_ER_OPNOTSUPP);
        }
    }

    quarvel::WholeFile& file_;
    zip_error_t error_;
    std::vector<char> held_;
    std::uint64_t base_ = 0; // file offset of held_[0]: bytes before it are in the file
    std::uint64_t pos_ = 0;
    std::uint64_t end_ = 0;
};

// GKeyFile's escapes: a value keeps its leading blank, line breaks, tabs and backslashes.
QByteArray EscapedValue(const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == ' ' && i == 0) {
            out += "\\s";
        } else {
            out += c;
        }
    }
    return out;
}

QString UnescapedValue(const QByteArray& value) {
    QByteArray out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\\' || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const char e = value[++i];
        out += e == 's' ? ' ' : e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
    }
    return QString::fromUtf8(out);
}

LogicImportResult SessionDamaged(const QString& detail) {
    return LogicRefusal(LogicImportFault::Damaged, detail);
}

constexpr zip_uint64_t kLargestSessionText = 1 << 20; // version, metadata

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

// A small entry's whole text; nullopt when it is missing, too long or unreadable.
std::optional<QByteArray> Entry(zip_t* z, const char* name, QString& why) {
    const zip_int64_t index = zip_name_locate(z, name, 0);
    if (index < 0) {
        why = QStringLiteral("no \"%1\" entry").arg(QLatin1String(name));
        return std::nullopt;
    }
    zip_stat_t st;
    if (zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > kLargestSessionText) {
        why = QStringLiteral("entry \"%1\" is too large").arg(QLatin1String(name));
        return std::nullopt;
    }
    ZipFile f(zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0));
    QByteArray bytes(static_cast<qsizetype>(st.size), '\0');
    if (!f || zip_fread(f.get(), bytes.data(), st.size) != static_cast<zip_int64_t>(st.size)) {
        why = QStringLiteral("entry \"%1\" unreadable: %2")
                  .arg(QLatin1String(name),
                       QString::fromUtf8(f ? zip_file_strerror(f.get()) : zip_strerror(z)));
        return std::nullopt;
    }
    return bytes;
}

using Ini = QMap<QString, QMap<QString, QByteArray>>;

Ini ParseIni(const QByteArray& text) {
    Ini ini;
    QString section;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = QString::fromUtf8(line.mid(1, line.size() - 2));
            ini[section];
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) continue;
        ini[section][QString::fromUtf8(line.left(eq).trimmed())] = line.mid(eq + 1).trimmed();
    }
    return ini;
}

// How a chunk's sample bytes become the buses' lines.
struct Unpacking {
    int unit = 1;
    bool identity = true;
    bool twoBuses = false;
    std::uint8_t maskA = 0, maskB = 0;
    std::vector<std::array<std::uint16_t, 256>> lut;
};

// Reads chunk entry `index` (its size from the directory) into the buses from sample `at` on. Empty, or why
// the session is damaged.
QString ReadChunk(zip_t* z, zip_uint64_t index, const Unpacking& u, std::uint64_t at, std::uint8_t* a,
                  std::uint8_t* b) {
    const int unit = u.unit;
    zip_stat_t st;
    if (zip_stat_index(z, index, 0, &st) != 0) return QStringLiteral("chunk unreadable");
    ZipFile f(zip_fopen_index(z, index, 0));
    if (!f) return QStringLiteral("chunk unreadable: %1").arg(QString::fromUtf8(zip_strerror(z)));
    std::vector<char> piece(static_cast<size_t>(unit) << 17);
    std::uint64_t left = st.size;
    while (left > 0) {
        const zip_uint64_t want = std::min<std::uint64_t>(left, piece.size());
        const zip_int64_t got = zip_fread(f.get(), piece.data(), want);
        if (got != static_cast<zip_int64_t>(want))
            return QStringLiteral("chunk cut short: %1").arg(QString::fromUtf8(zip_file_strerror(f.get())));
        const std::uint64_t samples = want / static_cast<std::uint64_t>(unit);
        const auto* p = reinterpret_cast<const std::uint8_t*>(piece.data());
        if (u.identity && unit == 1) {
            for (std::uint64_t i = 0; i < samples; ++i)
                a[at + i] = p[i] & u.maskA;
        } else if (u.identity && unit == 2 && u.twoBuses) {
            for (std::uint64_t i = 0; i < samples; ++i) {
                a[at + i] = p[2 * i];
                b[at + i] = p[2 * i + 1] & u.maskB;
            }
        } else {
            for (std::uint64_t i = 0; i < samples; ++i) {
                std::uint16_t v = 0;
                for (int k = 0; k < unit; ++k)
                    v |= u.lut[static_cast<size_t>(k)]
                              [p[i * static_cast<std::uint64_t>(unit) + static_cast<std::uint64_t>(k)]];
                a[at + i] = static_cast<std::uint8_t>(v & 0xFF);
                if (b != nullptr) b[at + i] = static_cast<std::uint8_t>(v >> 8);
            }
        }
        at += samples;
        left -= want;
    }
    // What the directory promised, no more: the library checks the rest (its sum) at the end.
    char extra = 0;
    if (zip_fread(f.get(), &extra, 1) != 0) return QStringLiteral("chunk longer than the archive says");
    return QString();
}

// Another handle on the same archive, for reading chunks side by side; null where there is none.
using ArchiveOpener = std::function<zip_t*()>;
constexpr std::size_t kSessionReaders = 4;

// A handle on the archive a new source reads (the source is the archive's, or freed here).
zip_t* OpenReadOnly(zip_source_t* src) {
    if (src == nullptr) return nullptr;
    zip_error_t error;
    zip_error_init(&error);
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (z == nullptr) zip_source_free(src);
    return z;
}

LogicImportResult ReadSession(zip_t* z, const ArchiveOpener& another) {
    QString why;
    const std::optional<QByteArray> version = Entry(z, "version", why);
    if (!version) return SessionDamaged(why);
    const QByteArray v = version->trimmed();
    if (v != "1" && v != "2")
        return SessionDamaged(
            QStringLiteral("session version \"%1\" unknown").arg(QString::fromUtf8(v.left(20))));
    const std::optional<QByteArray> metadata = Entry(z, "metadata", why);
    if (!metadata) return SessionDamaged(why);
    const Ini ini = ParseIni(*metadata);

    // The first device that keeps a capture.
    QMap<QString, QByteArray> device;
    bool found = false;
    for (auto it = ini.cbegin(); it != ini.cend() && !found; ++it) {
        if (it.key().startsWith(QLatin1String("device ")) && it->contains(QStringLiteral("capturefile"))) {
            device = *it;
            found = true;
        }
    }
    bool analog = false;
    for (auto it = ini.cbegin(); it != ini.cend(); ++it)
        analog = analog || it->value(QStringLiteral("total analog")).toInt() > 0;
    if (!found) {
        if (analog) return LogicRefusal(LogicImportFault::NoLogicLines, QString());
        return SessionDamaged(QStringLiteral("no device with a capture file in the metadata"));
    }

    bool ok = false;
    const int total = device.value(QStringLiteral("total probes")).toInt(&ok);
    if (!ok || total < 0 || total > 64)
        return SessionDamaged(
            QStringLiteral("probe count \"%1\" unusable")
                .arg(QString::fromUtf8(device.value(QStringLiteral("total probes")).left(20))));
    // Line i of the file: the probes named, in the order of their numbers.
    std::vector<int> bits;
    QStringList names;
    for (int p = 1; p <= total; ++p) {
        const QString key = QStringLiteral("probe%1").arg(p);
        if (!device.contains(key)) continue;
        bits.push_back(p - 1);
        names << UnescapedValue(device.value(key));
    }
    if (bits.empty()) return LogicRefusal(LogicImportFault::NoLogicLines, QString());
    if (bits.size() > static_cast<size_t>(kLogicImportMaxLines))
        return LogicRefusal(LogicImportFault::TooManyLines, QString::number(bits.size()));

    const QByteArray unitText = device.value(QStringLiteral("unitsize"), "1");
    const int unit = unitText.toInt(&ok);
    if (!ok || unit < 1 || unit > 8 || unit * 8 < total)
        return SessionDamaged(QStringLiteral("unit size \"%1\" does not fit %2 probes")
                                  .arg(QString::fromUtf8(unitText.left(20)))
                                  .arg(total));

    const std::optional<double> rate = ParseRateText(device.value(QStringLiteral("samplerate")));
    if (!rate || !(*rate > 0.0)) return SessionDamaged(QStringLiteral("no sample rate"));
    // A session keeps whole hertz: the slowest rate of the device is written as 366 Hz.
    if (*rate < quarvel::LanSlowestRateHz - 0.5 || *rate > quarvel::LanFastestRateHz + 0.5)
        return LogicRefusal(LogicImportFault::RateOutOfRange, QString::number(*rate, 'g', 10));

    // The chunks "<capturefile>-1", "-2", ... as long as they follow each other (older sessions: one entry
    // of the capture file's own name); their sizes from the archive's directory, checked before reading.
    const QByteArray capture = device.value(QStringLiteral("capturefile"));
    std::vector<zip_uint64_t> chunks;
    std::uint64_t bytes = 0;
    LogicImportResult refusal;
    // 1 taken, 0 no such entry, -1 refused (refusal says why).
    const auto take = [&](const QByteArray& name) {
        const zip_int64_t index = zip_name_locate(z, name.constData(), 0);
        if (index < 0) return 0;
        zip_stat_t st;
        if (zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            refusal = SessionDamaged(QStringLiteral("chunk \"%1\" unreadable").arg(QString::fromUtf8(name)));
            return -1;
        }
        if (st.size % static_cast<zip_uint64_t>(unit) != 0) {
            refusal = SessionDamaged(
                QStringLiteral("chunk \"%1\" of %2 bytes is no whole number of %3-byte samples")
                    .arg(QString::fromUtf8(name))
                    .arg(st.size)
                    .arg(unit));
            return -1;
        }
        bytes += st.size;
        if (bytes / static_cast<std::uint64_t>(unit) > kLogicImportMaxSamples) {
            refusal = LogicRefusal(LogicImportFault::TooLong,
                                   QString::number(bytes / static_cast<std::uint64_t>(unit)));
            return -1;
        }
        chunks.push_back(static_cast<zip_uint64_t>(index));
        return 1;
    };
    int took = take(capture);
    for (int k = 1; (took == 0 && chunks.empty()) || (took == 1 && k > 1); ++k) {
        took = take(capture + '-' + QByteArray::number(k));
        if (took == 0) break;
    }
    if (took < 0) return refusal;
    const std::uint64_t n = bytes / static_cast<std::uint64_t>(unit);
    if (n == 0) return SessionDamaged(QStringLiteral("no samples"));

    LogicImport out;
    out.sampleRate = *rate;
    out.names = names;
    const bool twoBuses = bits.size() > 8;
    quarvel::ResizeForOverwrite(out.busA, n);
    if (twoBuses) quarvel::ResizeForOverwrite(out.busB, n);

    // Sample bytes to lines: a table per byte of a sample, or the bytes as they are where line i is bit i.
    Unpacking u;
    u.unit = unit;
    u.twoBuses = twoBuses;
    for (size_t i = 0; i < bits.size(); ++i)
        u.identity = u.identity && bits[i] == static_cast<int>(i);
    u.maskA = static_cast<std::uint8_t>((1u << std::min<size_t>(bits.size(), 8)) - 1);
    u.maskB =
        twoBuses ? static_cast<std::uint8_t>((1u << (bits.size() - 8)) - 1) : static_cast<std::uint8_t>(0);
    u.lut.resize(static_cast<size_t>(unit));
    for (size_t i = 0; i < bits.size(); ++i)
        for (int value = 0; value < 256; ++value)
            if ((value >> (bits[i] % 8)) & 1)
                u.lut[static_cast<size_t>(bits[i] / 8)][static_cast<size_t>(value)] |=
                    static_cast<std::uint16_t>(1u << i);

    std::uint8_t* a = out.busA.data();
    std::uint8_t* b = twoBuses ? out.busB.data() : nullptr;
    // Where each chunk's samples start.
    std::vector<std::uint64_t> starts;
    std::uint64_t at = 0;
    for (const zip_uint64_t index : chunks) {
        starts.push_back(at);
        zip_stat_t st;
        zip_stat_index(z, index, 0, &st);
        at += st.size / static_cast<std::uint64_t>(unit);
    }
    // Inflating is most of a large session's reading: the chunks are read side by side, each reader on a
    // handle of its own (one handle is not for several threads), the first on this one.
    const std::size_t readers = another ? std::min<std::size_t>(chunks.size(), kSessionReaders) : 1;
    const auto readEvery = [&](zip_t* handle, std::size_t first) {
        for (std::size_t k = first; k < chunks.size(); k += readers)
            if (QString why = ReadChunk(handle, chunks[k], u, starts[k], a, b); !why.isEmpty())
                return std::pair{k, why};
        return std::pair{chunks.size(), QString()};
    };
    std::vector<std::future<std::pair<std::size_t, QString>>> others;
    for (std::size_t r = 1; r < readers; ++r)
        others.push_back(std::async(std::launch::async, [&, r] {
            Zip handle(another());
            if (!handle) return std::pair{r, QStringLiteral("archive unreadable")};
            return readEvery(handle.get(), r);
        }));
    std::pair<std::size_t, QString> failure = readEvery(z, 0);
    for (auto& f : others) {
        auto got = f.get();
        if (got.first < failure.first) failure = std::move(got);
    }
    if (!failure.second.isEmpty()) return SessionDamaged(failure.second);
    return {std::move(out), LogicImportFault::None, QString()};
}

LogicImportResult FromSource(zip_source_t* src, const ArchiveOpener& another) {
    zip_error_t error;
    zip_error_init(&error);
    Zip z(zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!z) {
        zip_source_free(src);
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return SessionDamaged(QStringLiteral("not a zip archive: %1").arg(why));
    }
    zip_error_fini(&error);
    return ReadSession(z.get(), another);
}

} // namespace

int SigrokUnitSize(const LogicCaptureView& capture) {
    return capture.lines.size() > 8 ? 2 : 1;
}

QByteArray SigrokMetadata(const LogicCaptureView& capture) {
    QByteArray m = "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n";
    m += "total probes=" + QByteArray::number(static_cast<qulonglong>(capture.lines.size())) + '\n';
    m += "samplerate=" + WholeRateText(capture.sampleRate) + '\n';
    m += "total analog=0\n";
    for (size_t i = 0; i < capture.lines.size(); ++i)
        m += "probe" + QByteArray::number(static_cast<qulonglong>(i + 1)) + '=' +
             EscapedValue(capture.lines[i].name) + '\n';
    m += "unitsize=" + QByteArray::number(SigrokUnitSize(capture)) + '\n';
    return m;
}

QByteArray SigrokSamples(const LogicCaptureView& capture, std::size_t from, std::size_t to) {
    const Packer packer(capture);
    QByteArray out(static_cast<qsizetype>((to - from) * static_cast<std::size_t>(packer.Unit())), '\0');
    packer.Pack(from, to - from, out.data());
    return out;
}

QString SaveSigrokSession(const QString& path, const LogicCaptureView& capture) {
    quarvel::WholeFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.failure();
    ArchiveSink sink(file);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_function_create(&ArchiveSink::Callback, &sink, &error);
    zip_t* z = target != nullptr ? zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr;
    if (z == nullptr) {
        if (target != nullptr) zip_source_free(target);
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return why;
    }
    zip_error_fini(&error);

    const Packer packer(capture);
    const QByteArray version = "2";
    const QByteArray metadata = SigrokMetadata(capture);
    const time_t now = static_cast<time_t>(QDateTime::currentSecsSinceEpoch());
    bool ok = true;
    const auto add = [&](const QByteArray& name, zip_source_t* src, zip_int32_t method, zip_uint32_t level) {
        if (!ok) {
            zip_source_free(src);
            return;
        }
        const zip_int64_t index =
            src != nullptr ? zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (src != nullptr) zip_source_free(src);
            ok = false;
            return;
        }
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), method, level);
        zip_file_set_mtime(z, static_cast<zip_uint64_t>(index), now, 0);
    };
    add("version", zip_source_buffer(z, version.constData(), static_cast<zip_uint64_t>(version.size()), 0),
        ZIP_CM_STORE, 0);
    add("metadata", zip_source_buffer(z, metadata.constData(), static_cast<zip_uint64_t>(metadata.size()), 0),
        ZIP_CM_DEFLATE, 0);
    const std::size_t n = capture.Samples();
    const std::size_t perChunk = kSigrokChunkBytes / static_cast<std::size_t>(packer.Unit());
    ChunkDeflater deflater(packer, n, perChunk);
    for (std::size_t from = 0, k = 1; from < n; from += perChunk, ++k) {
        auto* chunk = new ChunkSource{&deflater, k - 1, std::nullopt, 0, 0, now, {}};
        zip_error_init(&chunk->error);
        zip_source_t* src = zip_source_function(z, &ChunkCallback, chunk);
        if (src == nullptr) {
            zip_error_fini(&chunk->error);
            delete chunk;
        }
        add("logic-1-" + QByteArray::number(static_cast<qulonglong>(k)), src, ZIP_CM_DEFLATE, 1);
    }
    if (!ok || zip_close(z) != 0) {
        const QString why = file.failure().isEmpty() ? QString::fromUtf8(zip_strerror(z)) : file.failure();
        zip_discard(z);
        return why;
    }
    return QString();
}

LogicImportResult ParseSigrokSession(const QByteArray& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src =
        zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
    zip_error_fini(&error);
    if (src == nullptr) return SessionDamaged(QStringLiteral("not a zip archive"));
    return FromSource(src, [&bytes] {
        return OpenReadOnly(
            zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, nullptr));
    });
}

LogicImportResult LoadSigrokSession(const QString& path) {
    {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly))
            return LogicRefusal(LogicImportFault::Unreadable, probe.errorString());
    }
    zip_error_t error;
    zip_error_init(&error);
    const QByteArray name = QFile::encodeName(path);
    zip_source_t* src = zip_source_file_create(name.constData(), 0, -1, &error);
    zip_error_fini(&error);
    if (src == nullptr) return LogicRefusal(LogicImportFault::Unreadable, QStringLiteral("cannot be opened"));
    return FromSource(
        src, [&name] { return OpenReadOnly(zip_source_file_create(name.constData(), 0, -1, nullptr)); });
}

} // namespace formats

#pragma once
// The checked-in reference captures of tests/logic/reference (written by scripts/protocol_reference.py) and
// what sigrok-cli decodes from them, for the protocol decoder tests.

#include "device/lan_store.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quarvel::protocol_reference {

inline QString ReferencePath(const QString& file) {
    return QStringLiteral(QUARVEL_SOURCE_DIR "/tests/logic/reference/") + file;
}

struct ReferenceCapture {
    std::vector<std::uint8_t> busA, busB;
    double rate = 0.0;
    QString options; // the decoder options sigrok-cli ran with

    // Line ch (0..15) as the decoders read it, sample 0 at time 0.
    LanChannelView Line(int ch) const {
        LanChannelView v;
        v.data = ch < 8 ? std::span<const std::uint8_t>(busA) : std::span<const std::uint8_t>(busB);
        v.bit = ch % 8;
        v.count = static_cast<std::int64_t>(v.data.size()) - 1;
        v.period = 1.0 / rate;
        return v;
    }
    // A value of the options ("baudrate" of "uart:rx=0:baudrate=9600").
    QString Option(const QString& key, const QString& fallback = {}) const {
        for (const QString& part : options.split(':'))
            if (part.startsWith(key + '=')) return part.mid(key.size() + 1);
        return fallback;
    }
};

inline std::optional<ReferenceCapture> LoadReferenceCapture(const QString& name) {
    QFile bin(ReferencePath(name + ".bin")), meta(ReferencePath(name + ".txt"));
    if (!bin.open(QIODevice::ReadOnly) || !meta.open(QIODevice::ReadOnly)) return std::nullopt;
    ReferenceCapture c;
    const QByteArray bytes = bin.readAll();
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        c.busA.push_back(static_cast<std::uint8_t>(bytes[i]));
        c.busB.push_back(static_cast<std::uint8_t>(bytes[i + 1]));
    }
    for (const QString& line : QString::fromUtf8(meta.readAll()).split('\n')) {
        if (line.startsWith("rate ")) c.rate = line.mid(5).toDouble();
        if (line.startsWith("options ")) c.options = line.mid(8).trimmed();
    }
    return c;
}

struct GoldenRow {
    std::int64_t start = 0;
    std::int64_t end = 0;
    QString kind; // "rx", "mosi", "miso"
    int value = 0;
    QString mark;  // "", "glitch", "frame-error"
    int ours = -1; // the value our decoder reads where it differs on purpose
};

// Rows of a golden file; nullopt when it was not written (no sigrok-cli where the script ran).
inline std::optional<std::vector<GoldenRow>> LoadGolden(const QString& name) {
    QFile f(ReferencePath(name + ".golden"));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    std::vector<GoldenRow> rows;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList w = line.split(' ', Qt::SkipEmptyParts);
        if (w.size() < 4) continue;
        GoldenRow r;
        r.start = w[0].toLongLong();
        r.end = w[1].toLongLong();
        r.kind = w[2];
        r.value = w[3].toInt(nullptr, 16);
        if (w.size() > 4) r.mark = w[4];
        if (w.size() > 5 && w[5].startsWith("ours=")) r.ours = w[5].mid(5).toInt(nullptr, 16);
        rows.push_back(r);
    }
    return rows;
}

inline bool HaveSigrok() {
    return !QStandardPaths::findExecutable("sigrok-cli").isEmpty();
}

// 16-line samples (bus A in the low byte) as sigrok-cli's binary input.
inline QByteArray SixteenLineSamples(std::span<const std::uint8_t> busA, std::span<const std::uint8_t> busB) {
    QByteArray out;
    const std::size_t n = std::max(busA.size(), busB.size());
    out.reserve(static_cast<qsizetype>(2 * n));
    for (std::size_t i = 0; i < n; ++i) {
        out.append(static_cast<char>(i < busA.size() ? busA[i] : 0));
        out.append(static_cast<char>(i < busB.size() ? busB[i] : 0));
    }
    return out;
}

// sigrok-cli's rows (start sample, value) of one annotation class for the samples; empty on failure.
inline std::vector<std::pair<std::int64_t, int>>
SigrokDecode(const QByteArray& samples, double rate, const QString& options, const QString& annotation) {
    std::vector<std::pair<std::int64_t, int>> rows;
    QTemporaryDir dir;
    QFile f(dir.filePath("capture.bin"));
    if (!f.open(QIODevice::WriteOnly) || f.write(samples) != samples.size()) return rows;
    f.close();
    QProcess p;
    p.start("sigrok-cli",
            {"-I", QString("binary:numchannels=16:samplerate=%1").arg(static_cast<qint64>(rate)), "-i",
             f.fileName(), "-P", options, "-A", annotation, "--protocol-decoder-samplenum"});
    if (!p.waitForFinished(60000)) return rows;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        const QStringList w = line.split(' ', Qt::SkipEmptyParts);
        if (w.size() < 3) continue;
        rows.emplace_back(w[0].section('-', 0, 0).toLongLong(), w.last().toInt(nullptr, 16));
    }
    return rows;
}

} // namespace quarvel::protocol_reference

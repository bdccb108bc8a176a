/*
 * Checks the WAV writer. WavHeader builds the 58-byte header, WavBytes appends interleaved 32-bit
 * float frames, PlanWav settles the whole-number rate and any fault before writing, and WriteWav
 * writes to a device. A channel may start late by an offset in samples, and frames before its
 * start hold zeros. The last test hands a written file to a Python reference script and, where
 * installed, soxi.
 */
#include "formats/wav_file.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

using formats::AnalogExport;
using formats::AnalogPage;
using formats::WavFault;

namespace {

// A starts at sample 0 and B at bOffset; an empty value list leaves that channel out, so
// Trace(step, {}) has no channel.
AnalogExport Trace(double step, std::vector<double> a, std::vector<double> b = {}, std::int64_t bOffset = 0) {
    AnalogExport t;
    t.page = AnalogPage::Oscilloscope;
    t.step = step;
    if (!a.empty()) t.channels.push_back({"A", "V", 0, std::move(a)});
    if (!b.empty()) t.channels.push_back({"B", "V", bOffset, std::move(b)});
    return t;
}

// The sample as the file holds it: a float's four bytes, little-endian.
QByteArray FloatBytes(float v) {
    // Shifting out the float's bits lowest first gives little-endian order whatever the host's
    // byte order.
    const auto u = std::bit_cast<std::uint32_t>(v);
    const char bytes[] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char(u >> 24)};
    return QByteArray(bytes, 4);
}

} // namespace

TEST(WavFile, HeaderBytesArePinned) {
    // Two channels at 48 kHz, three frames: 24 data bytes.
    const QByteArray want("RIFF"
                          "\x4A\x00\x00\x00"
                          "WAVEfmt "
                          "\x12\x00\x00\x00"
                          "\x03\x00\x02\x00"
                          "\x80\xBB\x00\x00"
                          "\x00\xDC\x05\x00"
                          "\x08\x00\x20\x00"
                          "\x00\x00"
                          "fact"
                          "\x04\x00\x00\x00"
                          "\x03\x00\x00\x00"
                          "data"
                          "\x18\x00\x00\x00",
                          58);
    EXPECT_EQ(formats::WavHeader(2, 48000, 3), want);
}

TEST(WavFile, SamplesAreFloatVoltsInterleavedAndALateChannelStartsWithZeros) {
    // A has three values from frame 0 and B two from frame 1: three frames, with 0 in B's first
    // slot.
    const AnalogExport t = Trace(1.0 / 48000, {0.5, -1.25, 3.0}, {2.0, 7.5}, 1);
    const QByteArray bytes = formats::WavBytes(t);
    ASSERT_EQ(bytes.size(), 58 + 24);
    const QByteArray data = bytes.mid(58);
    // The frames in order, A then B: (0.5, 0), (-1.25, 2.0), (3.0, 7.5).
    const float want[] = {0.5f, 0.0f, -1.25f, 2.0f, 3.0f, 7.5f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(data.mid(i * 4, 4), FloatBytes(want[i])) << i;
}

TEST(WavFile, PlansRoundTheRateAndRefuseWhatTheFormatCannotHold) {
    const struct {
        const char* what;
        AnalogExport trace;
        WavFault fault;
        std::uint32_t rate;
    } cases[] = {
        {"whole rate", Trace(1e-6, {1.0}), WavFault::None, 1000000},
        {"recorder period a little short", Trace(0.9984e-3, {1.0}), WavFault::None, 1002},
        {"one a second", Trace(1.0, {1.0}), WavFault::None, 1},
        {"one a minute", Trace(60.0, {1.0}), WavFault::RateTooLow, 0},
        {"no period", Trace(0.0, {1.0}), WavFault::RateTooLow, 0},
        {"no channel", Trace(1e-3, {}), WavFault::NoChannel, 0},
        // 2^29 frames of two channels: 4 GiB of samples, past the RIFF size.
        {"past 4 GiB",
         [] {
             // B's offset of 2^29 - 1 plus its one value makes 2^29 frames; two channels of 4
             // bytes then need 2^32 bytes, more than the RIFF size field holds.
             AnalogExport t = Trace(1e-3, {1.0}, {1.0});
             t.channels[1].offset = (std::int64_t{1} << 29) - 1;
             return t;
         }(),
         WavFault::TooLarge, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rate is 1/step rounded: 0.9984 ms gives 1001.6, rounded to 1002. One sample a minute
        // rounds to 0 and a zero step gives no rate, so both are RateTooLow.
        const formats::WavPlan plan = formats::PlanWav(c.trace);
        EXPECT_EQ(plan.fault, c.fault);
        // A TooLarge plan still carries its rate; for the other faults the rate is not checked.
        if (c.fault == WavFault::None || c.fault == WavFault::TooLarge) {
            EXPECT_EQ(plan.rate, c.rate);
        }
    }
}

// scipy.io.wavfile and soxi read the rate, the channels and every sample as written.
TEST(WavFile, ScipyAndSoxiReadTheSamplesAndTheRate) {
    // The system's Python, where the packages the tests list are installed; else the first on the path.
    const QString python = QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                                                 : QStandardPaths::findExecutable("python3");
    if (python.isEmpty()) GTEST_SKIP() << "python3 not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath("trace.wav");
    const AnalogExport t = Trace(1.0 / 250000, {0.1, -2.5, 1e-6, 4.75}, {3.0, 0.0, -0.003, 12.0});
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(formats::WriteWav(f, t));
    }
    QProcess p;
    p.start(python, {QStringLiteral(QUARVEL_SOURCE_DIR "/scripts/export_reference.py"), "wav", path});
    ASSERT_TRUE(p.waitForFinished(60000));
    // The script's exit code 3 is read as scipy missing, so the test is skipped rather than
    // failed.
    if (p.exitCode() == 3) GTEST_SKIP() << "scipy not installed";
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains("rate 250000"));
    EXPECT_TRUE(lines.contains("channels 2"));
    EXPECT_TRUE(lines.contains("dtype float32"));
    EXPECT_TRUE(lines.contains("frames 4"));
    for (size_t i = 0; i < 4; ++i) {
        for (int c = 0; c < 2; ++c) {
            // The expected value is the double rounded to float, as the file stores it, so the
            // comparison can be exact.
            const double want = static_cast<float>(t.channels[size_t(c)].values[i]);
            const QString prefix = QString("sample %1 %2 ").arg(i).arg(c);
            const auto it = std::find_if(lines.begin(), lines.end(),
                                         [&](const QString& l) { return l.startsWith(prefix); });
            ASSERT_NE(it, lines.end()) << prefix.toStdString();
            EXPECT_EQ(it->mid(prefix.size()).toDouble(), want) << prefix.toStdString();
        }
    }
    if (!QStandardPaths::findExecutable("soxi").isEmpty()) {
        EXPECT_TRUE(lines.contains("soxi 250000 2 4"));
    }
}

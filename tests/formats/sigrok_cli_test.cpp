// What sigrok-cli makes of the sessions and value change dumps the program writes, and of the sessions it
// writes itself: the same samples, and its protocol decoders the same rows as on the raw reference captures
// (tests/logic/reference, whose golden rows scripts/protocol_reference.py took from sigrok-cli). Skipped
// where sigrok-cli is not installed.
#include "formats/sigrok_session.h"
#include "formats/vcd_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

using namespace formats;

namespace {

bool HaveSigrokCli() {
    return !QStandardPaths::findExecutable("sigrok-cli").isEmpty();
}

// sigrok-cli's standard output for the arguments; nothing when it fails.
std::optional<QByteArray> RunSigrokCli(const QStringList& args) {
    QProcess p;
    p.start("sigrok-cli", args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

QByteArray SigrokCli(const QStringList& args) {
    return RunSigrokCli(args).value_or(QByteArray());
}

QString Reference(const QString& file) {
    return QStringLiteral(QUARVEL_SOURCE_DIR "/tests/logic/reference/") + file;
}

// A reference capture: 16 lines, two bytes a sample (bus A low), its rate and the decoder's arguments.
struct ReferenceCapture {
    std::vector<std::uint8_t> a, b;
    double rate = 0.0;
    QString rawDecoder, decoder, annotation; // the decoder on the raw capture's lines 0 ... 15, on D0 ... D15
    LogicCaptureView View() const {
        LogicCaptureView v;
        v.sampleRate = rate;
        v.busA = a;
        v.busB = b;
        for (int i = 0; i < 16; ++i)
            v.lines.push_back({i / 8, i % 8, QStringLiteral("D%1").arg(i)});
        return v;
    }
};

std::optional<ReferenceCapture> LoadReference(const QString& name) {
    QFile bin(Reference(name + ".bin")), meta(Reference(name + ".txt")), golden(Reference(name + ".golden"));
    if (!bin.open(QIODevice::ReadOnly) || !meta.open(QIODevice::ReadOnly) ||
        !golden.open(QIODevice::ReadOnly))
        return std::nullopt;
    ReferenceCapture c;
    const QByteArray bytes = bin.readAll();
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        c.a.push_back(static_cast<std::uint8_t>(bytes[i]));
        c.b.push_back(static_cast<std::uint8_t>(bytes[i + 1]));
    }
    for (const QString& line : QString::fromUtf8(meta.readAll()).split('\n'))
        if (line.startsWith("rate ")) c.rate = line.mid(5).toDouble();
    for (const QString& line : QString::fromUtf8(golden.readAll()).split('\n')) {
        const QStringList w = line.split(' ', Qt::SkipEmptyParts);
        if (line.startsWith("# sigrok-cli")) {
            // The lines are named D0 ... D15 here: the decoder's lines by those names.
            static const QRegularExpression channel(
                QStringLiteral("\\b(rx|tx|clk|mosi|miso|cs|scl|sda|owr)=(\\d+)"));
            c.rawDecoder = w.value(w.indexOf("-P") + 1);
            c.decoder = QString(c.rawDecoder).replace(channel, QStringLiteral("\\1=D\\2"));
            c.annotation = w.value(w.indexOf("-A") + 1);
        }
    }
    return c;
}

struct Row {
    qint64 start, end;
    QString text;
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << r.start << "-" << r.end << " " << r.text.toStdString();
}

// The rows "start-end decoder: text" sigrok-cli decodes from an input, sample numbers divided by `scale`.
std::vector<Row> Decoded(const QStringList& input, const QString& decoder, const QString& annotation,
                         double scale = 1.0) {
    std::vector<Row> rows;
    const QByteArray out =
        SigrokCli(input + QStringList{"-P", decoder, "-A", annotation, "--protocol-decoder-samplenum"});
    for (const QString& line : QString::fromUtf8(out).split('\n')) {
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        if (colon < 0) continue;
        const QString span = line.section(' ', 0, 0);
        rows.push_back({std::llround(span.section('-', 0, 0).toDouble() / scale),
                        std::llround(span.section('-', 1, 1).toDouble() / scale), line.mid(colon + 2)});
    }
    return rows;
}

// The samples of sigrok-cli's binary output (after the lines of text it writes before them), every
// `every`-th of `unit` bytes.
QByteArray Samples(const QByteArray& out, qsizetype unit = 1, qsizetype every = 1) {
    QByteArray rest = out;
    while (rest.startsWith("META "))
        rest = rest.mid(rest.indexOf('\n') + 1);
    QByteArray taken;
    for (qsizetype at = 0; at + unit <= rest.size(); at += unit * every)
        taken += rest.mid(at, unit);
    return taken;
}

class SigrokCliReads : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveSigrokCli()) GTEST_SKIP() << "sigrok-cli is not installed";
    }
    QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SigrokCliReads, TheSamplesOfEveryExportedCapture) {
    struct Case {
        const char* name;
        double rate; // VCD: a rate whose period a time unit holds, one sample a step for sigrok-cli
        std::uint8_t maskA;
        bool busB;
    };
    const Case cases[] = {
        {"16 lines at 1 MHz", 1e6, 0xFF, true},
        {"8 lines at 200 kHz", 200e3, 0xFF, false},
        {"streamed lines A.1, A.6 and bus B at 8 MHz", 8e6, 0x42, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t n = 3000;
        std::vector<std::uint8_t> a(n), b(n);
        for (std::size_t i = 0; i < n; ++i) {
            a[i] = static_cast<std::uint8_t>(i / 7 * 37);
            b[i] = static_cast<std::uint8_t>(i / 13 * 91);
        }
        LogicCaptureView v;
        v.sampleRate = c.rate;
        v.busA = a;
        if (c.busB) v.busB = b;
        for (int bit = 0; bit < 8; ++bit)
            if ((c.maskA >> bit) & 1) v.lines.push_back({0, bit, QStringLiteral("A%1").arg(bit)});
        if (c.busB)
            for (int bit = 0; bit < 8; ++bit)
                v.lines.push_back({1, bit, QStringLiteral("B%1").arg(bit)});
        const QByteArray expected = SigrokSamples(v, 0, n);
        ASSERT_EQ(SaveSigrokSession(Path("x.sr"), v), QString());
        ASSERT_EQ(SaveVcd(Path("x.vcd"), v), QString());
        EXPECT_EQ(Samples(SigrokCli({"-i", Path("x.sr"), "-O", "binary"})), expected);
        // sigrok-cli takes a sample per time unit of the dump: every sample of the capture is the first of
        // its units.
        const auto ticks = static_cast<qsizetype>(VcdTimescaleFor(c.rate).ticksPerSample);
        EXPECT_EQ(
            Samples(SigrokCli({"-I", "vcd", "-i", Path("x.vcd"), "-O", "binary"}), SigrokUnitSize(v), ticks),
            expected);
    }
}

TEST_F(SigrokCliReads, ExportedProtocolTrafficDecodesAsTheRawCapture) {
    const char* const names[] = {"uart_9600_8n1", "uart_19200_7e1_b1", "spi_mode0_lsb",
                                 "spi_mode3_msb", "i2c_100k",          "onewire_1m"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::optional<ReferenceCapture> c = LoadReference(name);
        ASSERT_TRUE(c);
        const std::vector<Row> raw = Decoded(
            {"-I", QStringLiteral("binary:numchannels=16:samplerate=%1").arg(static_cast<qint64>(c->rate)),
             "-i", Reference(QString::fromLatin1(name) + ".bin")},
            c->rawDecoder, c->annotation);
        ASSERT_FALSE(raw.empty());
        ASSERT_EQ(SaveSigrokSession(Path("p.sr"), c->View()), QString());
        EXPECT_EQ(Decoded({"-i", Path("p.sr")}, c->decoder, c->annotation), raw);
        // A value change dump: sigrok-cli takes a sample per time unit, so many per sample of the capture.
        ASSERT_EQ(SaveVcd(Path("p.vcd"), c->View()), QString());
        const double ticks = VcdTimescaleFor(c->rate).ticksPerSample;
        const std::vector<Row> dump =
            Decoded({"-I", "vcd", "-i", Path("p.vcd")}, c->decoder, c->annotation, ticks);
        ASSERT_EQ(dump.size(), raw.size());
        for (size_t k = 0; k < raw.size(); ++k) {
            EXPECT_EQ(dump[k].text, raw[k].text) << k;
            EXPECT_NEAR(dump[k].start, raw[k].start, 1) << k;
        }
    }
}

TEST_F(SigrokCliReads, ASessionSigrokWritesOpensWithItsSamples) {
    // The demo device's eight logic lines beside its analog channels, and a reference capture that
    // sigrok-cli turned into a session of its own.
    ASSERT_TRUE(RunSigrokCli({"-d", "demo", "--samples", "5000", "-o", Path("demo.sr")}));
    const LogicImportResult demo = LoadSigrokSession(Path("demo.sr"));
    ASSERT_TRUE(demo.capture) << demo.detail.toStdString();
    EXPECT_EQ(demo.capture->names, QStringList({"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"}));
    EXPECT_EQ(demo.capture->sampleRate, 200e3);
    EXPECT_EQ(demo.capture->busA.size(), 5000u);
    // Its samples as sigrok-cli reads them, from a session of the logic lines alone (its binary output
    // mixes the analog channels in).
    ASSERT_TRUE(RunSigrokCli(
        {"-d", "demo", "-C", "D0,D1,D2,D3,D4,D5,D6,D7", "--samples", "5000", "-o", Path("logic.sr")}));
    const LogicImportResult logic = LoadSigrokSession(Path("logic.sr"));
    ASSERT_TRUE(logic.capture) << logic.detail.toStdString();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(logic.capture->busA.data()),
                         static_cast<qsizetype>(logic.capture->busA.size())),
              Samples(SigrokCli({"-i", Path("logic.sr"), "-O", "binary"})));

    const std::optional<ReferenceCapture> c = LoadReference("spi_mode1_msb");
    ASSERT_TRUE(c);
    SigrokCli({"-I", QStringLiteral("binary:numchannels=16:samplerate=%1").arg(static_cast<qint64>(c->rate)),
               "-i", Reference("spi_mode1_msb.bin"), "-o", Path("spi.sr")});
    const LogicImportResult spi = LoadSigrokSession(Path("spi.sr"));
    ASSERT_TRUE(spi.capture) << spi.detail.toStdString();
    EXPECT_EQ(std::vector<std::uint8_t>(spi.capture->busA.begin(), spi.capture->busA.end()), c->a);
    EXPECT_EQ(std::vector<std::uint8_t>(spi.capture->busB.begin(), spi.capture->busB.end()), c->b);
    EXPECT_EQ(spi.capture->sampleRate, c->rate);
}

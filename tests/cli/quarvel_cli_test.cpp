// quarvel-cli run as a process on the simulated device, without a display, as a script runs it; what it
// writes is read back with the program's own reader.
#include "device/lan_i2c_code.h"
#include "device/lan_onewire_code.h"
#include "device/lan_spi_code.h"
#include "device/lan_store.h"
#include "device/lan_uart_code.h"
#include "device/usb_decode.h"
#include "device/usb_math.h"
#include "formats/data_file.h"
#include "support/cli_environment.h"
#include "support/protocol_reference.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace quarvel {
namespace {

// What one run left: status is the exit code, or -1 when the process did not exit normally, so a
// crash never matches an expected 0, 1, 2 or 3; out and err are decoded as local 8-bit text.
struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// Gives each test two fresh temporary folders: home_, handed to CliEnvironment and holding the
// settings file Quarvel.ini, and dir_, the CLI's working folder, where relative names such as
// out.dat land. Both go with the fixture, so no file carries over from one test to the next.
class CliProcess : public ::testing::Test {
protected:
    // Only starts the process; the caller must wait on it. Tests that signal the process or run
    // many at once use this directly, the rest use Run. env holds extra NAME=value entries for
    // CliEnvironment to add to what it builds for home_.
    void Start(QProcess& p, const QStringList& args, const QStringList& env = {}) const {
        p.setProcessEnvironment(CliEnvironment(home_.path(), env));
        p.setWorkingDirectory(dir_.path());
        p.start(QStringLiteral(QUARVEL_CLI_PATH), args);
    }

    // Waits up to 120 s; a run that does not finish is reported as a failure, yet whatever it
    // wrote so far is still read and returned, with status -1 unless it had exited normally.
    CliRun Run(const QStringList& args, const QStringList& env = {}) const {
        QProcess p;
        Start(p, args, env);
        const bool finished = p.waitForFinished(120000);
        EXPECT_TRUE(finished) << args.join(' ').toStdString();
        CliRun r;
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    // Names resolve in dir_, the CLI's working folder, so a relative name on the command line and
    // the file read back are the same file.
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // Reads with the program's own loader; a refusal is reported with its reason and gives an
    // empty optional, which callers stop on with ASSERT_TRUE.
    std::optional<DataRecord> Read(const QString& name) const {
        DataFileRead read = LoadDataFile(Path(name));
        EXPECT_TRUE(read.record.has_value()) << name.toStdString() << ": " << read.refusal.toStdString();
        return std::move(read.record);
    }

    // A logic capture written as a data file, for decode to read.
    void WriteLogic(const QString& name, const std::vector<std::uint8_t>& busA,
                    const std::vector<std::uint8_t>& busB, double rate) const {
        // Builds the record the decode command reads: the capture's rate, a time unit and bus A,
        // with bus B and sbLANModeBusA set only when a B bus is given.
        LANDataRecord r;
        r.LANCaptureFs = rate;
        r.lan_use_ch_mask = 0xFF;
        r.timeUnit = 1e6;
        r.sbLANModeBusA = !busB.empty();
        r.busA = TDataBus(busA.begin(), busA.end());
        if (!busB.empty()) r.busB = TDataBus(busB.begin(), busB.end());
        // SaveDataFile gives a reason only on failure, so an empty result means the file is
        // written; a failure marks the test failed and leaves this helper.
        ASSERT_FALSE(SaveDataFile(Path(name), r).has_value());
    }

    QTemporaryDir home_;
    QTemporaryDir dir_;
};

// The bytes of a decode's CSV rows whose line (or direction) column is `line`.
QByteArray DecodedBytes(const QString& csv, const QString& line) {
    // Row 0 is the header and is skipped; a row counts only when its second field equals line and
    // its third is not empty, and that field is read as hex, so a row 0.25,A.0,4f,... adds the
    // byte 0x4F. Bytes are kept in row order.
    QByteArray bytes;
    const QStringList rows = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QStringList f = rows[i].split(QLatin1Char(','));
        if (f.size() >= 3 && f[1] == line && !f[2].isEmpty())
            bytes.append(static_cast<char>(f[2].toInt(nullptr, 16)));
    }
    return bytes;
}

// Each command's help and the version must answer with status 0, the given text on standard output
// and nothing on standard error.
TEST_F(CliProcess, HelpAndVersionAnswerWithoutADevice) {
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {{{"--help"}, "Usage: quarvel-cli COMMAND"},
                 {{"--version"}, "quarvel-cli 3."},
                 {{"capture", "--help"}, "--trigger"},
                 {{"capture", "--help"}, "--window W"},
                 {{"decode", "-h"}, "--baud"},
                 {{"info", "--help"}, "info FILE"},
                 {{"convert", "--help"}, "convert IN OUT"},
                 {{"devices", "--help"}, "QUARVEL_DEVICE"}};
    for (const auto& c : cases) {
        // QUARVEL_DEVICE=none shows the answers are given without any device to open.
        const CliRun r = Run(c.args, {QStringLiteral("QUARVEL_DEVICE=none")});
        EXPECT_EQ(r.status, 0) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.contains(QLatin1String(c.says))) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

// Each case is one refusal: status 1 for options or commands the CLI does not accept, 3 for files
// it cannot read. Every refusal must be exactly one line on standard error that starts with
// quarvel-cli: and names the option or file at fault, with nothing on standard output and no
// output file created.
TEST_F(CliProcess, BadInputIsRefusedInOneLineAndNothingIsWritten) {
    QFile damaged(Path(QStringLiteral("damaged.dat")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The length is given because the bytes hold zeros: built from the pointer alone the array
    // would end at the first zero byte.
    damaged.write(QByteArray("\xB0\x10\x00\x00\x00 not a capture", 20));
    damaged.close();
    // Opened for writing and closed at once, so empty.bin exists with a length of zero, a case
    // apart from missing.bin, which does not exist.
    QFile empty(Path(QStringLiteral("empty.bin")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const struct {
        QStringList args;
        int status;
        const char* names; // what the message names
    } cases[] = {
        {{"capture", "osc", "--rate", "7MHz", "-o", "out.dat"}, 1, "--rate"},
        {{"capture", "la", "--rate", "7MHz", "-o", "out.dat"}, 1, "--rate"},
        {{"capture", "osc", "--period", "0", "-o", "out.dat"}, 1, "--period"},
        {{"capture", "osc", "--range-a", "2.5V", "-o", "out.dat"}, 1, "--range-a"},
        {{"capture", "la", "--lines", "A.9", "-o", "out.dat"}, 1, "--lines"},
        {{"capture", "la", "--rate", "4MHz", "--samples", "1M", "-o", "out.dat"}, 1, "buffer"},
        {{"capture", "osc", "--frobnicate", "-o", "out.dat"}, 1, "--frobnicate"},
        {{"capture", "osc", "--lines", "A.0", "-o", "out.dat"}, 1, "--lines"},
        {{"capture", "spectrum", "--channels", "A,B", "--rate", "200kHz", "-o", "out.dat"}, 1, "--rate"},
        {{"capture", "spectrum", "--rate", "150Hz", "-o", "out.dat"}, 1, "--rate"},
        {{"capture", "spectrum", "--window", "kaiser", "-o", "out.dat"}, 1, "--window"},
        {{"capture", "spectrum", "--unit", "W", "-o", "out.dat"}, 1, "--unit"},
        {{"capture", "spectrum", "--trigger", "A:rising:0V", "-o", "out.dat"}, 1, "--trigger"},
        {{"capture", "osc", "--unit", "dB", "-o", "out.dat"}, 1, "--unit"},
        {{"capture", "la", "--pattern", "missing.bin", "-o", "out.dat"}, 3, "missing.bin"},
        {{"capture", "la", "--pattern", "empty.bin", "-o", "out.dat"}, 3, "empty.bin"},
        {{"capture", "la", "--pattern", "damaged.dat", "--lines", "B.0", "-o", "out.dat"}, 1, "--lines"},
        {{"capture", "la", "--pattern", "damaged.dat", "--samples", "100k", "-o", "out.dat"}, 1, "pattern"},
        {{"capture", "osc", "--pattern", "damaged.dat", "-o", "out.dat"}, 1, "--pattern"},
        {{"capture", "osc", "--samples", "300k", "-o", "out.dat"}, 1, "--samples"},
        {{"capture", "osc", "--samples", "0", "-o", "out.dat"}, 1, "--samples"},
        {{"capture", "osc", "--samples", "8k", "--trigger", "ext:rising:0V", "-o", "out.dat"},
         1,
         "--trigger"},
        {{"capture", "osc"}, 1, "-o"},
        {{"capture", "osc", "-o", "out.xyz"}, 1, "out.xyz"},
        {{"capture", "scope", "-o", "out.dat"}, 1, "scope"},
        {{"frobnicate"}, 1, "frobnicate"},
        {{"info"}, 1, "info"},
        {{"info", "missing.dat"}, 3, "missing.dat"},
        {{"info", "damaged.dat"}, 3, "damaged.dat"},
        {{"convert", "missing.dat", "out.dat"}, 3, "missing.dat"},
        {{"convert", "damaged.dat", "out.dat"}, 3, "damaged.dat"},
        {{"decode", "uart", "damaged.dat", "--line", "A.0", "--baud", "9600"}, 3, "damaged.dat"},
        {{"decode", "morse", "damaged.dat"}, 1, "morse"},
    };
    for (const auto& c : cases) {
        const CliRun r = Run(c.args);
        const std::string what = c.args.join(' ').toStdString() + " -> " + r.err.toStdString();
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_TRUE(r.err.startsWith(QLatin1String("quarvel-cli: "))) << what;
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << what;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.names))) << what;
        EXPECT_TRUE(r.out.isEmpty()) << what;
        // Both names are checked after every case, so a refusal that still created its output
        // file, under a known or an unknown extension, fails here.
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("out.dat")))) << what;
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("out.xyz")))) << what;
    }
}

TEST_F(CliProcess, DevicesTellsTheSimulatedDeviceOrItsAbsence) {
    // With no extra environment the run must report a simulated device with its firmware and
    // calibration lines and status 0.
    const CliRun sim = Run({QStringLiteral("devices")});
    EXPECT_EQ(sim.status, 0) << sim.err.toStdString();
    EXPECT_TRUE(sim.out.contains(QLatin1String("device: simulated"))) << sim.out.toStdString();
    EXPECT_TRUE(sim.out.contains(QLatin1String("firmware: "))) << sim.out.toStdString();
    EXPECT_TRUE(sim.out.contains(QLatin1String("calibration: "))) << sim.out.toStdString();

    // Pulled out while it is asked, and none on the USB: the window's words, in one line.
    const struct {
        const char* env;
        const char* says;
    } absent[] = {{"QUARVEL_SIM_FAULTS=unplug@1", "The device is not connected."},
                  {"QUARVEL_SIM_FAULTS=unplug@0ms", "Unable to initialize the device Possible causes:"},
                  {"QUARVEL_DEVICE=usb", "Unable to initialize the device Possible causes:"}};
    // Absence is status 2 with nothing on standard output and one line on standard error; unplug@1
    // and unplug@0ms give different messages, and QUARVEL_DEVICE=usb with no device on the USB
    // gives the same one as unplug@0ms.
    for (const auto& c : absent) {
        const CliRun gone = Run({QStringLiteral("devices")}, {QString::fromLatin1(c.env)});
        EXPECT_EQ(gone.status, 2) << c.env << gone.out.toStdString();
        EXPECT_TRUE(gone.out.isEmpty()) << c.env << gone.out.toStdString();
        EXPECT_TRUE(gone.err.contains(QLatin1String(c.says))) << c.env << gone.err.toStdString();
        EXPECT_EQ(gone.err.count(QLatin1Char('\n')), 1) << c.env << gone.err.toStdString();
    }
}

TEST_F(CliProcess, OscilloscopeCaptureOfTheSineGivesItsFrequencyAndRms) {
    // A 10 us period is 100 kHz, so one cycle of the 1 kHz sine spans 100 samples.
    const CliRun r = Run({"capture", "osc", "-o", "sine.dat", "--channels", "A", "--period", "10us",
                          "--range-a", "2V", "--trigger", "A:rising:0V"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const std::optional<DataRecord> record = Read(QStringLiteral("sine.dat"));
    ASSERT_TRUE(record);
    const auto& osc = std::get<OscDataRecord>(*record);
    ASSERT_TRUE(osc.ch1);
    EXPECT_FALSE(osc.ch2);
    EXPECT_NEAR(osc.OscSamplePeriod, 1e-5, 1e-9);
    // The simulated channel A: a 1 kHz sine of 1 V amplitude.
    TRSignalParams measured;
    // The samples are measured again here at the rate 1 / OscSamplePeriod, 100 kHz for 1e-5 s, and
    // compared with the simulated sine: 1000 within 20, and 1/sqrt(2), about 0.707, within 0.05.
    MeasureSignal(osc.ch1->data(), static_cast<int>(osc.ch1->size()), measured, 1.0 / osc.OscSamplePeriod);
    EXPECT_NEAR(measured.F, 1000.0, 20.0);
    EXPECT_NEAR(measured.Uv, 1.0 / std::sqrt(2.0), 0.05);
    // The record's stored value must equal the one measured from its own samples.
    EXPECT_NEAR(osc.SignalParamsCh1.F, measured.F, 1e-9);

    const CliRun info = Run({"info", "sine.dat"});
    EXPECT_EQ(info.status, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains(QLatin1String("page: oscilloscope"))) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains(QLatin1String("sample period: 10 us"))) << info.out.toStdString();
    // The newline in channels: A\n makes sure no second channel follows on that line.
    EXPECT_TRUE(info.out.contains(QLatin1String("channels: A\n"))) << info.out.toStdString();
}

TEST_F(CliProcess, OscilloscopeCaptureLongerThanTheBufferStreamsTheSine) {
    // The simulated channel A: a 1 kHz sine of 1 V amplitude.
    const struct {
        QStringList args;
        std::size_t samples;
        double period;
        bool both;
    } cases[] = {
        {{"--samples", "50000", "--channels", "A"}, 50000, 1e-5, false},
        {{"--samples", "8192", "--channels", "A,B", "--period", "20us", "--trigger", "A:rising:0V"},
         8192,
         2e-5,
         true},
        // Slower than the stream's rate: a point a sample, as the window's default takes it (no averaging).
        {{"--samples", "10000", "--channels", "A", "--period", "50us"}, 10000, 5e-5, false},
        // Within one buffer: buffered, cut to the count asked.
        {{"--samples", "500", "--channels", "A"}, 500, 1e-5, false},
    };
    // Each case removes long.dat first, so a file left by the case before cannot pass for this
    // one; the count must match the one asked exactly, on both channels when both are on, and the
    // period may differ by 1%.
    for (const auto& c : cases) {
        const std::string what = c.args.join(' ').toStdString();
        QFile::remove(Path(QStringLiteral("long.dat")));
        const CliRun r = Run(QStringList{"capture", "osc", "-o", "long.dat"} + c.args);
        ASSERT_EQ(r.status, 0) << what << ": " << r.err.toStdString();
        const std::optional<DataRecord> record = Read(QStringLiteral("long.dat"));
        ASSERT_TRUE(record) << what;
        const auto& osc = std::get<OscDataRecord>(*record);
        ASSERT_TRUE(osc.ch1) << what;
        EXPECT_EQ(osc.ch1->size(), c.samples) << what;
        EXPECT_EQ(osc.ch2.has_value(), c.both) << what;
        if (c.both) {
            EXPECT_EQ(osc.ch2->size(), c.samples) << what;
        }
        EXPECT_NEAR(osc.OscSamplePeriod, c.period, c.period * 1e-2) << what; // as the clock gives it
        TRSignalParams measured;
        MeasureSignal(osc.ch1->data(), static_cast<int>(osc.ch1->size()), measured,
                      1.0 / osc.OscSamplePeriod);
        EXPECT_NEAR(measured.F, 1000.0, 20.0) << what;
        EXPECT_NEAR(measured.Uv, 1.0 / std::sqrt(2.0), 0.05) << what;
    }
}

TEST_F(CliProcess, AStoppedOrBrokenOscilloscopeStreamKeepsWhatWasRead) {
    // 200k points at 1 ms take minutes: the stream ends long before, by SIGTERM or the device pulled out.
    const QStringList args{"capture", "osc",        "--samples", "200k", "--period",
                           "1ms",     "--channels", "A",         "-o",   "kept.dat"};
    const struct {
        const char* faults; // none: SIGTERM after 1.5 s
        int status;
    } cases[] = {{nullptr, 0}, {"unplug@1500ms", 2}};
    // SIGTERM ends the stream with status 0, unplug@1500ms with status 2 and the window's message;
    // either way kept.dat holds what was read. At 1 ms per point 1.5 s is about 1500 points, so
    // the kept count must lie between 500 and 20000, far below the 200000 asked.
    for (const auto& c : cases) {
        const std::string what = c.faults ? c.faults : "SIGTERM";
        QFile::remove(Path(QStringLiteral("kept.dat")));
        QProcess p;
        Start(p, args,
              c.faults ? QStringList{QStringLiteral("QUARVEL_SIM_FAULTS=") + QLatin1String(c.faults)}
                       : QStringList{});
        ASSERT_TRUE(p.waitForStarted()) << what;
        if (!c.faults) {
            // The pause lets the stream run; the signal then goes to the CLI directly by its
            // process id.
            QThread::msleep(1500);
            ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        }
        // 20 s is ample to write a few thousand points; a stream that went on after the signal
        // would take minutes and fail here.
        ASSERT_TRUE(p.waitForFinished(20000)) << what;
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.status) << what << ": " << err.toStdString();
        if (c.faults) {
            EXPECT_TRUE(err.contains(QLatin1String("The device is not connected."))) << err.toStdString();
        }
        const std::optional<DataRecord> record = Read(QStringLiteral("kept.dat"));
        ASSERT_TRUE(record) << what;
        const auto& osc = std::get<OscDataRecord>(*record);
        ASSERT_TRUE(osc.ch1) << what;
        EXPECT_GT(osc.ch1->size(), 500u) << what;
        EXPECT_LT(osc.ch1->size(), 20000u) << what;
        EXPECT_NEAR(osc.OscSamplePeriod, 1e-3, 1e-5) << what; // as the clock gives it
    }
}

// The row of a spectrum table's largest value in `column` above the first row (the mean), as frequency and
// value.
std::pair<double, double> SpectrumPeak(const QString& csv, int column) {
    // Starts at -1e300 so the first data row's value, even a large negative dB, replaces it; with
    // no data row the result stays {0, -1e300}.
    std::pair<double, double> peak{0.0, -1e300};
    const QStringList rows = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Row 0 is the header and row 1 the mean, so the search starts at row 2; rows too short for
    // column are skipped, and of equal values the first row is kept, since only a larger one
    // replaces it.
    for (qsizetype i = 2; i < rows.size(); ++i) {
        const QStringList f = rows[i].split(QLatin1Char(','));
        if (f.size() <= column) continue;
        const double v = f[column].toDouble();
        if (v > peak.second) peak = {f[0].toDouble(), v};
    }
    return peak;
}

TEST_F(CliProcess, SpectrumCaptureOfTheSinePeaksAtItsFrequency) {
    // The simulated channel A: a 1 kHz sine of 1 V amplitude. The device's buffer gives 1024 samples of one
    // channel, 512 of each of two.
    const struct {
        QStringList args;
        std::uint8_t window;
        const char* header; // of the table; none for a data file
        double rate;
    } cases[] = {
        {{"--rate", "20kHz", "-o", "s.dat"}, 0, nullptr, 20000.0},
        {{"--period", "50us", "--window", "blackman", "--channels", "A,B", "-o", "s.dat"},
         3,
         nullptr,
         20000.0},
        {{"--rate", "10kHz", "--window", "hanning", "--unit", "dBu", "-o", "s.csv"},
         2,
         "frequency_Hz,A_dBu",
         10000.0},
        {{"--rate", "20kHz", "--unit", "dB", "--channels", "A,B", "-o", "s.csv"},
         0,
         "frequency_Hz,A_dB,B_dB",
         20000.0},
    };
    for (const auto& c : cases) {
        const std::string what = c.args.join(' ').toStdString();
        QFile::remove(Path(QStringLiteral("s.dat")));
        QFile::remove(Path(QStringLiteral("s.csv")));
        const CliRun r = Run(QStringList{"capture", "spectrum"} + c.args);
        ASSERT_EQ(r.status, 0) << what << ": " << r.err.toStdString();
        const bool both = c.args.contains(QStringLiteral("A,B"));
        // One bin of the spectrum: rate over the sample count, 20000 / 1024 ≈ 19.5 Hz for one
        // channel and 20000 / 512 ≈ 39.1 Hz for two, so the 1 kHz line falls near index 51 or 26,
        // and every frequency check allows one bin.
        const double bin = c.rate / (both ? 512.0 : 1024.0);
        // A case with no header writes a data file, read back as a spectrum record; the others
        // write a CSV table.
        if (c.header == nullptr) {
            const std::optional<DataRecord> record = Read(QStringLiteral("s.dat"));
            ASSERT_TRUE(record) << what;
            const auto* fft = std::get_if<FFTDataRecord>(&*record);
            ASSERT_NE(fft, nullptr) << what << ": not a spectrum record";
            EXPECT_DOUBLE_EQ(fft->FFTSampleRate, c.rate) << what;
            ASSERT_TRUE(fft->ch1) << what;
            // N / 2 values and the Nyquist one.
            EXPECT_EQ(FFTSampleCountOf(fft->ch1->size()), both ? 512 : 1024) << what;
            EXPECT_EQ(fft->ch2.has_value(), both) << what;
            ASSERT_TRUE(fft->window) << what;
            EXPECT_EQ(*fft->window, c.window) << what;
            // begin() + 1 skips index 0, the mean, so the peak is the largest value above it; its
            // index times bin gives its frequency.
            const auto peak = std::max_element(fft->ch1->begin() + 1, fft->ch1->end());
            EXPECT_NEAR(static_cast<double>(peak - fft->ch1->begin()) * bin, 1000.0, bin) << what;
            EXPECT_NEAR(fft->FFTResults[4], 1000.0, bin) << what << ": the fundamental of A";
            EXPECT_NEAR(*peak, 1.0, 0.1) << what;
            continue;
        }
        QFile csv(Path(QStringLiteral("s.csv")));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << what;
        const QString table = QString::fromUtf8(csv.readAll());
        // Rows end in CR LF.
        EXPECT_EQ(table.section(QLatin1Char('\n'), 0, 0).trimmed(), QLatin1String(c.header)) << what;
        // Column 1 is channel A, the first column after frequency_Hz.
        const auto [frequency, value] = SpectrumPeak(table, 1);
        EXPECT_NEAR(frequency, 1000.0, bin) << what;
        // 1 V peak is 0.707 V RMS: -0.8 dBu; on the scale of the maximum the peak is the maximum, 0 dB.
        if (QString::fromLatin1(c.header).endsWith(QLatin1String("dBu")))
            EXPECT_NEAR(value, 20.0 * std::log10(std::sqrt(0.5) / 0.775), 1.5) << what;
        else
            EXPECT_NEAR(value, 0.0, 1e-9) << what;
    }
}

TEST_F(CliProcess, LogicCaptureOfTheProtocolLinesDecodesTheirBytes) {
    // Two seconds at 250 kHz: longer than the device's buffer, so it streams.
    const CliRun r = Run({"capture", "la", "--rate", "250kHz", "--samples", "500k", "-o", "lines.dat"},
                         {QStringLiteral("QUARVEL_SIM_LINES=protocols")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const std::optional<DataRecord> record = Read(QStringLiteral("lines.dat"));
    ASSERT_TRUE(record);
    const auto& lan = std::get<LANDataRecord>(*record);
    ASSERT_TRUE(lan.busA);
    // Exactly the count asked, though it came in as a stream.
    EXPECT_EQ(lan.busA->size(), 500000u);
    EXPECT_DOUBLE_EQ(lan.LANCaptureFs, 250000.0);

    // Two UART lines in one run; DecodedBytes gathers each line's bytes apart, and each must
    // contain the text its simulated line sends.
    const CliRun uart = Run({"decode", "uart", "lines.dat", "--line", "A.0,A.1", "--baud", "9600"});
    ASSERT_EQ(uart.status, 0) << uart.err.toStdString();
    EXPECT_TRUE(uart.out.startsWith(QLatin1String("time,line,byte,flags\n")));
    EXPECT_TRUE(DecodedBytes(uart.out, QStringLiteral("A.0")).contains("Hello from Quarvel\r\n"));
    EXPECT_TRUE(DecodedBytes(uart.out, QStringLiteral("A.1")).contains("Hi! 9600 8N1 here\r\n"));
    // --auto estimates the baud from the line itself and must give the same A.0 bytes as the run
    // told 9600.
    const CliRun estimated = Run({"decode", "uart", "lines.dat", "--auto", "--line", "A.0"});
    EXPECT_EQ(DecodedBytes(estimated.out, QStringLiteral("A.0")),
              DecodedBytes(uart.out, QStringLiteral("A.0")));

    const CliRun spi = Run({"decode", "spi", "lines.dat", "--sck", "A.2", "--mosi", "A.3", "--miso", "A.4"});
    ASSERT_EQ(spi.status, 0) << spi.err.toStdString();
    // A capture that begins inside a transfer has no pause to frame its bytes from (as in the window, the
    // bytes are then counted from the first sample): the transfers' bits are there, at some shift.
    auto bits = [](const QByteArray& bytes) {
        QString text;
        for (char b : bytes)
            text += QStringLiteral("%1").arg(static_cast<std::uint8_t>(b), 8, 2, QLatin1Char('0'));
        return text;
    };
    // [01]{8} accepts any byte between the two fixed ones.
    EXPECT_TRUE(bits(DecodedBytes(spi.out, QStringLiteral("mosi")))
                    .contains(QRegularExpression("10011111[01]{8}01011010")))
        << spi.out.left(400).toStdString();
    EXPECT_TRUE(
        bits(DecodedBytes(spi.out, QStringLiteral("miso"))).contains(QStringLiteral("1111111111000010")))
        << spi.out.left(400).toStdString();

    const CliRun i2c = Run({"decode", "i2c", "lines.dat", "--scl", "A.5", "--sda", "A.6"});
    ASSERT_EQ(i2c.status, 0) << i2c.err.toStdString();
    // The table must have address rows, one of them the given address with W ACK; data bytes are
    // gathered from the rows labelled data.
    EXPECT_TRUE(i2c.out.contains(QLatin1String(",address,"))) << i2c.out.left(400).toStdString();
    EXPECT_TRUE(i2c.out.contains(QLatin1String(",address,0x48,W ACK\n"))) << i2c.out.left(400).toStdString();
    EXPECT_TRUE(DecodedBytes(i2c.out, QStringLiteral("data")).contains(QByteArray("\x00\x19\x80", 3)));

    const CliRun onewire = Run({"decode", "onewire", "lines.dat", "--line", "A.7"});
    ASSERT_EQ(onewire.status, 0) << onewire.err.toStdString();
    EXPECT_TRUE(onewire.out.contains(QLatin1String(",reset,,"))) << onewire.out.left(400).toStdString();
    EXPECT_TRUE(DecodedBytes(onewire.out, QStringLiteral("byte")).contains(QByteArray("\xCC\x44", 2)));

    const CliRun info = Run({"info", "lines.dat"});
    // The info lines show the capture was streamed and kept all 500000 samples.
    EXPECT_TRUE(info.out.contains(QLatin1String("reading: stream"))) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains(QLatin1String("samples: 500000"))) << info.out.toStdString();
}

// (time, byte) of the rows a decode listed under `column`.
std::vector<std::pair<double, int>> DecodedRows(const QString& csv, const QString& column) {
    std::vector<std::pair<double, int>> rows;
    const QStringList lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(','));
        if (f.size() >= 3 && f[1] == column && !f[2].isEmpty())
            rows.emplace_back(f[0].toDouble(), f[2].toInt(nullptr, 16));
    }
    return rows;
}

TEST_F(CliProcess, DecodeListsTheWindowsRowsOfEveryReferenceCaptureAndFraming) {
    using namespace protocol_reference;
    using Rows = std::vector<std::pair<double, int>>;
    // What the protocol windows list: the decoders over the capture's lines from its first sample.
    auto uart = [](int line, UartFraming framing) {
        return [line, framing](const ReferenceCapture& c) {
            Rows rows;
            // The cases pair parity none with 0, even with 1 and odd with 2 as the framing's
            // second value; its first is the data bits and its third the stop bits.
            const UartLineDecode d =
                UartDecodeLine(c.Line(line), 0, 1.0 / c.Option("baudrate").toDouble(), framing);
            for (const LanDecodedByte& b : d.bytes)
                rows.emplace_back(b.time, b.value);
            return rows;
        };
    };
    auto spi = [](bool mosi) {
        return [mosi](const ReferenceCapture& c) {
            SpiFraming framing;
            // cpol and cpha default to 0 when the capture names none; this side takes its lines
            // from the capture's clk, mosi and miso options, while the CLI is told A.2, A.3 and
            // A.4.
            framing.polarity = c.Option("cpol", "0").toInt();
            framing.phase = c.Option("cpha", "0").toInt();
            framing.lsbFirst = c.Option("bitorder") == QLatin1String("lsb-first");
            const SpiDecode d =
                SpiDecodeLines(c.Line(c.Option("clk").toInt()), c.Line(c.Option("mosi").toInt()),
                               c.Line(c.Option("miso").toInt()), 0, framing);
            Rows rows;
            // Each pair gives one row, at the time and with the byte of the side asked for.
            for (const SpiDecodedPair& p : d.pairs)
                rows.emplace_back(mosi ? p.mosiTime : p.misoTime, mosi ? p.mosi : p.miso);
            return rows;
        };
    };
    auto i2c = [](const ReferenceCapture& c) {
        Rows rows;
        for (const I2cRow& row : I2cDecodeLines(c.Line(5), c.Line(6), 0).rows)
            if (!row.cells[5].isEmpty()) rows.emplace_back(row.times[5], BinStrToInt(row.cells[5]));
        return rows;
    };
    auto onewire = [](const ReferenceCapture& c) {
        Rows rows;
        for (const OneWireRow& row : OneWireDecodeLine(c.Line(7), 0, false).rows)
            if (row.kind == OneWireRowKind::Byte) rows.emplace_back(row.time, row.value);
        return rows;
    };
    const struct {
        const char* capture;
        QStringList options;
        const char* column;
        // Computes the expected rows from a loaded capture, for the case's line and framing.
        std::function<Rows(const ReferenceCapture&)> window;
    } cases[] = {
        {"uart_9600_8n1", {"uart", "--line", "A.0", "--baud", "9600"}, "A.0", uart(0, {8, 0, 1})},
        {"uart_19200_7e1_b1",
         {"uart", "--line", "B.1", "--baud", "19200", "--bits", "7", "--parity", "even"},
         "B.1",
         uart(9, {7, 1, 1})},
        {"uart_115200_8n2",
         {"uart", "--line", "A.5", "--baud", "115200", "--stop", "2"},
         "A.5",
         uart(5, {8, 0, 2})},
        {"uart_1200_5o1_b6",
         {"uart", "--line", "B.6", "--baud", "1200", "--bits", "5", "--parity", "odd"},
         "B.6",
         uart(14, {5, 2, 1})},
        {"spi_mode0_msb", {"spi", "--sck", "A.2", "--mosi", "A.3", "--miso", "A.4"}, "mosi", spi(true)},
        {"spi_mode1_lsb",
         {"spi", "--sck", "A.2", "--mosi", "A.3", "--miso", "A.4", "--cpha", "1", "--lsb-first"},
         "miso",
         spi(false)},
        {"spi_mode2_msb",
         {"spi", "--sck", "A.2", "--mosi", "A.3", "--miso", "A.4", "--cpol", "1"},
         "mosi",
         spi(true)},
        {"spi_mode3_lsb",
         {"spi", "--sck", "A.2", "--mosi", "A.3", "--miso", "A.4", "--cpol", "1", "--cpha", "1",
          "--lsb-first"},
         "miso",
         spi(false)},
        {"i2c_100k", {"i2c", "--scl", "A.5", "--sda", "A.6"}, "data", i2c},
        {"onewire_1m", {"onewire", "--line", "A.7"}, "byte", onewire},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.capture);
        const std::optional<ReferenceCapture> capture = LoadReferenceCapture(name);
        ASSERT_TRUE(capture) << c.capture;
        const Rows expected = c.window(*capture);
        // An empty expectation would let the comparison below pass with nothing compared, so every
        // reference capture must yield rows.
        ASSERT_FALSE(expected.empty()) << c.capture;
        // The CLI decodes the same samples the expected rows came from, written as a data file at
        // the capture's rate.
        WriteLogic(name + QStringLiteral(".dat"), capture->busA, capture->busB, capture->rate);
        // The protocol comes first, then the file, then the rest of the case's options.
        QStringList args{QStringLiteral("decode"), c.options.first(), name + QStringLiteral(".dat")};
        args << c.options.mid(1);
        const CliRun r = Run(args);
        ASSERT_EQ(r.status, 0) << c.capture << ": " << r.err.toStdString();
        const Rows listed = DecodedRows(r.out, QString::fromLatin1(c.column));
        // Sizes must match before the rows are compared one by one: the same byte, and a time
        // within 1e-10 s.
        ASSERT_EQ(listed.size(), expected.size()) << c.capture;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i].second, expected[i].second) << c.capture << " row " << i;
            EXPECT_NEAR(listed[i].first, expected[i].first, 1e-10) << c.capture << " row " << i;
        }
    }
}

// The samples per channel (the logic analyser's per bus) a capture file holds.
std::size_t SamplesOf(const DataRecord& record) {
    // A logic capture counts bus A's samples, any other but a spectrum counts channel A's, and a
    // missing bus or channel counts 0; a spectrum counts 1, so a whole spectrum matches a whole of
    // 1 in the fault cases.
    return std::visit(
        [](const auto& r) -> std::size_t {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, LANDataRecord>)
                return r.busA ? r.busA->size() : 0;
            else if constexpr (std::is_same_v<R, FFTDataRecord>)
                return 1;
            else
                return r.ch1 ? r.ch1->size() : 0;
        },
        record);
}

TEST_F(CliProcess, ADeviceFaultEndsWithItsMessageAndStatusTwo) {
    // Every fault of the simulated device in every way a mode reads: the buffered runs (one buffer of the
    // device, nothing to keep when it fails), the streams (what came before the fault is kept) and the
    // recorder's fast block. A fault strikes at a transfer inside the run (the device is opened and
    // identified in the first transfers). Garbage is bytes of the right length in place of the reply: it is
    // told only where the reply carries something to check, the ring position of a triggered oscilloscope
    // buffer; the samples of a buffer or a stream carry no check, so they are taken as data, and the
    // capture is whole.
    enum class Kept { Nothing, Part, Whole };
    const QString notConnected = QStringLiteral("The device is not connected.");
    const QString readError = QStringLiteral("Error reading");
    const QString noDevice =
        QStringLiteral("Unable to initialize the device Possible causes: The device was not connected before "
                       "the program starts "
                       "or the device is busy with another application. On Linux also: the device access "
                       "rule may be missing "
                       "(run quarvel -SETUP, then reconnect the device), or start the simulated device with "
                       "QUARVEL_DEVICE=sim.");
    const QStringList osc{"capture", "osc", "--channels", "A"};
    const QStringList oscTriggered{"capture", "osc", "--channels", "A", "--trigger", "A:rising:0.5V"};
    // 20k points at 100 us take 2 s of streaming.
    const QStringList oscStream{"capture", "osc", "--channels", "A", "--samples", "20k", "--period", "100us"};
    const QStringList spectrum{"capture", "spectrum"};
    // 2 s at 1 ms is 2001 points in the cases below, both ends included; recBlock's 1 s at 10 us
    // likewise gives 100001.
    const QStringList rec{"capture", "rec", "--channels", "A", "--period", "1ms", "--duration", "2s"};
    const QStringList recBlock{"capture", "rec", "--channels", "A", "--period", "10us", "--duration", "1s"};
    const QStringList la{"capture", "la"};
    // 300k samples at 100 kHz take 3 s of streaming.
    const QStringList laStream{"capture", "la", "--rate", "100kHz", "--samples", "300k"};
    // Each case: the capture, the faults given to QUARVEL_SIM_FAULTS, the exit status and the
    // exact message expected, and what the output file must hold: nothing, a part with more than 0
    // and fewer than whole samples, or exactly whole samples.
    const struct {
        QStringList args;
        const char* faults;
        int status;
        QString says; // the whole message after "quarvel-cli: "; none with status 0
        Kept kept;
        std::size_t whole; // the samples of a whole capture
    } cases[] = {
        // Before the capture: no device from the start, the device pulled out at the first request, or every
        // transfer failing.
        {osc, "unplug@0ms", 2, noDevice, Kept::Nothing, 0},
        {la, "unplug@0ms", 2, noDevice, Kept::Nothing, 0},
        {spectrum, "unplug@0ms", 2, noDevice, Kept::Nothing, 0},
        {osc, "unplug@1", 2, notConnected, Kept::Nothing, 0},
        {la, "unplug@1", 2, notConnected, Kept::Nothing, 0},
        {spectrum, "unplug@1", 2, notConnected, Kept::Nothing, 0},
        {osc, "timeout@every:1", 2, readError, Kept::Nothing, 0},
        {la, "error@every:1", 2, readError, Kept::Nothing, 0},
        // Buffered runs.
        {osc, "unplug@10", 2, notConnected, Kept::Nothing, 0},
        {osc, "short@10", 2, readError, Kept::Nothing, 0},
        {osc, "timeout@10", 2, readError, Kept::Nothing, 0},
        {osc, "garbage@10", 0, {}, Kept::Whole, 1126},
        {osc, "garbage@11", 0, {}, Kept::Whole, 1126},
        {oscTriggered, "garbage@11", 2, readError, Kept::Nothing, 0},
        {spectrum, "unplug@10", 2, notConnected, Kept::Nothing, 0},
        {spectrum, "short@10", 2, readError, Kept::Nothing, 0},
        {spectrum, "timeout@10", 2, readError, Kept::Nothing, 0},
        {spectrum, "garbage@10", 0, {}, Kept::Whole, 1},
        {la, "unplug@10", 2, notConnected, Kept::Nothing, 0},
        {la, "short@10", 2, readError, Kept::Nothing, 0},
        {la, "timeout@10", 2, readError, Kept::Nothing, 0},
        {la, "garbage@10", 0, {}, Kept::Whole, 1544},
        // Streams.
        {oscStream, "unplug@40", 2, notConnected, Kept::Part, 20000},
        {oscStream, "short@40", 2, readError, Kept::Part, 20000},
        {oscStream, "timeout@40", 2, readError, Kept::Part, 20000},
        {oscStream, "garbage@40", 0, {}, Kept::Whole, 20000},
        {rec, "unplug@40", 2, notConnected, Kept::Part, 2001},
        {rec, "short@40", 2, readError, Kept::Part, 2001},
        {rec, "timeout@40", 2, readError, Kept::Part, 2001},
        {rec, "garbage@40", 0, {}, Kept::Whole, 2001},
        {recBlock, "unplug@9", 2, notConnected, Kept::Part, 100001},
        {recBlock, "short@9", 2, readError, Kept::Part, 100001},
        {recBlock, "timeout@9", 2, readError, Kept::Part, 100001},
        {recBlock, "garbage@9", 0, {}, Kept::Whole, 100001},
        {laStream, "unplug@40", 2, notConnected, Kept::Part, 300000},
        {laStream, "short@40", 2, readError, Kept::Part, 300000},
        {laStream, "timeout@40", 2, readError, Kept::Part, 300000},
        {laStream, "garbage@40", 0, {}, Kept::Whole, 300000},
    };
    // A timed-out transfer waits its whole time-out: the runs go side by side.
    std::vector<std::unique_ptr<QProcess>> runs;
    // Every case starts before any is waited on, so the time-outs run side by side; each writes
    // its own faultN.dat, N being the case's index.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const QString file = QStringLiteral("fault%1.dat").arg(i);
        runs.push_back(std::make_unique<QProcess>());
        Start(*runs.back(), cases[i].args + QStringList{"-o", file},
              {QStringLiteral("QUARVEL_SIM_FAULTS=") + QLatin1String(cases[i].faults)});
    }
    // Waited on in order; a run already finished returns at once.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        QProcess& p = *runs[i];
        const bool finished = p.waitForFinished(120000);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        const std::string what =
            c.args.join(' ').toStdString() + " with " + c.faults + " -> " + err.toStdString();
        ASSERT_TRUE(finished) << what;
        // A crash is refused here before its exit code could be taken for a status.
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(p.exitCode(), c.status) << what;
        // The whole of standard error must be the one expected line, or nothing at all when no
        // message is expected.
        EXPECT_EQ(err, c.says.isEmpty() ? QString() : QStringLiteral("quarvel-cli: %1\n").arg(c.says))
            << what;
        const QString file = QStringLiteral("fault%1.dat").arg(i);
        if (c.kept == Kept::Nothing) {
            EXPECT_FALSE(QFile::exists(Path(file))) << what;
            continue;
        }
        const std::optional<DataRecord> record = Read(file);
        ASSERT_TRUE(record) << what;
        const std::size_t samples = SamplesOf(*record);
        // Kept::Whole wants exactly the whole count, Kept::Part some samples but fewer than a
        // whole capture.
        if (c.kept == Kept::Whole) {
            EXPECT_EQ(samples, c.whole) << what;
        } else {
            EXPECT_GT(samples, 0u) << what;
            EXPECT_LT(samples, c.whole) << what;
        }
    }
}

TEST_F(CliProcess, APatternOnBusBComesBackOnTheLoopedLines) {
    // The simulated device loops the generator's B.0 and B.1 back to A.6 and A.7. Patterns: a counter, and
    // a short file (the rest of the table plays 0).
    const struct {
        const char* name;
        std::vector<std::uint8_t> steps;
    } cases[] = {
        {"counter",
         [] {
             // One step per table entry, the index cut to 8 bits, so the counter wraps every 256
             // steps.
             std::vector<std::uint8_t> v(GeneratorTableSize);
             for (std::size_t i = 0; i < v.size(); ++i)
                 v[i] = static_cast<std::uint8_t>(i);
             return v;
         }()},
        {"short", {0x01, 0x02, 0x03, 0x00, 0x03, 0x03, 0x01, 0x02, 0x00, 0x01}},
    };
    for (const auto& c : cases) {
        QFile file(Path(QStringLiteral("pattern.bin")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << c.name;
        file.write(reinterpret_cast<const char*>(c.steps.data()), static_cast<qint64>(c.steps.size()));
        file.close();
        QFile::remove(Path(QStringLiteral("played.dat")));
        const CliRun r = Run({"capture", "la", "--pattern", "pattern.bin", "-o", "played.dat"});
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err.toStdString();
        const std::optional<DataRecord> record = Read(QStringLiteral("played.dat"));
        ASSERT_TRUE(record) << c.name;
        const auto& lan = std::get<LANDataRecord>(*record);
        ASSERT_TRUE(lan.busA) << c.name;
        EXPECT_FALSE(lan.busB) << c.name;
        // Bus B is not in the record, and bus A holds exactly one table's length, a sample per
        // step.
        ASSERT_EQ(lan.busA->size(), static_cast<std::size_t>(GeneratorTableSize)) << c.name;
        for (std::size_t i = 0; i < lan.busA->size(); ++i) {
            const std::uint8_t step = i < c.steps.size() ? c.steps[i] : 0;
            // Bits 6 and 7 of bus A must carry bits 0 and 1 of the step: for step 0x03 both are
            // set, for 0x02 only bit 7.
            ASSERT_EQ(((*lan.busA)[i] >> 6) & 3, step & 3) << c.name << ": step " << i;
        }
    }
}

// Whether the simulated counter on lines A.0 ... A.3 counts up in the bus (on A.7 ... A.4 when reversed).
bool CountsUp(const TDataBus& bus, bool reversed) {
    // Collapses each run of equal values into one step, so how many samples a step lasts does not
    // matter.
    std::vector<std::uint8_t> steps;
    for (const std::uint8_t b : bus) {
        // When reversed the byte's bits are flipped, bringing A.7 ... A.4 into the low four bits.
        const std::uint8_t v = (reversed ? ReverseByteBits(b) : b) & 0x0F;
        if (steps.empty() || steps.back() != v) steps.push_back(v);
    }
    // Fewer than ten distinct steps are too few to show counting; an empty bus gives none.
    if (steps.size() < 10) return false;
    for (std::size_t i = 1; i < steps.size(); ++i)
        if (steps[i] != ((steps[i - 1] + 1) & 0x0F)) return false;
    return true;
}

TEST_F(CliProcess, TheUsersSettingsFileGivesTheOptionsSetOnceInTheWindow) {
    // Without a settings file the page's defaults: 100 kHz streams, bus A in the newer devices' bit order.
    const auto capture = [&](const QString& ini, const QStringList& args) {
        QFile file(home_.filePath(QStringLiteral("Quarvel.ini")));
        if (ini.isEmpty()) {
            file.remove();
        } else {
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(ini.toLatin1());
            file.close();
        }
        QFile::remove(Path(QStringLiteral("set.dat")));
        return Run(QStringList{"capture", "la", "-o", "set.dat"} + args);
    };
    // 100k samples at 100 kHz are more than one buffer, so this capture succeeds only when the
    // settings let it stream.
    const QStringList streamed{"--rate", "100kHz", "--samples", "100k"};
    const struct {
        const char* ini;
        int status;
        const char* says;
    } cases[] = {
        {"", 0, ""},
        {"[opt]\r\nlan_index_buf=24\r\n", 0, ""},
        // Never streamed: the capture does not fit one buffer.
        {"[opt]\r\nlan_index_buf=0\r\n", 1, "buffer"},
        // Streamed from 50 kHz down only.
        {"[opt]\r\nlan_index_buf=20\r\n", 1, "buffer"},
    };
    for (const auto& c : cases) {
        const CliRun r = capture(QString::fromLatin1(c.ini), streamed);
        EXPECT_EQ(r.status, c.status) << c.ini << ": " << r.err.toStdString();
        // An empty text is contained in any message, so the successful cases check nothing more
        // here.
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << c.ini << ": " << r.err.toStdString();
        // The output file exists exactly when the run succeeded.
        EXPECT_EQ(QFile::exists(Path(QStringLiteral("set.dat"))), c.status == 0) << c.ini;
    }
    // The bit order of bus A as the file sets it (the window keeps a switch as 0 or 1): the simulated
    // counter on A.0 ... A.3, or on A.7 ... A.4.
    for (const auto& [ini, reversed] :
         {std::pair{"", false}, std::pair{"[opt]\r\nLanBusAInverse=0\r\n", true},
          std::pair{"[opt]\r\nLanBusAInverse=1\r\n", false}}) {
        // As the cases give it, no file or LanBusAInverse=1 puts the counter on A.0 ... A.3, and
        // LanBusAInverse=0 on A.7 ... A.4.
        ASSERT_EQ(capture(QString::fromLatin1(ini), {"--samples", "1000"}).status, 0) << ini;
        const std::optional<DataRecord> record = Read(QStringLiteral("set.dat"));
        ASSERT_TRUE(record) << ini;
        EXPECT_TRUE(CountsUp(*std::get<LANDataRecord>(*record).busA, reversed)) << ini;
    }
}

TEST_F(CliProcess, OptionsOverrideTheUsersSettingsFile) {
    const auto capture = [&](const char* ini, const QStringList& args) {
        QFile file(home_.filePath(QStringLiteral("Quarvel.ini")));
        if (*ini == '\0') {
            file.remove();
        } else {
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(ini);
            file.close();
        }
        QFile::remove(Path(QStringLiteral("set.dat")));
        // The mode and its options come first and -o set.dat last, whatever the case adds.
        return Run(QStringList{"capture"} + args + QStringList{"-o", "set.dat"});
    };
    // The logic analyser's streamed rates and bus A's bit order.
    const QStringList streamed{"la", "--rate", "100kHz", "--samples", "100k"};
    // --stream-max at 100kHz or 250kHz lets the 100 kHz capture stream against a file that forbids
    // streaming; with none, 50kHz, 1MHz or fast the run ends with status 1 and no file.
    const struct {
        const char* ini;
        QStringList args;
        int status;
    } streams[] = {
        {"[opt]\r\nlan_index_buf=0\r\n", streamed + QStringList{"--stream-max", "100kHz"}, 0},
        {"[opt]\r\nlan_index_buf=0\r\n", streamed + QStringList{"--stream-max", "250kHz"}, 0},
        {"", streamed + QStringList{"--stream-max", "none"}, 1},
        {"", streamed + QStringList{"--stream-max", "50kHz"}, 1},
        {"", streamed + QStringList{"--stream-max", "1MHz"}, 1},
        {"", streamed + QStringList{"--stream-max", "fast"}, 1},
    };
    for (const auto& c : streams) {
        const CliRun r = capture(c.ini, c.args);
        const std::string what = c.args.join(' ').toStdString() + ": " + r.err.toStdString();
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(QFile::exists(Path(QStringLiteral("set.dat"))), c.status == 0) << what;
    }
    // On a failed run bus A comes back empty, which CountsUp refuses, so the checks below fail
    // instead of reading a record that is not there.
    const auto busA = [&](const char* ini, const QStringList& args) {
        const CliRun r = capture(ini, QStringList{"la", "--samples", "1000"} + args);
        EXPECT_EQ(r.status, 0) << ini << ": " << r.err.toStdString();
        const std::optional<DataRecord> record = Read(QStringLiteral("set.dat"));
        return record ? *std::get<LANDataRecord>(*record).busA : TDataBus();
    };
    // The window keeps a switch as 0 or 1.
    const char* plainFile = "[opt]\r\nLanBusAInverse=0\r\n";
    EXPECT_TRUE(CountsUp(busA("", {}), false));
    EXPECT_TRUE(CountsUp(busA(plainFile, {}), true));
    // --bus-a-inverse overrides the file either way: no gives what LanBusAInverse=0 gives, yes
    // what 1 or no file gives.
    EXPECT_TRUE(CountsUp(busA("", {"--bus-a-inverse", "no"}), true));
    EXPECT_TRUE(CountsUp(busA(plainFile, {"--bus-a-inverse", "yes"}), false));
    // A value other than yes or no, such as maybe, ends with status 1.
    EXPECT_EQ(capture("", {"la", "--bus-a-inverse", "maybe"}).status, 1);

    // The oscilloscope's samples before the trigger, in a buffer and in a stream: the trigger point is at
    // time 0, the first sample that many periods before it.
    const QStringList triggered{"osc", "--channels", "A", "--period", "10us", "--trigger", "A:rising:0.5V"};
    // The same triggered capture with 2000 points asked.
    const QStringList stream = triggered + QStringList{"--samples", "2000"};
    const struct {
        const char* ini;
        QStringList args;
        int status;
        // The count asked minus one, as 40 gives 39 and 300 gives 299; the first sample's time is
        // then -before × 10 us, e.g. 99 gives -990 us.
        int before; // samples before the trigger's
    } osc[] = {
        {"", triggered, 0, 99},
        {"[opt]\r\ncount_osc_pass_sample_buf=40\r\n", triggered, 0, 39},
        {"[opt]\r\ncount_osc_pass_sample_buf=40\r\n", triggered + QStringList{"--pre-trigger", "60"}, 0, 59},
        // A value the page's control does not offer leaves its default.
        {"[opt]\r\ncount_osc_pass_sample_buf=4\r\n", triggered, 0, 99},
        {"", triggered + QStringList{"--pre-trigger", "201"}, 1, 0},
        {"", triggered + QStringList{"--pre-trigger", "7"}, 1, 0},
        {"[opt]\r\ncount_osc_pass_sample_pipe=300\r\n", stream, 0, 299},
        {"[opt]\r\ncount_osc_pass_sample_pipe=300\r\n", stream + QStringList{"--pre-trigger", "500"}, 0, 499},
        {"", stream + QStringList{"--pre-trigger", "1001"}, 1, 0},
    };
    // A refused case must name --pre-trigger; the rest compare the first sample's time with before
    // periods ahead of the trigger point.
    for (const auto& c : osc) {
        const CliRun r = capture(c.ini, c.args);
        const std::string what =
            std::string(c.ini) + " " + c.args.join(' ').toStdString() + ": " + r.err.toStdString();
        ASSERT_EQ(r.status, c.status) << what;
        if (c.status != 0) {
            EXPECT_TRUE(r.err.contains(QLatin1String("--pre-trigger"))) << what;
            continue;
        }
        const std::optional<DataRecord> record = Read(QStringLiteral("set.dat"));
        ASSERT_TRUE(record) << what;
        EXPECT_NEAR(std::get<OscDataRecord>(*record).firstXCh1, -c.before * 1e-5, 1e-9) << what;
    }
}

TEST_F(CliProcess, TheOscilloscopeStreamsFromThePeriodTheSettingsFileNames) {
    // As the page reads: from the period at count_osc_index_buf's position of the period knob (10ms, 9ms,
    // ... 5us; 0 never) the oscilloscope streams count_osc_sample_pipe samples; twice that period with
    // both channels on. --stream-from overrides the position, --samples the count.
    const auto samples = [&](const char* ini, const QStringList& args) -> long {
        QFile file(home_.filePath(QStringLiteral("Quarvel.ini")));
        file.remove();
        if (*ini != '\0') {
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(ini);
            file.close();
        }
        QFile::remove(Path(QStringLiteral("osc.dat")));
        const CliRun r = Run(
            QStringList{"capture", "osc"} +
            (args.contains(QLatin1String("--channels")) ? QStringList{} : QStringList{"--channels", "A"}) +
            args + QStringList{"-o", "osc.dat"});
        if (r.status != 0) return -r.status;
        const std::optional<DataRecord> record = Read(QStringLiteral("osc.dat"));
        return record && std::get<OscDataRecord>(*record).ch1
                   ? static_cast<long>(std::get<OscDataRecord>(*record).ch1->size())
                   : 0;
    };
    // Position 12 with 1200 samples: as the cases below show, 1 ms and 2 ms then stream 1200
    // points while 900 us does not.
    const char* fromOneMs = "[opt]\r\ncount_osc_index_buf=12\r\ncount_osc_sample_pipe=1200\r\n";
    const struct {
        const char* ini;
        QStringList args;
        long samples; // negative: the exit status
    } cases[] = {
        {"", {"--period", "1ms"}, 1126},
        {fromOneMs, {"--period", "1ms"}, 1200},
        {fromOneMs, {"--period", "2ms"}, 1200},
        {fromOneMs, {"--period", "900us"}, 1126},
        {fromOneMs, {"--period", "1ms", "--samples", "1500"}, 1500},
        {fromOneMs, {"--period", "1ms", "--stream-from", "none"}, 1126},
        {fromOneMs, {"--period", "900us", "--stream-from", "900us"}, 1200},
        {"", {"--period", "100us", "--stream-from", "100us"}, 8192},
        {"", {"--period", "1ms", "--stream-from", "1.1ms"}, -1},
        // A value the page's control refuses leaves the page's default (never).
        {"[opt]\r\ncount_osc_index_buf=40\r\n", {"--period", "10ms"}, 1126},
    };
    // --stream-from 900us moves the start so 900 us streams, 100us with no settings file streams
    // 8192 points, and 1.1ms ends with status 1.
    for (const auto& c : cases)
        EXPECT_EQ(samples(c.ini, c.args), c.samples) << c.ini << " " << c.args.join(' ').toStdString();
    // Both channels on: the stream begins at twice the period.
    EXPECT_EQ(samples(fromOneMs, {"--channels", "A,B", "--period", "1ms"}), 1126 / 2);
    EXPECT_EQ(samples(fromOneMs, {"--channels", "A,B", "--period", "2ms"}), 1200);
}

TEST_F(CliProcess, AStreamPulledOutKeepsWhatWasReadBeforeIt) {
    // 20 s at 100 kHz would be 2000000 samples; the device goes at 1.5 s, about 150000 in, so the
    // kept count is checked loosely between 10000 and the whole.
    const CliRun r = Run({"capture", "la", "--rate", "100kHz", "--duration", "20s", "-o", "kept.dat"},
                         {QStringLiteral("QUARVEL_SIM_FAULTS=unplug@1500ms")});
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("The device is not connected."))) << r.err.toStdString();
    const std::optional<DataRecord> record = Read(QStringLiteral("kept.dat"));
    ASSERT_TRUE(record);
    const auto& lan = std::get<LANDataRecord>(*record);
    ASSERT_TRUE(lan.busA);
    EXPECT_GT(lan.busA->size(), 10000u);
    EXPECT_LT(lan.busA->size(), 2000000u);
}

TEST_F(CliProcess, RecorderCaptureKeepsTheSineForItsDuration) {
    const CliRun r =
        Run({"capture", "rec", "--period", "100us", "--duration", "1s", "--channels", "A", "-o", "rec.dat"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const std::optional<DataRecord> record = Read(QStringLiteral("rec.dat"));
    ASSERT_TRUE(record);
    const auto& rec = std::get<RecDataRecord>(*record);
    ASSERT_TRUE(rec.ch1);
    EXPECT_FALSE(rec.ch2);
    // 1 s at 100 us is 10000 points, allowed within 100 of it.
    EXPECT_NEAR(static_cast<double>(rec.ch1->size()), 10000.0, 100.0);
    TRSignalParams measured;
    // The rate comes from the record's RecRealPeriod, not from the 100 us asked.
    MeasureSignal(rec.ch1->data(), static_cast<int>(rec.ch1->size()), measured, 1.0 / rec.RecRealPeriod);
    EXPECT_NEAR(measured.F, 1000.0, 20.0);
    EXPECT_NEAR(measured.Uv, 1.0 / std::sqrt(2.0), 0.05);

    const CliRun bad = Run({"capture", "rec", "--period", "3.3ms", "-o", "bad.dat"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.contains(QLatin1String("--period"))) << bad.err.toStdString();
}

TEST_F(CliProcess, ADurationGivesItsSamplesAtTheRate) {
    // 2.2 s x 100 kHz is 220000.00000000003 in doubles: the capture is 220000 samples, not one more.
    const CliRun r = Run({"capture", "la", "--rate", "100kHz", "--duration", "2.2s", "-o", "timed.dat"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const std::optional<DataRecord> record = Read(QStringLiteral("timed.dat"));
    ASSERT_TRUE(record);
    EXPECT_EQ(std::get<LANDataRecord>(*record).busA->size(), 220000u);
}

TEST_F(CliProcess, TerminationEndsAStreamAsStopDoesAndWritesWhatWasRead) {
    QProcess p;
    Start(p, {"capture", "la", "--rate", "100kHz", "--duration", "60s", "-o", "stopped.dat"});
    ASSERT_TRUE(p.waitForStarted());
    // After 1.5 s at 100 kHz about 150000 samples are read; SIGTERM must end the run with status 0
    // and a file of more than 10000 and fewer than the 6000000 of the full 60 s.
    QThread::msleep(1500);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const std::optional<DataRecord> record = Read(QStringLiteral("stopped.dat"));
    ASSERT_TRUE(record);
    const auto& lan = std::get<LANDataRecord>(*record);
    ASSERT_TRUE(lan.busA);
    EXPECT_GT(lan.busA->size(), 10000u);
    EXPECT_LT(lan.busA->size(), 6000000u);
}

TEST_F(CliProcess, ConvertRewritesADataFileByteForByte) {
    ASSERT_EQ(Run({"capture", "osc", "-o", "first.dat"}).status, 0);
    const CliRun r = Run({"convert", "first.dat", "second.dat"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QFile a(Path(QStringLiteral("first.dat"))), b(Path(QStringLiteral("second.dat")));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Converting a data file into the same format must give identical bytes.
    EXPECT_EQ(a.readAll(), b.readAll());
}

TEST_F(CliProcess, CapturesLeaveInTheFormatTheirExtensionNames) {
    // The oscilloscope's sine as a table, a sound file and a table on standard output.
    ASSERT_EQ(Run({"capture", "osc", "--channels", "A", "--period", "10us", "-o", "sine.csv"}).status, 0);
    QFile csv(Path(QStringLiteral("sine.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // readLine reads the header line; info then reads the CSV back as an oscilloscope capture with
    // its 10 us period.
    EXPECT_TRUE(csv.readLine().startsWith("time_s,")) << "header";
    const CliRun back = Run({"info", "sine.csv"});
    EXPECT_EQ(back.status, 0) << back.err.toStdString();
    EXPECT_TRUE(back.out.contains(QLatin1String("page: oscilloscope"))) << back.out.toStdString();
    EXPECT_TRUE(back.out.contains(QLatin1String("sample period: 10 us"))) << back.out.toStdString();

    ASSERT_EQ(Run({"capture", "osc", "--channels", "A,B", "--period", "10us", "-o", "sine.wav"}).status, 0);
    QFile wav(Path(QStringLiteral("sine.wav")));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    // The first 44 bytes are the canonical WAV header: RIFF at offset 0, WAVE at 8, and the
    // channel count's low byte at 22.
    const QByteArray riff = wav.read(44);
    EXPECT_EQ(riff.left(4), QByteArray("RIFF"));
    EXPECT_EQ(riff.mid(8, 4), QByteArray("WAVE"));
    EXPECT_EQ(static_cast<std::uint8_t>(riff[22]), 2u) << "two channels";
    // Only where soxi is installed: it must report the sample rate, 100000 for 10 us, and two
    // channels.
    if (!QStandardPaths::findExecutable(QStringLiteral("soxi")).isEmpty()) {
        for (const auto& [option, expected] : {std::pair{"-r", "100000"}, std::pair{"-c", "2"}}) {
            QProcess soxi;
            soxi.start(QStringLiteral("soxi"),
                       {QString::fromLatin1(option), Path(QStringLiteral("sine.wav"))});
            ASSERT_TRUE(soxi.waitForFinished(30000));
            EXPECT_EQ(soxi.readAllStandardOutput().trimmed(), QByteArray(expected)) << option;
        }
    }

    const CliRun out = Run({"capture", "osc", "--channels", "A", "-o", "-"});
    EXPECT_EQ(out.status, 0) << out.err.toStdString();
    EXPECT_TRUE(out.out.startsWith(QLatin1String("time_s,"))) << out.out.left(200).toStdString();
    // Written to standard output with - as the name: more than 1000 lines of CSV.
    EXPECT_GT(out.out.count(QLatin1Char('\n')), 1000);

    // The logic lines as VCD and a sigrok session, decoded again from either as from the data file.
    ASSERT_EQ(Run({"capture", "la", "--rate", "250kHz", "--samples", "200k", "-o", "bus.dat"},
                  {QStringLiteral("QUARVEL_SIM_LINES=protocols")})
                  .status,
              0);
    const QStringList uart{"--line", "A.0", "--baud", "9600"};
    const CliRun fromDat = Run(QStringList{"decode", "uart", "bus.dat"} + uart);
    ASSERT_TRUE(DecodedBytes(fromDat.out, QStringLiteral("A.0")).contains("Hello from Quarvel\r\n"));
    // Each format is written from the data file; the VCD and the sigrok session are decoded again
    // and must give the same CSV as the data file, while the CSV is only checked for being
    // written.
    for (const char* name : {"bus.vcd", "bus.sr", "bus.csv"}) {
        const CliRun convert = Run({"convert", "bus.dat", QString::fromLatin1(name)});
        ASSERT_EQ(convert.status, 0) << name << ": " << convert.err.toStdString();
        if (QString::fromLatin1(name).endsWith(QLatin1String(".csv"))) continue;
        const CliRun decoded = Run(QStringList{"decode", "uart", QString::fromLatin1(name)} + uart);
        EXPECT_EQ(decoded.status, 0) << name << ": " << decoded.err.toStdString();
        EXPECT_EQ(decoded.out, fromDat.out) << name;
    }
    // An analog capture as VCD, a logic one as WAV: refused before anything is written.
    const struct {
        QStringList args;
        const char* file;
    } refused[] = {{{"convert", "bus.dat", "bus.wav"}, "bus.wav"},
                   {{"convert", "sine.csv", "sine.vcd"}, "sine.vcd"}};
    for (const auto& c : refused) {
        const CliRun r = Run(c.args);
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(Path(QString::fromLatin1(c.file)))) << c.file;
    }
}

TEST_F(CliProcess, SigrokReadsTheSessionAsTheDecodeDoes) {
    if (!protocol_reference::HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
    ASSERT_EQ(Run({"capture", "la", "--rate", "250kHz", "--samples", "200k", "-o", "bus.sr"},
                  {QStringLiteral("QUARVEL_SIM_LINES=protocols")})
                  .status,
              0);
    const CliRun ours = Run({"decode", "uart", "bus.sr", "--line", "A.1", "--baud", "9600"});
    ASSERT_EQ(ours.status, 0) << ours.err.toStdString();
    QProcess sigrok;
    sigrok.start(QStringLiteral("sigrok-cli"), {"-i", Path(QStringLiteral("bus.sr")), "-P",
                                                "uart:rx=A.1:baudrate=9600", "-A", "uart=rx-data"});
    ASSERT_TRUE(sigrok.waitForFinished(60000));
    QByteArray theirs;
    // Each non-empty line of sigrok's output ends in the byte as hex; its last word is taken, so
    // their bytes can be compared with ours.
    for (const QByteArray& line : sigrok.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2) theirs.append(static_cast<char>(words.last().toInt(nullptr, 16)));
    }
    const QByteArray decoded = DecodedBytes(ours.out, QStringLiteral("A.1"));
    EXPECT_TRUE(theirs.contains("Hi! 9600 8N1 here\r\n")) << theirs.toStdString();
    // 19 is the length of Hi! 9600 8N1 here\r\n; that slice, from their first H, must appear in
    // our bytes for A.1.
    EXPECT_TRUE(decoded.contains(theirs.mid(theirs.indexOf('H'), 19))) << decoded.toStdString();
}

TEST_F(CliProcess, AWriteCutByTheFileSizeLimitFailsWithStatusThreeAndKeepsTheOldFile) {
    ASSERT_EQ(Run({"capture", "la", "--rate", "250kHz", "--samples", "200k", "-o", "bus.dat"}).status, 0);
    for (const char* name : {"big.dat", "big.csv", "big.vcd", "big.sr"}) {
        QFile old(Path(QString::fromLatin1(name)));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents\n");
        old.close();
        // Files may not grow past 1 KiB in the child; it ignores SIGXFSZ, so the write fails with a reason.
        QProcess p;
        p.setProcessEnvironment(CliEnvironment(home_.path()));
        p.setWorkingDirectory(dir_.path());
        // bash runs the CLI under ulimit -f 1: the script's $0 is the CLI path and $@ the rest, so
        // exec passes them on untouched and the limit holds for the CLI itself.
        p.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral("ulimit -f 1; exec \"$0\" \"$@\""),
                 QStringLiteral(QUARVEL_CLI_PATH), QStringLiteral("convert"), QStringLiteral("bus.dat"),
                 QString::fromLatin1(name)});
        ASSERT_TRUE(p.waitForFinished(60000)) << name;
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 3) << name << ": " << err.toStdString();
        // The message starts with the output name.
        EXPECT_TRUE(err.startsWith(QStringLiteral("quarvel-cli: ") + QLatin1String(name)))
            << err.toStdString();
        // The old file must keep its contents after the failed write.
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("old contents\n")) << name;
        old.close();
        // No entry whose name contains .big, as a hidden name beginning so would, may remain in
        // dir_.
        EXPECT_EQ(
            QDir(dir_.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".big")).size(), 0)
            << name << ": a temporary file is left";
    }
}

// Runs `command` in a mount namespace of its own where `dir` is a tmpfs of one page holding `name` with
// the old contents; afterwards the file's contents are in dir + ".after" and the folder's names in
// dir + ".listing" (beside the tmpfs, so seen from here). False when no namespace can be made here.
bool RunOnAFullDisk(QProcess& p, const QString& dir, const QString& name, const QStringList& command) {
    // Inside the namespace: mount a 4 KiB tmpfs over dir or exit 99, write the old contents into
    // dir/name, run the command, copy the file to dir.after and list dir into dir.listing, both
    // beside the mount so they outlast it, and exit with the command's status.
    static const QString script = QStringLiteral("mount -t tmpfs -o size=4k tmpfs \"$1\" || exit 99\n"
                                                 "dir=$1; name=$2; shift 2\n"
                                                 "printf 'old contents\\n' > \"$dir/$name\" || exit 99\n"
                                                 "\"$@\"; status=$?\n"
                                                 "cat \"$dir/$name\" > \"$dir.after\"\n"
                                                 "ls -A \"$dir\" > \"$dir.listing\"\n"
                                                 "exit $status\n");
    // A user namespace where the user may make one, else a mount namespace of the super-user.
    for (const char* how : {"-rm", "-m"}) {
        QProcess probe;
        probe.start(QStringLiteral("unshare"),
                    {QString::fromLatin1(how), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount -t tmpfs -o size=4k tmpfs \"$0\""), dir});
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit ||
            probe.exitCode() != 0)
            continue;
        // sh gives the script $0 = sh, $1 = dir, $2 = name and the command after them, which the
        // script shifts into $@.
        p.start(QStringLiteral("unshare"),
                QStringList{QString::fromLatin1(how), QStringLiteral("sh"), QStringLiteral("-c"), script,
                            QStringLiteral("sh"), dir, name} +
                    command);
        return true;
    }
    return false;
}

TEST_F(CliProcess, AWriteToAFullDiskFailsWithStatusThreeAndKeepsTheOldFile) {
    ASSERT_EQ(Run({"capture", "la", "--rate", "250kHz", "--samples", "200k", "-o", "bus.dat"}).status, 0);
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("full")));
    const QString full = Path(QStringLiteral("full"));
    const QString cli = QStringLiteral(QUARVEL_CLI_PATH);
    const struct {
        const char* name;
        QStringList args; // after the program; the output is full/<name>
    } cases[] = {
        {"big.dat", {"convert", "bus.dat"}}, {"big.csv", {"convert", "bus.dat"}},
        {"big.vcd", {"convert", "bus.dat"}}, {"big.sr", {"convert", "bus.dat"}},
        {"osc.dat", {"capture", "osc"}},     {"osc.wav", {"capture", "osc"}},
        {"la.sr", {"capture", "la"}},
    };
    for (const auto& c : cases) {
        const QString output = QStringLiteral("full/") + QLatin1String(c.name);
        // capture takes its output after -o, convert as its last argument; either way it is
        // full/<name>, inside the 4 KiB tmpfs.
        QStringList command = QStringList{cli} + c.args;
        command << (c.args.first() == QLatin1String("capture") ? QStringList{"-o", output}
                                                               : QStringList{output});
        QProcess p;
        p.setProcessEnvironment(CliEnvironment(home_.path()));
        p.setWorkingDirectory(dir_.path());
        // Without a namespace the test is skipped at its first case.
        if (!RunOnAFullDisk(p, full, QString::fromLatin1(c.name), command))
            GTEST_SKIP() << "no mount namespace can be made here (unshare)";
        ASSERT_TRUE(p.waitForFinished(60000)) << c.name;
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 3) << c.name << ": " << err.toStdString();
        // The message names the output path, then a colon and the reason.
        EXPECT_TRUE(err.startsWith(QStringLiteral("quarvel-cli: ") + output + QStringLiteral(": ")))
            << c.name << ": " << err.toStdString();
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << c.name << ": " << err.toStdString();
        QFile after(full + QStringLiteral(".after"));
        ASSERT_TRUE(after.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(after.readAll(), QByteArray("old contents\n")) << c.name;
        QFile listing(full + QStringLiteral(".listing"));
        ASSERT_TRUE(listing.open(QIODevice::ReadOnly)) << c.name;
        // The folder must hold only the target's name, so no temporary file is left on the full
        // tmpfs.
        EXPECT_EQ(listing.readAll(), QByteArray(c.name) + '\n') << c.name << ": a temporary file is left";
    }
}

TEST_F(CliProcess, StandardOutputOnAFullDiskFailsWithStatusThree) {
    // Every write to /dev/full fails for lack of space, so each command below, from a capture to
    // --help, meets a failing standard output.
    if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full here";
    ASSERT_EQ(Run({"capture", "la", "--rate", "250kHz", "--samples", "200k", "-o", "bus.dat"},
                  {QStringLiteral("QUARVEL_SIM_LINES=protocols")})
                  .status,
              0);
    const QStringList cases[] = {
        {"capture", "osc", "-o", "-"},
        {"convert", "bus.dat", "-"},
        {"decode", "uart", "bus.dat", "--line", "A.0", "--baud", "9600"},
        {"info", "bus.dat"},
        {"devices"},
        {"--help"},
    };
    for (const QStringList& args : cases) {
        const std::string what = args.join(' ').toStdString();
        QProcess p;
        p.setProcessEnvironment(CliEnvironment(home_.path()));
        p.setWorkingDirectory(dir_.path());
        // Standard output goes to /dev/full; standard error stays a pipe so the message can be
        // read.
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(QUARVEL_CLI_PATH), args);
        ASSERT_TRUE(p.waitForFinished(60000)) << what;
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 3) << what << ": " << err.toStdString();
        // Each must end with status 3 and one line naming standard output.
        EXPECT_TRUE(err.startsWith(QLatin1String("quarvel-cli: standard output: ")))
            << what << ": " << err.toStdString();
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << what << ": " << err.toStdString();
    }
}

} // namespace
} // namespace quarvel

/*
 * Tests the CSV writer and readers for analog traces and logic captures. The checks cover exact
 * bytes per page, the decimals of the axis column, round trips through the readers, and the fault
 * reported for each foreign or damaged table. Traces are built with CsvTrace, written with
 * AnalogCsvBytes or WriteAnalogCsv, and then compared byte for byte or parsed back with
 * ParseAnalogCsv, ParseLogicCsv or LoadLogicCsv. Checks that rely on python3 or sigrok-cli run
 * them as child processes and skip when the tool is absent.
 */
#include "formats/csv_table.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using formats::AnalogExport;
using formats::AnalogPage;
using formats::CsvFault;

namespace {

// Builds an AnalogExport from its page, the axis value of the first row, the spacing between rows
// and the channels, which are moved in.
AnalogExport CsvTrace(AnalogPage page, double first, double step,
                      std::vector<formats::AnalogChannel> channels) {
    AnalogExport t;
    t.page = page;
    t.first = first;
    t.step = step;
    t.channels = std::move(channels);
    return t;
}

// Runs the repository's export_reference.py on a written file and returns its non-empty stdout
// lines. If python3 is not found or the script exits with 3, skipped is set and an empty list is
// returned. Any other nonzero exit fails the calling test, but the output is still returned.
QStringList RunExportReference(const QString& kind, const QString& path, bool& skipped) {
    skipped = false;
    // The system's Python, where the packages the tests list are installed; else the first on the path.
    const QString python = QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                                                 : QStandardPaths::findExecutable("python3");
    if (python.isEmpty()) {
        skipped = true;
        return {};
    }
    QProcess p;
    p.start(python, {QStringLiteral(QUARVEL_SOURCE_DIR "/scripts/export_reference.py"), kind, path});
    EXPECT_TRUE(p.waitForFinished(60000));
    // Exit code 3 is the script's way of saying a package it needs is missing; the caller turns it
    // into a skip, not a failure.
    if (p.exitCode() == 3) {
        skipped = true;
        return {};
    }
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// The expected bytes fix the header (axis name, then each channel as name_unit), CRLF line ends,
// the axis decimals and the shortest form of each value. Channel B's offset of 1 leaves its first
// cell empty, and the row count is the longest channel's offset plus length (3 here). Other pins:
// -inf is written as -inf, 0.30000000000000004 keeps all its digits, and no channels gives only
// the header.
TEST(CsvTable, AnalogTablesAreWrittenByteForByte) {
    const struct {
        const char* what;
        AnalogExport trace;
        QByteArray bytes;
    } cases[] = {
        {"oscilloscope, both channels, B starting a sample late",
         CsvTrace(AnalogPage::Oscilloscope, -2e-6, 1e-6,
                  {{"A", "V", 0, {0.5, -1.25, 3.0}}, {"B", "V", 1, {0.1, 1e-7}}}),
         "time_s,A_V,B_V\r\n"
         "-0.000002000,0.5,\r\n"
         "-0.000001000,-1.25,0.1\r\n"
         "0.000000000,3,1e-07\r\n"},
        {"recorder at a period a little short of a millisecond",
         CsvTrace(AnalogPage::Recorder, 0.0, 0.9984e-3, {{"B", "V", 0, {2.0, 2.25}}}),
         "elapsed_s,B_V\r\n"
         "0.0000000,2\r\n"
         "0.0009984,2.25\r\n"},
        {"spectrum in dBu, a bin width of 24.4140625 Hz",
         CsvTrace(AnalogPage::Spectrum, 0.0, 24.4140625,
                  {{"A", "dBu", 0, {-std::numeric_limits<double>::infinity(), -12.5, 0.30000000000000004}}}),
         "frequency_Hz,A_dBu\r\n"
         "0.00,-inf\r\n"
         "24.41,-12.5\r\n"
         "48.83,0.30000000000000004\r\n"},
        {"no channel on", CsvTrace(AnalogPage::Oscilloscope, 0.0, 1e-3, {}), "time_s\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(formats::AnalogCsvBytes(c.trace), c.bytes);
    }
}

// The step is written with four significant digits. For example 1e-6 becomes 0.000001000 (9
// decimals), 0.9984e-3 needs 7, 1/48000 (about 2.083e-5) needs 8 and 12.207 needs 2. Steps of 1000
// and a step of 0 get no decimals.
TEST(CsvTable, AxisDecimalsWriteTheStepWithFourDigits) {
    const std::pair<double, int> cases[] = {{1e-8, 11}, {1e-6, 9},   {0.9984e-3, 7}, {1.0 / 48000, 8},
                                            {1.0, 3},   {12.207, 2}, {1000.0, 0},    {0.0, 0}};
    for (const auto& [step, decimals] : cases)
        EXPECT_EQ(formats::CsvAxisDecimals(step), decimals) << step;
}

// Time is (index - trigger) / rate, so sample 1 reads 0 and sample 0 reads -0.000001000. CLK is
// bit 0 of bus A (1, 0, 1), the quoted line is bit 1 (0, 1, 1) and B.7 is bit 7 of bus B (1, 0,
// 1). The name with a comma and quotes is wrapped in quotes, with each inner quote doubled.
TEST(CsvTable, LogicTablesHaveOneRowPerSampleAndTheLineNamesQuotedWhereNeeded) {
    const std::uint8_t a[] = {0x01, 0x02, 0x03};
    const std::uint8_t b[] = {0x80, 0x00, 0x80};
    formats::LogicCaptureView v;
    v.sampleRate = 1e6;
    v.busA = a;
    v.busB = b;
    v.lines = {{0, 0, "CLK"}, {0, 1, "data, \"raw\""}, {1, 7, "B.7"}};
    v.trigger = 1;
    EXPECT_EQ(formats::LogicCsvBytes(v), QByteArray("time_s,CLK,\"data, \"\"raw\"\"\",B.7\r\n"
                                                    "-0.000001000,1,0,1\r\n"
                                                    "0.000000000,0,1,0\r\n"
                                                    "0.000001000,1,1,1\r\n"));
}

// Channels must come back equal in name, unit, offset and values. The axis column is rounded to
// its decimals, so first and step are only checked to a thousandth of the step. The page is also
// recognised from the first 64 bytes alone, so a caller can decide before reading the whole file.
TEST(CsvTable, TablesReadBackAsTheyWereWritten) {
    const AnalogExport traces[] = {
        CsvTrace(AnalogPage::Oscilloscope, -5e-6, 1e-6,
                 {{"A", "V", 0, {0.5, -1.25, 3.0, 0.1, 0.2, 0.3}}, {"B", "V", 1, {0.1, 1e-7, 5.0}}}),
        CsvTrace(AnalogPage::Recorder, 0.0, 0.9984e-3, {{"B", "V", 0, {2.0, 2.25, -0.001, 7.0}}}),
        CsvTrace(AnalogPage::Spectrum, 0.0, 24.4140625,
                 {{"A", "dBu", 0, {-3.0, -12.5}}, {"B", "V", 0, {0.0, 1.5}}}),
        CsvTrace(AnalogPage::Spectrum, 0.0, 12.5, {{"A", "dB", 0, {0.0, -40.25, -60.0}}}),
    };
    for (const AnalogExport& t : traces) {
        const QByteArray bytes = formats::AnalogCsvBytes(t);
        SCOPED_TRACE(bytes.left(200).toStdString());
        EXPECT_EQ(formats::AnalogCsvPage(bytes.left(64)), t.page);
        const formats::AnalogCsvRead read = formats::ParseAnalogCsv(bytes, 1000);
        ASSERT_TRUE(read.trace.has_value()) << int(read.fault);
        EXPECT_EQ(read.trace->page, t.page);
        EXPECT_EQ(read.trace->channels, t.channels);
        EXPECT_NEAR(read.trace->first, t.first, t.step * 1e-3);
        EXPECT_NEAR(read.trace->step, t.step, t.step * 1e-3);
        // LF line ends read the same.
        QByteArray lf = bytes;
        lf.replace("\r\n", "\n");
        EXPECT_EQ(formats::ParseAnalogCsv(lf, 1000).trace->channels, t.channels);
    }
}

TEST(CsvTable, TablesThisProgramDidNotWriteAreRefusedWithTheReason) {
    const struct {
        const char* what;
        QByteArray bytes;
        CsvFault fault;
        std::int64_t line;
    } cases[] = {
        {"empty", "", CsvFault::NotOurs, 0},
        {"another program's header", "Time,Volts\r\n0,1\r\n1,2\r\n", CsvFault::NotOurs, 0},
        {"a logic table", "time_s,A.0\r\n0,1\r\n1,0\r\n", CsvFault::NotOurs, 0},
        {"B before A", "time_s,B_V,A_V\r\n0,1,1\r\n1,2,2\r\n", CsvFault::NotOurs, 0},
        {"A twice", "time_s,A_V,A_V\r\n0,1,1\r\n1,2,2\r\n", CsvFault::NotOurs, 0},
        {"decibels on the oscilloscope", "time_s,A_dBu\r\n0,1\r\n1,2\r\n", CsvFault::NotOurs, 0},
        {"a word for a value", "time_s,A_V\r\n0,1\r\n1,two\r\n", CsvFault::BadRow, 3},
        {"a decimal comma", "time_s,A_V\r\n0,1\r\n1,2,5\r\n", CsvFault::BadRow, 3},
        {"a cell short", "time_s,A_V,B_V\r\n0,1,1\r\n1,2\r\n", CsvFault::BadRow, 3},
        {"no time", "time_s,A_V\r\n,1\r\n1,2\r\n", CsvFault::BadRow, 2},
        {"a gap inside a channel", "time_s,A_V\r\n0,1\r\n1,\r\n2,3\r\n", CsvFault::BadRow, 4},
        {"one row", "time_s,A_V\r\n0,1\r\n", CsvFault::Uneven, 0},
        {"time going back", "time_s,A_V\r\n1,1\r\n0,2\r\n", CsvFault::Uneven, 0},
        {"uneven steps", "time_s,A_V\r\n0,1\r\n1,2\r\n3,3\r\n", CsvFault::Uneven, 0},
        {"more rows than the page holds", "time_s,A_V\r\n0,1\r\n1,2\r\n2,3\r\n3,4\r\n", CsvFault::TooLong, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const formats::AnalogCsvRead read = formats::ParseAnalogCsv(c.bytes, 3);
        EXPECT_FALSE(read.trace.has_value());
        EXPECT_EQ(read.fault, c.fault);
        EXPECT_EQ(read.line, c.line);
    }
}

// Python's csv module and numpy.loadtxt read every cell as written: the numbers equal the trace's exactly.
TEST(CsvTable, PythonCsvAndNumpyReadEveryValue) {
    QTemporaryDir dir;
    const struct {
        const char* file;
        AnalogExport trace;
        const char* header;
    } cases[] = {
        {"osc.csv",
         CsvTrace(AnalogPage::Oscilloscope, -3e-6, 1e-6,
                  {{"A", "V", 0, {0.1, -2.5, 1e-9, 4.75, 1.0 / 3}},
                   {"B", "V", 0, {3.0, 0.0, -0.003, 12.0, 2.0 / 3}}}),
         "header time_s|A_V|B_V"},
        {"spectrum.csv",
         CsvTrace(AnalogPage::Spectrum, 0.0, 24.4140625, {{"A", "dBu", 0, {-3.0, -12.5, 1.0 / 7}}}),
         "header frequency_Hz|A_dBu"},
    };
    // Each trace is written to a file and read by the script. The script prints the csv module's
    // header joined by |, then one line per row, then numpy's row and column count, then whether
    // numpy's values equal the csv module's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(c.file);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(formats::WriteAnalogCsv(f, c.trace));
        }
        bool skipped = false;
        const QStringList lines = RunExportReference("csv", path, skipped);
        if (skipped) GTEST_SKIP() << "python3 or numpy not installed";
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines[0], c.header);
        const auto rows = c.trace.Rows();
        EXPECT_TRUE(lines.contains(QString("numpy %1 %2").arg(rows).arg(c.trace.channels.size() + 1)));
        EXPECT_TRUE(lines.contains("numpy-equal 1"));
        for (std::int64_t i = 0; i < rows; ++i) {
            // Rows follow the header line; each carries a four-character prefix before its
            // comma-separated cells. Value cells must equal the written doubles exactly, so
            // shortest-form output must round-trip values such as 1/3; only the rounded time
            // column gets a tolerance.
            const QStringList cells = lines[int(i) + 1].mid(4).split(',');
            ASSERT_EQ(cells.size(), qsizetype(c.trace.channels.size() + 1));
            EXPECT_NEAR(cells[0].toDouble(), c.trace.first + double(i) * c.trace.step, c.trace.step * 1e-3);
            for (size_t k = 0; k < c.trace.channels.size(); ++k)
                EXPECT_EQ(cells[qsizetype(k) + 1].toDouble(), c.trace.channels[k].values[size_t(i)]);
        }
    }
}

// sigrok-cli's CSV input reads the logic table: the line names, the rate from the time column and every
// sample.
TEST(CsvTable, SigrokCliReadsTheLogicTable) {
    // sigrok-cli reads a time column and two logic columns and prints bits. The rate comes from
    // the 0.5 µs time spacing. CLK is bit 0 of 01, 02, 03, 00, 01, giving 10101; DATA is bit 1,
    // giving 01100.
    const QString sigrok = QStandardPaths::findExecutable("sigrok-cli");
    if (sigrok.isEmpty()) GTEST_SKIP() << "sigrok-cli not installed";
    const std::uint8_t a[] = {0x01, 0x02, 0x03, 0x00, 0x01};
    formats::LogicCaptureView v;
    v.sampleRate = 2e6;
    v.busA = a;
    v.lines = {{0, 0, "CLK"}, {0, 1, "DATA"}};
    v.trigger = 2;
    QTemporaryDir dir;
    const QString path = dir.filePath("lines.csv");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(formats::WriteLogicCsv(f, v));
    }
    QProcess p;
    p.start(sigrok, {"-I", "csv:column_formats=t,2l", "-i", path, "-O", "bits"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Both streams are searched, so the checks do not depend on which stream sigrok-cli prints to.
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    EXPECT_TRUE(out.contains("at 2 MHz")) << out.toStdString();
    EXPECT_TRUE(out.contains("CLK:10101")) << out.toStdString();
    EXPECT_TRUE(out.contains("DATA:01100")) << out.toStdString();
}

// A logic table read back is the capture written: names, rate, trigger and every sample.
TEST(CsvTable, LogicTablesReadBackAsTheyWereWritten) {
    // Bus A steps by 7 per sample and bus B by one every third sample, so each bit toggles at its
    // own rhythm.
    std::vector<std::uint8_t> a(300), b(300);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<std::uint8_t>(i * 7);
        b[i] = static_cast<std::uint8_t>(i / 3);
    }
    const struct {
        const char* what;
        double rate;
        std::vector<formats::LogicLine> lines;
        std::optional<std::int64_t> trigger;
    } cases[] = {
        {"eight lines of A, untriggered",
         1e6,
         {{0, 0, "A.0"},
          {0, 1, "A.1"},
          {0, 2, "A.2"},
          {0, 3, "A.3"},
          {0, 4, "A.4"},
          {0, 5, "A.5"},
          {0, 6, "A.6"},
          {0, 7, "A.7"}},
         std::nullopt},
        {"three named lines at 24 MHz, triggered",
         24e6,
         {{0, 0, "CLK"}, {0, 3, "data, \"raw\""}, {1, 1, "B.1"}},
         100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        formats::LogicCaptureView v;
        v.sampleRate = c.rate;
        v.busA = a;
        v.busB = b;
        v.lines = c.lines;
        v.trigger = c.trigger;
        // The first 64 bytes are enough to recognise a logic table.
        EXPECT_TRUE(formats::IsLogicCsvHeader(formats::LogicCsvBytes(v).left(64)));
        const formats::LogicImportResult r = formats::ParseLogicCsv(formats::LogicCsvBytes(v));
        ASSERT_TRUE(r.capture.has_value()) << r.detail.toStdString();
        EXPECT_NEAR(r.capture->sampleRate, c.rate, c.rate * 1e-6);
        EXPECT_EQ(r.capture->trigger, c.trigger);
        ASSERT_EQ(r.capture->names.size(), qsizetype(c.lines.size()));
        ASSERT_EQ(r.capture->busA.size(), a.size());
        // Lines read back are packed in file order into bit k of bus A, so a file of eight lines
        // or fewer yields an empty bus B.
        EXPECT_EQ(r.capture->busB.size(), c.lines.size() > 8 ? a.size() : 0u);
        for (size_t k = 0; k < c.lines.size(); ++k) {
            EXPECT_EQ(r.capture->names[qsizetype(k)], c.lines[k].name);
            // Line k of the file is line k of the capture read: A.k for the first eight.
            const auto& src = c.lines[k].bus == 0 ? a : b;
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_EQ((r.capture->busA[i] >> k) & 1, (src[i] >> c.lines[k].bit) & 1) << k << " at " << i;
        }
    }
}

TEST(CsvTable, LogicTablesThatDoNotFitAreRefused) {
    using formats::LogicImportFault;
    // A header of 17 named lines with rows of all 0 and all 1, so only the line count is wrong; 17
    // is one more than two 8-bit buses hold.
    QByteArray seventeen = "time_s";
    for (int i = 0; i < 17; ++i)
        seventeen += ",L" + QByteArray::number(i);
    seventeen += "\r\n0" + QByteArray(",0").repeated(17) + "\r\n1" + QByteArray(",1").repeated(17) + "\r\n";
    const struct {
        const char* what;
        QByteArray bytes;
        LogicImportFault fault;
    } cases[] = {
        {"an analog table", "time_s,A_V\r\n0,1\r\n1,2\r\n", LogicImportFault::Damaged},
        {"another header", "t,CLK\r\n0,1\r\n1,0\r\n", LogicImportFault::Damaged},
        {"an open quote", "time_s,\"CLK\r\n0,1\r\n1,0\r\n", LogicImportFault::Damaged},
        {"seventeen lines", seventeen, LogicImportFault::TooManyLines},
        {"a level of 2", "time_s,CLK\r\n0,1\r\n1,2\r\n", LogicImportFault::Damaged},
        {"a cell short", "time_s,CLK,D\r\n0,1,0\r\n1,1\r\n", LogicImportFault::Damaged},
        {"one sample", "time_s,CLK\r\n0,1\r\n", LogicImportFault::Damaged},
        {"uneven times", "time_s,CLK\r\n0.000,1\r\n0.001,0\r\n0.005,1\r\n0.006,0\r\n",
         LogicImportFault::Damaged},
        {"time going back", "time_s,CLK\r\n1,1\r\n0,0\r\n", LogicImportFault::Damaged},
        {"one sample a second", "time_s,CLK\r\n0,1\r\n1,0\r\n", LogicImportFault::RateOutOfRange},
        {"a gigahertz", "time_s,CLK\r\n0.000000000,1\r\n0.000000001,0\r\n", LogicImportFault::RateOutOfRange},
    };
    // Each case is refused with no capture. A rate of 1 Hz and of 1 GHz are both out of range;
    // every other defect, from a foreign header to an unterminated quote or a level of 2, is
    // reported as Damaged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const formats::LogicImportResult r = formats::ParseLogicCsv(c.bytes);
        EXPECT_FALSE(r.capture.has_value());
        EXPECT_EQ(r.fault, c.fault);
    }
}

// From a file: mapped and read as from its bytes; a file that is not there says why.
TEST(CsvTable, LogicTablesLoadFromFiles) {
    QTemporaryDir dir;
    const QString path = dir.filePath("lines.csv");
    // Times of -1 ms, 0 and 1 ms give a rate of 1000 Hz and a trigger at index 1, the sample at
    // time 0. CLK and DATA pack into bits 0 and 1 as 0x01, 0x02, 0x03.
    const QByteArray bytes = "time_s,CLK,DATA\r\n-0.0010,1,0\r\n0.0000,0,1\r\n0.0010,1,1\r\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const formats::LogicImportResult r = formats::LoadLogicCsv(path);
    ASSERT_TRUE(r.capture.has_value()) << r.detail.toStdString();
    EXPECT_EQ(r.capture->names, QStringList({"CLK", "DATA"}));
    EXPECT_DOUBLE_EQ(r.capture->sampleRate, 1000.0);
    EXPECT_EQ(r.capture->trigger, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(r.capture->busA.begin(), r.capture->busA.end()),
              (std::vector<std::uint8_t>{0x01, 0x02, 0x03}));
    // A missing file is Unreadable and carries a non-empty detail text.
    const formats::LogicImportResult missing = formats::LoadLogicCsv(dir.filePath("none.csv"));
    EXPECT_FALSE(missing.capture.has_value());
    EXPECT_EQ(missing.fault, formats::LogicImportFault::Unreadable);
    EXPECT_FALSE(missing.detail.isEmpty());
}

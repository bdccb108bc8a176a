/*
 * Checks the data-file format from end to end. Reference records for the oscilloscope, spectrum,
 * recorder and logic-analyser pages are written and compared with reference bytes, then read back
 * field by field through ParseDataFile, LoadDataFile and SaveDataFile. Reading is tried on
 * variants the reader must tolerate, such as unknown blocks, a shorter header and trailing bytes,
 * whose skipped parts are counted. It is also tried on damaged or out-of-range files, which must
 * be refused with a fault kind, a named field and a message, and on seeded random mutations. The
 * global allocation operators are replaced in this binary so that the mutation test can measure
 * the largest single allocation a parse makes; the two atomics are shared state that the test
 * resets and arms around each parse only.
 */
#include "frame/data_file.h"
#include "frame/remarks.h"
#include "language/message_texts.h"

#include "support/damaged_text_files.h"
#include "support/data_file_damage.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <random>
#include <unistd.h>

using namespace quarvel;

// The largest single allocation while a counter is armed: the reader must never ask for more than a small
// multiple of the file it reads, whatever counts the file claims.
namespace {
// While this is false, NoteAllocation returns at once, so allocations made by the test itself and
// by gtest are not measured.
std::atomic<bool> gTrackAllocations{false};
// Running maximum of the requested sizes since the last reset. It only grows while armed, so it
// must be set to zero before each measured call.
std::atomic<std::size_t> gLargestAllocation{0};
void NoteAllocation(std::size_t size) {
    if (!gTrackAllocations.load(std::memory_order_relaxed)) return;
    std::size_t seen = gLargestAllocation.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads seen with the current value. The loop therefore
    // ends once a value at least as large is stored, either by this call or by another thread. For
    // example, with seen at 100 and size 64 nothing is written.
    while (size > seen && !gLargestAllocation.compare_exchange_weak(seen, size)) {
    }
}
} // namespace

// Every new expression in the program passes through NoteAllocation, which is what lets the
// mutation test bound what the reader asks for.
void* operator new(std::size_t size) {
    NoteAllocation(size);
    // malloc(0) may return null, which would be thrown as bad_alloc; asking for one byte keeps a
    // zero-size new returning a usable pointer.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    NoteAllocation(size);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The replaced new operators take their memory from malloc, so every delete form frees with free;
// the sized forms ignore the size for the same reason.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Sets only the five fields the reference records use; every other member of TRSignalParams keeps
// its default.
TRSignalParams Params(double uc, double uv, double umax, double umin, double f) {
    TRSignalParams p;
    p.Uc = uc;
    p.Uv = uv;
    p.Umax = umax;
    p.Umin = umin;
    p.F = f;
    return p;
}

// The records the reference script writes, built here from the same values.
OscDataRecord OscReference() {
    OscDataRecord r;
    r.OscSamplePeriod = 2e-6;
    r.sbOscOnCh2 = true;
    r.knOscCh1 = 3;
    r.knOscCh2 = 5;
    r.OscTriggerLevelCh1 = 0.5;
    r.OscTriggerLevelCh2 = -0.25;
    // -4e-6 is two sample periods of 2e-6 before zero.
    r.firstXCh2 = -4e-6;
    r.left = {5.0, -5.0};
    r.right = {2.5, -2.5};
    // Maximum first, minimum second, the order AxisLimits::Usable requires.
    r.bottom = {14.384, -0.016};
    r.SignalParamsCh2 = Params(0.01, 0.35, 0.5, -0.5, 1000.0);
    // The remark is held with \r\n line ends, as the file stores them.
    r.remark = "Channel B only\r\nsecond line\r\nthird line";
    // Only channel B has samples, so the reader must report channel A as absent.
    r.ch2 = std::vector<double>{0.0, 0.5, -0.5, 0.25, -0.25, 0.125, 1.0, -1.0};
    return r;
}

FFTDataRecord FFTReference() {
    FFTDataRecord r;
    r.FFTSampleRate = 1e6;
    r.cbFFTZoom = 2;
    r.sbFFTOnCh1 = true;
    r.spbtFFTCh1dB = true;
    r.spbtFFTCh20dB = true;
    r.knFFTCh1 = 4;
    r.knFFTCh2 = 6;
    r.left = {0.0, -100.0};
    r.right = {1.0, 0.0};
    r.bottom = {500.0, 0.0};
    r.SignalParamsCh1 = Params(0.1, 0.2, 0.3, -0.3, 1000.0);
    r.FFTResults = {1.0, 0.0, 0.75, 0.0, 1000.0, 0.0};
    r.cbFFTKNIMax = true;
    // Seven texts, the last two empty, so that empty fields are written and read as well.
    r.texts = {"1000", "0.12 %", "0.03 %", "1.00 kHz", "123456789", "", ""};
    std::vector<double> spectrum;
    // There are 513 points from 0 to 1 in steps of 1/512. That is 1024/2 + 1, the length the
    // reader test maps back to 1024 samples.
    for (int i = 0; i < 513; ++i)
        spectrum.push_back(i / 512.0);
    r.ch1 = spectrum;
    return r;
}

RecDataRecord RecReference() {
    RecDataRecord r;
    r.RecRealPeriod = 1.0;
    r.sbRecOnCh1 = r.sbRecOnCh2 = true;
    r.knRecTimeDiv = 10;
    r.knRecCh1 = 2;
    r.knRecCh2 = 3;
    r.left = {5.0, -5.0};
    r.right = {5.0, -5.0};
    // The bottom axis is in days: 2/86400 is two seconds.
    r.bottom = {2.0 / 86400, 0.0};
    r.lbRecRunTime = "00:00:01:000";
    r.readouts = {"1.50 V", "1.00 V", "1.25 V", "-1.00 V", "-2.00 V", "-1.50 V"};
    // Indices 2 and 6 are reported as slots 3 and 7. Their times, 0.5 s and 1.5 s, are converted
    // to days.
    r.markers[2] = {true, "start", 0x0000FF, 0.5 / 86400};
    r.markers[6] = {true, "end of run", 0xFF0000, 1.5 / 86400};
    r.remark = "Recorder";
    r.ch1 = std::vector<double>{1.0, 2.0};
    r.ch2 = std::vector<double>{-1.0, -2.0};
    return r;
}

LANDataRecord LANReference() {
    LANDataRecord r;
    r.LANCaptureFs = 1e6;
    r.cbLANZoom = 1;
    r.sbLANModeBusA = true;
    r.modeCode = 6;
    r.lan_use_ch_mask = 1;
    r.timeUnit = 1000.0;
    r.bottom = {1.5, 0.0};
    // Two buses of five bytes each.
    r.busA = TDataBus{0x01, 0x02, 0x04, 0x08, 0x10};
    r.busB = TDataBus{0xF0, 0x0F, 0xAA, 0x55, 0x00};
    return r;
}

// Parses the bytes and returns the record of the expected page. On a refusal it records a failure
// with the refusal text and returns a default record, so the calling test carries on with its
// other checks.
template <class Record> Record ReadAs(const QByteArray& bytes) {
    DataFileRead read = ParseDataFile(bytes);
    EXPECT_TRUE(read.record.has_value()) << read.refusal.toStdString();
    if (!read.record) return {};
    EXPECT_TRUE(std::holds_alternative<Record>(*read.record));
    return std::get<Record>(std::move(*read.record));
}

} // namespace

// The whole file is compared, so any difference in field order, offset or padding fails.
TEST(DataFileWriter, ReproducesTheReferenceFilesByteForByte) {
    EXPECT_EQ(DataFileBytes(OscReference()), ReferenceBytes(kOscReference));
    EXPECT_EQ(DataFileBytes(FFTReference()), ReferenceBytes(kFFTReference));
    EXPECT_EQ(DataFileBytes(RecReference()), ReferenceBytes(kRecReference));
    EXPECT_EQ(DataFileBytes(LANReference()), ReferenceBytes(kLANReference));
}

TEST(DataFileWriter, MarkerPositionsFollowTheNamedFieldsAfterAFlag) {
    // Oscilloscope: flag at 182, the two times (seconds) at 183 and 191; spectrum: 273, 274, 282 (hertz).
    // Files without them hold zeros there and read as having no markers.
    OscDataRecord osc = OscReference();
    FFTDataRecord fft = FFTReference();
    // The unchanged references hold zeros at the marker offsets and must read as having no
    // markers. That is what lets them serve as the base for the expected bytes below.
    EXPECT_FALSE(ReadAs<OscDataRecord>(DataFileBytes(osc)).markers.has_value());
    EXPECT_FALSE(ReadAs<FFTDataRecord>(DataFileBytes(fft)).markers.has_value());
    osc.markers = std::array<double, 2>{-2.5e-6, 1e-3};
    fft.markers = std::array<double, 2>{1000.0, 0.5};
    struct Case {
        QByteArray bytes, reference;
        int at;
        double first, second;
    };
    const Case cases[] = {
        {DataFileBytes(osc), ReferenceBytes(kOscReference), 182, -2.5e-6, 1e-3},
        {DataFileBytes(fft), ReferenceBytes(kFFTReference), 273, 1000.0, 0.5},
    };
    for (const Case& c : cases) {
        QByteArray expected = c.reference;
        // The expected file is the reference with only the flag set to 1 and the two doubles put
        // at the flag's offset plus 1 and plus 9. Adding markers must change nothing else.
        expected[c.at] = 1;
        PutF64(expected, c.at + 1, c.first);
        PutF64(expected, c.at + 9, c.second);
        EXPECT_EQ(c.bytes, expected) << c.at;
    }
    // The markers also survive a write and a read.
    EXPECT_EQ(ReadAs<OscDataRecord>(DataFileBytes(osc)).markers, osc.markers);
    EXPECT_EQ(ReadAs<FFTDataRecord>(DataFileBytes(fft)).markers, fft.markers);
}

TEST(DataFileWriter, CutsShortTextsToTheirField) {
    RecDataRecord r = RecReference();
    r.lbRecRunTime = "0123456789ABCDEF";
    const QByteArray bytes = DataFileBytes(r);
    // Byte 72 holds the length, 12, and bytes 73 to 84 hold the characters. The 16-character run
    // time keeps its first 12, and reading returns the same 12.
    EXPECT_EQ(static_cast<unsigned char>(bytes[72]), 12);
    EXPECT_EQ(bytes.mid(73, 12), QByteArray("0123456789AB"));
    EXPECT_EQ(ReadAs<RecDataRecord>(bytes).lbRecRunTime, QByteArray("0123456789AB"));
}

TEST(DataFileReader, OscilloscopeWithOnlyChannelB) {
    const OscDataRecord r = ReadAs<OscDataRecord>(ReferenceBytes(kOscReference));
    EXPECT_FALSE(r.ch1.has_value());
    ASSERT_TRUE(r.ch2.has_value());
    EXPECT_EQ(*r.ch2, *OscReference().ch2);
    EXPECT_EQ(r.OscSamplePeriod, 2e-6);
    EXPECT_EQ(r.firstXCh2, -4e-6);
    EXPECT_EQ(r.bottom, (AxisLimits{14.384, -0.016}));
    EXPECT_EQ(r.SignalParamsCh2.F, 1000.0);
    // RemarkFromFile turns the file's \r\n line ends into \n, so splitting gives back the three
    // lines.
    EXPECT_EQ(RemarkFromFile(r.remark).split(QLatin1Char('\n')),
              QStringList({"Channel B only", "second line", "third line"}));
}

TEST(DataFileReader, SpectrumOf513ValuesCameFrom1024Samples) {
    const FFTDataRecord r = ReadAs<FFTDataRecord>(ReferenceBytes(kFFTReference));
    ASSERT_TRUE(r.ch1.has_value());
    EXPECT_EQ(r.ch1->size(), 513u);
    // 513 = 1024/2 + 1, so a spectrum of that length came from 1024 samples.
    EXPECT_EQ(FFTSampleCountOf(r.ch1->size()), 1024);
    EXPECT_EQ(r.texts[4], QByteArray("123456789"));
    EXPECT_TRUE(r.spbtFFTCh20dB);
    EXPECT_FALSE(r.ch2.has_value());
}

TEST(DataFileReader, RecorderTimesInDaysAndMarkersInTheirSlots) {
    const RecDataRecord r = ReadAs<RecDataRecord>(ReferenceBytes(kRecReference));
    // A period of 1 s is a step of 1/86400 day. Channel 1 starts at 0 and channel 2 half a step
    // later, at 0.5/86400.
    const double step = RecSampleStepDays(r.RecRealPeriod);
    EXPECT_DOUBLE_EQ(RecFirstXDays(r, 1), 0.0);
    EXPECT_DOUBLE_EQ(RecFirstXDays(r, 1) + step, 1.0 / 86400);
    EXPECT_DOUBLE_EQ(RecFirstXDays(r, 2), 0.5 / 86400);
    EXPECT_DOUBLE_EQ(RecFirstXDays(r, 2) + step, 1.5 / 86400);
    std::vector<int> used;
    // Slots are listed numbered from one, so indices 2 and 6 appear as 3 and 7.
    for (int i = 0; i < datafile::kRecMarkerSlots; ++i)
        if (r.markers[static_cast<size_t>(i)].used) used.push_back(i + 1);
    EXPECT_EQ(used, (std::vector<int>{3, 7}));
    EXPECT_EQ(r.markers[2], (RecFileMarker{true, "start", 0x0000FF, 0.5 / 86400}));
    EXPECT_EQ(r.markers[6], (RecFileMarker{true, "end of run", 0xFF0000, 1.5 / 86400}));
}

TEST(DataFileReader, ChannelBAloneStartsAtZero) {
    RecDataRecord r = RecReference();
    // Without channel A, channel B starts at zero instead of half a step later.
    r.ch1.reset();
    const RecDataRecord back = ReadAs<RecDataRecord>(DataFileBytes(r));
    EXPECT_EQ(RecFirstXDays(back, 2), 0.0);
}

TEST(DataFileReader, LogicAnalyserWithBothBuses) {
    const LANDataRecord r = ReadAs<LANDataRecord>(ReferenceBytes(kLANReference));
    EXPECT_EQ(r.busA, LANReference().busA);
    EXPECT_EQ(r.busB, LANReference().busB);
    EXPECT_EQ(r.timeUnit, 1000.0);
    EXPECT_EQ(r.modeCode, 6);
}

TEST(DataFileReader, RoundTripGivesTheSameBytes) {
    // Parsing each reference and writing it again must give the reference back, so the reader
    // keeps every field the writer needs.
    for (const QByteArray& reference : References()) {
        const DataFileRead read = ParseDataFile(reference);
        ASSERT_TRUE(read.record.has_value()) << read.refusal.toStdString();
        EXPECT_EQ(DataFileBytes(*read.record), reference);
    }
}

TEST(DataFileReader, RemarkKeepsItsLines) {
    const QString text = QStringLiteral("first\nсекунда\nthird");
    const QByteArray bytes = RemarkToFile(text);
    // Two \n become two \r\n in the file. The non-ASCII line checks that the text survives the
    // conversion both ways.
    EXPECT_EQ(bytes.count("\r\n"), 2);
    EXPECT_EQ(RemarkFromFile(bytes), text);
}

// A remark of megabytes is cut before the memo gets it: the file's data still load.
TEST(DataFileReader, LongRemarkIsCutForTheMemo) {
    // 3 << 20 is 3 MiB of 'r'. The converted remark comes out exactly kRemarkFileLimit characters
    // long.
    const QString remark = RemarkFromFile(QByteArray(3 << 20, 'r'));
    EXPECT_EQ(remark.size(), kRemarkFileLimit);
}

TEST(DataFileReader, Accepts) {
    struct Case {
        const char* what;
        std::function<QByteArray()> bytes;
    };
    const QByteArray osc = ReferenceBytes(kOscReference);
    const Case cases[] = {
        {"unknown block after the remark",
         [&] {
             QByteArray b = osc;
             QByteArray unknown("\x55\x08\x00\x00\x00xyz", 8);
             // Inserting at kOscDataAt places the block after the remark and before the channel
             // data.
             return b.insert(kOscDataAt, unknown);
         }},
        {"another page's block after the remark",
         [&] {
             QByteArray b = osc;
             QByteArray other("\x91\x11\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\xF0\x3F", 17);
             return b.insert(kOscDataAt, other);
         }},
        {"version byte not 16",
         [&] {
             QByteArray b = osc;
             // Offset 5 holds the version byte; any value there is read.
             b[5] = 7;
             return b;
         }},
        {"shorter header with its time base",
         [&] {
             QByteArray b = osc;
             // Keeps bytes 0 to 13, dropping the rest of the header up to offset 1206, and writes
             // 14 as the header size at offset 1. The sample period at offset 6 stays inside the
             // shortened header.
             b.remove(14, 1206 - 14);
             PutU32(b, 1, 14);
             return b;
         }},
    };
    for (const Case& c : cases) {
        const DataFileRead read = ParseDataFile(c.bytes());
        EXPECT_TRUE(read.record.has_value()) << c.what << ": " << read.refusal.toStdString();
    }
    // The shorter header reads zero beyond its end, and the data still arrive.
    const OscDataRecord r = ReadAs<OscDataRecord>(cases[3].bytes());
    // 2e-6 lies within the 14 bytes kept. knOscCh2, past the header's new end, reads as zero, and
    // the eight channel B samples still load.
    EXPECT_EQ(r.OscSamplePeriod, 2e-6);
    EXPECT_EQ(r.knOscCh2, 0);
    EXPECT_EQ(r.ch2->size(), 8u);
}

// What a file held beyond what its page reads (blocks skipped by their size, bytes after the end block) is
// counted, so that the user hears of it; the file still opens, as the format lets it.
TEST(DataFileReader, CountsWhatItDidNotRead) {
    const QByteArray osc = ReferenceBytes(kOscReference);
    const QByteArray unknownBlock("\x55\x08\x00\x00\x00xyz", 8);
    const QByteArray otherPagesBlock("\x91\x11\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\xF0\x3F",
                                     17);
    const QByteArray endBlock(5, '\0');
    struct Case {
        const char* what;
        QByteArray bytes;
        std::uint32_t skipped;
        std::uint64_t after;
    };
    // The cases and their counts are these. In "only blocks…", the channel data and the end block
    // are replaced by two unread blocks and a new end block, giving 2 skipped and nothing after. A
    // second 5-byte end block after the real end counts as 5 bytes after the end, not as a block.
    // "both" gives one skipped block plus the two bytes of "\r\n".
    const Case cases[] = {
        {"as written", osc, 0, 0},
        {"an unknown block", QByteArray(osc).insert(kOscDataAt, unknownBlock), 1, 0},
        {"another page's block", QByteArray(osc).insert(kOscDataAt, otherPagesBlock), 1, 0},
        {"only blocks the page does not read",
         osc.left(kOscDataAt) + unknownBlock + otherPagesBlock + endBlock, 2, 0},
        {"junk after the end", osc + "junk", 0, 4},
        {"two end blocks", osc + endBlock, 0, 5},
        {"both", QByteArray(osc).insert(kOscDataAt, unknownBlock) + "\r\n", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DataFileRead read = ParseDataFile(c.bytes);
        ASSERT_TRUE(read.record.has_value()) << read.refusal.toStdString();
        EXPECT_EQ(read.skippedBlocks, c.skipped);
        EXPECT_EQ(read.bytesAfterEnd, c.after);
    }
}

TEST(DataFileReader, RefusesDamagedFiles) {
    // Each damaged case must be refused and must carry a non-empty reason.
    for (const RefusalCase& c : RefusalCases()) {
        const DataFileRead read = ParseDataFile(c.bytes());
        EXPECT_FALSE(read.record.has_value()) << c.what;
        EXPECT_FALSE(read.refusal.isEmpty()) << c.what;
    }
}

// A rate or period is believed within what the device can be set to, its limits included.
TEST(DataFileReader, RatesAndPeriodsWithinTheDevice) {
    struct Case {
        QByteArray file;
        double value;
        const char* refusal; // empty: read
    };
    const QByteArray osc = ReferenceBytes(kOscReference), fft = ReferenceBytes(kFFTReference);
    const QByteArray rec = ReferenceBytes(kRecReference), lan = ReferenceBytes(kLANReference);
    // Offset 6 holds the rate or period in all four files. The lowest rate accepted is 24e6/65536,
    // about 366.21 Hz, so 366 Hz is refused. 24000001 is refused too, though its message, at six
    // significant digits, reads 2.4e+07.
    const Case cases[] = {
        {lan, 24e6 / 65536, ""},
        {lan, 24e6, ""},
        {lan, 1e300, "capture rate 1e+300 Hz is beyond the device"},
        {lan, 366.0, "capture rate 366 Hz is beyond the device"},
        {lan, 24000001.0, "capture rate 2.4e+07 Hz is beyond the device"},
        {osc, 1.0 / 24e6, ""},
        {osc, 131070.0, ""},
        {osc, 1e-300, "sample period 1e-300 s is beyond the device"},
        {osc, 1e300, "sample period 1e+300 s is beyond the device"},
        {fft, 1.0, ""},
        {fft, 0.5, "sample rate 0.5 Hz is beyond the device"},
        {fft, 1e300, "sample rate 1e+300 Hz is beyond the device"},
        {rec, 3600.0, ""},
        {rec, 1e300, "recording period 1e+300 s is beyond the device"},
    };
    for (const Case& c : cases) {
        QByteArray b = c.file;
        PutF64(b, 6, c.value);
        const DataFileRead read = ParseDataFile(b);
        EXPECT_EQ(read.refusal.toStdString(), c.refusal) << c.value;
        // A record comes back exactly when no refusal is given.
        EXPECT_EQ(read.record.has_value(), *c.refusal == '\0') << c.value;
    }
}

// Figures no measurement gives are refused with the name of the field that holds them; the largest figures
// a page can show are read.
TEST(DataFileReader, ImpossibleValuesAreRefusedByName) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const QByteArray osc = ReferenceBytes(kOscReference), fft = ReferenceBytes(kFFTReference);
    const QByteArray rec = ReferenceBytes(kRecReference), lan = ReferenceBytes(kLANReference);
    const qsizetype fftDataAt = 1297 + 9;
    const qsizetype recMarker7Time = 142 * 7 + 3 + 134;
    struct Case {
        QByteArray file;
        qsizetype at;
        double value;
        const char* figure; // empty: read
    };
    // Each case writes one double at the named field's offset. It expects either that name with
    // the value as formatted, or no figure at all when the value is read.
    const Case cases[] = {
        {osc, 54, 8e307, "chOsc.LeftAxis.Maximum = 8e+307"},
        {osc, 94, -8e307, "chOsc.BottomAxis.Minimum = -8e+307"},
        {osc, 70, nan, "chOsc.RightAxis.Maximum = nan"},
        {osc, 22, -inf, "OscTriggerLevelCh1 = -inf"},
        {osc, 46, 1e308, "srOsc_Ch2.X0 = 1e+308"},
        {osc, 102, 1e308, "SignalParamsCh1.Uc = 1e+308"},
        {osc, 142 + 32, inf, "SignalParamsCh2.F = inf"},
        {osc, 38, -1e12, ""},
        {osc, 102 + 16, 1e6, ""},
        {osc, kOscDataAt + 9, inf, "srOsc_Ch2[0] = inf"},
        {osc, kOscDataAt + 9 + 7 * 8, nan, "srOsc_Ch2[7] = nan"},
        {osc, kOscDataAt + 9 + 8, -1e6, ""},
        {fft, 26, 1e300, "chFFT.LeftAxis.Maximum = 1e+300"},
        {fft, 154 + 40, 1e308, "FFTResults[5] = 1e+308"},
        {fft, 154 + 8, 2e6, "FFTResults[1] = 2e+06"},
        {fft, 114 + 32, 1e9, ""},
        {fft, fftDataAt + 9, -inf, "SpectrumCh1[0] = -inf"},
        {rec, 24, 8e307, "chRec.LeftAxis.Maximum = 8e+307"},
        {rec, recMarker7Time, 1e308, "RecFileMarker[7].Time = 1e+308"},
        {lan, 28, 1e308, "LANBusAStartTime = 1e+308"},
        {lan, 28, -inf, "LANBusAStartTime = -inf"},
        {lan, 44, -1e13, "chLAN.BottomAxis.Minimum = -1e+13"},
        {lan, 36, 1e12, ""},
        {lan, 6, 1e300, "LANCaptureFs = 1e+300"},
    };
    for (const Case& c : cases) {
        QByteArray b = c.file;
        PutF64(b, c.at, c.value);
        const DataFileRead read = ParseDataFile(b);
        EXPECT_EQ(read.record.has_value(), *c.figure == '\0') << c.figure << " at " << c.at;
        EXPECT_EQ(read.figure.toStdString(), c.figure) << c.at;
        // The fault is ImpossibleValue exactly when a figure is named, and None otherwise.
        EXPECT_EQ(read.fault, *c.figure ? DataFileFault::ImpossibleValue : DataFileFault::None) << c.at;
    }
}

// Each kind of refusal has its own words: the system's reason, an empty file, a file cut short, damage, an
// impossible value; only a file that starts with no page header has "The file format is unknown.".
TEST(DataFileReader, RefusalsSayWhy) {
    using M = MessageTextId;
    QTemporaryDir dir;
    const QByteArray osc = ReferenceBytes(kOscReference);
    QByteArray unknown = osc;
    // Replacing the first byte leaves no page header; plain text and random bytes reach
    // UnknownFormat the same way.
    unknown[0] = '\x81';
    QByteArray damaged = osc;
    // Eight samples make a data block of size 8*8 + 9 = 73. Writing 72 gives a size not of the
    // form 8n + 9, which counts as damage rather than a cut.
    PutU32(damaged, kOscDataAt + 1, 8 * 8 + 8);
    QByteArray value = osc;
    // 8e307 at offset 54 is the left-axis maximum named in the expected message.
    PutF64(value, 54, 8e307);
    const struct {
        const char* what;
        QByteArray bytes;
        DataFileFault fault;
        QString why; // empty: the format is unknown
    } cases[] = {
        {"empty", QByteArray(), DataFileFault::Empty, Text(M::strFileEmpty)},
        {"no page header", unknown, DataFileFault::UnknownFormat, QString()},
        {"text", QByteArray("hello world\r\n"), DataFileFault::UnknownFormat, QString()},
        {"random bytes", RandomFileBytes(4096, 49), DataFileFault::UnknownFormat, QString()},
        {"cut", osc.left(kOscDataAt + 30), DataFileFault::CutShort, Text(M::strDataFileCut)},
        {"no end block", osc.left(osc.size() - 5), DataFileFault::CutShort, Text(M::strDataFileCut)},
        {"size not 8n + 9", damaged, DataFileFault::Damaged, Text(M::strDataFileDamaged)},
        {"axis 8e307", value, DataFileFault::ImpossibleValue,
         FormatText(M::strDataFileValue, {QStringLiteral("chOsc.LeftAxis.Maximum = 8e+307")})},
    };
    int i = 0;
    for (const auto& c : cases) {
        const QString name = dir.filePath(QStringLiteral("f%1.dat").arg(i++));
        // Each case goes through a real file, so LoadDataFile and the path in the refusal text are
        // tested as well.
        WriteFileBytes(name, c.bytes);
        const DataFileRead read = LoadDataFile(name);
        EXPECT_FALSE(read.record.has_value()) << c.what;
        EXPECT_EQ(read.fault, c.fault) << c.what;
        // An unknown format gives strErrDataToLoad with only the path. Every other fault gives
        // strErrFileToLoad with the path and the reason.
        const QString expected = c.why.isEmpty() ? FormatText(M::strErrDataToLoad, {name})
                                                 : FormatText(M::strErrFileToLoad, {name, c.why});
        EXPECT_EQ(DataFileRefusalText(name, read), expected) << c.what;
    }
    // A file that cannot be opened gives the system's reason.
    const QString missing = dir.filePath(QStringLiteral("missing.dat"));
    const DataFileRead read = LoadDataFile(missing);
    EXPECT_EQ(read.fault, DataFileFault::Unreadable);
    // For a file that cannot be opened, the refusal is the system's text for a missing file.
    EXPECT_EQ(read.refusal, QStringLiteral("No such file or directory"));
    EXPECT_EQ(DataFileRefusalText(missing, read),
              FormatText(M::strErrFileToLoad, {missing, QStringLiteral("No such file or directory")}));
}

TEST(DataFileReader, AxisPairsAreJudgedByThePage) {
    // The first value must exceed the second, and both must be finite.
    EXPECT_TRUE((AxisLimits{1.0, -1.0}).Usable());
    EXPECT_FALSE((AxisLimits{-1.0, 1.0}).Usable());
    EXPECT_FALSE((AxisLimits{1.0, 1.0}).Usable());
    EXPECT_FALSE((AxisLimits{std::numeric_limits<double>::quiet_NaN(), 0.0}).Usable());
    EXPECT_FALSE((AxisLimits{std::numeric_limits<double>::infinity(), 0.0}).Usable());
    // A span beyond a double is no axis either, as in the settings.
    EXPECT_FALSE((AxisLimits{1e308, -1e308}).Usable());
    EXPECT_TRUE((AxisLimits{1e307, -1e307}).Usable());
}

// Seeded random damage: every mutated file is read or refused without a crash, and the reader never
// allocates more than a small multiple of the file's size.
TEST(DataFileReader, SurvivesMutatedFiles) {
    // The fixed seed makes every run apply the same mutations, so a failure repeats.
    std::mt19937 random(20261214);
    for (const QByteArray& reference : References()) {
        int accepted = 0;
        for (int i = 0; i < 10000; ++i) {
            QByteArray b = reference;
            // One to four edits per copy.
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits; ++e) {
                // b is never empty here. It starts as a full reference, and the loop stops once a
                // cut empties it, so the modulus never divides by zero.
                const qsizetype at = static_cast<qsizetype>(random() % static_cast<unsigned>(b.size()));
                switch (random() % 4) {
                case 0: // one byte
                    b[at] = static_cast<char>(random());
                    break;
                case 1: // a 32-bit count or size
                    // A random 32-bit value where a count or size may lie tests that claimed
                    // lengths are checked against the bytes present. It is skipped when fewer than
                    // four bytes remain.
                    if (at + 4 <= b.size()) PutU32(b, at, static_cast<std::uint32_t>(random()));
                    break;
                case 2: // cut
                    b.truncate(at);
                    break;
                default: // a flipped bit
                    b[at] = static_cast<char>(b[at] ^ (1 << (random() % 8)));
                    break;
                }
                if (b.isEmpty()) break;
            }
            // Resetting before arming makes the maximum belong to this parse alone. Disarming
            // right after keeps DataFileBytes and gtest's own allocations out.
            gLargestAllocation = 0;
            gTrackAllocations = true;
            const DataFileRead read = ParseDataFile(b);
            gTrackAllocations = false;
            // The header buffer is up to 64 KiB whatever the file.
            EXPECT_LE(gLargestAllocation.load(), static_cast<std::size_t>(4 * b.size() + 65536 + 1024));
            if (!read.record) continue;
            ++accepted;
            // What is accepted writes again and reads back the same.
            const QByteArray again = DataFileBytes(*read.record);
            EXPECT_TRUE(ParseDataFile(again).record.has_value());
        }
        // At least one mutated copy of each reference must still be accepted, so the
        // write-and-read check above actually runs.
        EXPECT_GT(accepted, 0);
    }
}

TEST(DataFileSave, WritesThroughATemporaryFile) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("trace.dat"));
    // SaveDataFile returns no value on success and a reason on failure.
    ASSERT_FALSE(SaveDataFile(name, OscReference()).has_value());
    EXPECT_EQ(ReadFileBytes(name), ReferenceBytes(kOscReference));
    ASSERT_FALSE(SaveDataFile(name, LANReference()).has_value());
    EXPECT_EQ(ReadFileBytes(name), ReferenceBytes(kLANReference));
    // Only trace.dat remains after both saves, and the second save replaced the first one's
    // contents.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"trace.dat"}));
    const DataFileRead read = LoadDataFile(name);
    ASSERT_TRUE(read.record.has_value());
    EXPECT_TRUE(std::holds_alternative<LANDataRecord>(*read.record));
}

TEST(DataFileSave, FullDeviceFailsWithAReason) {
    // /dev/full can be opened but fails every write for lack of space; the test is skipped where
    // it is missing.
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
    const std::optional<QString> failure = SaveDataFile(QStringLiteral("/dev/full"), FFTReference());
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
    // The device is still not a regular file, so the failed save put nothing in its place.
    EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/full")).isFile());
}

TEST(DataFileSave, ReadOnlyFolderKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("old.dat"));
    WriteFileBytes(name, "old contents");
    // The owner may list and enter the folder but not create files in it, so no new file can be
    // made beside old.dat.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    {
        // Where the user may write anyway (root), the folder is not read-only and nothing can be shown.
        QFile probe(dir.filePath(QStringLiteral("probe")));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.close();
            probe.remove();
            // Write permission is restored before skipping so that QTemporaryDir can delete the
            // folder.
            QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            GTEST_SKIP() << "folder permissions do not bind this user";
        }
    }
    const std::optional<QString> failure = SaveDataFile(name, OscReference());
    // Permissions are restored before the assertions, because a failing ASSERT returns at once and
    // the folder must still be removable.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(failure.has_value());
    // The failed save leaves the old file's bytes unchanged.
    EXPECT_EQ(ReadFileBytes(name), QByteArray("old contents"));
}

TEST(DataFileLoad, MissingFileIsRefused) {
    // The path lies under a folder that does not exist.
    EXPECT_FALSE(LoadDataFile(QStringLiteral("/nonexistent/trace.dat")).record.has_value());
}

/*
 * Tests the sigrok session archive that SaveSigrokSession writes and LoadSigrokSession and
 * ParseSigrokSession read, checking the zip entries directly through libzip. Unzipped lists what a
 * written file holds, Zipped builds archives as other writers would, and SessionCapture gives a
 * small three-line capture. The tests pin the metadata text, the packing of chosen lines into
 * consecutive bits and the split of samples into chunks. They also cover reading disabled probes
 * and older single-entry sessions, and the fault reported for each kind of broken or oversized
 * archive.
 */
#include "formats/sigrok_session.h"

#include "support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <zip.h>

#include <utility>
#include <vector>

using namespace formats;

namespace {

using Entries = std::vector<std::pair<QByteArray, QByteArray>>;

// The entries of an archive in its order, as a zip reader gives them.
Entries Unzipped(const QString& path) {
    Entries out;
    int error = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency on open; a file it cannot open
    // gives no entries, which fails any comparison with expected entries.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (z == nullptr) return out;
    // Entries come by index, in the central directory's order, so comparisons also pin the order
    // in which the writer adds them.
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        QByteArray bytes(static_cast<qsizetype>(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        zip_fread(f, bytes.data(), st.size);
        zip_fclose(f);
        out.emplace_back(st.name, bytes);
    }
    // The archive was only read, so it is released without writing anything back.
    zip_discard(z);
    return out;
}

// An archive of the entries, stored or deflated, made by the zip library in memory.
QByteArray Zipped(const Entries& entries, bool deflate = false) {
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer source receives the archive that zip_close writes; zip_source_keep holds it
    // alive past zip_close, which would otherwise free it along with the archive.
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(src);
    zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : entries) {
        // With a free flag of 0 the source points into the entry's bytes, so the entries must stay
        // alive until zip_close below compresses and writes them.
        zip_source_t* s = zip_source_buffer(z, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
        const zip_int64_t index = zip_file_add(z, name.constData(), s, 0);
        // Stored entries keep names and data readable in the archive's bytes; deflated ones make
        // the reader inflate.
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 0);
    }
    zip_close(z);
    zip_source_open(src);
    // The finished archive's size comes from seeking to the end of the source, after which it is
    // read from the start.
    zip_source_seek(src, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    QByteArray out(static_cast<qsizetype>(size), '\0');
    zip_source_read(src, out.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(src);
    zip_source_free(src);
    zip_error_fini(&error);
    return out;
}

// Lines A.0 "SDA", A.3 "clk 1", B.1 " lead\\ing" over six samples at 1 MHz.
struct SessionCapture {
    // Bus A: 0x01 sets bit 0 (SDA) alone, 0x09 sets bit 3 (clk 1) as well, and 0xF0 sets neither.
    std::vector<std::uint8_t> a{0x00, 0x01, 0x09, 0x09, 0xF0, 0xF0};
    // Bus B: 0x02 and 0x03 set bit 1, the third line.
    std::vector<std::uint8_t> b{0x00, 0x00, 0x02, 0x03, 0x00, 0x02};
    LogicCaptureView View() const {
        LogicCaptureView v;
        v.sampleRate = 1e6;
        v.busA = a;
        v.busB = b;
        v.lines = {{0, 0, "SDA"}, {0, 3, "clk 1"}, {1, 1, " lead\\ing"}};
        return v;
    }
};

class SigrokSession : public testing::Test {
protected:
    QString Path(const char* name) const { return QDir(dir.path()).filePath(name); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SigrokSession, WritesVersionMetadataAndPackedSamples) {
    const SessionCapture c;
    ASSERT_EQ(SaveSigrokSession(Path("small.sr"), c.View()), QString());
    // Packed per sample as SDA, clk 1, B.1 on bits 0 to 2. Sample 2 has A=0x09 and B=0x02, giving
    // 0x07; sample 5 has A=0xF0 and B=0x02, giving 0x04. Three lines fit one byte, so unitsize=1.
    // The third name gets \s for its leading space and a doubled backslash.
    const Entries expected = {
        {"version", "2"},
        {"metadata",
         "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\ntotal probes=3\n"
         "samplerate=1 MHz\ntotal analog=0\nprobe1=SDA\nprobe2=clk 1\nprobe3=\\slead\\\\ing\nunitsize=1\n"},
        // Line i of the capture on bit i.
        {"logic-1-1", QByteArray("\x00\x01\x07\x07\x00\x04", 6)},
    };
    EXPECT_EQ(Unzipped(Path("small.sr")), expected);
}

TEST_F(SigrokSession, SixteenLinesTakeTwoBytesASampleInChunks) {
    // Sixteen lines take two bytes a sample, so the first chunk holds kSigrokChunkBytes / 2
    // samples and the 3 left over go into a second chunk of 6 bytes.
    const std::size_t n = kSigrokChunkBytes / 2 + 3;
    std::vector<std::uint8_t> a(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Each sample's bytes come from its number, so the second chunk shows which samples it
        // starts with and that bus A's byte comes before bus B's.
        a[i] = static_cast<std::uint8_t>(i);
        b[i] = static_cast<std::uint8_t>(i >> 8);
    }
    LogicCaptureView v;
    v.sampleRate = 24e6 / 7;
    v.busA = a;
    v.busB = b;
    for (int i = 0; i < 16; ++i)
        v.lines.push_back({i / 8, i % 8, QStringLiteral("L%1").arg(i)});
    ASSERT_EQ(SaveSigrokSession(Path("wide.sr"), v), QString());
    const Entries e = Unzipped(Path("wide.sr"));
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[2].first, "logic-1-1");
    EXPECT_EQ(e[2].second.size(), static_cast<qsizetype>(kSigrokChunkBytes));
    EXPECT_EQ(e[3].first, "logic-1-2");
    EXPECT_EQ(e[3].second, QByteArray("\x00\x00\x01\x00\x02\x00", 6));
    // A rate of 24e6 / 7 is written in whole hertz.
    EXPECT_TRUE(e[1].second.contains("\nsamplerate=3428571 Hz\n"));
    EXPECT_TRUE(e[1].second.endsWith("probe16=L15\nunitsize=2\n"));
}

TEST_F(SigrokSession, ReadsBackWhatItWrote) {
    const SessionCapture c;
    ASSERT_EQ(SaveSigrokSession(Path("small.sr"), c.View()), QString());
    const LogicImportResult r = LoadSigrokSession(Path("small.sr"));
    ASSERT_TRUE(r.capture) << r.detail.toStdString();
    EXPECT_EQ(r.capture->names, QStringList({"SDA", "clk 1", " lead\\ing"}));
    EXPECT_EQ(r.capture->sampleRate, 1e6);
    // Read back, the three lines are packed in order onto bus A, so bus B stays empty and the
    // samples are the packed bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(r.capture->busA.begin(), r.capture->busA.end()),
              (std::vector<std::uint8_t>{0, 1, 7, 7, 0, 4}));
    EXPECT_TRUE(r.capture->busB.empty());
}

TEST_F(SigrokSession, ReadsSessionsOfOtherWriters) {
    // Eight probes of which only 1, 3 and 8 are named, beside five analog channels, at one byte a
    // sample.
    const QByteArray meta =
        "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\ntotal probes=8\n"
        "samplerate=200 kHz\ntotal analog=5\nprobe1=D0\nprobe3=D2\nprobe8=D7\nanalog9=A0\n"
        "unitsize=1\n";
    struct Case {
        const char* name;
        Entries entries;
        bool deflate;
        QStringList names;
        std::vector<std::uint8_t> a;
    };
    const Case cases[] = {
        // Probes left out (disabled) are no lines: D0, D2, D7 are A.0, A.1, A.2; analog entries beside.
        {"probes left out",
         {{"version", "2"},
          {"metadata", meta},
          {"logic-1-1", "\x01\x04\x80"},
          {"logic-1-2", "\xFF"},
          {"analog-1-9-1", "abcd"}},
         true,
         {"D0", "D2", "D7"},
         {1, 2, 4, 7}},
        // An older session: the capture in one entry of the capture file's name.
        {"one entry",
         {{"version", "1"}, {"metadata", meta}, {"logic-1", "\x05"}},
         false,
         {"D0", "D2", "D7"},
         {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsed from bytes in memory, without a file.
        const LogicImportResult r = ParseSigrokSession(Zipped(c.entries, c.deflate));
        ASSERT_TRUE(r.capture) << r.detail.toStdString();
        EXPECT_EQ(r.capture->sampleRate, 200e3);
        EXPECT_EQ(r.capture->names, c.names);
        // Probe bits 0, 2 and 7 become bits 0, 1 and 2. Chunk bytes 0x01, 0x04, 0x80 and 0xFF
        // therefore read as 1, 2, 4 and 7 across the two chunks in order, and the older session's
        // 0x05 reads as 3.
        EXPECT_EQ(std::vector<std::uint8_t>(r.capture->busA.begin(), r.capture->busA.end()), c.a);
    }
}

TEST_F(SigrokSession, RefusesDamagedAndHostileSessions) {
    const auto meta = [](const QByteArray& device) {
        return "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n" + device;
    };
    // Two probes in one byte; each damaged case changes one setting of this base.
    const QByteArray eight = "total probes=2\nsamplerate=1 MHz\nprobe1=a\nprobe2=b\nunitsize=1\n";
    // Seventeen probes, more than the sixteen lines of two buses, with a unit size large enough
    // for all of them.
    QByteArray seventeen = "total probes=17\nsamplerate=1 MHz\nunitsize=3\n";
    for (int i = 1; i <= 17; ++i)
        seventeen += "probe" + QByteArray::number(i) + "=p\n";
    const QByteArray good = Zipped({{"version", "2"}, {"metadata", meta(eight)}, {"logic-1-1", "abcd"}});
    // The chunk's size in both headers claims 4 GiB: the session is refused before anything is read. (A
    // session's metadata keeps no sample count: the sizes of its chunks are its claim.)
    QByteArray claims = Zipped({{"version", "2"}, {"metadata", meta(eight)}, {"logic-1-1", "abcd"}}, true);
    for (qsizetype at = claims.indexOf("logic-1-1"); at >= 0; at = claims.indexOf("logic-1-1", at + 1)) {
        // The uncompressed size lies 8 bytes before the name in a local header (30 bytes long), 22 in the
        // directory's (46 bytes).
        const bool local = claims.mid(at - 30, 4) == "PK\x03\x04";
        // 0xFFFFFFF0 little-endian, just under 4 GiB.
        claims.replace(at - (local ? 8 : 22), 4, QByteArray("\xF0\xFF\xFF\xFF", 4));
    }
    // 64 MiB of zeros in a few kilobytes, declared as 4 bytes.
    const QByteArray zeros(64 << 20, '\0');
    QByteArray bomb = Zipped({{"version", "2"}, {"metadata", meta(eight)}, {"logic-1-1", zeros}}, true);
    for (qsizetype at = bomb.indexOf("logic-1-1"); at >= 0; at = bomb.indexOf("logic-1-1", at + 1)) {
        const bool local = bomb.mid(at - 30, 4) == "PK\x03\x04";
        // The declared uncompressed size becomes 4, so the deflated zeros inflate far past what
        // the headers say.
        bomb.replace(at - (local ? 8 : 22), 4, QByteArray("\x04\x00\x00\x00", 4));
    }
    struct Case {
        const char* name;
        QByteArray bytes;
        LogicImportFault fault;
    };
    // Covered cases: cut archives, a missing or unknown version, missing metadata or samples, a
    // unit size too small for probe 9 or zero, 3 bytes at 2 bytes a sample, an unreadable or too
    // fast rate, 17 probes, no logic probes, and chunks whose sizes claim too much or too little.
    const Case cases[] = {
        {"empty", "", LogicImportFault::Damaged},
        {"no zip", "$timescale 1 us $end", LogicImportFault::Damaged},
        {"cut", good.left(good.size() - 30), LogicImportFault::Damaged},
        {"cut in half", good.left(good.size() / 2), LogicImportFault::Damaged},
        {"no version", Zipped({{"metadata", meta(eight)}, {"logic-1-1", "ab"}}), LogicImportFault::Damaged},
        {"version unknown", Zipped({{"version", "3"}, {"metadata", meta(eight)}, {"logic-1-1", "ab"}}),
         LogicImportFault::Damaged},
        {"no metadata", Zipped({{"version", "2"}, {"logic-1-1", "ab"}}), LogicImportFault::Damaged},
        {"no samples", Zipped({{"version", "2"}, {"metadata", meta(eight)}}), LogicImportFault::Damaged},
        {"unit size too small",
         Zipped({{"version", "2"},
                 {"metadata", meta("total probes=9\nsamplerate=1 MHz\nprobe1=a\nprobe9=b\nunitsize=1\n")},
                 {"logic-1-1", "ab"}}),
         LogicImportFault::Damaged},
        {"unit size 0",
         Zipped({{"version", "2"},
                 {"metadata", meta(QByteArray(eight).replace("unitsize=1", "unitsize=0"))},
                 {"logic-1-1", "ab"}}),
         LogicImportFault::Damaged},
        {"chunk no whole samples",
         Zipped({{"version", "2"},
                 {"metadata", meta(QByteArray(eight).replace("unitsize=1", "unitsize=2"))},
                 {"logic-1-1", "abc"}}),
         LogicImportFault::Damaged},
        {"no sample rate",
         Zipped({{"version", "2"},
                 {"metadata", meta(QByteArray(eight).replace("samplerate=1 MHz", "samplerate=fast"))},
                 {"logic-1-1", "ab"}}),
         LogicImportFault::Damaged},
        {"rate beyond the device",
         Zipped({{"version", "2"},
                 {"metadata", meta(QByteArray(eight).replace("1 MHz", "100 MHz"))},
                 {"logic-1-1", "ab"}}),
         LogicImportFault::RateOutOfRange},
        {"seventeen probes", Zipped({{"version", "2"}, {"metadata", meta(seventeen)}, {"logic-1-1", "abc"}}),
         LogicImportFault::TooManyLines},
        {"analog only",
         Zipped({{"version", "2"},
                 {"metadata",
                  "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=analog-1\ntotal probes=0\n"
                  "samplerate=1 MHz\ntotal analog=1\nanalog1=A0\n"},
                 {"analog-1-1-1", "abcd"}}),
         LogicImportFault::NoLogicLines},
        {"a chunk claiming 4 GiB", claims, LogicImportFault::TooLong},
        {"a chunk inflating beyond its size", bomb, LogicImportFault::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LogicImportResult r = ParseSigrokSession(c.bytes);
        // No case may yield a capture; the detail is printed when the fault differs.
        EXPECT_FALSE(r.capture);
        EXPECT_EQ(r.fault, c.fault) << r.detail.toStdString();
    }
}

TEST_F(SigrokSession, AFileThatCannotBeReadIsRefusedWithTheSystemsReason) {
    const LogicImportResult r = LoadSigrokSession(Path("missing.sr"));
    EXPECT_FALSE(r.capture);
    EXPECT_EQ(r.fault, LogicImportFault::Unreadable);
    // The detail carries the system's reason for the failed read.
    EXPECT_FALSE(r.detail.isEmpty());
}

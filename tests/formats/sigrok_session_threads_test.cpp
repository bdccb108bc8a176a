// Sessions are deflated and inflated a chunk per thread: a long capture comes back whole and in order.
#include "formats/sigrok_session.h"

#include "support/file_bytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace formats;

namespace {

class SigrokSessionThreads : public testing::Test {
protected:
    QString Path(const char* name) const { return QDir(dir.path()).filePath(name); }
    QTemporaryDir dir;
};

} // namespace

// More chunks than are deflated at once, a last one cut short, lines of bus A in a mixed order (each sample
// repacked): the chunks come back in their order, every sample as it was.
TEST_F(SigrokSessionThreads, ALongCaptureReadsBackSampleForSample) {
    const std::size_t n = 9 * kSigrokChunkBytes + 5;
    std::vector<std::uint8_t> a(n);
    std::uint32_t seed = 777;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Runs of a few samples, as protocol lines have, and a chunk's number in the high bits.
        a[i] = static_cast<std::uint8_t>(((seed >> 28) & 0x0F) | ((i / kSigrokChunkBytes) << 4));
        if (i % 4 != 0) a[i] = a[i - 1];
    }
    LogicCaptureView v;
    v.sampleRate = 250e3;
    v.busA = a;
    v.lines = {{0, 6, "c6"}, {0, 0, "d0"}, {0, 4, "c4"}, {0, 1, "d1"},
               {0, 5, "c5"}, {0, 2, "d2"}, {0, 7, "c7"}};
    ASSERT_EQ(SaveSigrokSession(Path("long.sr"), v), QString());
    const LogicImportResult r = LoadSigrokSession(Path("long.sr"));
    ASSERT_TRUE(r.capture) << r.detail.toStdString();
    ASSERT_EQ(r.capture->busA.size(), n);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t expected = 0;
        for (std::size_t k = 0; k < v.lines.size(); ++k)
            expected |= static_cast<std::uint8_t>(((a[i] >> v.lines[k].bit) & 1) << k);
        if (r.capture->busA[i] != expected && wrong++ == 0)
            ADD_FAILURE() << "sample " << i << ": read " << int{r.capture->busA[i]} << ", written "
                          << int{expected};
    }
    EXPECT_EQ(wrong, 0u);
}

// Sixteen lines over six chunks, read from the file and from its bytes; a byte of the fourth chunk's
// compressed data changed refuses the whole session.
TEST_F(SigrokSessionThreads, SixteenLinesOverSixChunksAndADamagedChunkAmongThem) {
    const std::size_t n = 5 * kSigrokChunkBytes / 2 + 1234;
    std::vector<std::uint8_t> a(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = static_cast<std::uint8_t>(i / 1000 * 7);
        b[i] = static_cast<std::uint8_t>(i / 3000 * 13);
    }
    LogicCaptureView v;
    v.sampleRate = 1e6;
    v.busA = a;
    v.busB = b;
    for (int i = 0; i < 16; ++i)
        v.lines.push_back({i / 8, i % 8, QStringLiteral("L%1").arg(i)});
    ASSERT_EQ(SaveSigrokSession(Path("many.sr"), v), QString());
    const LogicImportResult fromFile = LoadSigrokSession(Path("many.sr"));
    ASSERT_TRUE(fromFile.capture) << fromFile.detail.toStdString();
    EXPECT_TRUE(std::equal(a.begin(), a.end(), fromFile.capture->busA.begin()));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), fromFile.capture->busB.begin()));
    const QByteArray bytes = ReadFileBytes(Path("many.sr"));
    const LogicImportResult fromBytes = ParseSigrokSession(bytes);
    ASSERT_TRUE(fromBytes.capture) << fromBytes.detail.toStdString();
    EXPECT_TRUE(std::equal(b.begin(), b.end(), fromBytes.capture->busB.begin()));

    QByteArray damaged = bytes;
    const qsizetype fourth = damaged.indexOf("logic-1-4");
    ASSERT_GT(fourth, 0);
    damaged[fourth + 9 + 40] = static_cast<char>(damaged[fourth + 9 + 40] ^ 0x55);
    const LogicImportResult refused = ParseSigrokSession(damaged);
    EXPECT_FALSE(refused.capture);
    EXPECT_EQ(refused.fault, LogicImportFault::Damaged);
}

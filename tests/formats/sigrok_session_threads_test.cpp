// A session of several chunks is read by several threads, each with an archive of its own: every chunk lands
// in its place, and a damaged chunk among good ones refuses the whole session.
#include "formats/sigrok_session.h"

#include "support/file_bytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace formats;

TEST(SigrokSessionThreads, ChunksReadSideBySideLandInTheirPlaces) {
    const std::size_t n = 5 * kSigrokChunkBytes / 2 + 1234; // six chunks of 16 lines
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
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("many.sr");
    ASSERT_EQ(SaveSigrokSession(path, v), QString());

    for (int round = 0; round < 3; ++round) {
        const LogicImportResult fromFile = LoadSigrokSession(path);
        ASSERT_TRUE(fromFile.capture) << fromFile.detail.toStdString();
        EXPECT_TRUE(std::equal(a.begin(), a.end(), fromFile.capture->busA.begin()));
        EXPECT_TRUE(std::equal(b.begin(), b.end(), fromFile.capture->busB.begin()));
    }
    const QByteArray bytes = ReadFileBytes(path);
    const LogicImportResult fromBytes = ParseSigrokSession(bytes);
    ASSERT_TRUE(fromBytes.capture) << fromBytes.detail.toStdString();
    EXPECT_TRUE(std::equal(b.begin(), b.end(), fromBytes.capture->busB.begin()));

    // A byte of the fourth chunk's compressed data changed: its sum no longer fits.
    QByteArray damaged = bytes;
    const qsizetype fourth = damaged.indexOf("logic-1-4");
    ASSERT_GT(fourth, 0);
    damaged[fourth + 9 + 40] = static_cast<char>(damaged[fourth + 9 + 40] ^ 0x55);
    const LogicImportResult refused = ParseSigrokSession(damaged);
    EXPECT_FALSE(refused.capture);
    EXPECT_EQ(refused.fault, LogicImportFault::Damaged);
}

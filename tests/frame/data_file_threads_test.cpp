// A long bus block of a file is read by several threads, each its own piece of the bus.
#include "frame/data_file.h"

#include "support/file_bytes.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace quarvel;

namespace {

// Two buses long enough to be read from a file in pieces, the pieces not of equal length. Every byte
// differs from the one a huge page or a piece away, so that a piece read to the wrong place shows.
LANDataRecord DataFileThreadsRecord() {
    const std::size_t n = datafile::kParallelBusBytes + 12345;
    LANDataRecord r;
    r.LANCaptureFs = 1e6;
    r.sbLANModeBusA = true;
    r.modeCode = 6;
    r.timeUnit = 1000.0;
    r.bottom = {1.5, 0.0};
    r.remark = "long";
    r.busA = TDataBus(n);
    r.busB = TDataBus(n);
    for (std::size_t i = 0; i < n; ++i) {
        (*r.busA)[i] = static_cast<std::uint8_t>(i * 31 + (i >> 13));
        (*r.busB)[i] = static_cast<std::uint8_t>(i * 7 + (i >> 11) + 1);
    }
    return r;
}

// A file whose size is said to be larger than it is: it ends while it is being read.
class DataFileLongerThanItIs : public QFile {
public:
    DataFileLongerThanItIs(const QString& name, qint64 claimed) : QFile(name), claimed_(claimed) {}
    qint64 size() const override { return claimed_; }

private:
    qint64 claimed_;
};

} // namespace

TEST(DataFileThreads, LongBusesArriveByteForByte) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("long.dat"));
    const LANDataRecord written = DataFileThreadsRecord();
    ASSERT_FALSE(SaveDataFile(name, written).has_value());
    // From the file as the program opens it, from a file opened with Qt's buffer, and from memory.
    const struct {
        const char* what;
        std::function<DataFileRead()> load;
    } cases[] = {
        {"unbuffered file", [&] { return LoadDataFile(name); }},
        {"buffered file",
         [&] {
             QFile f(name);
             EXPECT_TRUE(f.open(QIODevice::ReadOnly));
             return ReadDataFile(f);
         }},
        {"memory", [&] { return ParseDataFile(ReadFileBytes(name)); }},
    };
    for (const auto& c : cases) {
        DataFileRead read = c.load();
        ASSERT_TRUE(read.record.has_value()) << c.what << ": " << read.refusal.toStdString();
        const auto& r = std::get<LANDataRecord>(*read.record);
        ASSERT_TRUE(r.busA && r.busB) << c.what;
        EXPECT_TRUE(*r.busA == *written.busA) << c.what;
        EXPECT_TRUE(*r.busB == *written.busB) << c.what;
    }
}

TEST(DataFileThreads, FileEndingInsideALongBusIsRefused) {
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.dat"));
    const LANDataRecord written = DataFileThreadsRecord();
    ASSERT_FALSE(SaveDataFile(whole, written).has_value());
    const qint64 size = QFileInfo(whole).size();
    const qint64 busAAt = datafile::kLANHeaderSize + 9 + static_cast<qint64>(written.remark.size()) + 9;
    const qint64 busBAt = busAAt + static_cast<qint64>(written.busA->size()) + 9;
    // Cut in the first piece, in the last one, and in bus B; the size believed as it is or as it was.
    const struct {
        const char* what;
        qint64 cutAt;
        bool sizeAsBefore;
    } cases[] = {
        {"bus A, first piece", busAAt + 1000, false},
        {"bus A, last piece", busBAt - 9 - 1, false},
        {"bus B", busBAt + 5000000, false},
        {"bus A, first piece, read past the end", busAAt + 1000, true},
        {"bus A, last piece, read past the end", busBAt - 9 - 1, true},
        {"bus B, read past the end", busBAt + 5000000, true},
    };
    for (const auto& c : cases) {
        const QString name = dir.filePath(QStringLiteral("cut.dat"));
        QFile::remove(name);
        ASSERT_TRUE(QFile::copy(whole, name));
        ASSERT_TRUE(QFile::resize(name, c.cutAt));
        DataFileLongerThanItIs f(name, c.sizeAsBefore ? size : c.cutAt);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        const DataFileRead read = ReadDataFile(f);
        EXPECT_FALSE(read.record.has_value()) << c.what;
        EXPECT_EQ(read.refusal.toStdString(), "file ends inside a block") << c.what;
    }
}

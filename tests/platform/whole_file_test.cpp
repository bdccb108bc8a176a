#include "platform/whole_file.h"

#include "support/file_bytes.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quarvel;

namespace {

class WholeFileTest : public ::testing::Test {
protected:
    QString path(const QString& name = "data.bin") const { return QDir(dir.path()).filePath(name); }
    QStringList entries() const {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    static QByteArray Pattern(int size) {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + 1);
        return bytes;
    }
    QTemporaryDir dir;
};

// What WriteFileReplacing said in the child, or "(child died)".
std::string WriteLimited(rlim_t limit, const QString& file, const QByteArray& bytes) {
    return RunWithFileSizeLimit(limit, [&] { return WriteFileReplacing(file, bytes).toStdString(); })
        .value_or("(child died)");
}

} // namespace

// A write refused at its first byte, in the middle or at its last (the final flush) leaves an existing file
// as it was, creates no new one, says why and leaves nothing beside it.
TEST_F(WholeFileTest, AFailedWriteKeepsTheOldFileAndLeavesNothing) {
    const QByteArray old = Pattern(10237);
    // More than the writer holds back, so the middle case fails in an earlier write than the last one.
    const QByteArray fresh = Pattern(200000);
    struct Case {
        const char* where;
        rlim_t limit;
    };
    for (const Case& c : {Case{"start", 0}, Case{"middle", 100000}, Case{"flush", 199999}}) {
        SCOPED_TRACE(c.where);
        WriteFileBytes(path(), old);
        EXPECT_EQ(WriteLimited(c.limit, path(), fresh), "File too large");
        EXPECT_EQ(ReadFileBytes(path()), old);
        EXPECT_EQ(entries(), QStringList{"data.bin"});

        EXPECT_EQ(WriteLimited(c.limit, path("new.bin"), fresh), "File too large");
        EXPECT_FALSE(QFileInfo::exists(path("new.bin")));
        EXPECT_EQ(entries(), QStringList{"data.bin"});
    }
    // The limit is the child's: the same write passes here.
    EXPECT_EQ(WriteFileReplacing(path(), fresh), QString());
    EXPECT_EQ(ReadFileBytes(path()), fresh);
}

TEST_F(WholeFileTest, PiecesOfEverySizeArriveInOrder) {
    const QByteArray bytes = Pattern(300000);
    WholeFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    qsizetype at = 0;
    for (qsizetype piece : {1, 5000, 65536, 100000, 7, 70000})
        at += file.write(bytes.constData() + at, piece);
    ASSERT_EQ(file.write(bytes.mid(at)), bytes.size() - at);
    ASSERT_TRUE(file.commit()) << file.failure().toStdString();
    EXPECT_EQ(ReadFileBytes(path()), bytes);
    EXPECT_EQ(entries(), QStringList{"data.bin"});
}

TEST_F(WholeFileTest, AFileNotCommittedIsNeverWritten) {
    WriteFileBytes(path(), "old");
    {
        WholeFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(Pattern(100000)), 100000);
    }
    EXPECT_EQ(ReadFileBytes(path()), "old");
    EXPECT_EQ(entries(), QStringList{"data.bin"});
}

TEST_F(WholeFileTest, TheReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask) {
    WriteFileBytes(path(), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0640), 0);
    ASSERT_EQ(WriteFileReplacing(path(), "new"), QString());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const mode_t previous = ::umask(027);
    const QString made = WriteFileReplacing(path("new.bin"), "x");
    ::umask(previous);
    ASSERT_EQ(made, QString());
    ASSERT_EQ(::stat(QFile::encodeName(path("new.bin")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(WholeFileTest, ALinkIsFollowedAndStaysALink) {
    WriteFileBytes(path("target.bin"), "old");
    ASSERT_TRUE(QFile::link(path("target.bin"), path("link.bin")));
    ASSERT_EQ(WriteFileReplacing(path("link.bin"), "new"), QString());
    EXPECT_TRUE(QFileInfo(path("link.bin")).isSymLink());
    EXPECT_EQ(ReadFileBytes(path("target.bin")), "new");
    EXPECT_EQ(entries(), QStringList({"link.bin", "target.bin"}));
}

// A device cannot be replaced: it is written in place, and what it refuses is said.
TEST_F(WholeFileTest, DevicesAreWrittenInPlaceAndFoldersRefused) {
    if (!QFileInfo::exists("/dev/null") || !QFileInfo::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(WriteFileReplacing("/dev/null", Pattern(100000)), QString());
    EXPECT_EQ(WriteFileReplacing("/dev/full", "x"), "No space left on device");
    EXPECT_TRUE(QFileInfo("/dev/full").exists());
    EXPECT_FALSE(QFileInfo("/dev/full").isFile());
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    EXPECT_EQ(WriteFileReplacing(path("folder"), "x"), "Is a directory");
    EXPECT_EQ(WriteFileReplacing(path("no/such/folder.bin"), "x"), "No such file or directory");
    EXPECT_EQ(entries(), QStringList{"folder"});
}

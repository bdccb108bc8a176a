#include "platform/whole_file.h"

#include "support/file_bytes.h"
#include "support/file_size_limit.h"
#include "support/folder_refusing_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <sys/file.h>
#include <sys/stat.h>
#include <utime.h>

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

// The same where the folder takes no new file, so the file is written in place.
std::string WriteLimitedInPlace(rlim_t limit, const QString& file, const QByteArray& bytes) {
    return RunWithFileSizeLimit(limit,
                                [&] {
                                    if (!GiveUpPermissionOverride()) return std::string("(privilege kept)");
                                    return WriteFileReplacing(file, bytes).toStdString();
                                })
        .value_or("(child died)");
}

ino_t Inode(const QString& file) {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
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

// Where the folder takes no new file, the file itself is written in place: a write the size limit refuses at
// its first byte, in the middle or at its last leaves the file as it was (not part new, part old); a write
// that fits replaces the bytes of the same file, longer or shorter than before.
TEST_F(WholeFileTest, AFileWrittenInPlaceIsWholeOrUntouched) {
    const QByteArray old(10237, 'o');
    struct Case {
        const char* where;
        rlim_t limit;
        QByteArray fresh;
        const char* said;
    };
    const Case cases[] = {
        {"start", 0, Pattern(200000), "File too large"},
        {"middle", 100000, Pattern(200000), "File too large"},
        {"flush", 199999, Pattern(200000), "File too large"},
        {"middle of a shorter file", 5000, Pattern(9000), "File too large"},
        {"longer", RLIM_INFINITY, Pattern(200000), ""},
        {"shorter", RLIM_INFINITY, Pattern(3000), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        WriteFileBytes(path(), old);
        const ino_t inode = Inode(path());
        std::string said;
        {
            FolderRefusingFiles refusing(dir.path());
            said = WriteLimitedInPlace(c.limit, path(), c.fresh);
        }
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(ReadFileBytes(path()), *c.said ? old : c.fresh);
        EXPECT_EQ(Inode(path()), inode);
        EXPECT_EQ(entries(), QStringList{"data.bin"});
    }
}

// A writer killed on its way leaves its temporary file beside the target. The next write of that file
// removes those no running writer holds, once they are a minute old; files of other names, modes or
// targets, and a writer's own, stay.
TEST_F(WholeFileTest, TemporariesOfAKilledWriterGoWithTheNextWrite) {
    struct Leftover {
        const char* name;
        mode_t mode;
        int ageSeconds;
        bool locked;
        bool removed;
    };
    const Leftover leftovers[] = {
        {".data.bin.Ab12Cd", 0600, 120, false, true},   {".data.bin.zzzzzz", 0600, 86400, false, true},
        {".data.bin.Qr78St", 0600, 5, false, false},    // its writer may have just made it
        {".data.bin.Lk56Mn", 0600, 120, true, false},   // its writer still runs
        {".data.bin.backup", 0644, 120, false, false},  // the user's own
        {".data.bin.Ab12Cd7", 0600, 120, false, false}, // not the pattern
        {".other.bin.Ab12Cd", 0600, 120, false, false}, // another file's
        {"data.bin.Ab12Cd", 0600, 120, false, false},
    };
    WriteFileBytes(path(), "old");
    std::vector<std::unique_ptr<QFile>> held;
    for (const Leftover& l : leftovers) {
        const QString file = path(l.name);
        WriteFileBytes(file, "partial");
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), l.mode), 0);
        const time_t when = ::time(nullptr) - l.ageSeconds;
        const utimbuf times{when, when};
        ASSERT_EQ(::utime(QFile::encodeName(file).constData(), &times), 0);
        if (l.locked) {
            held.push_back(std::make_unique<QFile>(file));
            ASSERT_TRUE(held.back()->open(QIODevice::ReadOnly));
            ASSERT_EQ(::flock(held.back()->handle(), LOCK_EX | LOCK_NB), 0);
        }
    }
    ASSERT_EQ(WriteFileReplacing(path(), "new"), QString());
    EXPECT_EQ(ReadFileBytes(path()), "new");
    for (const Leftover& l : leftovers)
        EXPECT_EQ(QFileInfo::exists(path(l.name)), !l.removed) << l.name;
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

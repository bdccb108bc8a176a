/*
 * Tests the pattern generator's table edits, its cell text rules, loading and saving table files,
 * and playback of a table on the simulated device. Edits go through GeneratorApply,
 * GeneratorCopy/GeneratorPaste and GeneratorUp/GeneratorDown on a fixed-size array of steps. Each
 * edit returns the range of steps it touched, and the tests check that range together with the
 * bytes just inside and just outside it. The file tests work in a temporary folder owned by their
 * fixture. The playback test fills a table, runs it in generator mode, decodes the capture and
 * compares bus A with the table.
 */
#include "logic/lan_generator.h"

#include "language/message_texts.h"

#include "device/usb_decode.h"
#include "device/usb_workers.h"
#include "support/worker_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quarvel;

namespace {

using Table = std::array<std::uint8_t, GeneratorTableSize>;

// Gives step k the value k*7+3 mod 256, so neighbouring steps differ and a shifted or pasted copy
// can be told from the original; e.g. step 1 is 10, and step 37 wraps from 262 to 6.
Table Counting() {
    Table t{};
    for (int k = 0; k < GeneratorTableSize; ++k)
        t[static_cast<size_t>(k)] = static_cast<std::uint8_t>(k * 7 + 3);
    return t;
}

TEST(GeneratorOps, IncWithStepThreeWrapsFromFE) {
    Table t{};
    t.fill(0xFE);
    // The first step of the selection keeps its value as the seed, and each later step is the
    // previous one plus the step size mod 256: 0xFE, then 0x101 wraps to 0x01, then 0x04, 0x07,
    // 0x0A.
    const GeneratorRange r = GeneratorApply(t, GeneratorOp::Inc, 10, 14, 0, 3);
    EXPECT_EQ(r.first, 10);
    EXPECT_EQ(r.last, 14);
    EXPECT_EQ((std::vector<int>{t[10], t[11], t[12], t[13], t[14]}),
              (std::vector<int>{0xFE, 0x01, 0x04, 0x07, 0x0A}));
    EXPECT_EQ(t[9], 0xFE);
    EXPECT_EQ(t[15], 0xFE);
}

TEST(GeneratorOps, DecCountsDownModulo256) {
    Table t{};
    t[0] = 1;
    // Step 0 seeds the count, and going down by one from 0 wraps to 0xFF.
    GeneratorApply(t, GeneratorOp::Dec, 0, 3, 0, 1);
    EXPECT_EQ((std::vector<int>{t[0], t[1], t[2], t[3]}), (std::vector<int>{1, 0, 0xFF, 0xFE}));
}

TEST(GeneratorOps, AllMultiRepeatsTheBlockToTheEnd) {
    Table t{};
    t[0] = 1;
    t[1] = 2;
    t[2] = 3;
    // The block 0..2 is repeated from step 3 to the last step, so the returned range runs to 1543
    // although the selection ends at 2; 1543 mod 3 is 1, so the last step holds 2.
    const GeneratorRange r = GeneratorApply(t, GeneratorOp::AllMulti, 0, 2, 0, 1);
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.last, 1543);
    for (int k = 0; k < GeneratorTableSize; ++k)
        ASSERT_EQ(t[static_cast<size_t>(k)], k % 3 + 1) << k;
    EXPECT_EQ(t[1543], 2);
}

TEST(GeneratorOps, ChMultiRepeatsOneBitOnly) {
    Table t{};
    t.fill(0xF0);
    t[4] = 0xF1; // bit 0 set in step 4 of the block 4..5
    // Only bit 0 (channel 0) of the block is repeated onward: steps 6 and 8 take it from step 4
    // and step 7 from step 5, while bits 4..7 keep 0xF0 and step 3, before the block, is
    // untouched.
    GeneratorApply(t, GeneratorOp::ChMulti, 4, 5, 0, 1);
    EXPECT_EQ(t[6], 0xF1);
    EXPECT_EQ(t[7], 0xF0);
    EXPECT_EQ(t[8], 0xF1);
    EXPECT_EQ(t[3], 0xF0);
}

TEST(GeneratorOps, BitOperationsTable) {
    // 0x5A is 01011010: clearing bit 1 gives 0x58, setting bit 0 gives 0x5B and toggling bit 7
    // gives 0xDA.
    struct Case {
        GeneratorOp op;
        int channel;
        std::uint8_t before, after;
    } cases[] = {
        {GeneratorOp::All0, 0, 0x5A, 0x00},   {GeneratorOp::All1, 0, 0x5A, 0xFF},
        {GeneratorOp::AllInv, 0, 0x5A, 0xA5}, {GeneratorOp::Ch0, 1, 0x5A, 0x58},
        {GeneratorOp::Ch1, 0, 0x5A, 0x5B},    {GeneratorOp::ChInv, 7, 0x5A, 0xDA},
    };
    for (const Case& c : cases) {
        Table t{};
        t.fill(c.before);
        // Every op in the table changes exactly the selection, so the returned range is 100..200
        // and steps 99 and 201 keep their old value.
        const GeneratorRange r = GeneratorApply(t, c.op, 100, 200, c.channel, 1);
        EXPECT_EQ(r.first, 100);
        EXPECT_EQ(r.last, 200);
        EXPECT_EQ(t[100], c.after);
        EXPECT_EQ(t[200], c.after);
        EXPECT_EQ(t[99], c.before);
        EXPECT_EQ(t[201], c.before);
    }
}

TEST(GeneratorClipboard, PasteOfHundredAt1500StopsAtTheLastStep) {
    Table t = Counting();
    GeneratorClipboardData clip;
    // The clipboard holds steps 0..99 and their count.
    GeneratorCopy(t, 0, 99, clip);
    EXPECT_EQ(clip.count, 100);
    const Table before = t;
    // Pasting 100 steps at 1500 leaves room for only 44 (1500..1543); the rest is cut off rather
    // than wrapped, and the returned range ends at the last step.
    const GeneratorRange r = GeneratorPaste(t, 1500, clip);
    EXPECT_EQ(r.first, 1500);
    EXPECT_EQ(r.last, 1543);
    for (int k = 1500; k <= 1543; ++k)
        EXPECT_EQ(t[static_cast<size_t>(k)], before[static_cast<size_t>(k - 1500)]);
    EXPECT_EQ(t[1499], before[1499]);
}

TEST(GeneratorMoves, DownAtTheBottomDropsTheLastStepAndKeepsTheSelection) {
    Table t = Counting();
    const Table old = t;
    // Moving the bottom block down shifts each step one place lower and zeros the freed first
    // step; old step 1543 falls off the end, and because the block cannot move further the
    // selection stays 1540..1543.
    const GeneratorMove m = GeneratorDown(t, 1540, 1543);
    EXPECT_EQ(t[1540], 0);
    EXPECT_EQ(t[1541], old[1540]);
    EXPECT_EQ(t[1542], old[1541]);
    EXPECT_EQ(t[1543], old[1542]);
    EXPECT_EQ(m.changed.first, 1540);
    EXPECT_EQ(m.changed.last, 1543);
    EXPECT_EQ(m.selFirst, 1540);
    EXPECT_EQ(m.selLast, 1543);
}

TEST(GeneratorMoves, DownInsideMovesTheSelection) {
    Table t = Counting();
    const Table old = t;
    // Inside the table the block 10..12 lands on 11..13 and overwrites old step 13; step 10
    // becomes 0, step 14 is untouched and the selection follows the block.
    const GeneratorMove m = GeneratorDown(t, 10, 12);
    EXPECT_EQ(t[10], 0);
    EXPECT_EQ(t[13], old[12]);
    EXPECT_EQ(t[14], old[14]);
    EXPECT_EQ(m.selFirst, 11);
    EXPECT_EQ(m.selLast, 13);
    EXPECT_EQ(m.changed.last, 13);
}

TEST(GeneratorMoves, UpAtTheTopDropsTheFirstStepAndKeepsTheSelection) {
    Table t = Counting();
    const Table old = t;
    // At the top, old step 0 is dropped, the rest of the block moves up and its freed last step is
    // zeroed; the selection stays where it was.
    const GeneratorMove m = GeneratorUp(t, 0, 2);
    EXPECT_EQ(t[0], old[1]);
    EXPECT_EQ(t[1], old[2]);
    EXPECT_EQ(t[2], 0);
    EXPECT_EQ(t[3], old[3]);
    EXPECT_EQ(m.selFirst, 0);
    EXPECT_EQ(m.selLast, 2);
}

TEST(GeneratorMoves, UpInsideOverwritesTheStepAbove) {
    Table t = Counting();
    const Table old = t;
    // The block 5..6 moves to 4..5 and replaces old step 4, so the changed range starts one step
    // above the old selection.
    const GeneratorMove m = GeneratorUp(t, 5, 6);
    EXPECT_EQ(t[4], old[5]);
    EXPECT_EQ(t[5], old[6]);
    EXPECT_EQ(t[6], 0);
    EXPECT_EQ(m.changed.first, 4);
    EXPECT_EQ(m.selFirst, 4);
    EXPECT_EQ(m.selLast, 5);
}

TEST(GeneratorCells, KeyFilters) {
    // The binary column takes only 0, 1 and backspace (code 8), the hex column takes digits and
    // a..f in either case, channel keys stop at 7 and step keys refuse 0.
    EXPECT_FALSE(GeneratorCellKeyAccepted(kGeneratorBinColumn, QChar('x')));
    EXPECT_FALSE(GeneratorCellKeyAccepted(kGeneratorBinColumn, QChar('2')));
    EXPECT_TRUE(GeneratorCellKeyAccepted(kGeneratorBinColumn, QChar('1')));
    EXPECT_TRUE(GeneratorCellKeyAccepted(kGeneratorBinColumn, QChar(8)));
    for (char c : {'0', '9', 'a', 'f', 'A', 'F'})
        EXPECT_TRUE(GeneratorCellKeyAccepted(kGeneratorHexColumn, QChar(c))) << c;
    for (char c : {'g', 'G', 'x', ' ', '-'})
        EXPECT_FALSE(GeneratorCellKeyAccepted(kGeneratorHexColumn, QChar(c))) << c;
    EXPECT_TRUE(GeneratorChannelKeyAccepted(QChar('7')));
    EXPECT_FALSE(GeneratorChannelKeyAccepted(QChar('8')));
    EXPECT_TRUE(GeneratorStepKeyAccepted(QChar('9')));
    EXPECT_FALSE(GeneratorStepKeyAccepted(QChar('0')));
}

TEST(GeneratorCells, ValuesAreFilteredBeforeConversion) {
    // A one-digit hex cell is the low nibble; characters that are not digits are dropped before
    // conversion, so a text with no digits gives 0.
    EXPECT_EQ(GeneratorCellValue(kGeneratorHexColumn, "fF"), 0xFF);
    EXPECT_EQ(GeneratorCellValue(kGeneratorHexColumn, "F"), 0x0F);
    // Pasted text: only the column's digits count (HexStrToInt alone would turn 'G' into 16).
    EXPECT_EQ(GeneratorCellValue(kGeneratorHexColumn, "G1"), 0x01);
    EXPECT_EQ(GeneratorCellValue(kGeneratorHexColumn, "zz"), 0x00);
    // In binary, "1x1" keeps "11", which is 3.
    EXPECT_EQ(GeneratorCellValue(kGeneratorBinColumn, "1x1"), 0x03);
    EXPECT_EQ(GeneratorCellValue(kGeneratorBinColumn, "10100101"), 0xA5);
    // The text always fills the column's width: eight binary digits or two upper-case hex digits.
    EXPECT_EQ(GeneratorCellText(kGeneratorBinColumn, 0xA5), "10100101");
    EXPECT_EQ(GeneratorCellText(kGeneratorHexColumn, 0x0A), "0A");
    // An empty channel field means channel 0, and an empty step field means a step of 1.
    EXPECT_EQ(GeneratorChannelOf(""), 0);
    EXPECT_EQ(GeneratorChannelOf("5"), 5);
    EXPECT_EQ(GeneratorStepOf(""), 1);
    EXPECT_EQ(GeneratorStepOf("4"), 4);
}

// Gives each file test its own temporary folder; QTemporaryDir deletes the folder and every file
// in it when the fixture is destroyed.
class GeneratorFile : public ::testing::Test {
protected:
    QString Path(const char* name) { return dir.filePath(QLatin1String(name)); }
    // A failing ASSERT_TRUE in a void helper returns only from this helper, not from the test that
    // called it.
    void Write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
};

TEST_F(GeneratorFile, SaveWritesExactlyTheTableBytes) {
    const Table t = Counting();
    ASSERT_TRUE(GeneratorWriteFile(Path("p.dat"), t).ok);
    QFile f(Path("p.dat"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is the raw table, GeneratorTableSize bytes in step order, with no header.
    EXPECT_EQ(f.readAll(), QByteArray(reinterpret_cast<const char*>(t.data()), GeneratorTableSize));
}

TEST_F(GeneratorFile, ShortAndLongFiles) {
    for (int size : {1000, 2000}) {
        QByteArray bytes(size, '\0');
        // Bytes run from 1 to 251 and are never 0, so any zero in the table can only be padding.
        for (int i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i % 251 + 1);
        Write(Path("f.dat"), bytes);
        Table t;
        // The 0x77 fill shows whether the read rewrote every step: a 1000-byte file must leave
        // steps 1000..1543 at 0, not at the old value, and a 2000-byte file fills the table from
        // its first bytes only.
        t.fill(0x77);
        ASSERT_TRUE(GeneratorReadFile(Path("f.dat"), t).ok);
        for (int k = 0; k < GeneratorTableSize; ++k)
            ASSERT_EQ(t[static_cast<size_t>(k)], k < size ? k % 251 + 1 : 0) << size << " " << k;
    }
}

TEST_F(GeneratorFile, ReadOnlyFileLoads) {
    Write(Path("ro.dat"), QByteArray(1544, '\x42'));
    // Owner and group may read the file but not write it, so the load has to open it for reading
    // only.
    QFile::setPermissions(Path("ro.dat"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    Table t{};
    EXPECT_TRUE(GeneratorReadFile(Path("ro.dat"), t).ok);
    EXPECT_EQ(t[1543], 0x42);
}

TEST_F(GeneratorFile, UnreadableFileLeavesTheTable) {
    Table t = Counting();
    const Table before = t;
    // A missing file and a folder path both fail with a message and leave the table as it was.
    for (const QString& path : {Path("missing.dat"), dir.path()}) {
        const GeneratorFileResult r = GeneratorReadFile(path, t);
        EXPECT_FALSE(r.ok) << path.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(t, before);
    }
}

// Every pattern the program writes has all its steps: an empty file is none, and clearing the table with it
// would lose the pattern without a word.
TEST_F(GeneratorFile, EmptyFileLeavesTheTable) {
    Table t = Counting();
    const Table before = t;
    Write(Path("empty.dat"), QByteArray());
    const GeneratorFileResult r = GeneratorReadFile(Path("empty.dat"), t);
    EXPECT_FALSE(r.ok);
    // The error must be exactly the empty-file message text.
    EXPECT_EQ(r.error, Text(MessageTextId::strFileEmpty));
    EXPECT_EQ(t, before);
}

TEST_F(GeneratorFile, SaveIntoAMissingFolderFails) {
    // The save does not create missing folders.
    const GeneratorFileResult r = GeneratorWriteFile(dir.filePath("no/such/p.dat"), Counting());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
}

// On the simulated device B.0 and B.1 are wired back to A.6 and A.7: a table of INC steps run in generator
// mode comes back on bus A step by step.
class GeneratorPlayback : public WorkerTest {};

TEST_F(GeneratorPlayback, IncStepsComeBackOnA6AndA7) {
    Table table{};
    // Counting from 0 with a step of 1 makes step k hold k mod 256, so bits 0 and 1 go through all
    // four combinations every four steps.
    GeneratorApply(table, GeneratorOp::Inc, 0, kGeneratorLastStep, 0, 1);
    LanPageSettings page; // 1 MHz
    page.modeBusG = true;
    int calls = 0;
    std::shared_ptr<LanCapture> capture;
    // Runs the whole table in generator mode; the callback from Keeping is then expected to have
    // fired once and left the capture.
    LANStart(page, GeneratorTableSize, table, Keeping(calls, capture));
    // Fails if the callback never fires, meaning the run did not finish.
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    ASSERT_TRUE(capture->AcqReady);
    LANDecodeBuffer(*capture);
    ASSERT_EQ(capture->BusACount, GeneratorTableSize);
    const TDataBus& a = capture->BusAData;
    // Each captured sample must line up with the step of the same index, with no lead or lag.
    for (int k = 0; k < GeneratorTableSize; ++k) {
        ASSERT_EQ(a[static_cast<size_t>(k)] >> 6 & 1, table[static_cast<size_t>(k)] & 1) << k;
        ASSERT_EQ(a[static_cast<size_t>(k)] >> 7 & 1, table[static_cast<size_t>(k)] >> 1 & 1) << k;
    }
}

} // namespace

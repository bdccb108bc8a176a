/*
 * Tests the result grid that keeps binary and hex columns of a QTableWidget in pairs: row
 * numbering, edit masks, key filtering, pair syncing and reading a hex column into bytes. The
 * fixture builds a grid with a number column and two binary/hex pairs, columns 1–2 and 3–4. The
 * check box decides what an empty cell shows when it is edited.
 */
#include "logic/lan_result_grid.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace quarvel;

namespace {

class ResultGridTest : public ::testing::Test {
protected:
    // grid and check are declared before g, so both exist when LanResultGrid is built from them; g
    // is held by reference because the grid owns it and deletes it.
    ResultGridTest()
        : grid(new QTableWidget()), check(new QCheckBox()),
          g(*new LanResultGrid(grid, check, {C::Number, C::Bin, C::Hex, C::Bin, C::Hex},
                               {28, 55, 22, 55, 22})) {}
    // The check box is deleted first, and deleting the grid also deletes g.
    ~ResultGridTest() override {
        delete check;
        delete grid;
    }
    using C = LanResultGrid::Column;
    // A cell that was never set reads as an empty string.
    QString Cell(int r, int c) { return grid->item(r, c) ? grid->item(r, c)->text() : QString(); }
    void Put(int r, int c, const QString& t) { grid->setItem(r, c, new QTableWidgetItem(t)); }

    QTableWidget* grid;
    QCheckBox* check;
    LanResultGrid& g; // owned by the grid
};

TEST_F(ResultGridTest, StartsWithNumberedDefaultRows) {
    // Rows are numbered from 1. Asking for fewer rows than the default 65 still keeps 65, and
    // asking for more numbers the rows to the new end.
    EXPECT_EQ(grid->rowCount(), 65);
    EXPECT_EQ(grid->columnCount(), 5);
    EXPECT_EQ(Cell(1, 0), "1");
    EXPECT_EQ(Cell(64, 0), "64");
    g.SetRows(10);
    EXPECT_EQ(grid->rowCount(), 65);
    g.SetRows(20002);
    EXPECT_EQ(Cell(20001, 0), "20001");
}

TEST_F(ResultGridTest, MasksKeysAndAutoStart) {
    EXPECT_EQ(g.GetEditMask(1), "00000000; ");
    EXPECT_EQ(g.GetEditMask(2), "xx; ");
    struct Key {
        int col;
        char c;
        bool passes;
    };
    // Binary columns take only 0 and 1, and hex columns take hex digits in either case; a letter
    // is refused in a binary column and a space in a hex column.
    for (Key k : std::vector<Key>{{1, '0', true},
                                  {1, '1', true},
                                  {1, '2', false},
                                  {3, 'a', false},
                                  {2, '9', true},
                                  {2, 'f', true},
                                  {4, 'F', true},
                                  {4, 'g', false},
                                  {2, ' ', false}})
        EXPECT_EQ(g.KeyPress(k.col, QChar(k.c)), k.passes) << k.col << k.c;
    EXPECT_TRUE(g.KeyPress(1, QChar(8)));
    // With the check box off, an empty cell edits as empty. With it on, the cell starts as all
    // zeros of the column's width, while a cell that has text keeps it.
    EXPECT_EQ(g.GetEditText(3, 1), "");
    check->setChecked(true);
    EXPECT_EQ(g.GetEditText(3, 1), "00000000");
    EXPECT_EQ(g.GetEditText(3, 4), "00");
    Put(3, 4, "7");
    EXPECT_EQ(g.GetEditText(3, 4), "7");
}

TEST_F(ResultGridTest, EitherCellOfAPairRewritesTheOther) {
    Put(2, 1, "101");
    // Syncing pads the binary text to eight digits and writes the hex partner; from the hex side,
    // "1ab" keeps only the low byte 0xAB in both cells.
    g.SyncRowCells(2, 1);
    EXPECT_EQ(Cell(2, 1), "00000101");
    EXPECT_EQ(Cell(2, 2), "05");
    Put(2, 4, "1ab");
    g.SyncRowCells(2, 4);
    EXPECT_EQ(Cell(2, 3), "10101011");
    EXPECT_EQ(Cell(2, 4), "AB");
}

TEST_F(ResultGridTest, EmptyingEitherCellOfAPairEmptiesBoth) {
    // An encode list is shortened by emptying its cells: an empty cell is no byte, not a zero.
    for (const int col : {1, 2, 3, 4}) {
        // bin is the binary column of col's pair: 1 for columns 1 and 2, and 3 for columns 3 and
        // 4.
        const int bin = col % 2 == 1 ? col : col - 1;
        g.WriteByte(7, bin, 0x5A);
        Put(7, col, col % 2 == 1 ? "        " : "  "); // what an emptied editor leaves
        g.SyncRowCells(7, col);
        EXPECT_EQ(Cell(7, bin), "") << col;
        EXPECT_EQ(Cell(7, bin + 1), "") << col;
    }
    g.WriteByte(1, 3, 0x41);
    g.WriteByte(2, 3, 0x42);
    Put(2, 4, "");
    g.SyncRowCells(2, 4);
    // Once row 2 is emptied the column ends at row 1, so only one byte is read.
    EXPECT_EQ(g.ReadHexColumn(4, 2048), (std::vector<std::uint8_t>{0x41}));
}

TEST_F(ResultGridTest, EnterSynchronisesAndMovesDown) {
    Put(5, 2, "c");
    grid->setCurrentCell(5, 2);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return on the hex cell "c" writes 0x0C to its binary partner and moves the cursor one row
    // down in the same column.
    QApplication::sendEvent(grid, &enter);
    EXPECT_EQ(Cell(5, 1), "00001100");
    EXPECT_EQ(grid->currentRow(), 6);
    EXPECT_EQ(grid->currentColumn(), 2);
}

TEST_F(ResultGridTest, AHexColumnIsReadToItsFirstEmptyCellAndNoFurtherThanTheLimit) {
    Put(1, 4, " 41 ");
    Put(2, 4, "1FF");
    Put(3, 4, "  ");
    Put(4, 4, "42");
    // Reading starts at row 1, trims spaces, keeps the low byte of "1FF" and stops at the blank
    // row 3, so row 4 is never read.
    EXPECT_EQ(g.ReadHexColumn(4, 2048), (std::vector<std::uint8_t>{0x41, 0xFF}));
    g.SetRows(3001);
    for (int r = 1; r <= 3000; ++r)
        Put(r, 4, "11");
    // With 3000 filled rows, the read stops at the limit of 2048.
    EXPECT_EQ(g.ReadHexColumn(4, 2048).size(), 2048u);
}

} // namespace

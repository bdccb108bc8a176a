#pragma once
// The editable byte tables of the protocol windows: columns of binary and hexadecimal cells that edit one
// byte together, the row numbers, the "Auto" start of an empty cell, the key filter and Enter moving down.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QTableWidget;

namespace quarvel {

class LanResultGrid : public QObject {
    Q_OBJECT
public:
    enum class Column { Number, Bin, Hex, Text };
    static constexpr int kDefaultRows = 65; // header and 64 rows

    // The grid keeps its header row (row 0) as start-up wrote it; widths are per column.
    LanResultGrid(QTableWidget* grid, QCheckBox* autoFill, std::vector<Column> columns,
                  std::vector<int> widths);

    Column Kind(int col) const;
    // Column widths for the font and the header texts.
    virtual void FitColumns();
    // The input mask of a cell editor: 8 binary digits or two characters.
    virtual QString GetEditMask(int col) const;
    // What an editor starts with: the cell's text, or zeros with "Auto" checked and the cell empty.
    virtual QString GetEditText(int row, int col) const;
    // Whether a typed character goes into a cell of the column (control characters always do).
    virtual bool KeyPress(int col, QChar key) const;
    // Rewrites the byte pair of the edited cell's row from the edited cell (a BIN or its HEX neighbour).
    void SyncRowCells(int row, int col);
    // The Enter key in a cell: the pair is synchronised and the cursor moves one row down.
    virtual void EnterPressed(int row, int col);

    // Rows 1..rows-1 below the header; never fewer than the default. Row numbers are rewritten.
    void SetRows(int rows);
    void Renumber();
    void ClearColumn(int col);
    // The byte in row, in a BIN column and the HEX column to its right.
    void WriteByte(int row, int binCol, std::uint8_t value);
    // Bytes of a HEX column from row 1 down to the first cell empty after trimming, at most `limit`.
    std::vector<std::uint8_t> ReadHexColumn(int col, int limit) const;

    QTableWidget* Grid() const { return grid_; }
    // Double-clicks on a cell of the grid (row, column).
    std::function<void(int, int)> onDoubleClick;

    QString Cell(int row, int col) const;
    void SetCell(int row, int col, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool AutoFill() const;

private:
    class Delegate;

    QTableWidget* grid_;
    QCheckBox* autoFill_;
    std::vector<Column> columns_;
    std::vector<int> widths_;
};

} // namespace quarvel

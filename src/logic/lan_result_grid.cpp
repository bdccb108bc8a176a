/*
 * Wraps a QTableWidget as a byte table: row 0 is the header, column 0 carries row numbers, and a
 * BIN column with a HEX column to its right holds one byte in two forms. Key presses on the grid
 * reach eventFilter, and those in an open cell editor reach the Delegate. Both pass typed
 * characters through KeyPress and send Enter to EnterPressed, which rebuilds the pair from the
 * edited cell with SyncRowCells and moves down. GetEditMask and GetEditText prepare each editor,
 * and WriteByte and ReadHexColumn move bytes in and out.
 */
#include "logic/lan_result_grid.h"

#include "device/usb_math.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace quarvel {

// Cell editors with the column's mask, the key filter and Enter moving down.
class LanResultGrid::Delegate final : public QStyledItemDelegate {
public:
    // The grid is the parent, so the delegate is deleted with it.
    explicit Delegate(LanResultGrid& owner) : QStyledItemDelegate(owner.grid_), owner_(owner) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* edit = new QLineEdit(parent);
        edit->setInputMask(owner_.GetEditMask(index.column()));
        // The position travels with the editor because eventFilter receives only the editor widget
        // and needs the row and column for Enter and the key filter.
        edit->setProperty("row", index.row());
        edit->setProperty("col", index.column());
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* edit = static_cast<QLineEdit*>(editor);
        edit->setText(owner_.GetEditText(index.row(), index.column()));
        edit->setCursorPosition(0);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        // Trimming drops the spaces that fill unset mask positions, so a half-filled "A " is
        // stored as "A".
        model->setData(index, static_cast<QLineEdit*>(editor)->text().trimmed());
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* edit = qobject_cast<QLineEdit*>(object);
        if (edit != nullptr && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const int row = edit->property("row").toInt();
            const int col = edit->property("col").toInt();
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Commit and close come before EnterPressed, so SyncRowCells reads the newly typed
                // text from the cell.
                emit commitData(edit);
                emit closeEditor(edit, QAbstractItemDelegate::NoHint);
                owner_.EnterPressed(row, col);
                return true;
            }
            const QString text = key->text();
            // Keys without text, such as arrows, pass through, while a character the column
            // refuses is swallowed.
            if (!text.isEmpty() && !owner_.KeyPress(col, text.at(0))) return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    LanResultGrid& owner_;
};

LanResultGrid::LanResultGrid(QTableWidget* grid, QCheckBox* autoFill, std::vector<Column> columns,
                             std::vector<int> widths)
    : QObject(grid), grid_(grid), autoFill_(autoFill), columns_(std::move(columns)) {
    grid_->setColumnCount(static_cast<int>(columns_.size()));
    // Grows the grid to at least 65 rows but never removes rows that start-up already made.
    if (grid_->rowCount() < kDefaultRows) grid_->setRowCount(kDefaultRows);
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    widths_ = std::move(widths);
    FitColumns();
    const QFontMetrics fm(grid_->font());
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->verticalHeader()->setDefaultSectionSize(fm.height() + 4);
    grid_->setItemDelegate(new Delegate(*this));
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    // The grid's own Show and key events come here; a refused key never reaches the view, so it
    // cannot start an edit through AnyKeyPressed either.
    grid_->installEventFilter(this);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
        if (onDoubleClick) onDoubleClick(row, col);
    });
    Renumber();
}

void LanResultGrid::FitColumns() {
    // At least the given width, and room for the digits and the header text in the font in use.
    const QFontMetrics fm(grid_->font());
    for (size_t c = 0; c < widths_.size() && c < columns_.size(); ++c) {
        const int col = static_cast<int>(c);
        // Room for the digits: 9 zeros for BIN, 6 for Number and 3 otherwise. A BIN column given
        // 40 becomes max(40, width of "000000000", width of its header) plus 12.
        const int digits = columns_[c] == Column::Bin ? 9 : columns_[c] == Column::Number ? 6 : 3;
        int w = std::max(widths_[c], fm.horizontalAdvance(QString(digits, QLatin1Char('0'))));
        w = std::max(w, fm.horizontalAdvance(Cell(0, col)));
        grid_->setColumnWidth(col, w + 12);
    }
}

LanResultGrid::Column LanResultGrid::Kind(int col) const {
    return col >= 0 && col < static_cast<int>(columns_.size()) ? columns_[static_cast<size_t>(col)]
                                                               : Column::Text;
}

QString LanResultGrid::GetEditMask(int col) const {
    // '0' takes an optional digit and 'x' an optional character; the space after ';' fills unset
    // places. HEX columns get "xx", and KeyPress limits them to hex digits.
    return Kind(col) == Column::Bin ? QStringLiteral("00000000; ") : QStringLiteral("xx; ");
}

bool LanResultGrid::AutoFill() const {
    return autoFill_ != nullptr && autoFill_->isChecked();
}

QString LanResultGrid::GetEditText(int row, int col) const {
    const QString text = Cell(row, col);
    if (!text.isEmpty() || !AutoFill()) return text;
    // Only an empty cell with Auto checked starts from zeros.
    return Kind(col) == Column::Bin ? QStringLiteral("00000000") : QStringLiteral("00");
}

bool LanResultGrid::KeyPress(int col, QChar key) const {
    // Control characters such as Backspace always pass.
    if (key.unicode() < 32) return true;
    if (Kind(col) == Column::Bin) return key == QLatin1Char('0') || key == QLatin1Char('1');
    const char16_t c = key.unicode();
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

void LanResultGrid::SyncRowCells(int row, int col) {
    int binCol = -1;
    int value = 0;
    // The pair is found from the edited cell, either a BIN cell or a HEX cell with a BIN cell to
    // its left. Typing "3C" in HEX column 2 beside BIN column 1 gives 0x3C, and WriteByte rewrites
    // both cells.
    if (Kind(col) == Column::Bin) {
        binCol = col;
        value = BinStrToInt(Cell(row, col));
    } else if (Kind(col) == Column::Hex && Kind(col - 1) == Column::Bin) {
        binCol = col - 1;
        value = HexStrToInt(Cell(row, col));
    }
    // Other columns and the header row are left as they are.
    if (binCol < 0 || row < 1) return;
    // An emptied cell takes its pair's byte out (an encode list ends at its first empty cell).
    if (Cell(row, col).trimmed().isEmpty()) {
        SetCell(row, binCol, QString());
        SetCell(row, binCol + 1, QString());
        return;
    }
    WriteByte(row, binCol, static_cast<std::uint8_t>(value & 0xFF));
}

void LanResultGrid::EnterPressed(int row, int col) {
    SyncRowCells(row, col);
    // On the last row the cursor stays where it is.
    if (row + 1 < grid_->rowCount()) grid_->setCurrentCell(row + 1, col);
}

void LanResultGrid::SetRows(int rows) {
    grid_->setRowCount(std::max(rows, kDefaultRows));
    Renumber();
}

void LanResultGrid::Renumber() {
    // Row 0 keeps its header text; each later row gets its own index in column 0.
    for (int r = 1; r < grid_->rowCount(); ++r)
        SetCell(r, 0, QString::number(r));
}

void LanResultGrid::ClearColumn(int col) {
    for (int r = 1; r < grid_->rowCount(); ++r)
        if (QTableWidgetItem* item = grid_->item(r, col)) item->setText(QString());
}

void LanResultGrid::WriteByte(int row, int binCol, std::uint8_t value) {
    SetCell(row, binCol, ByteToBinStr(value, false));
    // Two upper-case hex digits with a leading zero, so 10 gives "0A".
    SetCell(row, binCol + 1, QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper());
}

std::vector<std::uint8_t> LanResultGrid::ReadHexColumn(int col, int limit) const {
    std::vector<std::uint8_t> bytes;
    // Reading stops at `limit` bytes, at the last row, or at the first empty cell, and only the
    // low byte of each cell's value is kept.
    for (int r = 1; r < grid_->rowCount() && static_cast<int>(bytes.size()) < limit; ++r) {
        const QString text = Cell(r, col).trimmed();
        if (text.isEmpty()) break;
        bytes.push_back(static_cast<std::uint8_t>(HexStrToInt(text) & 0xFF));
    }
    return bytes;
}

QString LanResultGrid::Cell(int row, int col) const {
    const QTableWidgetItem* item = grid_->item(row, col);
    return item ? item->text() : QString();
}

void LanResultGrid::SetCell(int row, int col, const QString& text) {
    if (QTableWidgetItem* item = grid_->item(row, col)) {
        item->setText(text);
        return;
    }
    auto* item = new QTableWidgetItem(text);
    // Only a newly made item in column 0 becomes read-only; an existing item keeps its flags.
    if (col == 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    grid_->setItem(row, col, item);
}

bool LanResultGrid::eventFilter(QObject* watched, QEvent* event) {
    // The header row is written at start-up, after the grid was made: widths follow it when shown.
    if (event->type() == QEvent::Show) FitColumns();
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    // Keys on the grid itself; its cell editors are filtered by the delegate.
    auto* key = static_cast<QKeyEvent*>(event);
    const int row = grid_->currentRow();
    const int col = grid_->currentColumn();
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Enter on the header row is swallowed without moving.
        if (row >= 1) EnterPressed(row, col);
        return true;
    }
    const QString text = key->text();
    if (!text.isEmpty() && !KeyPress(col, text.at(0))) return true;
    return QObject::eventFilter(watched, event);
}

} // namespace quarvel

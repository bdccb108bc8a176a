/*
 * Edits the generator's step table on the logic-analyser page through a grid with a step-number
 * column, a binary column and a hex column. The table can also be changed by bulk operation
 * buttons, a step clipboard, moving steps up or down, opening and saving files, and drawing with
 * the mouse on the chart. The checkable Edit button switches between two modes. In edit mode,
 * cells open a line-edit delegate whose text is committed on Enter, on a cell change or when the
 * grid loses focus. In selection mode, a range of rows feeds the operations. Row 0 is hidden and
 * only carries header texts, so step k lives in grid row k+1. Each table change ends in
 * CommitCellText or GeneratorRefreshGrid, which rewrite the affected rows with grid signals
 * blocked and call the page's GeneratorPlot to copy the steps to the bus data and update the
 * chart.
 */
#include "logic/LANGeneratorEditor.h"
#include "frame/dialog_filters.h"

#include "frame/TfmMain.h"
#include "frame/file_dialogs.h"
#include "frame/file_refusal_dialog.h"
#include "language/message_texts.h"
#include "logic/LANInstrumentPage.h"
#include "platform/chart/chart.h"
#include "platform/dialogs/dialogs.h"
#include "ui_LANInstrumentPage.h"

#include <QAction>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {

using M = MessageTextId;
// These keys go to FileDialogRequest and rememberFileFolder, so the open and save dialogs each
// keep their own remembered folder.
constexpr const char* kGeneratorOpenDialog = "odOpenGeneratorData";
constexpr const char* kGeneratorSaveDialog = "sdSaveGeneratorData";

} // namespace

// The grid's cell editor: the column's digits only, Enter commits and goes one row down.
class LanGeneratorEditor::CellDelegate : public QStyledItemDelegate {
public:
    // The owner is the Qt parent, so the delegate is deleted together with the editor object.
    explicit CellDelegate(LanGeneratorEditor& owner) : QStyledItemDelegate(&owner), owner_(owner) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        // Only data rows (row 1 and up) in the binary or hex column get an editor; returning
        // nullptr keeps the number column and the hidden header row read-only.
        const int column = index.column();
        if (index.row() < 1 || (column != kGeneratorBinColumn && column != kGeneratorHexColumn))
            return nullptr;
        auto* edit = new QLineEdit(parent);
        // Opening an editor already marks the cell as edited, so a later commit writes the
        // editor's text back even if nothing was typed.
        owner_.strgridLANGeneratorGetEditMask(edit, index.row(), column);
        // open_ is a QPointer, so it turns null once Qt deletes the editor; GeneratorCommitCell
        // and the mode switch depend on that.
        open_ = edit;
        connect(edit, &QLineEdit::textEdited, &owner_, [this] { owner_.GeneratorCellEdited = true; });
        return edit;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<QLineEdit*>(editor)->setText(
            owner_.strgridLANGeneratorGetEditText(index.column(), index.data().toString()));
    }

    // CommitCellText clears the flag. When Enter has already committed, Qt's own setModelData on
    // closing the editor therefore writes nothing a second time.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        if (owner_.GeneratorCellEdited)
            owner_.CommitCellText(index.row(), index.column(), static_cast<QLineEdit*>(editor)->text());
    }

    QLineEdit* Open() const { return open_; }

protected:
    // QStyledItemDelegate filters the events of its editors. Key presses are offered to the owner
    // first, and a true result swallows the key before the line edit sees it.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* edit = qobject_cast<QLineEdit*>(object);
            if (edit && owner_.strgridLANGeneratorKeyPress(edit, *static_cast<QKeyEvent*>(event)))
                return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    LanGeneratorEditor& owner_;
    mutable QPointer<QLineEdit> open_;
};

// The order matters: rows can be written only after BuildControls has sized the grid, and the last
// call applies the mode that matches the Edit button's initial check state.
LanGeneratorEditor::LanGeneratorEditor(LANInstrumentPage& page)
    : QObject(&page), page_(page), GeneratorTable(page.GeneratorSteps()), controls_(&page.ui()) {
    BuildControls();
    ConnectHandlers();
    for (int k = 0; k < GeneratorTableSize; ++k)
        WriteRow(k);
    spbtLANGeneratorSelectEditClick();
}

LanGeneratorEditor::~LanGeneratorEditor() = default;

void LanGeneratorEditor::BuildControls() {
    Ui::LANInstrumentPage& c = *controls_;
    grid_ = c.strgridLANGenerator;
    selectEdit_ = c.spbtLANGeneratorSelectEdit;
    selectLabel_ = c.lbLANGeneratorSelectCell;
    chart_ = c.chLAN;
    QGroupBox* group = c.grboxLANGenerator;
    const QFontMetrics fm(c.wgLANGeneratorControls->font());
    // Each small edit is sized to two digits plus a margin.
    for (QLineEdit* e : {c.edLANGeneratorCh0, c.edLANGeneratorCh1, c.edLANGeneratorChInv,
                         c.edLANGeneratorChMulti, c.spbtLANGeneratorStep})
        e->setFixedWidth(fm.horizontalAdvance(QStringLiteral("00")) + 12);
    // Paste stays disabled until a copy puts steps on the clipboard.
    c.spbtPasteGeneratorData->setEnabled(false);
    selectEdit_->setCheckable(true);
    selectEdit_->setText(tr("Edit"));
    selectEdit_->setToolTip(tr("Edit mode: type the steps in binary or hex"));

    // The group takes the width its controls and the grid need.
    group->setMinimumWidth(0);
    group->setMaximumWidth(QWIDGETSIZE_MAX);
    group->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    // Column 0 holds the step number; the binary and hex columns are the only ones with values.
    grid_->setColumnCount(3);
    // One extra row because row 0 is the hidden header row.
    grid_->setRowCount(GeneratorTableSize + 1);
    grid_->setItemDelegate(new CellDelegate(*this));
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->horizontalHeader()->show();
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row 0 holds the header texts (the start-up fills them); the visible header shows them.
    grid_->setRowHidden(0, true);
    const QFontMetrics gm(grid_->font());
    // The sample strings set each column's width; the minimum width below adds the columns, the
    // vertical scroll bar and the frame, so no horizontal scrolling is needed.
    grid_->setColumnWidth(0, gm.horizontalAdvance(QStringLiteral("15440")) + 8);
    grid_->setColumnWidth(1, gm.horizontalAdvance(QStringLiteral("000000000")) + 10);
    grid_->setColumnWidth(2, gm.horizontalAdvance(QStringLiteral("HEX0")) + 10);
    grid_->verticalHeader()->setDefaultSectionSize(gm.height() + 4);
    grid_->setMinimumWidth(grid_->columnWidth(0) + grid_->columnWidth(1) + grid_->columnWidth(2) +
                           grid_->verticalScrollBar()->sizeHint().width() + 2 * grid_->frameWidth() + 2);
    for (int r = 1; r <= GeneratorTableSize; ++r) {
        auto* number = new QTableWidgetItem(QString::number(r));
        // The flags leave out ItemIsEditable, so step numbers cannot be edited.
        number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid_->setItem(r, 0, number);
    }
    SyncHeader();
    // The grid is watched for focus-out and show events, and the chart for mouse events used in
    // drawing.
    grid_->installEventFilter(this);
    chart_->installEventFilter(this);
}

void LanGeneratorEditor::ConnectHandlers() {
    Ui::LANInstrumentPage& c = *controls_;
    connect(selectEdit_, &QAbstractButton::clicked, this, [this] { spbtLANGeneratorSelectEditClick(); });
    // Each button maps to one bulk operation; the lambda takes op through an init-capture because
    // a structured binding cannot be captured directly in C++17.
    const std::pair<QAbstractButton*, GeneratorOp> ops[] = {
        {c.spbtLANGeneratorAll0, GeneratorOp::All0},     {c.spbtLANGeneratorAll1, GeneratorOp::All1},
        {c.spbtLANGeneratorAllInv, GeneratorOp::AllInv}, {c.spbtLANGeneratorAllMulti, GeneratorOp::AllMulti},
        {c.spbtLANGeneratorCh0, GeneratorOp::Ch0},       {c.spbtLANGeneratorCh1, GeneratorOp::Ch1},
        {c.spbtLANGeneratorChInv, GeneratorOp::ChInv},   {c.spbtLANGeneratorChMulti, GeneratorOp::ChMulti},
        {c.spbtLANGeneratorINC, GeneratorOp::Inc},       {c.spbtLANGeneratorDEC, GeneratorOp::Dec}};
    for (const auto& [button, op] : ops)
        connect(button, &QAbstractButton::clicked, this, [this, op = op] { GeneratorOperationClick(op); });
    connect(c.spbtCutGeneratorData, &QAbstractButton::clicked, this, [this] { spbtCutGeneratorDataClick(); });
    connect(c.spbtCopyGeneratorData, &QAbstractButton::clicked, this,
            [this] { spbtCopyGeneratorDataClick(); });
    connect(c.spbtPasteGeneratorData, &QAbstractButton::clicked, this,
            [this] { spbtPasteGeneratorDataClick(); });
    connect(c.spbtUpGeneratorData, &QAbstractButton::clicked, this, [this] { spbtUpGeneratorDataClick(); });
    connect(c.spbtDownGeneratorData, &QAbstractButton::clicked, this,
            [this] { spbtDownGeneratorDataClick(); });
    connect(c.spbtNewGeneratorData, &QAbstractButton::clicked, this, [this] { spbtNewGeneratorDataClick(); });
    // A button click always asks for a file; the page's start-up path passes false to reload the
    // remembered file silently.
    connect(c.spbtOpenGeneratorData, &QAbstractButton::clicked, this,
            [this] { spbtOpenGeneratorDataClick(true); });
    connect(c.spbtSaveGeneratorData, &QAbstractButton::clicked, this,
            [this] { spbtSaveGeneratorDataClick(); });
    for (QLineEdit* e : {c.edLANGeneratorCh0, c.edLANGeneratorCh1, c.edLANGeneratorChInv,
                         c.edLANGeneratorChMulti, c.spbtLANGeneratorStep})
        e->installEventFilter(this);
    // The selection label follows the grid only in selection mode; in edit mode it keeps its "no
    // selection" text.
    connect(grid_, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!EditMode()) GeneratorShowSelection();
    });
    connect(grid_, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { strgridLANGeneratorSelectCell(row, column); });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { strgridLANGeneratorDblClick(); });
}

bool LanGeneratorEditor::eventFilter(QObject* watched, QEvent* event) {
    const Ui::LANInstrumentPage& c = *controls_;
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (!text.isEmpty()) {
            // The key handlers return whether the character is accepted, so the filter returns the
            // negation: true blocks the character. Keys without text, such as arrows, pass
            // through.
            if (watched == c.spbtLANGeneratorStep) return !spbtLANGeneratorStepKeyPress(text.front());
            if (watched == c.edLANGeneratorCh0 || watched == c.edLANGeneratorCh1 ||
                watched == c.edLANGeneratorChInv || watched == c.edLANGeneratorChMulti)
                return !edLANGeneratorCh0KeyPress(text.front());
        }
    }
    // Leaving the grid commits a pending cell edit.
    if (watched == grid_ && event->type() == QEvent::FocusOut) strgridLANGeneratorExit();
    if (watched == grid_ && event->type() == QEvent::Show) SyncHeader();
    if (watched == chart_) {
        switch (event->type()) {
        // A press always goes to chLANMouseDown, but the event is consumed only if drawing
        // started, so other clicks still reach the chart. Moves and releases are consumed only
        // while drawing.
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(event);
            chLANMouseDown(m->button(), m->position().toPoint());
            return GeneratorDrawing;
        }
        case QEvent::MouseMove:
            if (GeneratorDrawing) {
                chLANMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (GeneratorDrawing) {
                chLANMouseUp(static_cast<QMouseEvent*>(event)->position().toPoint());
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool LanGeneratorEditor::edLANGeneratorCh0KeyPress(QChar key) {
    return GeneratorChannelKeyAccepted(key);
}

bool LanGeneratorEditor::spbtLANGeneratorStepKeyPress(QChar key) {
    return GeneratorStepKeyAccepted(key);
}

// The editor allows 8 characters in the binary column and 2 in hex. The column is stored as a
// property because the key handler receives only the generic QLineEdit.
void LanGeneratorEditor::strgridLANGeneratorGetEditMask(QLineEdit* edit, int row, int column) {
    edit->setMaxLength(column == kGeneratorBinColumn ? 8 : 2);
    edit->setProperty("generatorColumn", column);
    GeneratorEditRow = row;
    GeneratorEditCol = column;
    GeneratorCellEdited = true;
}

// An empty cell opens with zeros in its column's format.
QString LanGeneratorEditor::strgridLANGeneratorGetEditText(int column, const QString& text) const {
    if (!text.isEmpty()) return text;
    return column == kGeneratorBinColumn ? QStringLiteral("00000000") : QStringLiteral("00");
}

// Enter commits to the row recorded when the editor opened, then moves the cursor one row down in
// the same column, stopping at the last step row. Other keys that carry text are swallowed when
// GeneratorCellKeyAccepted rejects them. Ctrl combinations are let through so editor shortcuts
// keep working.
bool LanGeneratorEditor::strgridLANGeneratorKeyPress(QLineEdit* edit, const QKeyEvent& key) {
    const int column = edit->property("generatorColumn").toInt();
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        const int row = GeneratorEditRow;
        CommitCellText(row, column, edit->text());
        grid_->setCurrentCell(std::min(row + 1, GeneratorTableSize), column);
        return true;
    }
    const QString text = key.text();
    return !text.isEmpty() && !(key.modifiers() & Qt::ControlModifier) &&
           !GeneratorCellKeyAccepted(column, text.front());
}

void LanGeneratorEditor::strgridLANGeneratorExit() {
    GeneratorCommitCell();
}

// Runs on currentCellChanged: the old cell is committed first, then in edit mode the editor
// reopens at the new cell unless it is the header row or the number column.
void LanGeneratorEditor::strgridLANGeneratorSelectCell(int row, int column) {
    // Selecting another cell commits the edit in progress; the editor follows the cursor.
    GeneratorCommitCell();
    if (EditMode() && row >= 1 && column >= 1) grid_->edit(grid_->model()->index(row, column));
}

// Header labels are taken from the row 0 items; if the first one is empty, the number text and
// "BIN"/"HEX" are used instead.
void LanGeneratorEditor::SyncHeader() {
    QStringList labels;
    for (int c = 0; c < 3; ++c) {
        const QTableWidgetItem* item = grid_->item(0, c);
        labels << (item ? item->text().trimmed() : QString());
    }
    if (labels[0].isEmpty()) labels = {Text(M::strNumber), QStringLiteral("BIN"), QStringLiteral("HEX")};
    grid_->setHorizontalHeaderLabels(labels);
}

// Creates missing items on first use, so the constructor's loop fills every step row.
void LanGeneratorEditor::WriteRow(int step) {
    const int row = step + 1;
    for (int column : {kGeneratorBinColumn, kGeneratorHexColumn}) {
        QTableWidgetItem* item = grid_->item(row, column);
        if (item == nullptr) {
            item = new QTableWidgetItem;
            grid_->setItem(row, column, item);
        }
        item->setText(GeneratorCellText(column, GeneratorTable[static_cast<size_t>(step)]));
    }
}

// Both ends are clamped to valid steps. If First ends up above Last, no row is rewritten but the
// plot call still runs. Rows are written with grid signals blocked, so the setText calls do not
// trigger the grid's change handlers.
void LanGeneratorEditor::GeneratorRefreshGrid(int First, int Last) {
    First = std::clamp(First, 0, kGeneratorLastStep);
    Last = std::clamp(Last, 0, kGeneratorLastStep);
    {
        QSignalBlocker block(grid_);
        for (int k = First; k <= Last; ++k)
            WriteRow(k);
    }
    grid_->viewport()->update();
    page_.GeneratorPlot(First, Last);
}

// The flag is cleared before the range checks, so a rejected row or column does not leave a
// pending commit. For example, row 1 is step 0. Both columns are rewritten from the parsed value,
// so binary and hex always agree after a commit.
void LanGeneratorEditor::CommitCellText(int row, int column, const QString& text) {
    GeneratorCellEdited = false;
    if (row < 1 || row > GeneratorTableSize) return;
    if (column != kGeneratorBinColumn && column != kGeneratorHexColumn) return;
    const int step = row - 1;
    GeneratorTable[static_cast<size_t>(step)] = GeneratorCellValue(column, text);
    {
        QSignalBlocker block(grid_);
        WriteRow(step);
    }
    page_.GeneratorPlot(step, step);
}

// Commits only a pending edit with a live editor; if the editor is already gone, the pending flag
// is dropped.
void LanGeneratorEditor::GeneratorCommitCell() {
    if (!GeneratorCellEdited) return;
    auto* delegate = static_cast<CellDelegate*>(grid_->itemDelegate());
    QLineEdit* open = delegate->Open();
    if (open == nullptr) {
        GeneratorCellEdited = false;
        return;
    }
    CommitCellText(GeneratorEditRow, GeneratorEditCol, open->text());
}

bool LanGeneratorEditor::EditMode() const {
    return selectEdit_->isChecked();
}

// Merges all selected ranges into one span from the smallest top row to the largest bottom row.
// With no selection it falls back to the current row, and fails when that is row 0 or none. The
// result is in 0-based steps: rows 3..5 give a=2 and b=4. The clamp keeps the hidden row 0 out.
bool LanGeneratorEditor::Selection(int& a, int& b) const {
    int top = GeneratorTableSize + 1, bottom = -1;
    for (const QTableWidgetSelectionRange& r : grid_->selectedRanges()) {
        top = std::min(top, r.topRow());
        bottom = std::max(bottom, r.bottomRow());
    }
    if (bottom < 0) {
        top = bottom = grid_->currentRow();
        if (top < 1) return false;
    }
    a = std::clamp(top, 1, GeneratorTableSize) - 1;
    b = std::clamp(bottom, 1, GeneratorTableSize) - 1;
    return true;
}

// Sets the current index without touching the selection (NoUpdate), then selects whole rows. The
// selection-changed signal is blocked, so the label is refreshed by an explicit call at the end.
void LanGeneratorEditor::SelectSteps(int a, int b) {
    a = std::clamp(a, 0, kGeneratorLastStep);
    b = std::clamp(b, a, kGeneratorLastStep);
    {
        QSignalBlocker block(grid_);
        grid_->clearSelection();
        grid_->selectionModel()->setCurrentIndex(grid_->model()->index(a + 1, 1),
                                                 QItemSelectionModel::NoUpdate);
        grid_->setRangeSelected(QTableWidgetSelectionRange(a + 1, 0, b + 1, 2), true);
    }
    grid_->scrollTo(grid_->model()->index(a + 1, 1));
    GeneratorShowSelection();
}

// The label shows 1-based step numbers, matching the number column.
void LanGeneratorEditor::GeneratorShowSelection() {
    int a = 0, b = 0;
    if (EditMode() || !Selection(a, b))
        selectLabel_->setText(Text(M::strNoSelect));
    else
        selectLabel_->setText(FormatText(M::strSelectBy, {a + 1, b + 1}));
}

void LanGeneratorEditor::SetOperationButtonsEnabled(bool on) {
    Ui::LANInstrumentPage& c = *controls_;
    for (QWidget* w : std::initializer_list<QWidget*>{
             c.spbtUpGeneratorData, c.spbtDownGeneratorData, c.spbtCutGeneratorData, c.spbtCopyGeneratorData,
             c.spbtLANGeneratorAll0, c.spbtLANGeneratorCh0, c.spbtLANGeneratorAll1, c.spbtLANGeneratorCh1,
             c.spbtLANGeneratorAllInv, c.spbtLANGeneratorChInv, c.spbtLANGeneratorAllMulti,
             c.spbtLANGeneratorChMulti, c.spbtLANGeneratorINC, c.spbtLANGeneratorDEC})
        w->setEnabled(on);
    // Paste is enabled only when the buttons are on and the clipboard holds at least one step.
    c.spbtPasteGeneratorData->setEnabled(on && GeneratorClipboard.count > 0);
}

// Entering edit mode gives single-cell selection with every edit trigger. The cursor is moved to
// at least (1,1) so it sits on a value cell, the editor opens there, and all operation buttons are
// disabled. Leaving edit mode commits first, closes any open editor through closeEditor, then
// switches to contiguous whole-row selection.
void LanGeneratorEditor::spbtLANGeneratorSelectEditClick() {
    if (EditMode()) {
        grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
        grid_->setSelectionMode(QAbstractItemView::SingleSelection);
        grid_->setEditTriggers(QAbstractItemView::AllEditTriggers);
        grid_->setToolTip(Text(M::strHintEditTable));
        int row = grid_->currentRow(), column = grid_->currentColumn();
        if (row < 1) row = 1;
        if (column < 1) column = 1;
        grid_->setCurrentCell(row, column);
        grid_->setFocus();
        grid_->edit(grid_->model()->index(row, column));
        selectLabel_->setText(Text(M::strNoSelect));
        SetOperationButtonsEnabled(false);
    } else {
        GeneratorCommitCell();
        auto* delegate = static_cast<CellDelegate*>(grid_->itemDelegate());
        if (QLineEdit* open = delegate->Open())
            emit delegate->closeEditor(open, QAbstractItemDelegate::NoHint);
        grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid_->setSelectionMode(QAbstractItemView::ContiguousSelection);
        grid_->setToolTip(Text(M::strHintSelectTable));
        SetOperationButtonsEnabled(true);
        GeneratorShowSelection();
    }
}

// setChecked does not emit clicked, so the mode handler is called directly after checking the
// button.
void LanGeneratorEditor::strgridLANGeneratorDblClick() {
    if (EditMode()) return;
    selectEdit_->setChecked(true);
    spbtLANGeneratorSelectEditClick();
}

// Bulk operations run only in selection mode and on a valid selection. Channel operations read
// their channel edit, and an empty channel edit is filled with "0" and an empty step edit with "1"
// before parsing. GeneratorApply returns the range it changed, and only that range is refreshed.
void LanGeneratorEditor::GeneratorOperationClick(GeneratorOp op) {
    if (EditMode()) return;
    int a = 0, b = 0;
    if (!Selection(a, b)) return;
    Ui::LANInstrumentPage& c = *controls_;
    QLineEdit* channelEdit = nullptr;
    switch (op) {
    case GeneratorOp::Ch0:
        channelEdit = c.edLANGeneratorCh0;
        break;
    case GeneratorOp::Ch1:
        channelEdit = c.edLANGeneratorCh1;
        break;
    case GeneratorOp::ChInv:
        channelEdit = c.edLANGeneratorChInv;
        break;
    case GeneratorOp::ChMulti:
        channelEdit = c.edLANGeneratorChMulti;
        break;
    default:
        break;
    }
    int channel = 0;
    if (channelEdit != nullptr) {
        if (channelEdit->text().trimmed().isEmpty()) channelEdit->setText(QStringLiteral("0"));
        channel = GeneratorChannelOf(channelEdit->text());
    }
    if (c.spbtLANGeneratorStep->text().trimmed().isEmpty())
        c.spbtLANGeneratorStep->setText(QStringLiteral("1"));
    const int step = GeneratorStepOf(c.spbtLANGeneratorStep->text());
    const GeneratorRange r = GeneratorApply(GeneratorTable, op, a, b, channel, step);
    if (!r.Empty()) GeneratorRefreshGrid(r.first, r.last);
}

void LanGeneratorEditor::spbtCopyGeneratorDataClick() {
    int a = 0, b = 0;
    if (EditMode() || !Selection(a, b)) return;
    GeneratorCopy(GeneratorTable, a, b, GeneratorClipboard);
    controls_->spbtPasteGeneratorData->setEnabled(GeneratorClipboard.count > 0);
}

// A cut is a copy followed by All0 over the same selection.
void LanGeneratorEditor::spbtCutGeneratorDataClick() {
    if (EditMode()) return;
    spbtCopyGeneratorDataClick();
    GeneratorOperationClick(GeneratorOp::All0);
}

// The clipboard is pasted starting at the first selected step. Unless the block reached the last
// step, the cursor then moves to the step just after it, so repeated pastes append blocks one
// after another.
void LanGeneratorEditor::spbtPasteGeneratorDataClick() {
    int a = 0, b = 0;
    if (EditMode() || !Selection(a, b)) return;
    const GeneratorRange r = GeneratorPaste(GeneratorTable, a, GeneratorClipboard);
    if (r.Empty()) return;
    GeneratorRefreshGrid(r.first, r.last);
    if (r.last < kGeneratorLastStep) SelectSteps(r.last + 1, r.last + 1);
    GeneratorShowSelection();
}

void LanGeneratorEditor::spbtUpGeneratorDataClick() {
    int a = 0, b = 0;
    if (EditMode() || !Selection(a, b)) return;
    // GeneratorUp returns both the changed range to redraw and the new selection, which follows
    // the moved block.
    const GeneratorMove m = GeneratorUp(GeneratorTable, a, b);
    GeneratorRefreshGrid(m.changed.first, m.changed.last);
    SelectSteps(m.selFirst, m.selLast);
}

void LanGeneratorEditor::spbtDownGeneratorDataClick() {
    int a = 0, b = 0;
    if (EditMode() || !Selection(a, b)) return;
    const GeneratorMove m = GeneratorDown(GeneratorTable, a, b);
    GeneratorRefreshGrid(m.changed.first, m.changed.last);
    SelectSteps(m.selFirst, m.selLast);
}

// The bus buffer is grown to at least 2048 zero-filled entries before the copy. GeneratorPlot, the
// caller shown here, clamps First and Last before calling.
void LanGeneratorEditor::CopyToBus(int First, int Last) {
    if (GeneratorBusData.size() < 2048) GeneratorBusData.resize(2048, 0);
    for (int k = First; k <= Last; ++k)
        GeneratorBusData[static_cast<size_t>(k)] = GeneratorTable[static_cast<size_t>(k)];
}

void LanGeneratorEditor::ClearClipboard() {
    GeneratorClipboard.count = 0;
    controls_->spbtPasteGeneratorData->setEnabled(false);
}

// Zeroes every step and redraws the whole grid and plot.
void LanGeneratorEditor::spbtNewGeneratorDataClick() {
    GeneratorTable.fill(0);
    GeneratorRefreshGrid(0, kGeneratorLastStep);
}

// Without the dialog, the remembered file name is read silently. An empty name does nothing, and a
// read error is reported only for a file the user picked.
void LanGeneratorEditor::spbtOpenGeneratorDataClick(bool withDialog) {
    QString path = openFileName_;
    if (withDialog) {
        dialogs::FileRequest request = FileDialogRequest(page_.Folders(), QLatin1String(kGeneratorOpenDialog),
                                                         CommandTitle(controls_->spbtOpenGeneratorData));
        request.fileName = QFileInfo(openFileName_).fileName();
        const std::optional<QString> chosen = dialogs::OpenFile(request);
        if (!chosen) return;
        path = *chosen;
        openFileName_ = path;
        page_.Folders().rememberFileFolder(QLatin1String(kGeneratorOpenDialog), path);
    }
    if (path.isEmpty()) return;
    const GeneratorFileResult r = GeneratorReadFile(path, GeneratorTable);
    if (!r.ok) {
        // At start-up a missing pattern is no news; a file the user picked is.
        if (withDialog) ShowFileRefusal(path, r.error);
        return;
    }
    GeneratorRefreshGrid(0, kGeneratorLastStep);
}

void LanGeneratorEditor::spbtSaveGeneratorDataClick() {
    dialogs::FileRequest request = FileDialogRequest(page_.Folders(), QLatin1String(kGeneratorSaveDialog),
                                                     CommandTitle(controls_->spbtSaveGeneratorData));
    request.defaultExtension = QStringLiteral("dat");
    const std::optional<QString> chosen = dialogs::SaveFile(request);
    if (!chosen) return;
    QString path = *chosen;
    // The test is case-insensitive and matches ".DAT" anywhere in the path: "steps" becomes
    // "steps.dat", but "a.dat.bak" stays unchanged.
    if (!path.toUpper().contains(QLatin1String(".DAT"))) path += QLatin1String(".dat");
    if (QFileInfo::exists(path) &&
        dialogs::ShowMessage(FormatText(M::strReplaceFile, {path}), QString(), dialogs::Icon::Question,
                             dialogs::Yes | dialogs::No) != dialogs::Answer::Yes)
        return;
    // The folder and saveFileName_ are recorded before the write, so they stay set even when the
    // write fails.
    page_.Folders().rememberFileFolder(QLatin1String(kGeneratorSaveDialog), path);
    saveFileName_ = path;
    const GeneratorFileResult r = GeneratorWriteFile(path, GeneratorTable);
    if (!r.ok)
        dialogs::ShowMessage(FormatText(M::strErrDataToSave, {path, r.error}), QString(),
                             dialogs::Icon::Error);
}

// Selects the steps between markers 1 and 2 when the generator source is shown and placed. Each
// marker time is divided by the step width, rounded and clamped to the table: with w=10, times 34
// and 86 give steps 3 and 9. Edit mode is left first because selection works only in selection
// mode.
void LanGeneratorEditor::GeneratorSelectByMarkers() {
    const LanCaptureStore& store = page_.Store();
    if (!store.GeneratorShown() || !store.Placed(LanSource::Generator)) return;
    const double w = store.StepX(LanSource::Generator);
    if (w <= 0.0) return;
    const auto index = [w](double t) {
        return static_cast<int>(std::clamp<double>(std::nearbyint(t / w), 0.0, kGeneratorLastStep));
    };
    const int i1 = index(page_.MarkerTime(1)), i2 = index(page_.MarkerTime(2));
    if (EditMode()) {
        selectEdit_->setChecked(false);
        spbtLANGeneratorSelectEditClick();
    }
    SelectSteps(std::min(i1, i2), std::max(i1, i2));
}

double LanGeneratorEditor::TimeAt(int x) const {
    return chart_->BottomAxis().ValueAt(x);
}

double LanGeneratorEditor::StepWidth() const {
    return page_.Store().StepX(LanSource::Generator);
}

// Sets or clears the drawing mask bit in every step of the range, depending on the mouse button
// that started the stroke.
void LanGeneratorEditor::DrawSteps(int first, int last) {
    first = std::clamp(first, 0, kGeneratorLastStep);
    last = std::clamp(last, 0, kGeneratorLastStep);
    for (int k = first; k <= last; ++k) {
        std::uint8_t& v = GeneratorTable[static_cast<size_t>(k)];
        v = GeneratorDrawSet ? (v | GeneratorDrawMask) : (v & ~GeneratorDrawMask);
    }
    GeneratorRefreshGrid(first, last);
}

// Drawing starts only in generator bus mode and inside the plot area, at a left-axis value
// strictly between 0 and 8. That value picks the bit: v=2.4 truncates to 2, so the mask is 1<<5.
// If the generator source is not placed with a full table, the table is cleared first, and that
// refresh places it. The left button sets bits and the right button clears them; any other button
// keeps the previous choice.
void LanGeneratorEditor::chLANMouseDown(Qt::MouseButton button, QPoint p) {
    if (!page_.ui().sbLANModeBusG->isChecked() || !chart_->PlotRect().contains(p)) return;
    const double v = chart_->LeftAxis().ValueAt(p.y());
    if (!(v > 0.0 && v < 8.0)) return;
    const LanCaptureStore& store = page_.Store();
    if (!store.Placed(LanSource::Generator) ||
        store.Summary(LanSource::Generator).Count() != GeneratorTableSize)
        spbtNewGeneratorDataClick();
    if (button == Qt::LeftButton)
        GeneratorDrawSet = true;
    else if (button == Qt::RightButton)
        GeneratorDrawSet = false;
    GeneratorDrawMask = static_cast<std::uint8_t>(1u << (7 - static_cast<int>(std::trunc(v))));
    GeneratorDrawing = true;
    GeneratorDrawClick = true;
    GeneratorDrawLastX = p.x();
    GeneratorDrawLastY = p.y();
}

// Any move turns the press into a drag. The span between the last and the current x is converted
// to times, clamped to [0, lastTime], and truncated to steps: with w=10, times 23 and 57 paint
// steps 2..5.
void LanGeneratorEditor::chLANMouseMove(QPoint p) {
    if (!GeneratorDrawing) return;
    GeneratorDrawClick = false;
    const double w = StepWidth();
    if (w <= 0.0) return;
    const double lastTime = page_.Store().FirstX(LanSource::Generator) + kGeneratorLastStep * w;
    const double t1 = TimeAt(GeneratorDrawLastX), t2 = TimeAt(p.x());
    const double lo = std::clamp(std::min(t1, t2), 0.0, lastTime);
    const double hi = std::clamp(std::max(t1, t2), 0.0, lastTime);
    DrawSteps(static_cast<int>(std::trunc(lo / w)), static_cast<int>(std::trunc(hi / w)));
    GeneratorDrawLastX = p.x();
    GeneratorDrawLastY = p.y();
}

// A release after a drag has already painted everything. A plain click paints only the step under
// the pointer.
void LanGeneratorEditor::chLANMouseUp(QPoint p) {
    if (!GeneratorDrawing) return;
    GeneratorDrawing = false;
    if (!GeneratorDrawClick) return;
    const double w = StepWidth();
    if (w <= 0.0) return;
    const int k =
        static_cast<int>(std::clamp(std::trunc(TimeAt(p.x()) / w), 0.0, double{kGeneratorLastStep}));
    DrawSteps(k, k);
}

} // namespace quarvel

// ---- The page's generator calls
// -------------------------------------------------------------------------------------------

namespace quarvel {

// Clamps the range, then copies the steps to the bus data. When the generator is shown, the chart
// source is refreshed: a source already placed with a full table keeps its start and step.
// Otherwise it is placed from time 0 with one step period in chart units, and the view is reset to
// the start.
void LANInstrumentPage::GeneratorPlot(int First, int Last) {
    First = std::clamp(First, 0, kGeneratorLastStep);
    Last = std::clamp(Last, 0, kGeneratorLastStep);
    if (generator_) generator_->CopyToBus(First, Last);
    // Bus B's lines show the table only while the generator drives them.
    if (store_.GeneratorShown()) {
        if (store_.Placed(LanSource::Generator) &&
            store_.Summary(LanSource::Generator).Count() == GeneratorTableSize) {
            store_.SetSource(LanSource::Generator, GeneratorTable, store_.FirstX(LanSource::Generator),
                             store_.StepX(LanSource::Generator));
        } else {
            store_.SetSource(LanSource::Generator, GeneratorTable, 0.0, LANStepPeriod() * LANTimeUnit);
            LANViewFromStart = true;
            LANSetAxes();
        }
    }
    // Any table change clears the last search position, since it may point at changed data.
    LANFindIndex = -1;
}

void LANInstrumentPage::GeneratorRefreshGrid(int First, int Last) {
    generator_->GeneratorRefreshGrid(First, Last);
}

void LANInstrumentPage::GeneratorSelectByMarkers() {
    generator_->GeneratorSelectByMarkers();
}

void LANInstrumentPage::GeneratorShowSelection() {
    generator_->GeneratorShowSelection();
}

void LANInstrumentPage::spbtNewGeneratorDataClick() {
    generator_->spbtNewGeneratorDataClick();
}

// The page's start-up path reloads the remembered pattern without a dialog.
void LANInstrumentPage::spbtOpenGeneratorDataClick() {
    generator_->spbtOpenGeneratorDataClick(false);
}

void LANInstrumentPage::SetGeneratorFileName(const QString& path) {
    generator_->SetOpenFileName(path);
}

QString LANInstrumentPage::GeneratorFileName() const {
    return generator_->PatternFileName();
}

// Reads a file straight into the page's table and silently gives up on failure. The grid is
// redrawn only while generator bus mode is on.
void LANInstrumentPage::LoadGeneratorData(const QString& path) {
    if (!GeneratorReadFile(path, GeneratorTable).ok) return;
    if (ui_->sbLANModeBusG->isChecked()) GeneratorRefreshGrid(0, kGeneratorLastStep);
}

} // namespace quarvel

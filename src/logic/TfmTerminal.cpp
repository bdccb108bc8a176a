/*
 * The I2C terminal dialog reads bytes into a receive buffer and writes bytes from a transmit
 * buffer through an I2CTransfer. Each buffer is shown in a hex-dump grid of 64 rows: an offset
 * column, 16 byte columns and a character column. A grid's valid byte count is kept in its "Tag"
 * property, and the delegate greys bytes past it. A read or write disables the tabs, shows the
 * status window and starts transfer_; TransactionDone then copies received bytes, reports problems
 * and enables the tabs again. Files load into the transmit buffer and save from the receive
 * buffer, and SettingsRows ties the dialog's controls to stored settings.
 */
#include "logic/TfmTerminal.h"
#include "frame/dialog_filters.h"

#include "device/usb.h"
#include "device/usb_cmd.h"
#include "frame/TfmMain.h"
#include "frame/file_dialogs.h"
#include "frame/file_refusal_dialog.h"
#include "frame/window_settings.h"
#include "language/message_texts.h"
#include "logic/TfmTerminalStatus.h"
#include "platform/dialogs/dialogs.h"
#include "platform/whole_file.h"
#include "ui_TfmTerminal.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>

namespace quarvel {

namespace {

// 64 rows of 16 bytes show 1024 bytes per grid.
constexpr int kGridRows = 64;
constexpr int kBytesPerRow = 16;
// Column 0 holds the row offset and columns 1–16 the bytes, so the characters take column 17.
constexpr int kCharColumn = 17;
// These keys name the open and save dialogs for the remembered-folder store.
const char* const kTerminalOpenDialog = "odOpenTerminalData";
const char* const kTerminalSaveDialog = "sdSaveTerminalData";

// Draws the hex-dump cells: offsets in maroon, characters in purple, bytes in green, bytes beyond the grid's
// count in the button-face colour; a selected row bold on the tooltip background.
class BufferGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The byte index of a cell is 16 × row + column − 1; row 2, column 5 is byte 36, which is
        // greyed when the grid count is 36 or less.
        const auto* grid = qobject_cast<const QTableWidget*>(parent());
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        // A selected cell gets the tooltip background and, below, a bold font. save and restore
        // keep these changes from reaching other cells.
        painter->fillRect(option.rect,
                          selected ? option.palette.color(QPalette::ToolTipBase) : QColor(Qt::white));
        QColor colour(0, 128, 0);
        if (index.column() == 0) {
            colour = QColor(128, 0, 0);
        } else if (index.column() == kCharColumn) {
            colour = QColor(128, 0, 128);
        } else if (grid && kBytesPerRow * index.row() + index.column() - 1 >= TfmTerminal::GridCount(grid)) {
            colour = option.palette.color(QPalette::Button);
        }
        QFont font = option.font;
        font.setBold(selected);
        painter->setFont(font);
        painter->setPen(colour);
        const QRect text = option.rect.adjusted(2, 2, 0, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, index.data().toString());
        painter->restore();
    }
};

// A QTableWidget cell has no item until one is set, so the first write creates it.
void SetCell(QTableWidget* grid, int row, int column, const QString& text) {
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    item->setText(text);
}

// A row's bytes as printable ASCII; any other byte as "." (bus data is not text of a code page).
QString RowCharacters(const uint8_t* bytes) {
    // Starts as all dots, and only bytes 0x20–0x7E are swapped for their characters.
    QString text(kBytesPerRow, u'.');
    for (int i = 0; i < kBytesPerRow; ++i)
        if (bytes[i] >= 0x20 && bytes[i] <= 0x7E) text[i] = QChar(static_cast<char16_t>(bytes[i]));
    return text;
}

void PrepareGrid(QTableWidget* grid) {
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setItemDelegate(new BufferGridDelegate(grid));
    const QFontMetrics metrics(grid->font());
    const int pad = 8;
    // Widths come from the font: four hex digits for offsets, two per byte, and sixteen 'W'
    // characters, a wide glyph, for the character column.
    grid->setColumnWidth(0, metrics.horizontalAdvance(QStringLiteral("0000")) + pad);
    for (int c = 1; c <= kBytesPerRow; ++c)
        grid->setColumnWidth(c, metrics.horizontalAdvance(QStringLiteral("00")) + pad);
    grid->setColumnWidth(kCharColumn, metrics.horizontalAdvance(QString(kBytesPerRow, u'W')) + pad);
    grid->verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
    int width = 0;
    for (int c = 0; c <= kCharColumn; ++c)
        width += grid->columnWidth(c);
    // The minimum width is the sum of all columns plus the scroll bar and both frame edges, so all
    // 18 columns fit side by side.
    grid->setMinimumWidth(width + grid->verticalScrollBar()->sizeHint().width() + 2 * grid->frameWidth());
}

} // namespace

TfmTerminal::TfmTerminal(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TfmTerminal>()) {
    ui_->setupUi(this);
    // Only the I2C tab stays visible; the other three are hidden.
    for (QWidget* tab : {ui_->tsUART, ui_->tsSPI, ui_->ts1Wire})
        ui_->pcMain->setTabVisible(ui_->pcMain->indexOf(tab), false);
    ui_->pcMain->setCurrentWidget(ui_->tsI2C);
    // The up-down controls carry their edits: the edits keep the names they are known by.
    const std::pair<QSpinBox*, const char*> spinEdits[] = {{ui_->udI2CCountRd, "edI2CCountRd"},
                                                           {ui_->udI2CCountWr, "edI2CCountWr"},
                                                           {ui_->udI2CSpeedRd, "edI2CSpeedRd"},
                                                           {ui_->udI2CSpeedWr, "edI2CSpeedWr"}};
    // Each spin box's inner line edit is renamed to the edit name listed with it.
    for (const auto& [spin, name] : spinEdits)
        for (QObject* child : spin->children())
            if (auto* edit = qobject_cast<QLineEdit*>(child)) edit->setObjectName(QLatin1String(name));
    for (QTableWidget* grid : {ui_->strgridI2CBufRd, ui_->strgridI2CBufWr})
        PrepareGrid(grid);

    for (QLineEdit* edit :
         {ui_->edI2CMasterAddRd, ui_->edI2CSlaveAddRd, ui_->edI2CMasterAddWr, ui_->edI2CSlaveAddWr}) {
        // The validator accepts only 0s and 1s, and leaving the edit rewrites the address in its
        // normal form.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[01]*")), edit));
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { edI2CMasterAddRdKeyPress(edit); });
    }
    // A count change sets the grid count, so the colouring follows the spin box.
    connect(ui_->udI2CCountRd, &QSpinBox::valueChanged, this, &TfmTerminal::udI2CCountRdChangingEx);
    connect(ui_->udI2CCountWr, &QSpinBox::valueChanged, this, &TfmTerminal::udI2CCountWrChangingEx);
    connect(ui_->sbI2CRead, &QPushButton::clicked, this, [this] { sbI2CReadClick(); });
    connect(ui_->sbI2CWrite, &QPushButton::clicked, this, [this] { sbI2CWriteClick(); });
    connect(ui_->sbI2CSaveFileRd, &QPushButton::clicked, this, [this] { sbI2CSaveFileRdClick(); });
    connect(ui_->sbI2COpenFileWr, &QPushButton::clicked, this, [this] { sbI2COpenFileWrClick(); });
    // Enter in an edit must not close the window.
    for (QPushButton* b :
         {ui_->sbI2CRead, ui_->sbI2CSaveFileRd, ui_->sbI2CReadAndWrite, ui_->sbI2CPipeRead, ui_->sbI2CWrite,
          ui_->sbI2COpenFileWr, ui_->sbI2CWriteAndRead, ui_->sbI2CWriteAndPipeRead})
        b->setAutoDefault(false);
    // Both grids start with count 0, so every byte is drawn greyed.
    ShowBuffer(ui_->strgridI2CBufRd, TerminalRxBuffer, 0);
    ShowBuffer(ui_->strgridI2CBufWr, TerminalTxBuffer, 0);
    AddWindowSettings(this, [this] { return SettingsRows(); });
}

TfmTerminal::~TfmTerminal() {
    // The transaction's handler reaches this window's controls.
    if (transfer_.Busy()) transfer_.Abort();
}

void TfmTerminal::InitBufferGrids() {
    for (QTableWidget* grid : {ui_->strgridI2CBufRd, ui_->strgridI2CBufWr})
        for (int r = 0; r < kGridRows; ++r)
            SetCell(grid, r, 0, QStringLiteral("%1").arg(kBytesPerRow * r, 4, 16, QChar(u'0')).toUpper());
}

int TfmTerminal::GridCount(const QTableWidget* grid) {
    // A null grid counts as 0, and so does a grid whose "Tag" property was never set.
    return grid ? grid->property("Tag").toInt() : 0;
}

void TfmTerminal::SetGridCount(QTableWidget* grid, int count) {
    grid->setProperty("Tag", count);
    // The count changes only the colours, so the viewport is repainted to show it.
    grid->viewport()->update();
}

// All 64 rows are written whatever the count; the count decides only which bytes are greyed.
void TfmTerminal::ShowBuffer(QTableWidget* grid, const TerminalBuffer& buffer, int count) {
    SetGridCount(grid, count);
    for (int r = 0; r < kGridRows; ++r) {
        const uint8_t* row = buffer.data() + kBytesPerRow * r;
        for (int c = 0; c < kBytesPerRow; ++c)
            SetCell(grid, r, c + 1, QStringLiteral("%1").arg(row[c], 2, 16, QChar(u'0')).toUpper());
        SetCell(grid, r, kCharColumn, RowCharacters(row));
    }
}

bool TfmTerminal::SaveBuffer(const TerminalBuffer& buffer, int count) {
    const dialogs::FileRequest request = FileDialogRequest(*folders_, QLatin1String(kTerminalSaveDialog),
                                                           CommandTitle(ui_->sbI2CSaveFileRd), this);
    const std::optional<QString> path = dialogs::SaveFile(request);
    // Cancelling the dialog returns false with no message.
    if (!path) return false;
    folders_->rememberFileFolder(QLatin1String(kTerminalSaveDialog), *path);
    // The count is clamped to 0…kTerminalBufferSize, so a negative count writes an empty file.
    const int n = std::clamp(count, 0, kTerminalBufferSize);
    const QString failure =
        WriteFileReplacing(*path, QByteArray(reinterpret_cast<const char*>(buffer.data()), n));
    // WriteFileReplacing returns an empty text on success; otherwise the text describes the
    // failure and is shown with the path.
    if (!failure.isEmpty()) {
        dialogs::ShowMessage(FormatText(MessageTextId::strErrDataToSave, {*path, failure}), windowTitle(),
                             dialogs::Icon::Error);
        return false;
    }
    return true;
}

int TfmTerminal::LoadBuffer(QTableWidget* grid, TerminalBuffer& buffer) {
    const dialogs::FileRequest request = FileDialogRequest(*folders_, QLatin1String(kTerminalOpenDialog),
                                                           CommandTitle(ui_->sbI2COpenFileWr), this);
    const std::optional<QString> path = dialogs::OpenFile(request);
    // -1 stands for both cancel and failure, so callers cannot tell them apart; 0 means an empty
    // file was read.
    if (!path) return -1;
    folders_->rememberFileFolder(QLatin1String(kTerminalOpenDialog), *path);
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowFileRefusal(*path, file.errorString());
        return -1;
    }
    // At most kTerminalBufferSize bytes are read, and the rest of a longer file is ignored.
    const QByteArray bytes = file.read(kTerminalBufferSize);
    if (file.error() != QFileDevice::NoError) {
        ShowFileRefusal(*path, file.errorString());
        return -1;
    }
    // Zeroed first, so a short file leaves zeros after its bytes.
    buffer.fill(0);
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    ShowBuffer(grid, buffer, static_cast<int>(bytes.size()));
    return static_cast<int>(bytes.size());
}

I2CTransferSettings TfmTerminal::SideSettings(bool write) const {
    I2CTransferSettings s;
    s.write = write;
    s.count = (write ? ui_->udI2CCountWr : ui_->udI2CCountRd)->value();
    s.speed = (write ? ui_->udI2CSpeedWr : ui_->udI2CSpeedRd)->value();
    s.master = (write ? ui_->rbI2CMasterWr : ui_->rbI2CMasterRd)->isChecked();
    // The address edit depends on both the side and the role: read or write, and master or slave.
    const QLineEdit* address = write ? (s.master ? ui_->edI2CMasterAddWr : ui_->edI2CSlaveAddWr)
                                     : (s.master ? ui_->edI2CMasterAddRd : ui_->edI2CSlaveAddRd);
    s.address = I2CAddressFromText(address->text());
    // The assembled settings go out through Limited().
    return s.Limited();
}

void TfmTerminal::udI2CCountRdChangingEx(int count) {
    SetGridCount(ui_->strgridI2CBufRd, count);
}

void TfmTerminal::udI2CCountWrChangingEx(int count) {
    SetGridCount(ui_->strgridI2CBufWr, count);
}

void TfmTerminal::edI2CMasterAddRdKeyPress(QLineEdit* edit) {
    // The address is parsed and written back in I2CAddressText's form.
    edit->setText(I2CAddressText(I2CAddressFromText(edit->text())));
}

TfmTerminalStatus* TfmTerminal::StatusWindow() const {
    return status_;
}

void TfmTerminal::SetStatusWindow(TfmTerminalStatus* status) {
    status_ = status;
}

void TfmTerminal::ShowProtocolTab(ProtocolTab tab) {
    // The array order must match ProtocolTab's values, because the enum value is used as the array
    // index.
    QWidget* const tabs[] = {ui_->tsI2C, ui_->tsUART, ui_->tsSPI, ui_->ts1Wire};
    ui_->pcMain->setCurrentWidget(tabs[static_cast<int>(tab)]);
}

void TfmTerminal::SetStatusTexts(const QString& writing, const QString& reading) {
    // The status texts are dropped when no status window is set.
    if (TfmTerminalStatus* status = StatusWindow()) status->SetTexts(writing, reading);
}

void TfmTerminal::sbI2CReadClick() {
    // A click during a running transaction is ignored.
    if (transfer_.Busy()) return;
    const I2CTransferSettings s = SideSettings(false);
    SetStatusTexts(Text(MessageTextId::strTermSatusNoUses), Text(MessageTextId::strTermSatusNeedRead) +
                                                                QString::number(s.count) +
                                                                Text(MessageTextId::strTermSatusByte));
    // The receiver keeps its bytes until new ones arrive.
    BeginTransaction(false);
}

void TfmTerminal::sbI2CWriteClick() {
    if (transfer_.Busy()) return;
    const I2CTransferSettings s = SideSettings(true);
    SetStatusTexts(Text(MessageTextId::strTermSatusNeedWrite) + QString::number(s.count) +
                       Text(MessageTextId::strTermSatusByte),
                   Text(MessageTextId::strTermSatusNoUses));
    BeginTransaction(true);
}

void TfmTerminal::BeginTransaction(bool write) {
    // The tabs stay disabled until TransactionDone, so the settings cannot change mid-transfer.
    ui_->pcMain->setEnabled(false);
    if (TfmTerminalStatus* status = StatusWindow()) {
        // UniqueConnection keeps repeated transactions from connecting Reset to AbortTransaction
        // more than once.
        connect(status, &TfmTerminalStatus::resetRequested, this, &TfmTerminal::AbortTransaction,
                Qt::UniqueConnection);
        // Above the terminal, which may itself be modal: the status window must take the Reset click.
        status->setWindowModality(Qt::ApplicationModal);
        status->show();
        status->raise();
    }
    // Settings are read again here, and the transmit buffer is passed for both directions; the
    // callback passes the direction on to TransactionDone.
    transfer_.Start(SideSettings(write), TerminalTxBuffer,
                    [this, write](I2CTransfer::Outcome outcome, bool fetchFailed) {
                        TransactionDone(write, outcome, fetchFailed);
                    });
}

void TfmTerminal::TransactionDone(bool write, I2CTransfer::Outcome outcome, bool fetchFailed) {
    // After an abort, AbortTransaction has already hidden the status window, and the dialog is not
    // brought forward.
    if (outcome != I2CTransfer::Outcome::Aborted) {
        if (TfmTerminalStatus* status = StatusWindow()) status->hide();
        activateWindow();
    }
    const int received = transfer_.ReceivedCount();
    // New bytes replace the receiver's; a read that brought none leaves it as it was.
    if (!write && outcome == I2CTransfer::Outcome::Completed && received > 0) {
        // The buffer is zeroed, then at most kTerminalBufferSize received bytes are copied in.
        TerminalRxBuffer.fill(0);
        const std::span<const uint8_t> bytes = transfer_.ReceivedBytes();
        std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), kTerminalBufferSize),
                    TerminalRxBuffer.begin());
        ShowBuffer(ui_->strgridI2CBufRd, TerminalRxBuffer, received);
        // Signals are blocked so the count change does not reach udI2CCountRdChangingEx;
        // ShowBuffer has already set the grid count.
        const QSignalBlocker quiet(ui_->udI2CCountRd);
        ui_->udI2CCountRd->setValue(received);
    }
    // A completed transfer with no bytes or a short fetch is reported as a question; a slave that
    // received nothing gets only the general error text.
    if (outcome == I2CTransfer::Outcome::Completed && (received == 0 || fetchFailed)) {
        QString text = Text(MessageTextId::strTermSatusError);
        const I2CTransferSettings s = SideSettings(write);
        if (fetchFailed) {
            text += QStringLiteral("\n\n") +
                    FormatText(MessageTextId::strTermFetchShort, {received, int{transfer_.ReportedCount()}});
        } else if (s.master) {
            // As master the device addresses a slave: nothing at all transferred means none answered.
            const QString address =
                QStringLiteral("%1 (0x%2)")
                    .arg(I2CAddressText(s.address),
                         QStringLiteral("%1").arg(s.address, 2, 16, QChar(u'0')).toUpper());
            text += QStringLiteral("\n\n") + FormatText(MessageTextId::strTermNoAnswer, {address});
        }
        dialogs::ShowMessage(text, windowTitle(), dialogs::Icon::Question, dialogs::Ok);
    } else if (outcome == I2CTransfer::Outcome::Failed) {
        ShowTransactionFailure();
    }
    // Reached for every outcome, so the tabs always come back.
    ui_->pcMain->setEnabled(true);
}

void TfmTerminal::ShowTransactionFailure() {
    QString text;
    switch (transfer_.FailReason()) {
    case I2CTransfer::Failure::NoDevice:
        text = Text(MessageTextId::strDeviceNotConnected);
        break;
    case I2CTransfer::Failure::DeviceGone:
        text = Text(MessageTextId::strNoDevice);
        break;
    case I2CTransfer::Failure::NoStatus:
        text = Text(MessageTextId::strTermSatusError) + QStringLiteral("\n\n") +
               FormatText(MessageTextId::strTermNoStatus, {transfer_.StatusTimeoutMs() / 1000.0});
        break;
    case I2CTransfer::Failure::BadStatus: {
        QStringList bytes;
        // Each reply byte becomes two upper-case hex digits, joined by spaces; {0x0A, 0xFF} gives
        // "0A FF".
        for (const uint8_t b : transfer_.BadStatusReply())
            bytes << QStringLiteral("%1").arg(b, 2, 16, QChar(u'0')).toUpper();
        text = Text(MessageTextId::strTermSatusError) + QStringLiteral("\n\n") +
               FormatText(MessageTextId::strTermBadStatus, {bytes.join(u' ')});
        break;
    }
    case I2CTransfer::Failure::Request:
    case I2CTransfer::Failure::None:
        // These two are passed to ReportExchangeErrorNotShown, and no dialog of this window
        // follows.
        ReportExchangeErrorNotShown(transfer_.FailStatus());
        return;
    }
    dialogs::ShowMessage(text, windowTitle(), dialogs::Icon::Error, dialogs::Ok);
}

// Reached from the status window's Reset and from reject.
void TfmTerminal::AbortTransaction() {
    if (TfmTerminalStatus* status = StatusWindow()) status->hide();
    transfer_.Abort();
}

void TfmTerminal::sbI2CSaveFileRdClick() {
    // Saves as many bytes as the receive grid's count: the count from the spin box or from the
    // last read.
    SaveBuffer(TerminalRxBuffer, GridCount(ui_->strgridI2CBufRd));
}

void TfmTerminal::sbI2COpenFileWrClick() {
    const int n = LoadBuffer(ui_->strgridI2CBufWr, TerminalTxBuffer);
    if (n < 0) return;
    // LoadBuffer has already set the grid count, so the spin box is updated silently.
    const QSignalBlocker quiet(ui_->udI2CCountWr);
    ui_->udI2CCountWr->setValue(n);
}

void TfmTerminal::showEvent(QShowEvent* event) {
    // Sized to its layout first: before its first showing the window does not know its size yet.
    adjustSize();
    // Centred over the main window, when one is set, after adjustSize has given the dialog its
    // size.
    if (main_) move(main_->geometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TfmTerminal::reject() {
    // Escape and the close box both end here: a transaction in progress is aborted first.
    AbortTransaction();
    // The USB reset follows the abort, before the dialog closes.
    UsbReset();
    QDialog::reject();
}

std::vector<SettingsRow> TfmTerminal::SettingsRows() {
    using S = SettingsStep;
    const QString section = QStringLiteral("terminal");
    // Each spin box is stored under its name in the "terminal" section, limited to its own minimum
    // and maximum.
    const auto number = [&section](const QString& key, QSpinBox* spin) {
        return IntegerKey(
                   S::Terminal, section, key, [spin] { return spin->value(); },
                   [spin](int v) { spin->setValue(v); })
            .range(spin->minimum(), spin->maximum());
    };
    const auto role = [&section](const QString& key, QRadioButton* master, QRadioButton* slave) {
        // Stored as whether master is checked; on load the master or slave button is checked to
        // match.
        return BooleanKey(
            S::Terminal, section, key, [master] { return master->isChecked(); },
            [master, slave](bool v) { (v ? master : slave)->setChecked(true); });
    };
    const auto address = [&section](const QString& key, QLineEdit* edit) {
        // A loaded address is normalised the same way as an edited one.
        return StringKey(
            S::Terminal, section, key, [edit] { return edit->text(); },
            [edit](const QString& v) { edit->setText(I2CAddressText(I2CAddressFromText(v))); });
    };
    Ui::TfmTerminal& u = *ui_;
    return {
        number(QStringLiteral("udI2CCountRd"), u.udI2CCountRd),
        number(QStringLiteral("udI2CCountWr"), u.udI2CCountWr),
        role(QStringLiteral("rbI2CMasterRd"), u.rbI2CMasterRd, u.rbI2CSlaveRd),
        role(QStringLiteral("rbI2CMasterWr"), u.rbI2CMasterWr, u.rbI2CSlaveWr),
        address(QStringLiteral("edI2CMasterAddRd"), u.edI2CMasterAddRd),
        address(QStringLiteral("edI2CSlaveAddRd"), u.edI2CSlaveAddRd),
        address(QStringLiteral("edI2CMasterAddWr"), u.edI2CMasterAddWr),
        address(QStringLiteral("edI2CSlaveAddWr"), u.edI2CSlaveAddWr),
        number(QStringLiteral("udI2CSpeedRd"), u.udI2CSpeedRd),
        number(QStringLiteral("udI2CSpeedWr"), u.udI2CSpeedWr),
    };
}

} // namespace quarvel

/*
 * Decodes SCL and SDA from marker 1 into a transfer table, and encodes rows typed into that table
 * as generator steps on bus B. I2cResultGrid shapes the table: fitted widths, plus key filtering,
 * default text and normalisation on Enter for the address (column 2), R/W (column 3) and data
 * (column 5) cells. Decoding fills columns 1–7 and I2CRowTimes, indexed [column][row], with
 * kI2cNoTime where a cell has no time. Encoding collects rows up to the first empty data cell,
 * validates them, writes the steps, copies the filled cells and times back, and refreshes the
 * page's generator grid.
 */
#include "logic/TfmLAN_I2C.h"

#include "device/usb_math.h"
#include "device/usb_params.h"
#include "language/message_texts.h"
#include "logic/LANInstrumentPage.h"
#include "logic/lan_protocol_pictures.h"
#include "logic/lan_result_grid.h"
#include "ui_TfmLAN_I2C.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>

namespace quarvel {

using M = MessageTextId;

namespace {

constexpr int kAddressColumn = 2, kRwColumn = 3, kDataColumn = 5;

// The transfer table: seven binary address digits, R or W, eight binary data digits; other cells take
// any text.
class I2cResultGrid final : public LanResultGrid {
public:
    I2cResultGrid(QTableWidget* grid, QCheckBox* autoFill)
        : LanResultGrid(grid, autoFill,
                        {Column::Number, Column::Text, Column::Text, Column::Text, Column::Text, Column::Text,
                         Column::Text, Column::Text},
                        {28, 55, 55, 28, 28, 55, 28, 55}) {
        FitColumns();
    }

    // Each width is the larger of a sample text and the header cell in row 0, plus 12 pixels. For
    // example, column 2 fits whichever is wider, "0000000" or its header.
    void FitColumns() override {
        // Room for the widest text each column shows, in the font in use.
        static const std::array<const char*, 8> widest = {"00000", "    Start", "0000000", "R/W",
                                                          "NACK",  "00000000",  "?ACK",    "    Stop"};
        const QFontMetrics fm(Grid()->font());
        for (int col = 0; col < 8; ++col) {
            const int w =
                std::max(fm.horizontalAdvance(QString::fromLatin1(widest[static_cast<size_t>(col)])),
                         fm.horizontalAdvance(Cell(0, col)));
            Grid()->setColumnWidth(col, w + 12);
        }
    }
    QString GetEditMask(int col) const override {
        if (col == kAddressColumn) return QStringLiteral("0000000; ");
        if (col == kRwColumn) return QStringLiteral("x; ");
        if (col == kDataColumn) return QStringLiteral("00000000; ");
        return {};
    }
    // When auto-fill is on, an empty editable cell opens with a default value: seven zeros, W, or
    // eight zeros.
    QString GetEditText(int row, int col) const override {
        const QString text = Cell(row, col);
        if (!text.isEmpty() || !AutoFill()) return text;
        if (col == kAddressColumn) return QStringLiteral("0000000");
        if (col == kRwColumn) return QStringLiteral("W");
        if (col == kDataColumn) return QStringLiteral("00000000");
        return text;
    }
    bool KeyPress(int col, QChar key) const override {
        // Control keys below code 32, such as Backspace, are always let through; other cells
        // accept any key.
        if (key.unicode() < 32) return true;
        if (col == kRwColumn)
            return key == QLatin1Char('R') || key == QLatin1Char('W') || key == QLatin1Char('r') ||
                   key == QLatin1Char('w');
        if (col == kAddressColumn || col == kDataColumn)
            return key == QLatin1Char('0') || key == QLatin1Char('1');
        return true;
    }
    // Only rows below the header, in the three editable columns, are normalised. For example,
    // "101" in the address column becomes value 5, and its binary text loses its leading digit to
    // fit seven address digits; "r" in the R/W column becomes "R". The cursor then moves down one
    // row when one exists.
    void EnterPressed(int row, int col) override {
        const bool edited = col == kAddressColumn || col == kRwColumn || col == kDataColumn;
        if (row >= 1 && edited) {
            const QString text = Cell(row, col);
            // The value is masked to its low eight bits before narrowing, so longer input keeps
            // only its last eight binary places.
            const auto value = static_cast<std::uint8_t>(BinStrToInt(text.trimmed()) & 0xFF);
            // An emptied cell stays empty: an empty data cell ends the encoder's rows.
            if (text.trimmed().isEmpty())
                SetCell(row, col, QString());
            else if (col == kAddressColumn)
                SetCell(row, col, ByteToBinStr(value, false).mid(1));
            else if (col == kRwColumn)
                SetCell(row, col, text.toUpper());
            else if (col == kDataColumn)
                SetCell(row, col, ByteToBinStr(value, false));
        }
        if (row + 1 < Grid()->rowCount()) Grid()->setCurrentCell(row + 1, col);
    }
};

} // namespace

TfmLAN_I2C::TfmLAN_I2C(QWidget* parent) : LanProtocolWindow(parent), ui_(std::make_unique<Ui::TfmLAN_I2C>()) {
    ui_->setupUi(this);
    // The speed box starts at 100 and takes at most three characters; the event filter below
    // allows only digits to be typed.
    ui_->cbBaud->setEditText(QStringLiteral("100"));
    ui_->cbBaud->lineEdit()->setMaxLength(3);
    // A typed speed stays as typed: "10" is not completed to the listed 100.
    ui_->cbBaud->setCompleter(nullptr);
    ui_->cbBaud->lineEdit()->installEventFilter(this);
    ui_->imInfo->setPixmap(LanI2cPicture(font()));
    grid_ = new I2cResultGrid(ui_->strgridResult, ui_->cbAvtoFill);
    grid_->onDoubleClick = [this](int, int) { strgridResultDblClick(); };
    // Every column gets kI2cMaxRows + 1 slots, so the row number is the index and row 0 stays
    // unused.
    for (auto& column : I2CRowTimes)
        column.assign(kI2cMaxRows + 1, kI2cNoTime);
    // Beep is kept as a member function so it can be replaced; the decoder calls it once per
    // outlier.
    Beep = [] { QApplication::beep(); };

    connect(ui_->spbtDeCode, &QToolButton::clicked, this, [this] { spbtDeCodeClick(); });
    connect(ui_->spbtCode, &QToolButton::clicked, this, [this] { spbtCodeClick(); });
    connect(ui_->sbHard, &QToolButton::clicked, this, [this] { sbHardClick(); });
    SetChannelCombos({{ui_->cbChSCL, QStringLiteral("SCL")}, {ui_->cbChSDA, QStringLiteral("SDA")}},
                     [this](QComboBox* combo) { cbChSCLChange(combo); });
}

TfmLAN_I2C::~TfmLAN_I2C() = default;

bool TfmLAN_I2C::cbBaudKeyPress(QChar key) {
    return key.unicode() < 32 || key.isDigit();
}

bool TfmLAN_I2C::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->cbBaud->lineEdit() && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Keys whose text is empty, such as arrows, pass through; a printable non-digit is
        // swallowed.
        if (!text.isEmpty() && !cbBaudKeyPress(text.at(0))) return true;
    }
    return LanProtocolWindow::eventFilter(watched, event);
}

QString TfmLAN_I2C::strgridResultGetEditMask(int col) const {
    return grid_->GetEditMask(col);
}

QString TfmLAN_I2C::strgridResultGetEditText(int row, int col) const {
    return grid_->GetEditText(row, col);
}

bool TfmLAN_I2C::strgridResultKeyPress(int col, QChar key) const {
    return grid_->KeyPress(col, key);
}

void TfmLAN_I2C::strgridResultEnter(int row, int col) {
    grid_->EnterPressed(row, col);
}

void TfmLAN_I2C::cbChSCLChange(QComboBox* combo) {
    ChannelChange(combo);
}

void TfmLAN_I2C::strgridResultDblClick() {
    LANInstrumentPage* page = Page();
    const int row = ui_->strgridResult->currentRow();
    const int col = ui_->strgridResult->currentColumn();
    // Only cells in columns 1–7 and rows 1..I2CRowCount can hold a time; a cell holding kI2cNoTime
    // does nothing.
    if (page == nullptr || col < 1 || col > 7 || row < 1 || row > I2CRowCount) return;
    const double t = I2CRowTimes[static_cast<size_t>(col)][static_cast<size_t>(row)];
    if (t != kI2cNoTime) page->LANGotoTime(ui_->cbChSDA->currentIndex(), 1, t);
}

void TfmLAN_I2C::ClearTimes() {
    for (auto& column : I2CRowTimes)
        std::fill(column.begin(), column.end(), kI2cNoTime);
}

void TfmLAN_I2C::spbtDeCodeClick() {
    LANInstrumentPage* page = Page();
    if (page == nullptr) return;
    const LanCaptureStore& store = page->Store();
    const int scl = ui_->cbChSCL->currentIndex();
    const I2cDecode d = I2cDecodeLines(store.Channel(scl), store.Channel(ui_->cbChSDA->currentIndex()),
                                       store.LANTimeToIndex(scl, page->MarkerTime(1)));
    if (d.outcome == I2cDecodeOutcome::NoData) {
        ShowError(Text(M::strLanI2cNoDataA));
        return;
    }
    // A start past the data returns silently, with the table and times left as they were.
    if (d.outcome == I2cDecodeOutcome::StartBeyondData) return;
    for (int k = 0; k < d.outliers; ++k)
        if (Beep) Beep();
    // Ends a cell edit before the table is rewritten.
    ui_->grboxParam->setFocus();
    for (int col = 1; col <= 7; ++col)
        grid_->ClearColumn(col);
    ClearTimes();
    // NoStart is reported after the clearing, so no times from an earlier decode remain reachable.
    if (d.outcome == I2cDecodeOutcome::NoStart) {
        ShowError(Text(M::strLanI2cNoStart));
        return;
    }
    I2CRowCount = d.rowCount;
    // A table drops cells past its row count: it is sized before the rows are written.
    grid_->SetRows(d.rowCount + 1);
    // Rows are written only below the table's actual row count, and no more than kI2cMaxRows, the
    // size of the time columns.
    const int rows = ui_->strgridResult->rowCount();
    for (size_t k = 0; k < d.rows.size() && k < static_cast<size_t>(kI2cMaxRows); ++k) {
        const I2cRow& r = d.rows[k];
        for (size_t col = 1; col <= 7; ++col) {
            I2CRowTimes[col][k + 1] = r.times[col];
            if (static_cast<int>(k) + 1 < rows && !r.cells[col].isEmpty())
                grid_->SetCell(static_cast<int>(k) + 1, static_cast<int>(col), r.cells[col]);
        }
    }
}

void TfmLAN_I2C::spbtCodeClick() {
    LANInstrumentPage* page = Page();
    if (page == nullptr) return;
    const int scl = ui_->cbChSCL->currentIndex();
    const int sda = ui_->cbChSDA->currentIndex();
    std::vector<I2cEntryRow> rows;
    // Row 1 onward is read until the first empty data cell or kI2cEncodeMaxRows rows; address and
    // R/W may still be empty here.
    for (int r = 1;
         r < ui_->strgridResult->rowCount() && rows.size() < static_cast<size_t>(kI2cEncodeMaxRows); ++r) {
        if (grid_->Cell(r, kDataColumn).trimmed().isEmpty()) break;
        rows.push_back(
            {grid_->Cell(r, kAddressColumn), grid_->Cell(r, kRwColumn), grid_->Cell(r, kDataColumn)});
    }
    // Each failed check is reported with its own message and stops before anything is changed; the
    // two speed errors also move focus to the speed box.
    const I2cEncodeCheck check = I2cCheckEncode(GeneratorMode(), sda, scl, ui_->cbBaud->currentText(),
                                                page->LANStepPeriod(), rows.size());
    switch (check.error) {
    case I2cEncodeError::NoGenerator:
        ShowError(Text(M::strLanUartNoG));
        return;
    case I2cEncodeError::SdaNotOnBusB:
        ShowError(Text(M::strLanI2cNoSDA));
        return;
    case I2cEncodeError::SclNotOnBusB:
        ShowError(Text(M::strLanI2cNoSCL));
        return;
    case I2cEncodeError::SameLine:
        ShowError(Text(M::strLanI2cSDA_SCL));
        return;
    case I2cEncodeError::NotInteger:
        ui_->cbBaud->setFocus();
        ShowError(FormatText(M::strLanUartErrBaud, {ui_->cbBaud->currentText()}));
        return;
    case I2cEncodeError::OutOfRange:
        ui_->cbBaud->setFocus();
        ShowError(Text(M::strLanI2cRngBaud));
        return;
    case I2cEncodeError::TooFewSteps:
        ShowError(FormatText(M::strLanI2cTdLessG, {QString::number(check.neededRate)}));
        return;
    case I2cEncodeError::NoRows:
        ShowError(Text(M::strLanI2cNoDataG));
        return;
    case I2cEncodeError::None:
        break;
    }
    ui_->grboxParam->setFocus();
    // Fills in the addresses and R/W values the user left empty, which the encoder and the cells
    // written below then use.
    I2cFillEntryRows(rows);
    const LanCaptureStore& store = page->Store();
    const I2cEncode e = I2cEncodeRows(page->GeneratorSteps(), scl - 8, sda - 8, rows,
                                      store.LANTimeToIndex(scl, page->MarkerTime(1)), check.BitTime(),
                                      page->LANStepPeriod(), page->MarkerTime(1) / page->GetLANTimeUnit());
    ClearTimes();
    I2CRowCount = e.rowCount;
    for (int k = 0; k < e.rowCount; ++k) {
        const I2cRow& r = e.rows[static_cast<size_t>(k)];
        // The filled address and R/W go into the cells the user left empty; a row that continues the
        // transfer above shows neither.
        for (int col : {1, 2, 3, 4, 6, 7})
            grid_->SetCell(k + 1, col, r.cells[static_cast<size_t>(col)]);
        for (size_t col = 1; col <= 7; ++col)
            I2CRowTimes[col][static_cast<size_t>(k + 1)] = r.times[col];
    }
    // The whole generator table, from step 0 to its last step, is redrawn to show the new steps.
    page->GeneratorRefreshGrid(0, GeneratorTableSize - 1);
}

void TfmLAN_I2C::sbHardClick() {
    OpenTerminalPage(TfmTerminal::ProtocolTab::I2C);
}

} // namespace quarvel

/*
 * The UART protocol window decodes the RxD line from marker 1 and the TxD line from marker 2 into
 * a byte table, estimates the speed from RxD, and encodes the hex bytes typed into column 4 onto a
 * generator TxD line. RxD bytes go into columns 1–2 and TxD bytes into columns 3–4, and their
 * start times go into UARTRxTimes and UARTTxTimes, indexed by row, for the double-click jump.
 * Speed comes from the editable speed combo and framing from the data, CRC and stop-bit combos. A
 * decode gathers the messages for both lines in UARTErrorText and shows them once at the end.
 */
#include "logic/TfmLAN_UART.h"

#include "device/usb_params.h"
#include "language/message_texts.h"
#include "logic/LANInstrumentPage.h"
#include "logic/lan_protocol_pictures.h"
#include "logic/lan_result_grid.h"
#include "ui_TfmLAN_UART.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <cmath>

namespace quarvel {

using M = MessageTextId;

TfmLAN_UART::TfmLAN_UART(QWidget* parent)
    : LanProtocolWindow(parent), ui_(std::make_unique<Ui::TfmLAN_UART>()) {
    ui_->setupUi(this);
    // The speed list starts at index 3 and its edit text is set to 9600.
    ui_->cbBaud->setCurrentIndex(3);
    ui_->cbBaud->setEditText(QStringLiteral("9600"));
    // Typing goes into the combo's line edit, so the key filter is installed there and not on the
    // combo.
    ui_->cbBaud->lineEdit()->installEventFilter(this);
    // A typed speed stays as typed: "960" is not completed to the listed 9600.
    ui_->cbBaud->setCompleter(nullptr);
    // Data-bit index 3 becomes 8 data bits through Framing's + 5. Stop index 0 means one stop bit,
    // and CRC index 0 is passed through as 0.
    ui_->cbDataBit->setCurrentIndex(3);
    ui_->cbStopBit->setCurrentIndex(0);
    ui_->cbCRCBit->setCurrentIndex(0);
    ui_->sbHard->hide();
    ui_->imInfo->setPixmap(LanUartPicture(font()));
    using C = LanResultGrid::Column;
    grid_ = new LanResultGrid(ui_->strgridResult, ui_->cbAvtoFill,
                              {C::Number, C::Bin, C::Hex, C::Bin, C::Hex}, {28, 55, 22, 55, 22});
    grid_->onDoubleClick = [this](int, int) { strgridResultDblClick(); };
    UARTRxTimes.assign(kLanDecodeMaxRows + 1, 0.0);
    UARTTxTimes.assign(kLanDecodeMaxRows + 1, 0.0);

    // activated fires only on a user's choice and not on setCurrentIndex. The two handlers below
    // can therefore reset each other's combo without calling each other again.
    connect(ui_->cbStopBit, &QComboBox::activated, this, [this] { cbStopBitChange(); });
    connect(ui_->cbCRCBit, &QComboBox::activated, this, [this] { cbCRCBitChange(); });
    connect(ui_->spbtCalcBaud, &QToolButton::clicked, this, [this] { spbtCalcBaudClick(); });
    connect(ui_->spbtDeCode, &QToolButton::clicked, this, [this] { spbtDeCodeClick(); });
    connect(ui_->spbtCode, &QToolButton::clicked, this, [this] { spbtCodeClick(); });
    connect(ui_->sbHard, &QToolButton::clicked, this, [this] { sbHardClick(); });
    SetChannelCombos({{ui_->cbChRxD, QStringLiteral("RXD")}, {ui_->cbChTxD, QStringLiteral("TXD")}},
                     [this](QComboBox* combo) { cbChTxDChange(combo); });
}

TfmLAN_UART::~TfmLAN_UART() = default;

void TfmLAN_UART::cbStopBitChange() {
    // Two stop bits (index 1) and a CRC bit are not kept together: choosing two stop bits sets the
    // CRC back to index 0.
    if (ui_->cbStopBit->currentIndex() == 1 && ui_->cbCRCBit->currentIndex() > 0)
        ui_->cbCRCBit->setCurrentIndex(0);
}

void TfmLAN_UART::cbCRCBitChange() {
    // The reverse of cbStopBitChange: choosing a CRC bit while two stop bits are set brings the
    // stop bits back to one.
    if (ui_->cbCRCBit->currentIndex() > 0 && ui_->cbStopBit->currentIndex() == 1)
        ui_->cbStopBit->setCurrentIndex(0);
}

bool TfmLAN_UART::cbBaudKeyPress(QChar key) {
    if (key.unicode() < 32) return true;
    if (!key.isDigit()) return false;
    // Six characters limit typing only; an estimate may be longer.
    const QLineEdit* edit = ui_->cbBaud->lineEdit();
    // "115200" already has six characters, so a seventh digit is refused unless part of the text
    // is selected and will be replaced.
    return edit->text().size() < 6 || edit->hasSelectedText();
}

bool TfmLAN_UART::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->cbBaud->lineEdit() && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Only the first character of the event text is tested; keys with empty text pass, and
        // returning true swallows the key.
        if (!text.isEmpty() && !cbBaudKeyPress(text.at(0))) return true;
    }
    return LanProtocolWindow::eventFilter(watched, event);
}

void TfmLAN_UART::SyncRowCells(int row, int col) {
    grid_->SyncRowCells(row, col);
}

void TfmLAN_UART::cbChTxDChange(QComboBox* combo) {
    ChannelChange(combo);
}

void TfmLAN_UART::strgridResultDblClick() {
    LANInstrumentPage* page = Page();
    const int row = ui_->strgridResult->currentRow();
    const int col = ui_->strgridResult->currentColumn();
    // Row 0 holds no byte, and rows past the counts carry stale times, so neither jumps.
    if (page == nullptr || row < 1) return;
    if ((col == 1 || col == 2) && row <= UARTRxCount)
        page->LANGotoTime(ui_->cbChRxD->currentIndex(), 1, UARTRxTimes[static_cast<size_t>(row)]);
    else if ((col == 3 || col == 4) && row <= UARTTxCount)
        page->LANGotoTime(ui_->cbChTxD->currentIndex(), 1, UARTTxTimes[static_cast<size_t>(row)]);
}

void TfmLAN_UART::ShowSpeedError(const UartSpeed& speed) {
    ui_->cbBaud->setFocus();
    // A non-integer speed message quotes the text as typed; any other speed error gets the range
    // message.
    if (speed.error == UartSpeedError::NotInteger)
        ShowError(FormatText(M::strLanUartErrBaud, {ui_->cbBaud->currentText()}));
    else
        ShowError(Text(M::strLanUartRngBaud));
}

// Returns false after the error is already shown, so callers only need to stop.
bool TfmLAN_UART::ReadSpeed(UartSpeed& speed) {
    speed = ParseUartSpeed(ui_->cbBaud->currentText());
    if (speed.error == UartSpeedError::None) return true;
    ShowSpeedError(speed);
    return false;
}

UartFraming TfmLAN_UART::Framing() const {
    // Data bits are index + 5 (index 0 gives 5, index 3 gives 8), the CRC index is passed
    // unchanged, and stop bits are index + 1.
    return {ui_->cbDataBit->currentIndex() + 5, ui_->cbCRCBit->currentIndex(),
            ui_->cbStopBit->currentIndex() + 1};
}

void TfmLAN_UART::spbtCalcBaudClick() {
    LANInstrumentPage* page = Page();
    if (page == nullptr) return;
    // The estimate looks at the whole RxD channel and does not start at a marker.
    const UartEstimate e = UartEstimateSpeed(page->Store().Channel(ui_->cbChRxD->currentIndex()));
    switch (e.error) {
    case UartEstimateError::NoData:
        ShowError(FormatText(M::strLanUartNoData, {ui_->cbChRxD->currentText()}));
        return;
    case UartEstimateError::TooFewPulses:
        ShowError(Text(M::strLanUartTdMore));
        return;
    case UartEstimateError::TooFewSamples:
        ShowError(Text(M::strLanUartTdLess));
        return;
    case UartEstimateError::None:
        break;
    }
    const QString rate = UartRateText(e.rate);
    // An empty rate text is shown as an out-of-range speed.
    if (rate.isEmpty()) {
        ShowError(Text(M::strLanUartRngBaud));
        return;
    }
    // Set as edit text, so it is not limited to the six characters allowed for typing.
    ui_->cbBaud->setEditText(rate);
}

void TfmLAN_UART::spbtDeCodeClick() {
    UartSpeed speed;
    if (!ReadSpeed(speed)) return;
    // A TxD line on the generator is what Encode writes: its columns hold the bytes typed for it, which a
    // decode must not replace (RxD on the same line reads the table back).
    const int txd = ui_->cbChTxD->currentIndex();
    // Indices from 8 up are generator lines, as Encode's txd - 8 shows.
    const bool txdIsEncoded = GeneratorMode() && txd >= 8;
    UARTRxCount = 0;
    if (!txdIsEncoded) UARTTxCount = 0;
    // Cleared so that messages from this decode alone build up across both lines.
    UARTErrorText.clear();
    // Ends a cell edit before the table is rewritten.
    ui_->grboxParam->setFocus();
    // RxD is decoded first. TxD either gives its typed byte count, so those rows are kept, or is
    // decoded as well.
    const int rx = DecodeLine(true, speed.BitTime());
    const int tx = txdIsEncoded ? static_cast<int>(grid_->ReadHexColumn(4, kLanDecodeMaxRows).size())
                                : DecodeLine(false, speed.BitTime());
    // DecodeLine only grows the table; this call sets it to the longer line plus row 0.
    grid_->SetRows(std::max(rx, tx) + 1);
    if (!UARTErrorText.isEmpty()) ShowError(UARTErrorText);
}

// Each line's two columns are cleared first, even if there is no page or the decode fails, so old
// bytes never sit beside a zero count.
int TfmLAN_UART::DecodeLine(bool rx, double bitTime) {
    const int binCol = rx ? 1 : 3;
    grid_->ClearColumn(binCol);
    grid_->ClearColumn(binCol + 1);
    LANInstrumentPage* page = Page();
    if (page == nullptr) return 0;
    const int ch = (rx ? ui_->cbChRxD : ui_->cbChTxD)->currentIndex();
    const LanCaptureStore& store = page->Store();
    const LanChannelView line = store.Channel(ch);
    // RxD is read from marker 1 and TxD from marker 2, each converted to a sample index on its own
    // channel.
    const double marker = rx ? page->MarkerTime(1) : page->MarkerTime(2);
    const UartLineDecode d = UartDecodeLine(line, store.LANTimeToIndex(ch, marker), bitTime, Framing());
    if (d.tooFewSamples) {
        // A second message goes on a new line, so if both lines have too few samples the user sees
        // two lines in one dialog.
        if (!UARTErrorText.isEmpty()) UARTErrorText += QStringLiteral("\r\n");
        UARTErrorText +=
            FormatText(M::strLanUartTdDecode,
                       {rx ? QStringLiteral("RxD") : QStringLiteral("TxD"), QString::number(d.neededRate)});
        // Returns 0 without writing, so the line's count stays at the 0 the caller set.
        return 0;
    }
    const int n = static_cast<int>(d.bytes.size());
    // A table drops cells past its row count: it grows before the rows are written.
    if (ui_->strgridResult->rowCount() < n + 1) grid_->SetRows(n + 1);
    std::vector<double>& times = rx ? UARTRxTimes : UARTTxTimes;
    for (int k = 0; k < n; ++k) {
        // Only the binary column is written, and byte k goes to row k + 1.
        grid_->WriteByte(k + 1, binCol, d.bytes[static_cast<size_t>(k)].value);
        times[static_cast<size_t>(k + 1)] = d.bytes[static_cast<size_t>(k)].time;
    }
    (rx ? UARTRxCount : UARTTxCount) = n;
    return n;
}

void TfmLAN_UART::spbtCodeClick() {
    LANInstrumentPage* page = Page();
    if (page == nullptr) return;
    const int txd = ui_->cbChTxD->currentIndex();
    // The speed is parsed here without a message; UartCheckEncode turns a bad speed into
    // UartEncodeError::Speed, and ShowSpeedError reports it.
    const UartSpeed speed = ParseUartSpeed(ui_->cbBaud->currentText());
    const std::vector<std::uint8_t> bytes = grid_->ReadHexColumn(4, kLanEncodeMaxBytes);
    const UartEncodeCheck check =
        UartCheckEncode(GeneratorMode(), txd, speed, page->LANStepPeriod(), bytes.size());
    switch (check.error) {
    case UartEncodeError::NoGenerator:
        ShowError(Text(M::strLanUartNoG));
        return;
    case UartEncodeError::TxdNotOnBusB:
        ShowError(Text(M::strLanUartNoGTxd));
        return;
    case UartEncodeError::Speed:
        ShowSpeedError(speed);
        return;
    case UartEncodeError::TooFewSteps:
        ShowError(FormatText(M::strLanUartTdLessG, {QString::number(check.neededRate)}));
        return;
    case UartEncodeError::NoBytes:
        ShowError(Text(M::strLanUartNoDataG));
        return;
    case UartEncodeError::None:
        break;
    }
    const LanCaptureStore& store = page->Store();
    // Reset so the TxD times describe only this encode.
    UARTTxCount = 0;
    // The generator line is txd - 8. Frames start at marker 1's sample index on the TxD channel,
    // and one start step is returned per byte.
    const std::vector<std::int64_t> frames =
        UartEncode(page->GeneratorSteps(), txd - 8, bytes, store.LANTimeToIndex(txd, page->MarkerTime(1)),
                   speed.BitTime(), page->LANStepPeriod(), Framing());
    for (std::int64_t step : frames) {
        // Capped because UARTTxTimes holds only kLanDecodeMaxRows rows after index 0.
        if (UARTTxCount >= kLanDecodeMaxRows) break;
        UARTTxTimes[static_cast<size_t>(++UARTTxCount)] = store.LANIndexToTime(txd, step);
    }
    page->GeneratorRefreshGrid(0, GeneratorTableSize - 1);
}

void TfmLAN_UART::sbHardClick() {
    // Opens the terminal dialog on its UART tab.
    OpenTerminalPage(TfmTerminal::ProtocolTab::UART);
}

} // namespace quarvel

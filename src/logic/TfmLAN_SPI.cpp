/*
 * The SPI protocol window decodes the SCK, MOSI and MISO lines from marker 1 into byte pairs and
 * encodes the hex bytes typed into column 4 as clock and data in the generator table. The result
 * grid has five columns: row number, then MISO binary and hex in 1–2, then MOSI binary and hex in
 * 3–4. Decode and Encode fill SPIMisoTimes and SPIMosiTimes, indexed by table row, together with
 * their counts, and a double-click reads them back to jump to a byte. All three steps take
 * polarity, phase and bit order from one SpiFraming built from the combos.
 */
#include "logic/TfmLAN_SPI.h"

#include "device/usb_params.h"
#include "language/message_texts.h"
#include "logic/LANInstrumentPage.h"
#include "logic/lan_protocol_pictures.h"
#include "logic/lan_result_grid.h"
#include "platform/dialogs/dialogs.h"
#include "ui_TfmLAN_SPI.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>

namespace quarvel {

using M = MessageTextId;

TfmLAN_SPI::TfmLAN_SPI(QWidget* parent) : LanProtocolWindow(parent), ui_(std::make_unique<Ui::TfmLAN_SPI>()) {
    ui_->setupUi(this);
    ui_->cbPolarity->setCurrentIndex(0);
    ui_->cbPhase->setCurrentIndex(0);
    ui_->cbOrder->setCurrentIndex(0);
    ui_->edBaud->setText(QStringLiteral("100"));
    // The filter sends key presses in the speed edit through edBaudKeyPress before the edit sees
    // them.
    ui_->edBaud->installEventFilter(this);
    ui_->sbHard->hide();
    using C = LanResultGrid::Column;
    // Column widths follow the column list: 28 for the number column, then 55 for each binary
    // column and 22 for each hex column.
    grid_ = new LanResultGrid(ui_->strgridResult, ui_->cbAvtoFill,
                              {C::Number, C::Bin, C::Hex, C::Bin, C::Hex}, {28, 55, 22, 55, 22});
    grid_->onDoubleClick = [this](int, int) { strgridResultDblClick(); };
    // Sized one past the row limit with index 0 unused, so a byte on table row r keeps its time at
    // index r.
    SPIMisoTimes.assign(kLanDecodeMaxRows + 1, 0.0);
    SPIMosiTimes.assign(kLanDecodeMaxRows + 1, 0.0);
    // Called once by hand so the pictures match the starting choices, because the signals below
    // are not yet connected.
    cbPolarityChange();
    cbOrderChange();

    connect(ui_->cbPolarity, &QComboBox::currentIndexChanged, this, [this] { cbPolarityChange(); });
    // Phase feeds the same SCK picture as polarity, so both combos share one handler.
    connect(ui_->cbPhase, &QComboBox::currentIndexChanged, this, [this] { cbPolarityChange(); });
    connect(ui_->cbOrder, &QComboBox::currentIndexChanged, this, [this] { cbOrderChange(); });
    connect(ui_->spbtDeCode, &QToolButton::clicked, this, [this] { spbtDeCodeClick(); });
    connect(ui_->spbtCode, &QToolButton::clicked, this, [this] { spbtCodeClick(); });
    connect(ui_->sbHard, &QToolButton::clicked, this, [this] { sbHardClick(); });
    // The three channel lists are registered under their line names, and a change in any of them
    // goes to cbChMISOChange.
    SetChannelCombos({{ui_->cbChMISO, QStringLiteral("MISO")},
                      {ui_->cbChMOSI, QStringLiteral("MOSI")},
                      {ui_->cbChSCK, QStringLiteral("SCK")}},
                     [this](QComboBox* combo) { cbChMISOChange(combo); });
}

TfmLAN_SPI::~TfmLAN_SPI() = default;

void TfmLAN_SPI::cbPolarityChange() {
    // Mode is polarity index × 2 + phase index; polarity 1 with phase 0 gives mode 2, which picks
    // the picture "LAN_SPI_SCK_2".
    const int mode = ui_->cbPolarity->currentIndex() * 2 + ui_->cbPhase->currentIndex();
    ui_->imInfoSCK->setPixmap(LanSpiPicture(QStringLiteral("LAN_SPI_SCK_%1").arg(mode), font()));
}

void TfmLAN_SPI::cbOrderChange() {
    // The picture is chosen from the combo text, while Framing takes LSB-first from order index 1.
    const bool lsb = ui_->cbOrder->currentText() == QStringLiteral("LSB");
    ui_->imInfoData->setPixmap(
        LanSpiPicture(lsb ? QStringLiteral("LAN_SPI_DATA_LSB") : QStringLiteral("LAN_SPI_DATA_MSB"), font()));
}

bool TfmLAN_SPI::edBaudKeyPress(QChar key) {
    // Codes below 32, such as backspace, pass so editing keeps working; any other character must
    // be a digit.
    return key.unicode() < 32 || key.isDigit();
}

bool TfmLAN_SPI::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->edBaud && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Only the first character of the event text is checked. An empty text, as from arrow
        // keys, passes, and returning true swallows a refused key.
        if (!text.isEmpty() && !edBaudKeyPress(text.at(0))) return true;
    }
    return LanProtocolWindow::eventFilter(watched, event);
}

void TfmLAN_SPI::SyncRowCells(int row, int col) {
    grid_->SyncRowCells(row, col);
}

SpiFraming TfmLAN_SPI::Framing() const {
    // Polarity and phase go in as raw combo indices; bit order is LSB-first only when order index
    // 1 is chosen.
    return {ui_->cbPolarity->currentIndex(), ui_->cbPhase->currentIndex(), ui_->cbOrder->currentIndex() == 1};
}

void TfmLAN_SPI::cbChMISOChange(QComboBox* combo) {
    ChannelChange(combo);
}

void TfmLAN_SPI::strgridResultDblClick() {
    LANInstrumentPage* page = Page();
    const int row = ui_->strgridResult->currentRow();
    const int col = ui_->strgridResult->currentColumn();
    // Row 0 holds no byte. Rows past the counts are skipped as well, because their times are left
    // over from an earlier run.
    if (page == nullptr || row < 1) return;
    if ((col == 1 || col == 2) && row <= SPIMisoCount)
        page->LANGotoTime(ui_->cbChMISO->currentIndex(), 1, SPIMisoTimes[static_cast<size_t>(row)]);
    else if ((col == 3 || col == 4) && row <= SPIMosiCount)
        page->LANGotoTime(ui_->cbChMOSI->currentIndex(), 1, SPIMosiTimes[static_cast<size_t>(row)]);
}

void TfmLAN_SPI::spbtDeCodeClick() {
    LANInstrumentPage* page = Page();
    if (page == nullptr) return;
    const LanCaptureStore& store = page->Store();
    const int sck = ui_->cbChSCK->currentIndex();
    // Decoding starts at the sample index of marker 1's time on the SCK channel, and all three
    // lines use that index.
    const SpiDecode d = SpiDecodeLines(store.Channel(sck), store.Channel(ui_->cbChMOSI->currentIndex()),
                                       store.Channel(ui_->cbChMISO->currentIndex()),
                                       store.LANTimeToIndex(sck, page->MarkerTime(1)), Framing());
    if (d.outcome == SpiDecodeOutcome::NoData) {
        ShowError(Text(M::strLanSpiNoDataA));
        return;
    }
    // A marker beyond the captured data ends the decode with no message and leaves the table as it
    // was.
    if (d.outcome == SpiDecodeOutcome::StartBeyondData) return;
    // A MOSI line on the generator is what Encode writes: its columns hold the bytes typed for it, which a
    // decode must not replace.
    const int mosi = ui_->cbChMOSI->currentIndex();
    // Indices from 8 up are generator lines, as Encode's mosi - 8 shows.
    const bool mosiIsEncoded = GeneratorMode() && mosi >= 8;
    // Ends a cell edit before the table is rewritten.
    ui_->grboxParam->setFocus();
    const int n = static_cast<int>(d.pairs.size());
    // The number of typed MOSI bytes keeps the table long enough that a short decode does not cut
    // them off.
    const int typed = mosiIsEncoded ? static_cast<int>(grid_->ReadHexColumn(4, kLanDecodeMaxRows).size()) : 0;
    SPIMisoCount = n;
    // When MOSI is encoded, its count and times come from Encode and stay valid, so they are kept.
    if (!mosiIsEncoded) SPIMosiCount = n;
    // A table drops cells past its row count: it is sized before the rows are written.
    grid_->SetRows(std::max(n, typed) + 1);
    for (int col = 1; col <= (mosiIsEncoded ? 2 : 4); ++col)
        grid_->ClearColumn(col);
    for (int k = 0; k < n; ++k) {
        const SpiDecodedPair& p = d.pairs[static_cast<size_t>(k)];
        // Pair k goes to row k + 1 because row 0 holds no byte.
        grid_->WriteByte(k + 1, 1, p.miso);
        SPIMisoTimes[static_cast<size_t>(k + 1)] = p.misoTime;
        if (mosiIsEncoded) continue;
        grid_->WriteByte(k + 1, 3, p.mosi);
        SPIMosiTimes[static_cast<size_t>(k + 1)] = p.mosiTime;
    }
    // Said after the table is written: the bytes stand, but where they begin is a guess.
    if (d.framingUnknown)
        dialogs::ShowMessage(Text(M::strLanSpiNoPause), windowTitle(), dialogs::Icon::Warning, dialogs::Ok);
}

void TfmLAN_SPI::spbtCodeClick() {
    LANInstrumentPage* page = Page();
    if (page == nullptr) return;
    const int mosi = ui_->cbChMOSI->currentIndex();
    const int sck = ui_->cbChSCK->currentIndex();
    const SpiRate rate = ParseSpiRate(ui_->edBaud->text());
    // Up to kLanEncodeMaxBytes bytes are read from the MOSI hex column.
    const std::vector<std::uint8_t> bytes = grid_->ReadHexColumn(4, kLanEncodeMaxBytes);
    const SpiEncodeCheck check =
        SpiCheckEncode(GeneratorMode(), mosi, sck, rate, page->LANStepPeriod(), bytes.size());
    // SpiCheckEncode reports one error, and each error gets its own message and stops before the
    // generator table is touched.
    switch (check.error) {
    case SpiEncodeError::NoGenerator:
        ShowError(Text(M::strLanUartNoG));
        return;
    case SpiEncodeError::MosiNotOnBusB:
        ShowError(Text(M::strLanSpiNoGMOSI));
        return;
    case SpiEncodeError::SckNotOnBusB:
        ShowError(Text(M::strLanSpiNoGSCK));
        return;
    case SpiEncodeError::SameLine:
        ShowError(Text(M::strLanSpiMOSI_SCK));
        return;
    case SpiEncodeError::Rate:
        ui_->edBaud->setFocus();
        ShowError(rate.error == SpiRateError::NotInteger
                      ? FormatText(M::strLanUartErrBaud, {ui_->edBaud->text()})
                      : Text(M::strLanSpiRngBaud));
        return;
    case SpiEncodeError::TooFewSteps:
        ShowError(FormatText(M::strLanSpiTdLessG, {QString::number(check.neededRate)}));
        return;
    case SpiEncodeError::NoBytes:
        ShowError(Text(M::strLanSpiNoDataG));
        return;
    case SpiEncodeError::None:
        break;
    }
    const LanCaptureStore& store = page->Store();
    // Reset before refilling, so the counts and times describe only this encode.
    SPIMosiCount = 0;
    // Generator line numbers are the channel indices minus 8. The output starts at marker 1's
    // sample index on the SCK channel, and one step is returned for each byte start.
    const std::vector<std::int64_t> starts = SpiEncode(page->GeneratorSteps(), sck - 8, mosi - 8, bytes,
                                                       store.LANTimeToIndex(sck, page->MarkerTime(1)),
                                                       rate.ClockPeriod(), page->LANStepPeriod(), Framing());
    for (std::int64_t step : starts) {
        // Capped at kLanDecodeMaxRows because the time arrays hold exactly that many rows after
        // index 0.
        if (SPIMosiCount >= kLanDecodeMaxRows) break;
        SPIMosiTimes[static_cast<size_t>(++SPIMosiCount)] = store.LANIndexToTime(mosi, step);
    }
    // The whole generator table is redrawn, since the clock and data can span any of its steps.
    page->GeneratorRefreshGrid(0, GeneratorTableSize - 1);
}

void TfmLAN_SPI::sbHardClick() {
    // Opens the terminal dialog on its SPI tab.
    OpenTerminalPage(TfmTerminal::ProtocolTab::SPI);
}

} // namespace quarvel

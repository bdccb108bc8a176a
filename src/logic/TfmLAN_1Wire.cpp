/*
 * Decodes the selected DQ line from marker 1 and lists each reset, presence pulse and byte in a
 * three-column grid: number, code and description. spbtDeCodeClick fills the grid and stores each
 * row's time in OneWireRowTimes at that row's own index, because row 0 is the header.
 * OneWireRowCount limits which rows a double-click may use to move the page to that time. The
 * hidden sbHard button opens the terminal's 1-Wire tab.
 */
#include "logic/TfmLAN_1Wire.h"

#include "language/message_texts.h"
#include "logic/LANInstrumentPage.h"
#include "logic/lan_protocol_pictures.h"
#include "logic/lan_result_grid.h"
#include "ui_TfmLAN_1Wire.h"

#include <QComboBox>
#include <QTableWidget>

namespace quarvel {

using M = MessageTextId;

TfmLAN_1Wire::TfmLAN_1Wire(QWidget* parent)
    : LanProtocolWindow(parent), ui_(std::make_unique<Ui::TfmLAN_1Wire>()) {
    ui_->setupUi(this);
    ui_->cbDevice->setCurrentIndex(0);
    ui_->sbHard->hide();
    ui_->imInfo->setPixmap(LanOneWirePicture(font()));
    using C = LanResultGrid::Column;
    // This grid has no auto-fill box; its widths are 28, 28 and 281 for the number, code and
    // description columns.
    grid_ = new LanResultGrid(ui_->strgridResult, nullptr, {C::Number, C::Text, C::Text}, {28, 28, 281});
    ui_->strgridResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_->strgridResult->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->onDoubleClick = [this](int, int) { strgridResultDblClick(); };
    // One slot more than the maximum row count, so row k can use index k directly, with index 0
    // unused.
    OneWireRowTimes.assign(kOneWireMaxRows + 1, 0.0);

    connect(ui_->spbtDeCode, &QToolButton::clicked, this, [this] { spbtDeCodeClick(); });
    connect(ui_->sbHard, &QToolButton::clicked, this, [this] { sbHardClick(); });
    SetChannelCombos({{ui_->cbChDQ, QStringLiteral("DQ")}},
                     [this](QComboBox* combo) { cbChDQChange(combo); });
}

TfmLAN_1Wire::~TfmLAN_1Wire() = default;

void TfmLAN_1Wire::cbChDQChange(QComboBox* combo) {
    ChannelChange(combo);
}

void TfmLAN_1Wire::strgridResultDblClick() {
    LANInstrumentPage* page = Page();
    const int row = ui_->strgridResult->currentRow();
    const int col = ui_->strgridResult->currentColumn();
    // Column 0 holds numbers and row 0 is the header; rows past OneWireRowCount have no time from
    // the last decode.
    if (page == nullptr || col < 1 || row < 1 || row > OneWireRowCount) return;
    // Moves the page to the stored time of the row on the DQ channel, using marker 1.
    page->LANGotoTime(ui_->cbChDQ->currentIndex(), 1, OneWireRowTimes[static_cast<size_t>(row)]);
}

void TfmLAN_1Wire::spbtDeCodeClick() {
    LANInstrumentPage* page = Page();
    if (page == nullptr) return;
    const LanCaptureStore& store = page->Store();
    const int dq = ui_->cbChDQ->currentIndex();
    const OneWireDecode d = OneWireDecodeLine(
        store.Channel(dq), store.LANTimeToIndex(dq, page->MarkerTime(1)), ui_->cbDevice->currentIndex() == 1);
    // The first three failures return before anything is cleared, so the previous result stays on
    // screen.
    if (d.outcome == OneWireDecodeOutcome::PeriodTooLong) {
        ShowError(Text(M::strLan1WrTdLess));
        return;
    }
    if (d.outcome == OneWireDecodeOutcome::PeriodInvalid) {
        ShowError(Text(M::strLan1WrTdInvalid));
        return;
    }
    if (d.outcome == OneWireDecodeOutcome::NoData) {
        ShowError(Text(M::strLan1WrNoDataA));
        return;
    }
    grid_->ClearColumn(1);
    grid_->ClearColumn(2);
    // The count is reset before the NoReset return, so a double-click cannot reach times from an
    // earlier decode.
    OneWireRowCount = 0;
    if (d.outcome == OneWireDecodeOutcome::NoReset) {
        ShowError(Text(M::strLan1WrNoReset));
        return;
    }
    const int n = static_cast<int>(d.rows.size());
    // A table drops cells past its row count: it is sized before the rows are written.
    grid_->SetRows(n + 1);
    const QString reset = Text(M::strLan1WrRst), presence = Text(M::strLan1WrPrn),
                  number = Text(M::strNumber);
    for (int k = 0; k < n; ++k) {
        const OneWireRow& r = d.rows[static_cast<size_t>(k)];
        grid_->SetCell(k + 1, 1, OneWireRowCode(r));
        grid_->SetCell(k + 1, 2, OneWireRowDescription(r, reset, presence, number));
        OneWireRowTimes[static_cast<size_t>(k + 1)] = r.time;
    }
    // Set only after all rows and times are written.
    OneWireRowCount = n;
}

void TfmLAN_1Wire::sbHardClick() {
    OpenTerminalPage(TfmTerminal::ProtocolTab::OneWire);
}

} // namespace quarvel

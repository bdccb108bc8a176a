/*
 * Supplies the main window's start-up pieces: a marker-line painter, a fixed palette for the wire
 * panels, the header texts of the data grids, and the steps the main window queues in the start-up
 * sequence. AddWindowSteps only queues closures, and the grid-header and page steps hold the main
 * window by raw pointer.
 */
#include "frame/startup_window_steps.h"

#include "frame/TfmMain.h"
#include "frame/language_load.h"
#include "frame/logic_window_calls.h"
#include "frame/startup.h"
#include "language/message_texts.h"
#include "platform/text/ansi_codec.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <vector>

namespace quarvel {

// Does nothing for a null label or one not yet laid out. The pen is one pixel wide: a vertical
// line runs down column 1, a horizontal one along row 0.
void DrawMarkerLine(QLabel* label, const QColor& colour, Qt::PenStyle style, bool vertical) {
    if (!label || label->width() <= 0 || label->height() <= 0) return;
    QPixmap picture(label->size());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(QPen(colour, 1, style));
    if (vertical)
        painter.drawLine(1, 0, 1, picture.height());
    else
        painter.drawLine(0, 0, picture.width(), 0);
    // The painter is ended before the label gets the pixmap, so the label receives a finished
    // picture.
    painter.end();
    label->setPixmap(picture);
}

// Built once, on the first call. The eight colours are mirrored, so index i and 15 - i share
// first[i]: 0 and 15 get the first, 7 and 8 the last.
const std::array<QColor, 16>& WireColours() {
    static const std::array<QColor, 16> colours = [] {
        const QColor first[8] = {QColor(255, 0, 0),     QColor(255, 128, 0),  QColor(255, 255, 0),
                                 QColor(0, 255, 0),     QColor(0, 0, 255),    QColor(128, 0, 128),
                                 QColor(192, 192, 192), QColor(255, 255, 255)};
        std::array<QColor, 16> all;
        for (int i = 0; i < 8; ++i) {
            all[static_cast<size_t>(i)] = first[i];
            all[static_cast<size_t>(15 - i)] = first[i];
        }
        return all;
    }();
    return colours;
}

std::vector<GridHeader> GridHeaders() {
    using M = MessageTextId;
    using G = FrameWindows::HeaderedGrids;
    // Main-window rows name their page and leave the grid member null. Other windows' rows carry
    // page -1 and the HeaderedGrids member that holds their grid.
    return {
        {"", kPageRec, nullptr, {Text(M::strNumber), Text(M::strMarkerTime)}},
        {"", kPageLAN, nullptr, {"   " + Text(M::strNumber), "    BIN", "HEX"}},
        {"fmLAN_UART",
         -1,
         &G::uartResult,
         {"  " + Text(M::strNumber), " BIN (RxD)", "HEX", " BIN (TxD)", "HEX"}},
        {"fmLAN_SPI", -1, &G::spiResult, {"  " + Text(M::strNumber), "BIN(MISO)", "HEX", "BIN(MOSI)", "HEX"}},
        {"fmLAN_I2C",
         -1,
         &G::i2cResult,
         {"  " + Text(M::strNumber), Text(M::strLanI2cTblStart), Text(M::strLanI2cTblAdrr), "R/W", " ACK",
          Text(M::strLanI2cTblDate), " ACK", Text(M::strLanI2cTblStop)}},
        {"fmLAN_1Wire",
         -1,
         &G::oneWireResult,
         {"  " + Text(M::strNumber), Text(M::strLan1WrTblCode), Text(M::strLan1WrTblDesc)}},
        // The numero sign, byte 0xB9 of the Cyrillic code page, whatever code page the system uses.
        {"fmClbr",
         -1,
         &G::calibrationData,
         {text::DecodeAnsi(QByteArray(1, '\xB9'), text::CodePage::Windows1251), "Um", "A", "Ue", "Um`"}},
    };
}

void AddWindowSteps(StartupSequence& sequence, QWidget& window) {
    // A window that is not a TfmMain gets neither grid headers nor page steps, only the two steps
    // below.
    auto* main = qobject_cast<TfmMain*>(&window);
    if (main) sequence.add(StartupStepId::GridHeaders, [main] { FillGridHeaders(*main); });
    // Each page's own steps; steps of one id run in the order the pages are listed here.
    if (main)
        for (int index : {kPageOsc, kPageFFT, kPageRec, kPageLAN})
            if (ModePage* page = main->Page(index)) page->AddStartupSteps(sequence);
    sequence.add(StartupStepId::TerminalGrids, [] { InitTerminalGrids(); });
    sequence.add(StartupStepId::PcaOffAll, [] { ApplyGeneratorOffAll(); });
}

} // namespace quarvel

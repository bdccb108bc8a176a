#include "frame/startup_window_steps.h"

#include "frame/TfmMain.h"
#include "frame/frame_windows.h"
#include "frame/logic_window_calls.h"
#include "frame/startup.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "platform/text/ansi_codec.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QTableWidget>

#include <algorithm>
#include <vector>

namespace quarvel {

namespace {

QWidget* FindIn(QWidget& window, const char* topLevel, const char* name) {
    QWidget* owner = topLevel && *topLevel ? WiredWindowNamed(QLatin1String(topLevel)) : &window;
    return owner ? owner->findChild<QWidget*>(QLatin1String(name)) : nullptr;
}

void SetCell(QTableWidget& grid, int row, int column, const QString& text) {
    if (row >= grid.rowCount() || column >= grid.columnCount()) return;
    QTableWidgetItem* item = grid.item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid.setItem(row, column, item);
    }
    item->setText(text);
}

void FillGrid(QTableWidget& grid, const GridHeader& header) {
    for (int c = 0; c < static_cast<int>(header.cells.size()) && !header.cells[c].isEmpty(); ++c)
        SetCell(grid, 0, c, header.cells[c]);
    for (int r = 1; r < grid.rowCount(); ++r)
        SetCell(grid, r, 0, QString::number(r));
}

// A picture drawn once on a transparent canvas of the label's size.
void DrawLine(QWidget& window, const char* name, const QColor& colour, Qt::PenStyle style, bool vertical) {
    auto* label = window.findChild<QLabel*>(QLatin1String(name));
    if (!label || label->width() <= 0 || label->height() <= 0) return;
    QPixmap picture(label->size());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(QPen(colour, 1, style));
    if (vertical)
        painter.drawLine(1, 0, 1, picture.height());
    else
        painter.drawLine(0, 0, picture.width(), 0);
    painter.end();
    label->setPixmap(picture);
}

// Runs a page handler by its name (the pages live above the frame and publish their start-up handlers as
// invokable methods); a page without it is skipped.
void RunPageHandler(QWidget& window, const char* page, const char* handler) {
    if (QWidget* target = window.findChild<QWidget*>(QLatin1String(page)))
        if (target->metaObject()->indexOfMethod(
                QMetaObject::normalizedSignature((QByteArray(handler) + "()").constData())) >= 0)
            QMetaObject::invokeMethod(target, handler, Qt::DirectConnection);
}

bool ButtonDown(QWidget& window, const char* name) {
    auto* button = window.findChild<QAbstractButton*>(QLatin1String(name));
    return button && button->isChecked();
}

} // namespace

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
    return {
        {"", "sgRecMarker", {Text(M::strNumber), Text(M::strMarkerTime)}},
        {"", "strgridLANGenerator", {"   " + Text(M::strNumber), "    BIN", "HEX"}},
        {"fmLAN_UART",
         "strgridResult",
         {"  " + Text(M::strNumber), " BIN (RxD)", "HEX", " BIN (TxD)", "HEX"}},
        {"fmLAN_SPI", "strgridResult", {"  " + Text(M::strNumber), "BIN(MISO)", "HEX", "BIN(MOSI)", "HEX"}},
        {"fmLAN_I2C",
         "strgridResult",
         {"  " + Text(M::strNumber), Text(M::strLanI2cTblStart), Text(M::strLanI2cTblAdrr), "R/W", " ACK",
          Text(M::strLanI2cTblDate), " ACK", Text(M::strLanI2cTblStop)}},
        {"fmLAN_1Wire",
         "strgridResult",
         {"  " + Text(M::strNumber), Text(M::strLan1WrTblCode), Text(M::strLan1WrTblDesc)}},
        // The numero sign, byte 0xB9 of the Cyrillic code page, whatever code page the system uses.
        {"fmClbr",
         "strgridData",
         {text::DecodeAnsi(QByteArray(1, '\xB9'), text::CodePage::Windows1251), "Um", "A", "Ue", "Um`"}},
    };
}

void AddWindowSteps(StartupSequence& sequence, QWidget& window) {
    using S = StartupStepId;
    sequence.add(S::RecorderChart, [&window] {
        auto* chart = window.findChild<Chart*>(QStringLiteral("chRec"));
        if (!chart) return;
        chart->BottomAxis().SetMinMax(0.0, 0.1 / 86400.0); // 0.1 s in days
        for (const char* name : {"srRec_Ch1", "srRec_Ch2"})
            if (ChartSeries* series = chart->FindSeries(QLatin1String(name))) series->SetDrawAllPoints(false);
    });
    sequence.add(S::OscOnButtons, [&window] {
        // The channel switches keep one width whichever of their two captions they show; the coupling and
        // digital-phosphor buttons stay in sight beside them.
        for (const char* name : {"sbOscOnCh1", "sbOscOnCh2"})
            if (auto* b = window.findChild<QAbstractButton*>(QLatin1String(name))) {
                const QFontMetrics fm = b->fontMetrics();
                const int caption = std::max(fm.horizontalAdvance(Text(MessageTextId::strChOn)),
                                             fm.horizontalAdvance(Text(MessageTextId::strChOff)));
                b->setMinimumWidth(caption + 4 * fm.averageCharWidth());
            }
    });
    sequence.add(S::GridHeaders, [&window] {
        for (const GridHeader& header : GridHeaders())
            if (auto* grid = qobject_cast<QTableWidget*>(FindIn(window, header.window, header.grid)))
                FillGrid(*grid, header);
    });
    sequence.add(S::MarkerLines, [&window] {
        const QColor purple(128, 0, 128), green(0, 128, 0);
        for (const char* page : {"Osc", "FFT", "Rec", "LAN"}) {
            DrawLine(window, QStringLiteral("im%1MarkerLine_1").arg(page).toLatin1().constData(), purple,
                     Qt::SolidLine, true);
            DrawLine(window, QStringLiteral("im%1MarkerLine_2").arg(page).toLatin1().constData(), green,
                     Qt::SolidLine, true);
        }
        DrawLine(window, "imOscTriggerMarkerLineCh1", QColor(255, 0, 0), Qt::DotLine, false);
        DrawLine(window, "imOscTriggerMarkerLineCh2", QColor(0, 0, 255), Qt::DotLine, false);
    });
    // The oscilloscope page's handlers apply what the settings file set.
    sequence.add(S::MainFirst, [&window] {
        for (const char* ch : {"Ch1", "Ch2"})
            if (QWidget* zero =
                    window.findChild<QWidget*>(QStringLiteral("sbOscAvtoZero%1").arg(QLatin1String(ch))))
                zero->setEnabled(ButtonDown(
                    window,
                    QStringLiteral("sbOscAvtoRange%1").arg(QLatin1String(ch)).toLatin1().constData()));
    });
    // The spectrum page's "0 dB = Umax" buttons serve only a decibel scale.
    sequence.add(S::MainFirst, [&window] {
        for (const char* ch : {"Ch1", "Ch2"})
            if (QWidget* umax = window.findChild<QWidget*>(QLatin1String("spbtFFT") + QLatin1String(ch) +
                                                           QLatin1String("0dB")))
                umax->setEnabled(ButtonDown(
                    window, QStringLiteral("spbtFFT%1dB").arg(QLatin1String(ch)).toLatin1().constData()));
    });
    sequence.add(S::FftDbRelease, [&window] {
        for (const char* ch : {"Ch1", "Ch2"})
            if (!ButtonDown(window,
                            QStringLiteral("spbtFFT%1dB").arg(QLatin1String(ch)).toLatin1().constData()))
                if (auto* umax = window.findChild<QAbstractButton*>(QLatin1String("spbtFFT") +
                                                                    QLatin1String(ch) + QLatin1String("0dB")))
                    umax->setChecked(false);
    });
    sequence.add(S::FftDbHandlers, [&window] {
        for (const char* name : {"spbtFFTCh1dB", "spbtFFTCh10dB", "spbtFFTCh2dB", "spbtFFTCh20dB"})
            if (ButtonDown(window, name))
                RunPageHandler(window, "tsFFT", (QByteArray(name) + "Click").constData());
    });
    sequence.add(S::FftOnCh1, [&window] { RunPageHandler(window, "tsFFT", "sbFFTOnCh1Click"); });
    sequence.add(S::FftOnCh2, [&window] { RunPageHandler(window, "tsFFT", "sbFFTOnCh2Click"); });
    sequence.add(S::FftFrecDiv, [&window] { RunPageHandler(window, "tsFFT", "knFFTFrecDivChange"); });
    sequence.add(S::OscOnCh1, [&window] { RunPageHandler(window, "tsOsc", "sbOscOnCh1Click"); });
    sequence.add(S::OscOnCh2, [&window] { RunPageHandler(window, "tsOsc", "sbOscOnCh2Click"); });
    sequence.add(S::OscTimeDiv, [&window] { RunPageHandler(window, "tsOsc", "knOscTimeDivChange"); });
    sequence.add(S::LanModeBusG, [&window] { RunPageHandler(window, "tsLAN", "sbLANModeBusGClick"); });
    sequence.add(S::LanFrecDiv, [&window] { RunPageHandler(window, "tsLAN", "knLANFrecDivChange"); });
    sequence.add(S::GeneratorMarker, [&window] {
        if (!ButtonDown(window, "sbLANModeBusG")) return;
        if (QWidget* page = window.findChild<QWidget*>(QStringLiteral("tsLAN")))
            page->setProperty("LANMarker2Time", 128.0);
    });
    sequence.add(S::ChannelCaptions,
                 [&window] { RunPageHandler(window, "tsLAN", "LANApplyChannelCaptions"); });
    sequence.add(S::NewGeneratorData, [&window] {
        if (ButtonDown(window, "sbLANModeBusG")) RunPageHandler(window, "tsLAN", "spbtNewGeneratorDataClick");
    });
    sequence.add(S::RecOnCh1, [&window] { RunPageHandler(window, "tsRec", "sbRecOnCh1Click"); });
    sequence.add(S::RecOnCh2, [&window] { RunPageHandler(window, "tsRec", "sbRecOnCh2Click"); });
    sequence.add(S::RecTimeDiv, [&window] { RunPageHandler(window, "tsRec", "knRecTimeDivChange"); });
    sequence.add(S::AtoB, [&window] {
        if (ButtonDown(window, "sbAToB")) RunPageHandler(window, "tsOsc", "sbAtoBClick");
    });
    sequence.add(S::BtoA, [&window] {
        if (ButtonDown(window, "sbBToA")) RunPageHandler(window, "tsOsc", "sbBtoAClick");
    });
    sequence.add(S::TerminalGrids, [] { InitTerminalGrids(); });
    sequence.add(S::PcaOffAll, [] { ApplyGeneratorOffAll(); });
    sequence.add(S::WireColours, [&window] {
        for (int i = 0; i < 16; ++i) {
            QWidget* panel = window.findChild<QWidget*>(QStringLiteral("pnlWireClr%1").arg(i + 1));
            if (!panel) continue;
            QPalette palette = panel->palette();
            palette.setColor(QPalette::Window, WireColours()[static_cast<size_t>(i)]);
            panel->setPalette(palette);
            panel->setAutoFillBackground(true);
        }
    });
}

} // namespace quarvel

/*
 * Draws timing pictures of a UART frame, the four SPI clock modes and both SPI bit orders, an I2C
 * transfer and 1-Wire slots, plus small pulse or edge icons for statistics headings. Sizes come
 * from the font's metrics, so captions fit their cells. Levels are lists with one entry per half
 * bit cell, non-zero drawn high and zero drawn low, joined into a polyline whose vertical strokes
 * become the edges. Single traces use MakeCanvas and DrawLevels, while I2C and 1-Wire go through
 * DrawTraces, which lays out trace names and multi-cell captions itself.
 */
#include "logic/lan_protocol_pictures.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <vector>

namespace quarvel {

namespace {

struct Canvas {
    QPixmap pixmap;
    int cell = 0;   // width of one bit
    int top = 0;    // y of a high level
    int bottom = 0; // y of a low level
    int text = 0;   // baseline of the captions
};

// A white picture of `cells` bit cells, wide enough for the widest caption, with room for a caption row.
Canvas MakeCanvas(const QFont& font, int cells, const QStringList& captions) {
    // A cell is the widest caption, at least "00", plus 8 pixels. The picture adds 8 pixels for
    // the 4-pixel left margin each drawer uses, and stacks the high level, the low level and the
    // caption row.
    const QFontMetrics fm(font);
    int widest = fm.horizontalAdvance(QStringLiteral("00"));
    for (const QString& c : captions)
        widest = std::max(widest, fm.horizontalAdvance(c));
    Canvas c;
    c.cell = widest + 8;
    c.top = 4;
    c.bottom = c.top + fm.height() + 4;
    c.text = c.bottom + fm.ascent() + 4;
    c.pixmap = QPixmap(c.cell * cells + 8, c.text + fm.descent() + 4);
    c.pixmap.fill(Qt::white);
    return c;
}

// A line of levels, one per half cell.
void DrawLevels(QPainter& p, const Canvas& c, const std::vector<int>& halves, int x0) {
    const int half = c.cell / 2;
    // Each half adds two points at one height, so where neighbouring halves differ, the segment
    // joining them is the vertical edge.
    QPolygon line;
    for (size_t k = 0; k < halves.size(); ++k) {
        const int y = halves[k] ? c.top : c.bottom;
        const int x = x0 + static_cast<int>(k) * half;
        line << QPoint(x, y) << QPoint(x + half, y);
    }
    p.drawPolyline(line);
}

} // namespace

QPixmap LanUartPicture(const QFont& font) {
    const QStringList captions = {"idle", "start", "D0", "D1", "D2",     "D3",
                                  "D4",   "D5",    "D6", "D7", "parity", "stop"};
    Canvas c = MakeCanvas(font, static_cast<int>(captions.size()), captions);
    QPainter p(&c.pixmap);
    p.setFont(font);
    p.setPen(QPen(Qt::red, 2));
    // Idle high, start low, data alternating, parity, stop high.
    std::vector<int> halves = {1, 1, 0, 0};
    for (int d = 0; d < 8; ++d)
        halves.insert(halves.end(), 2, d % 2);
    halves.insert(halves.end(), {1, 1, 1, 1});
    DrawLevels(p, c, halves, 4);
    p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    // Dotted dividers are drawn at every cell boundary after the first cell.
    for (int k = 1; k < captions.size(); ++k)
        p.drawLine(4 + k * c.cell, c.top - 2, 4 + k * c.cell, c.bottom + 2);
    p.setPen(Qt::black);
    for (int k = 0; k < captions.size(); ++k)
        p.drawText(QRect(4 + k * c.cell, c.bottom + 2, c.cell, c.text), Qt::AlignHCenter | Qt::AlignTop,
                   captions[k]);
    return c.pixmap;
}

QPixmap LanSpiPicture(const QString& name, const QFont& font) {
    if (name.startsWith(QStringLiteral("LAN_SPI_SCK_"))) {
        const int mode = name.mid(12).toInt();
        // Only one digit 0..3 after the prefix passes. Polarity is mode/2 and phase is mode%2, so
        // mode 2 is polarity 1, phase 0.
        if (name.size() != 13 || mode < 0 || mode > 3) return {};
        const int polarity = mode / 2, phase = mode % 2;
        const QStringList captions = {"SCK", "1", "2", "3", "4", "5", "6", "7", "8", ""};
        Canvas c = MakeCanvas(font, static_cast<int>(captions.size()), captions);
        QPainter p(&c.pixmap);
        p.setFont(font);
        p.setPen(QPen(Qt::blue, 2));
        // Each bit is two halves, first and then its inverse, with first = polarity XOR phase.
        // Mode 1 idles low and rises at the start of each bit; mode 3 idles high and falls there.
        const int first = polarity ^ phase;
        std::vector<int> halves = {polarity, polarity};
        for (int k = 0; k < 8; ++k)
            halves.insert(halves.end(), {first, 1 - first});
        halves.insert(halves.end(), {polarity, polarity});
        DrawLevels(p, c, halves, 4);
        // Arrows on the sampling edges: in the middle of each bit.
        p.setPen(QPen(Qt::darkGreen, 1));
        // The mid-cell edge is rising when polarity equals phase, so the arrowhead sits at the
        // high level pointing up, otherwise at the low level pointing down. Cells 1..8 are the
        // bits.
        const bool rising = polarity == phase;
        for (int k = 1; k <= 8; ++k) {
            const int x = 4 + k * c.cell + c.cell / 2;
            const int y = rising ? c.top : c.bottom;
            const int d = rising ? 4 : -4;
            p.drawLine(x, y, x - 3, y + d);
            p.drawLine(x, y, x + 3, y + d);
        }
        p.setPen(Qt::black);
        for (int k = 0; k < captions.size(); ++k)
            p.drawText(QRect(4 + k * c.cell, c.bottom + 2, c.cell, c.text), Qt::AlignHCenter | Qt::AlignTop,
                       captions[k]);
        return c.pixmap;
    }
    if (name == QStringLiteral("LAN_SPI_DATA_MSB") || name == QStringLiteral("LAN_SPI_DATA_LSB")) {
        const bool msb = name.endsWith(QStringLiteral("MSB"));
        QStringList captions = {"DATA"};
        for (int k = 0; k < 8; ++k)
            captions << QStringLiteral("D%1").arg(msb ? 7 - k : k);
        captions << QString();
        Canvas c = MakeCanvas(font, static_cast<int>(captions.size()), captions);
        QPainter p(&c.pixmap);
        p.setFont(font);
        p.setPen(QPen(Qt::red, 2));
        std::vector<int> halves = {1, 1};
        for (int k = 0; k < 8; ++k)
            halves.insert(halves.end(), 2, (k * 5 / 3) % 2);
        halves.insert(halves.end(), {1, 1});
        DrawLevels(p, c, halves, 4);
        p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
        for (int k = 1; k <= 9; ++k)
            p.drawLine(4 + k * c.cell, c.top - 2, 4 + k * c.cell, c.bottom + 2);
        p.setPen(Qt::black);
        for (int k = 0; k < captions.size(); ++k)
            p.drawText(QRect(4 + k * c.cell, c.bottom + 2, c.cell, c.text), Qt::AlignHCenter | Qt::AlignTop,
                       captions[k]);
        return c.pixmap;
    }
    return {};
}

namespace {

// A caption spanning `cells` bit cells.
struct Caption {
    QString text;
    int cells = 1;
};

// Traces of levels one above the other, one level per half cell, with the names of the traces at the left
// and captions under the cells they span.
QPixmap DrawTraces(const QFont& font, const QStringList& names, const std::vector<std::vector<int>>& traces,
                   const std::vector<Caption>& captions, const std::vector<QColor>& colours) {
    const QFontMetrics fm(font);
    int cell = fm.horizontalAdvance(QStringLiteral("00")) + 8;
    for (const Caption& c : captions)
        cell = std::max(cell, (fm.horizontalAdvance(c.text) + 8 + c.cells - 1) / c.cells);
    // An even cell width makes half exact, so the halves line up with the caption dividers.
    cell += cell % 2;
    int nameWidth = 0;
    for (const QString& n : names)
        nameWidth = std::max(nameWidth, fm.horizontalAdvance(n));
    const int half = cell / 2, x0 = nameWidth + 12;
    const int rowHeight = fm.height() + 10;
    // The caption row starts below the last trace row.
    const int textTop = 4 + rowHeight * static_cast<int>(traces.size());
    size_t halves = 0;
    for (const auto& t : traces)
        halves = std::max(halves, t.size());
    // The picture's width comes from the longest trace.
    QPixmap pixmap(x0 + static_cast<int>(halves) * half + 8, textTop + fm.height() + 4);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setFont(font);
    p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    int x = x0;
    for (const Caption& c : captions) {
        p.drawLine(x, 2, x, textTop);
        x += c.cells * cell;
    }
    p.drawLine(x, 2, x, textTop);
    for (size_t r = 0; r < traces.size(); ++r) {
        const int top = 4 + rowHeight * static_cast<int>(r) + 2, bottom = top + rowHeight - 8;
        p.setPen(Qt::black);
        p.drawText(QRect(2, top, nameWidth + 4, bottom - top), Qt::AlignLeft | Qt::AlignVCenter,
                   names[static_cast<int>(r)]);
        // Colours repeat when there are fewer colours than traces.
        p.setPen(QPen(colours[r % colours.size()], 2));
        QPolygon line;
        for (size_t k = 0; k < traces[r].size(); ++k) {
            const int y = traces[r][k] ? top : bottom;
            const int left = x0 + static_cast<int>(k) * half;
            line << QPoint(left, y) << QPoint(left + half, y);
        }
        p.drawPolyline(line);
    }
    p.setPen(Qt::black);
    x = x0;
    for (const Caption& c : captions) {
        p.drawText(QRect(x, textTop, c.cells * cell, fm.height() + 4), Qt::AlignHCenter | Qt::AlignTop,
                   c.text);
        x += c.cells * cell;
    }
    return pixmap;
}

} // namespace

QPixmap LanI2cPicture(const QFont& font) {
    // A start, the address 1001000 with W and its acknowledge, one data byte with a NACK, a stop. Data
    // change while SCL is low; only a start or a stop changes SDA while SCL is high.
    std::vector<int> scl = {1, 1}, sda = {1, 0};
    for (int b : {1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 1}) {
        // Each bit is SCL low then high, with SDA held for both halves. The 18 bits are the 7
        // address bits, W, ACK, 8 data bits and the final bit, giving 20 cells with start and
        // stop.
        scl.insert(scl.end(), {0, 1});
        sda.insert(sda.end(), {b, b});
    }
    scl.insert(scl.end(), {0, 1});
    sda.insert(sda.end(), {0, 1});
    const std::vector<Caption> captions = {{"Start"},   {"Address", 7}, {"R/W"}, {"ACK"},
                                           {"Data", 8}, {"ACK"},        {"Stop"}};
    return DrawTraces(font, {"SCL", "SDA"}, {scl, sda}, captions, {Qt::blue, Qt::red});
}

QPixmap LanOneWirePicture(const QFont& font) {
    // The master's reset, the device's presence, then time slots: a short low pulse is a 1, a long one a 0.
    std::vector<int> dq = {1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1};
    for (int b : {1, 0, 1, 1, 0})
        dq.insert(dq.end(), {0, b, b, 1});
    const std::vector<Caption> captions = {{""},     {"Reset", 2}, {""},     {"Presence", 2}, {"1", 2},
                                           {"0", 2}, {"1", 2},     {"1", 2}, {"0", 2}};
    return DrawTraces(font, {"DQ"}, {dq}, captions, {Qt::red});
}

QPixmap LanStatPicture(LanStatHeading heading, const QFont& font) {
    using H = LanStatHeading;
    const QFontMetrics fm(font);
    // Rise and Fall draw an edge with no caption. The Ti headings draw a high pulse and all others
    // a low one, captioned min, max, or avg for any other heading.
    const bool edge = heading == H::Rise || heading == H::Fall;
    const bool high = heading == H::TiMin || heading == H::TiMax || heading == H::TiAvg;
    const QString caption = heading == H::TiMin || heading == H::TpMin   ? QStringLiteral("min")
                            : heading == H::TiMax || heading == H::TpMax ? QStringLiteral("max")
                            : edge                                       ? QString()
                                                                         : QStringLiteral("avg");
    // The icon is wide enough for "max" or for the font's height, plus 12 pixels, on a transparent
    // background.
    const int width = std::max(fm.horizontalAdvance(QStringLiteral("max")), fm.height()) + 12;
    const int top = 3, bottom = top + fm.ascent();
    QPixmap pixmap(width, bottom + (caption.isEmpty() ? 3 : fm.height() + 2));
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The pulse spans the middle half of the icon: a width of 32 gives x1=8 and x2=24.
    const int x1 = width / 4, x2 = width - width / 4;
    if (edge) {
        const int from = heading == H::Rise ? bottom : top, to = heading == H::Rise ? top : bottom;
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(2, from, width / 2, from);
        p.drawLine(width / 2, to, width - 2, to);
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(width / 2, from, width / 2, to);
        // The arrowhead points up on Rise and down on Fall.
        const int d = heading == H::Rise ? 3 : -3;
        p.drawLine(width / 2, to, width / 2 - 3, to + d);
        p.drawLine(width / 2, to, width / 2 + 3, to + d);
        return pixmap;
    }
    // The level outside the pulse, the two edges and the pulse itself.
    const int out = high ? bottom : top, in = high ? top : bottom;
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(2, out, x1, out);
    p.drawLine(x2, out, width - 2, out);
    p.drawLine(x1, out, x1, in);
    p.drawLine(x2, out, x2, in);
    p.setPen(QPen(Qt::red, 2));
    p.drawLine(x1, in, x2, in);
    p.setPen(Qt::black);
    p.setFont(font);
    p.drawText(QRect(0, bottom + 1, width, fm.height()), Qt::AlignHCenter | Qt::AlignTop, caption);
    return pixmap;
}

} // namespace quarvel

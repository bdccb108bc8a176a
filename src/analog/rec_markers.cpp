/*
 * Keeps the recorder's user markers. Each used slot owns two labels on the chart, a triangular
 * head and a vertical line, placed by the bottom axis, and has a coloured row in the grid. Create
 * makes the labels and hands over to RecMarkerSet, which paints them, moves them and can write the
 * row. RecMarkersPlace moves every marker to the current axis and plot and hides those outside the
 * plot. Delete destroys the labels and resets the slot.
 */
#include "analog/rec_markers.h"

#include "device/rec_axes.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"
#include "platform/dialogs/dialogs.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QTableWidget>

namespace quarvel {

namespace {

// The head pixmap is 16 by 8 and sits at y 2. The line starts at y 10, and its 1024-pixel pixmap
// is shown only as far as the label's resized height.
constexpr int kHeadWidth = 16;
constexpr int kHeadHeight = 8;
constexpr int kHeadTop = 2;
constexpr int kLineTop = 10;
constexpr int kLineHeight = 1024;

} // namespace

// Example: the default 0x0080FF gives red 255, green 128 and blue 0.
QColor RecMarkerColor(std::uint32_t colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

std::uint32_t RecMarkerColourOf(const QColor& color) {
    return static_cast<std::uint32_t>(color.red()) | static_cast<std::uint32_t>(color.green()) << 8 |
           static_cast<std::uint32_t>(color.blue()) << 16;
}

bool RecMarkerWhiteText(std::uint32_t colour) {
    // Example: the default colour sums to 255 + 128 + 0 = 383, below 385, so its row gets white
    // text.
    return (colour & 0xFF) + ((colour >> 8) & 0xFF) + ((colour >> 16) & 0xFF) < 385;
}

void RecMarkerTable::Assign(Chart* chart, QTableWidget* grid, QMenu* headMenu, QObject* filter) {
    chart_ = chart;
    grid_ = grid;
    headMenu_ = headMenu;
    filter_ = filter;
}

int RecMarkerTable::SlotOf(const QObject* image) const {
    for (int slot = 1; slot <= kSlots; ++slot)
        if (image != nullptr && (At(slot).head == image || At(slot).line == image)) return slot;
    return 0;
}

void RecMarkerTable::Paint(TRRecMarker& m) {
    const QColor c = RecMarkerColor(m.colour);
    QPixmap head(kHeadWidth, kHeadHeight);
    head.fill(Qt::transparent);
    {
        // The painter lives in its own block, so painting has ended before the pixmap is handed to
        // the label.
        QPainter p(&head);
        p.setPen(c);
        p.setBrush(c);
        // The triangle points down with its tip at column 8; the head's offset of -7 puts that tip
        // over the line, which is drawn at column 1.
        p.drawPolygon(QPolygon({QPoint(1, 0), QPoint(8, 7), QPoint(15, 0)}));
    }
    m.head->setPixmap(head);
    QPixmap line(2, kLineHeight);
    line.fill(Qt::transparent);
    {
        QPainter p(&line);
        p.setPen(c);
        p.drawLine(1, 0, 1, kLineHeight);
    }
    m.line->setPixmap(line);
}

void RecMarkerTable::RecMarkerCreate(int slot, std::uint32_t colour, const QString& comment, double time) {
    if (!ValidSlot(slot) || chart_ == nullptr || Used(slot)) return;
    TRRecMarker& m = At(slot);
    // The labels are children of the chart, so they are drawn on it. The head must exist before
    // RecMarkerSet is called, because RecMarkerSet does nothing for an unused slot.
    m.head = new QLabel(chart_);
    m.head->setObjectName(QStringLiteral("imRecUserMarker_%1").arg(slot));
    m.head->resize(kHeadWidth, kHeadHeight);
    m.head->setCursor(Qt::PointingHandCursor);
    m.head->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m.line = new QLabel(chart_);
    m.line->setObjectName(QStringLiteral("imRecUserMarkerLine_%1").arg(slot));
    m.line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Only the head takes mouse events and the event filter; the line lets them through to the
    // chart.
    m.line->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (filter_ != nullptr) m.head->installEventFilter(filter_);
    RecMarkerSet(slot, colour, true, comment, time);
    const QRect plot = chart_->PlotRect();
    m.line->resize(2, std::max(1, plot.bottom() - kLineTop));
    m.head->show();
    m.line->show();
    // Placing the marker afterwards hides it if its time lies outside the plot.
    RecMarkersPlace();
}

void RecMarkerTable::RecMarkerSet(int slot, std::uint32_t colour, bool writeGrid, const QString& comment,
                                  double time) {
    if (!Used(slot)) return;
    TRRecMarker& m = At(slot);
    m.comment = comment.left(kCommentMax);
    m.head->setToolTip(m.comment);
    m.colour = colour;
    // A negative time is clamped to 0, and the comment is cut to 128 characters.
    m.time = std::max(0.0, time);
    Paint(m);
    const int left = chart_->BottomAxis().PixelOf(m.time);
    m.line->move(left, kLineTop);
    m.head->move(left - 7, kHeadTop);
    if (writeGrid) WriteRow(slot);
}

void RecMarkerTable::WriteRow(int slot) {
    // Nothing is written unless the grid has a row for the slot and at least two columns.
    if (grid_ == nullptr || !ValidSlot(slot) || grid_->rowCount() <= slot || grid_->columnCount() < 2) return;
    const bool used = Used(slot);
    const TRRecMarker& m = At(slot);
    const QString texts[2] = {QString::number(slot),
                              used ? (timeText ? timeText(m.time) : RecTimeText(m.time, false)) : QString()};
    for (int column = 0; column < 2; ++column) {
        QTableWidgetItem* item = grid_->item(slot, column);
        if (item == nullptr) {
            item = new QTableWidgetItem;
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grid_->setItem(slot, column, item);
        }
        item->setText(texts[column]);
        if (used) {
            item->setBackground(RecMarkerColor(m.colour));
            item->setForeground(RecMarkerWhiteText(m.colour) ? Qt::white : Qt::black);
        } else {
            // A free slot clears its colour roles, so the grid's default colours return.
            item->setData(Qt::BackgroundRole, QVariant());
            item->setData(Qt::ForegroundRole, QVariant());
        }
    }
}

void RecMarkerTable::RecMarkerAdd(int slot) {
    if (!ValidSlot(slot) || Used(slot) || chart_ == nullptr) return;
    std::uint32_t colour = kDefaultColour;
    QString comment;
    // Cancel in either dialog is the user changing their mind: no marker.
    if (askComment) {
        const std::optional<QString> typed = dialogs::Dialogs().inputText(
            {Text(MessageTextId::strInputBoxMkRem), Text(MessageTextId::strPromptMkRem), QString()});
        if (!typed) return;
        comment = typed->left(kCommentMax);
    }
    if (askColour) {
        const std::optional<QColor> chosen = dialogs::ChooseColor(RecMarkerColor(kDefaultColour));
        if (!chosen) return;
        colour = RecMarkerColourOf(*chosen);
    }
    const ChartAxis& axis = chart_->BottomAxis();
    // A new marker starts at the middle of the visible time range.
    RecMarkerCreate(slot, colour, comment, (axis.Minimum() + axis.Maximum()) / 2.0);
}

void RecMarkerTable::RecMarkerDelete(int slot) {
    if (!Used(slot)) return;
    TRRecMarker& m = At(slot);
    // Deleting the labels removes them from the chart. Resetting the fields makes a later create
    // in this slot start from the defaults.
    delete m.head;
    delete m.line;
    m.head = nullptr;
    m.line = nullptr;
    m.comment.clear();
    m.colour = kDefaultColour;
    m.time = 0.0;
    // The right-clicked slot is forgotten if it was this one.
    if (CurrentSlot == slot) CurrentSlot = 0;
    WriteRow(slot);
}

void RecMarkerTable::RecMarkerDeleteAll() {
    for (int slot = 1; slot <= kSlots; ++slot)
        RecMarkerDelete(slot);
}

void RecMarkerTable::RecMarkerEditComment(int slot) {
    if (!Used(slot)) return;
    TRRecMarker& m = At(slot);
    m.comment = dialogs::InputBox(Text(MessageTextId::strInputBoxMkRem), Text(MessageTextId::strPromptMkRem),
                                  m.comment)
                    .left(kCommentMax);
    m.head->setToolTip(m.comment);
}

void RecMarkerTable::RecMarkerEditColour(int slot) {
    if (!Used(slot)) return;
    TRRecMarker& m = At(slot);
    std::uint32_t colour = m.colour;
    // Cancelling the dialog keeps the old colour, but the marker is still repainted and its row
    // rewritten.
    if (const std::optional<QColor> chosen = dialogs::ChooseColor(RecMarkerColor(m.colour)))
        colour = RecMarkerColourOf(*chosen);
    RecMarkerSet(slot, colour, false, m.comment, m.time);
    WriteRow(slot);
}

void RecMarkerTable::RecMarkerGoTo(int slot) {
    if (!Used(slot)) return;
    TRRecMarker& m = At(slot);
    m.head->raise();
    m.line->raise();
    ChartAxis& axis = chart_->BottomAxis();
    // Without a dataEnd callback the recording's end counts as 0. axisChanged then lets the rest
    // of the page follow the new window.
    const RecWindow w = RecGoToWindow(m.time, axis.Maximum() - axis.Minimum(), dataEnd ? dataEnd() : 0.0);
    axis.SetMinMax(w.lo, w.hi);
    if (axisChanged) axisChanged();
}

void RecMarkerTable::RecMarkersPlace() {
    if (chart_ == nullptr) return;
    const QRect plot = chart_->PlotRect();
    for (int slot = 1; slot <= kSlots; ++slot) {
        TRRecMarker& m = At(slot);
        if (m.head == nullptr) continue;
        m.line->resize(2, std::max(1, plot.bottom() - kLineTop));
        const int left = chart_->BottomAxis().PixelOf(m.time);
        m.line->move(left, kLineTop);
        m.head->move(left - 7, kHeadTop);
        // Example: with the plot spanning x 40 to 600, a marker at 38 is shown and one at 37 is
        // hidden.
        const bool shown = plot.left() - 2 <= left && left <= plot.right();
        m.head->setVisible(shown);
        m.line->setVisible(shown);
    }
}

} // namespace quarvel

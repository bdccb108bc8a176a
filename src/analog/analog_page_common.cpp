/*
 * Implements the shared helpers that the analog pages call from their own handlers: free functions
 * over Qt widgets, chart axes and knobs. They keep no state of their own beyond what the caller
 * passes by reference (the scroll bar's position and page) or what they hand back (menus and
 * timers). Overlay drags go through DragPosition, and a zero handle then scrolls its axis. The
 * scroll-bar pair works together: FollowAxisOnScrollBar runs after each draw and records position
 * and page, and ScrollBottomAxis runs on each bar move with that page.
 */
#include "analog/analog_page_common.h"

#include "analog/TfmFiltr.h"
#include "analog/analog_widgets.h"
#include "analog/osc_readouts.h"
#include "analog/osc_run_cycle.h"
#include "device/osc_axes.h"
#include "device/osc_scale.h"
#include "frame/OscKnob.h"
#include "frame/TfmMain.h"
#include "frame/device_startup.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace quarvel {

namespace {

using M = MessageTextId;

} // namespace

bool ShowChannelSwitch(QAbstractButton* button, const QAbstractButton* ch1, const QAbstractButton* ch2,
                       const QColor& onColour) {
    // With both channels off, the button passed in is turned back on, so at least one channel
    // stays on: unticking A while B is off leaves A on.
    if (!ch1->isChecked() && !ch2->isChecked()) button->setChecked(true);
    const bool on = button->isChecked();
    button->setText(Text(on ? M::strChOn : M::strChOff));
    SetTextColor(button, on ? onColour : QColor(Qt::black));
    return on;
}

void ShowChannelSwitchTexts(QAbstractButton* ch1, QAbstractButton* ch2) {
    for (QAbstractButton* button : {ch1, ch2})
        button->setText(Text(button->isChecked() ? M::strChOn : M::strChOff));
}

void SetUpChannelAxes(Chart& chart) {
    for (ChartAxis* axis : {&chart.LeftAxis(), &chart.RightAxis(), &chart.BottomAxis()})
        axis->SetAutomatic(false);
    chart.LeftAxis().SetLabelsColor(QColor(255, 0, 0));
    chart.RightAxis().SetLabelsColor(QColor(0, 0, 255));
}

void SetUpKnob(TOscKnob& knob, const QStringList& scaleCode, int index) {
    // The blocker stops the knob's signals while its scale and index change, so no page handler
    // runs during set-up; the blocker is released on return.
    QSignalBlocker block(&knob);
    knob.SetScaleCode(scaleCode);
    knob.SetIndexSelectData(index);
}

void RescaleChannelAxis(ChartAxis& axis, double voltsPerDiv) {
    // The axis's present span and the new volts per division go to OscRescaleAxis, and the span it
    // returns replaces the old one.
    const OscAxisSpan s = OscRescaleAxis({axis.Minimum(), axis.Maximum()}, voltsPerDiv);
    axis.SetMinMax(s.minimum, s.maximum);
}

void SplitAxisAtZero(ChartAxis& axis, double voltsPerDiv, int share) {
    // Example: share 30 at 0.5 V/div gives p = 0.3 and s = 1.0, so the axis runs from -0.7 to 0.3,
    // and 30 % of the span lies above zero.
    const double p = share / 100.0;
    const double s = 2.0 * voltsPerDiv;
    axis.SetMinMax((p - 1.0) * s, p * s);
}

void ShowZoomButtons(const QComboBox& zoom, QAbstractButton* in, QAbstractButton* out, QAbstractButton* undo,
                     int defaultItem) {
    const int item = zoom.currentIndex();
    // On an empty list, the current index is -1 and count - 1 is also -1, so both in and out are
    // disabled.
    in->setEnabled(item != zoom.count() - 1);
    out->setEnabled(item > 0);
    undo->setEnabled(item != defaultItem);
}

void StepZoom(QComboBox& zoom, int step) {
    // The upper bound max(0, count - 1) keeps clamp's range from inverting on an empty list, which
    // then clamps to 0.
    zoom.setCurrentIndex(std::clamp(zoom.currentIndex() + step, 0, std::max(0, zoom.count() - 1)));
}

void AddToStrip(QWidget* strip, QWidget* showButton) {
    auto* layout = strip->layout();
    // A strip without a layout gets a margin-free horizontal one with its first button; later
    // buttons join that layout.
    if (layout == nullptr) {
        layout = new QHBoxLayout(strip);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(showButton);
}

void ShowSetupPanel(QWidget* panel, QWidget* strip, bool shown) {
    if (shown) {
        strip->hide();
        panel->show();
    } else {
        panel->hide();
        strip->show();
    }
}

void DressOverlay(QLabel* label, QSize size, const QColor& colour, Qt::ArrowType arrow) {
    label->resize(size);
    if (arrow == Qt::NoArrow) {
        // A line's picture (drawn once at start-up) stretches with the line over the plot's height.
        label->setScaledContents(true);
        // With auto-fill on, the palette's Window colour paints the label's whole area behind its
        // picture.
        label->setAutoFillBackground(true);
        QPalette p = label->palette();
        p.setColor(QPalette::Window, colour);
        label->setPalette(p);
    } else {
        label->setPixmap(Arrow(size, colour, arrow));
        // Arrow heads get their pixmap from Arrow at the label's size and are not auto-filled.
        label->setCursor(Qt::SizeAllCursor);
    }
}

void DressChartOverlays(std::span<const OverlayLook> looks) {
    for (const OverlayLook& l : looks) {
        l.label->setProperty("layoutOverlay", true);
        DressOverlay(l.label, l.size, l.colour, l.arrow);
    }
}

std::unique_ptr<QMenu> MakeZeroMenu(QLabel* handle, const char* page, int channel, QObject* context,
                                    const std::function<void(int share)>& onShare) {
    auto menu = std::make_unique<QMenu>();
    // Example: page "Osc" and channel 1 give the menu the name pmOscZeroCh1.
    menu->setObjectName(QStringLiteral("pm%1ZeroCh%2").arg(QLatin1String(page)).arg(channel));
    // Nine items, 10 to 90: share 30 reads "&30/70" and is named miOscZeroCh1_30; the ampersand
    // makes its first digit the item's shortcut.
    for (int share = 10; share <= 90; share += 10) {
        QAction* item = menu->addAction(QStringLiteral("&%1/%2").arg(share).arg(100 - share));
        item->setObjectName(
            QStringLiteral("mi%1ZeroCh%2_%3").arg(QLatin1String(page)).arg(channel).arg(share));
        // Share is captured by value, so each item reports its own share; the connection ends when
        // context is destroyed.
        QObject::connect(item, &QAction::triggered, context, [onShare, share] { onShare(share); });
    }
    handle->setContextMenuPolicy(Qt::CustomContextMenu);
    QMenu* m = menu.get();
    // The request's point is in the handle's coordinates, so it is mapped to global ones before
    // the popup; the menu as receiver drops the connection when the menu goes.
    QObject::connect(handle, &QWidget::customContextMenuRequested, m,
                     [m, handle](QPoint p) { m->popup(handle->mapToGlobal(p)); });
    // The menu has no parent, so the returned pointer alone owns it.
    return menu;
}

int DragVertically(QLabel* handle, int d, const QRect& plot) {
    const int top = DragPosition(handle->y(), d, plot.top(), 5, -6, plot.bottom(), 8, -8);
    handle->move(handle->x(), top);
    return top;
}

void DragZeroHandle(QLabel* handle, int d, const QRect& plot, ChartAxis& axis) {
    const int top = DragVertically(handle, d, plot);
    // The value at top + 7 is negated and passed to Scroll: a pixel reading 0.4 V scrolls the axis
    // by -0.4.
    axis.Scroll(-axis.ValueAt(top + 7));
}

void DragMarker(QLabel* head, QLabel* line, int d, const QRect& plot) {
    const int left = DragPosition(head->x(), d, plot.left(), 8, -8, plot.right(), 8, -8);
    head->move(left, head->y());
    // The line keeps 7 pixels to the right of the head's left edge, the offset that
    // KeepMarkersInPlot also uses.
    line->move(left + 7, line->y());
}

void RepaintAfterChartPaint(std::initializer_list<QWidget*> overlays) {
    for (QWidget* w : overlays)
        QTimer::singleShot(0, w, [w] { w->update(); });
}

bool KeepMarkersInPlot(MarkerPair first, MarkerPair second, const QRect& plot) {
    bool moved = false;
    for (const MarkerPair& m : {first, second}) {
        // Example: for a plot from 40 to 600, a line at 700 goes to 599 and its head to 592; a
        // line already inside is skipped.
        const int x = std::clamp(m.line->x(), plot.left() - 1, plot.right() - 1);
        if (x == m.line->x()) continue;
        m.line->move(x, m.line->y());
        m.head->move(x - 7, m.head->y());
        RepaintAfterChartPaint({m.line});
        moved = true;
    }
    return moved;
}

void PlaceMarkerLines(QLabel* line1, QLabel* line2, const QRect& plot, const ChartAxis& bottom, double t1,
                      double t2, bool toEdges) {
    // The one-pixel left offset matches the bounds that KeepMarkersInPlot clamps to.
    line1->move(toEdges ? plot.left() - 1 : bottom.PixelOf(t1) - 1, line1->y());
    line2->move(toEdges ? plot.right() - 1 : bottom.PixelOf(t2) - 1, line2->y());
}

void FollowAxisOnScrollBar(QScrollBar& bar, const ChartAxis& bottom, double minX, double maxX, int& position,
                           int& page) {
    const OscScrollBar visible = OscScrollBarFor(bottom.Minimum(), bottom.Maximum(), minX, maxX);
    page = visible.pageSize;
    position = visible.position;
    QSignalBlocker block(&bar);
    // With the range 0 to 10000 - page, value plus page never passes 10000; a page of 2500 gives a
    // maximum of 7500, a page step of 2500 and a single step of 250.
    bar.setMaximum(std::max(0, 10000 - visible.pageSize));
    bar.setPageStep(std::max(1, visible.pageSize));
    // An arrow moves the view by a tenth of what it shows: one unit of the 10000 is far below a pixel.
    bar.setSingleStep(std::max(1, visible.pageSize / 10));
    bar.setValue(visible.position);
}

bool ScrollBottomAxis(QScrollBar& bar, ChartAxis& bottom, double minX, double maxX, int& position, int page,
                      int newPosition) {
    const OscAxisWindow w =
        OscScrollAxis(bottom.Minimum(), bottom.Maximum(), minX, maxX, position, newPosition, page);
    // A page of 10000 or more means all the data is visible: the bar goes back to the stored
    // position, and that position and the axis stay as they were.
    if (page >= 10000) {
        QSignalBlocker block(&bar);
        bar.setValue(position);
        return false;
    }
    // The new position is stored even when OscScrollAxis reports no move, so the next call starts
    // from it.
    position = newPosition;
    if (!w.moved) return false;
    bottom.SetMinMax(w.minimum, w.maximum);
    return true;
}

int KnobPositionNearest(const TOscKnob& knob, double value) {
    const TOscKnobData& data = knob.OscKnobData();
    // Nothing qualifies (a value not above 0, or no positive knob values) gives the last index; an
    // empty knob's -1 is raised to 0 on return.
    int best = static_cast<int>(data.size()) - 1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < data.size(); ++i) {
        if (!(data[i].ValueReal > 0.0) || !(value > 0.0)) continue;
        // The log of the ratio makes 2x and 0.5x equally far: for 3 between 2 and 5, log 1.5 =
        // 0.405 beats log 1.667 = 0.511, so 2 wins; strict < keeps the earlier index on a tie.
        const double distance = std::abs(std::log(data[i].ValueReal / value));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return std::max(best, 0);
}

double KnobValueAt(const TOscKnob& knob, int position) {
    const TOscKnobData& data = knob.OscKnobData();
    // Position 1 reads data[0]; 0, negatives and anything past the count give 0.0.
    if (position <= 0 || position > static_cast<int>(data.size())) return 0.0;
    return data[static_cast<size_t>(position - 1)].ValueReal;
}

void EditFilterCurve(TfmFiltr* editor, TRFilterCurve* curve, QAbstractButton* onSwitch,
                     std::function<bool()> autoOn) {
    if (editor != nullptr) editor->EditCurve(curve, onSwitch, std::move(autoOn));
}

void ReadingModeLabel::Show(bool buffered) const {
    label->setText(buffered ? bufferedWord : QStringLiteral("Pipe"));
    SetTextColor(label, buffered ? kRed : kGreen);
}

void ReadingModeLabel::TakeLanguageWord(bool buffered) {
    // A label not showing Pipe holds the language's word, which is kept; a label still on Pipe
    // keeps the earlier word.
    if (label->text() != QLatin1String("Pipe")) bufferedWord = label->text();
    Show(buffered);
}

void ShowMarkerTexts(const MarkerLabels& l, const OscMarkerTexts& t) {
    const auto sign = [](bool positive) { return positive ? kGreen : kPurple; };
    l.time1->setText(t.time1);
    l.time2->setText(t.time2);
    l.timeDiff->setText(t.timeDiff);
    SetTextColor(l.timeDiff, sign(t.timeDiffPositive));
    l.voltA1->setText(t.voltA1);
    l.voltA2->setText(t.voltA2);
    l.voltB1->setText(t.voltB1);
    l.voltB2->setText(t.voltB2);
    l.diffA->setText(t.diffA);
    SetTextColor(l.diffA, sign(t.diffAPositive));
    l.diffB->setText(t.diffB);
    SetTextColor(l.diffB, sign(t.diffBPositive));
}

bool FilterNumberKey(const QKeyEvent& key, const std::function<bool(QChar)>& keyPress) {
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        // keyPress's answer is ignored for Return and keypad Enter alike; the key is always taken.
        keyPress(QChar(13));
        return true;
    }
    const QString t = key.text();
    // Codes below 32 are control keys and pass; a printable key reaches the field only when
    // keyPress returns true.
    if (!t.isEmpty() && t.at(0).unicode() >= 32) return !keyPress(t.at(0));
    return false;
}

QTimer* MakePageTimer(QObject* page, const char* name, int intervalMs) {
    // The page owns the timer as its parent; the timer is not started here, which ArmTimer does.
    auto* timer = new QTimer(page);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(intervalMs);
    return timer;
}

void ArmTimer(QTimer* timer, bool on) {
    if (on)
        timer->start();
    else
        timer->stop();
}

QString RunStatusText(const OscRunCycle& cycle) {
    // Running is tested first, so it wins over a failed read; when neither holds, the text is
    // empty.
    return cycle.Running() ? Text(M::strWaitReset) : cycle.ReadFailed() ? RunFailureText() : QString();
}

} // namespace quarvel

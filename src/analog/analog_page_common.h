#pragma once
// Control code the oscilloscope, spectrum and recorder pages share: the channel switches and volts knobs,
// the zoom list's buttons, the hidden panel's strip, the overlays (their look, their drags, the zero
// handles' split menus), the scroll bar under the chart and the marker read-outs.

#include <QColor>
#include <QSize>
#include <QStringList>
#include <functional>
#include <memory>
#include <span>

class QAbstractButton;
class QComboBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QObject;
class QRect;
class QScrollBar;
class QTimer;
class QWidget;

namespace quarvel {

// The analog pages' fixed colours: channel A, channel B, the markers and the difference.
inline const QColor kRed(255, 0, 0);
inline const QColor kBlue(0, 0, 255);
inline const QColor kGreen(0, 0x80, 0);
inline const QColor kPurple(0x80, 0, 0x80);

class Chart;
class ChartAxis;
class OscRunCycle;
class TOscKnob;
class TfmFiltr;
struct OscMarkerTexts;
struct TRFilterCurve;

// Overlay requests between the handlers that move axes and the next repaint of the page's chart, which serves
// them.
struct AnalogRelayoutFlags {
    bool OscRelayout = true;
    bool OscMarkersToEdges = true;
    bool OscAxisChanged = false;
    bool OscZeroCh1Moved = false;
    bool OscZeroCh2Moved = false;
    bool OscZeroABMoved = false;
    bool OscAxisCh1Changed = false;
    bool OscAxisCh2Changed = false;
    bool FFTRelayout = true;
    bool FFTMarkersToEdges = true;
    bool FFTAxisChanged = false;
};

// A channel's On button after a click on either: one of the two channels stays on, and the caption and
// colour (onColour when on, black when off) say the state. Returns whether the channel is on.
bool ShowChannelSwitch(QAbstractButton* button, const QAbstractButton* ch1, const QAbstractButton* ch2,
                       const QColor& onColour);
// The two On buttons' captions again from the texts in use (a language load), their states kept.
void ShowChannelSwitchTexts(QAbstractButton* ch1, QAbstractButton* ch2);

// A page's chart axes, set by its controls rather than by the data: channel A's labels red on the left,
// channel B's blue on the right.
void SetUpChannelAxes(Chart& chart);

// A knob's scale and position, set without calling its handler.
void SetUpKnob(TOscKnob& knob, const QStringList& scaleCode, int index);

// A channel's axis kept at its zero while the knob sets its volts per division.
void RescaleChannelAxis(ChartAxis& axis, double voltsPerDiv);

// A channel's axis split at zero: share per cent of the span of two divisions of voltsPerDiv above zero.
void SplitAxisAtZero(ChartAxis& axis, double voltsPerDiv, int share);

// The zoom list's buttons for its current item: in up to the last item, out down to the first, undo
// whenever the item is not defaultItem.
void ShowZoomButtons(const QComboBox& zoom, QAbstractButton* in, QAbstractButton* out, QAbstractButton* undo,
                     int defaultItem);
// The zoom list one item on (step 1) or back (step -1), stopped at its ends.
void StepZoom(QComboBox& zoom, int step);

// The page's show button in the strip that stands for its hidden panel.
void AddToStrip(QWidget* strip, QWidget* showButton);
// The page's panel shown, or hidden behind its strip.
void ShowSetupPanel(QWidget* panel, QWidget* strip, bool shown);

// An overlay's size and look: for NoArrow a line filled with colour, else an arrow head with the cursor
// that says it can be dragged.
void DressOverlay(QLabel* label, QSize size, const QColor& colour, Qt::ArrowType arrow);
struct OverlayLook {
    QLabel* label;
    QSize size;
    QColor colour;
    Qt::ArrowType arrow; // NoArrow: a line
};
// Overlays drawn over the chart on purpose (the layout check lets them overlap), each in its look.
void DressChartOverlays(std::span<const OverlayLook> looks);

// A zero handle's right-click menu pm<page>ZeroCh<channel>: the shares of the span above zero, 10/90 to
// 90/10, as items mi<page>ZeroCh<channel>_<share> that call onShare(share). The menu is not a child of the
// page, so that it stays usable whatever the run lock does to the page.
std::unique_ptr<QMenu> MakeZeroMenu(QLabel* handle, const char* page, int channel, QObject* context,
                                    const std::function<void(int share)>& onShare);

// A handle dragged up or down by d, stopped at the plot's top and bottom. Returns its new top.
int DragVertically(QLabel* handle, int d, const QRect& plot);
// A zero handle dragged by d: its axis scrolls so that zero stands at the handle's point.
void DragZeroHandle(QLabel* handle, int d, const QRect& plot, ChartAxis& axis);
// A marker head and its line dragged sideways by d, stopped at the plot's edges.
void DragMarker(QLabel* head, QLabel* line, int d, const QRect& plot);
// Overlays moved while their chart paints are painted again once it is done: Qt does not paint an opaque
// child's new place for a move made during its parent's paint, and later paints of the chart leave it out.
void RepaintAfterChartPaint(std::initializer_list<QWidget*> overlays);
// A measurement marker: its line and its head (the head 7 pixels left of the line).
struct MarkerPair {
    QLabel* line;
    QLabel* head;
};
// Markers left outside the plot (its edges moved as an axis' labels or title grew) go back to the nearest
// edge. True when one moved: its value is then read again.
bool KeepMarkersInPlot(MarkerPair first, MarkerPair second, const QRect& plot);
// The two marker lines on the plot's edges, or at their values t1 and t2 of the bottom axis.
void PlaceMarkerLines(QLabel* line1, QLabel* line2, const QRect& plot, const ChartAxis& bottom, double t1,
                      double t2, bool toEdges);

// The scroll bar under the chart after a draw: set to the bottom axis's window on the data from minX to maxX
// without calling its handler; position and page (in 1/10000 of the data) remember what it shows.
void FollowAxisOnScrollBar(QScrollBar& bar, const ChartAxis& bottom, double minX, double maxX, int& position,
                           int& page);
// The bottom axis's window moved with the bar to newPosition; with everything visible the bar goes back where
// it was. Returns whether the axis moved.
bool ScrollBottomAxis(QScrollBar& bar, ChartAxis& bottom, double minX, double maxX, int& position, int page,
                      int newPosition);

// The knob's index (IndexSelectData) whose value lies nearest, in ratio, to a value above 0.
int KnobPositionNearest(const TOscKnob& knob, double value);
// The knob's value at position (counted from 1); 0 where it has none.
double KnobValueAt(const TOscKnob& knob, int position);

// The filter-curve editor on a channel's curve and its on switch, which leaving the editor ticks while the
// page's option autoOn holds (nothing without an editor).
void EditFilterCurve(TfmFiltr* editor, TRFilterCurve* curve, QAbstractButton* onSwitch,
                     std::function<bool()> autoOn);

// The labels of the two markers' values on the oscilloscope and spectrum pages.
struct MarkerLabels {
    QLabel *time1, *time2, *timeDiff;
    QLabel *voltA1, *voltA2, *diffA;
    QLabel *voltB1, *voltB2, *diffB;
};
// The marker values shown, the differences green when positive and purple otherwise.
void ShowMarkerTexts(const MarkerLabels& labels, const OscMarkerTexts& texts);

// The reading-mode label: "Pipe" in green, or the buffered word in red. The buffered word is the label's
// caption in the language (key <label>.Caption), so code keeps it rather than writing "Buf" over it.
struct ReadingModeLabel {
    QLabel* label = nullptr;
    QString bufferedWord = QStringLiteral("Buf");
    void Show(bool buffered) const;
    // After a language load: the label holds the language's word unless it shows "Pipe" (a language without
    // the key leaves the label alone); the text then follows the mode again.
    void TakeLanguageWord(bool buffered);
};

// A key typed into a page's number field: Enter goes to keyPress as character 13 and is taken; a printable
// character is taken when keyPress refuses it; other keys pass. Returns whether the key is taken.
bool FilterNumberKey(const QKeyEvent& key, const std::function<bool(QChar)>& keyPress);

// A timer of a page's run cycle, named as the settings and tests know it.
QTimer* MakePageTimer(QObject* page, const char* name, int intervalMs);
// A timer started or stopped.
void ArmTimer(QTimer* timer, bool on);

// The status bar's text for the run cycle: waiting while it runs, the read error when the device ended it.
QString RunStatusText(const OscRunCycle& cycle);

} // namespace quarvel

#pragma once
// Small widget helpers that the analog pages share: text colours, the overlay pictures and their drag rule,
// knob scale lines, the run buttons' look and the signal read-outs.

#include "device/usb_math.h"

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <array>

class QAbstractButton;
class QLabel;
class QWidget;

namespace quarvel {

class OscRunCycle;

void SetTextColor(QWidget* w, const QColor& c);

// An overlay head: a filled triangle pointing in direction, transparent around it.
QPixmap Arrow(QSize size, const QColor& color, Qt::ArrowType direction);

// The place of a dragged overlay moved by d: stopped at lowEdge + lowStop when it would come within lowReach
// of the low edge, and likewise at the high edge.
int DragPosition(int pos, int d, int lowEdge, int lowReach, int lowStop, int highEdge, int highReach,
                 int highStop);

// One knob position: value v x 10^exponent in unit; positions without a label get a small tick only.
QString ScaleLine(double value, int exponent, const char* unit, bool label);

// The two run buttons as the cycle has them: the running one down and red, the other one disabled.
void ShowRunButtons(const OscRunCycle& cycle, QAbstractButton* cyclic, QAbstractButton* single);

// The mean, AC level and frequency read-outs of a page, per channel.
struct SignalParamLabels {
    std::array<QLabel*, 2> uc{};
    std::array<QLabel*, 2> uv{};
    std::array<QLabel*, 2> f{};
};

// Those read-outs from the last measurement of the channels that took part (on); the others are cleared.
void ShowSignalParamLabels(const SignalParamLabels& labels, const std::array<bool, 2>& on,
                           const std::array<TRSignalParams, 2>& params);

// Those read-outs again, in the language in force, for the channels that show a value; blank ones stay blank.
void RetranslateSignalParamLabels(const SignalParamLabels& labels,
                                  const std::array<TRSignalParams, 2>& params);

// Those read-outs keep the width of the widest value they can show in the language in force.
void ReserveSignalParamWidths(const SignalParamLabels& labels);
// Marker read-outs of times (in the page's time units) and of voltages keep the width of their widest
// value.
void ReserveMarkerTimeWidth(QLabel& label);
void ReserveMarkerVoltsWidth(QLabel& label);

} // namespace quarvel

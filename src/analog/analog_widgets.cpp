/*
 * Helpers shared by the analog pages that set how widgets look and what the read-outs say.
 * SetTextColor recolours a widget's text, Arrow paints a triangle pixmap, and DragPosition keeps a
 * drag clear of two edges. ShowRunButtons copies the run cycle's state onto the two run buttons.
 * The signal read-out functions fill, refill in the current language, or reserve width for up to
 * three labels per channel. RetranslateSignalParamLabels relies on ShowSignalParamLabels leaving
 * an off channel's frequency label empty. OscVoltsScaleCode builds one scale line per volts knob
 * position.
 */
#include "analog/analog_widgets.h"

#include "analog/osc_readouts.h"
#include "analog/osc_run_cycle.h"
#include "device/osc_scale.h"
#include "device/usb_math.h"
#include "device/usb_params.h"
#include "frame/ModePage.h"
#include "language/message_texts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPolygon>
#include <QSignalBlocker>

namespace quarvel {

// Sets the window, button and text roles together, so the colour holds whether the widget draws
// its text as a label, a button or an editor.
void SetTextColor(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

QPixmap Arrow(QSize size, const QColor& color, Qt::ArrowType direction) {
    QPixmap pm(size);
    // A new QPixmap's contents are undefined, so it is cleared to transparent first; only the
    // triangle ends up opaque.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The integer division makes odd sizes round down. Example: with size 10x8, a right arrow has
    // corners (0,0), (10,4) and (0,8).
    const int w = size.width(), h = size.height();
    QPolygon poly;
    switch (direction) {
    case Qt::RightArrow:
        poly << QPoint(0, 0) << QPoint(w, h / 2) << QPoint(0, h);
        break;
    case Qt::LeftArrow:
        poly << QPoint(w, 0) << QPoint(0, h / 2) << QPoint(w, h);
        break;
    case Qt::UpArrow:
        poly << QPoint(0, h) << QPoint(w / 2, 0) << QPoint(w, h);
        break;
    // Any other direction, Qt::NoArrow included, draws a downward triangle.
    default:
        poly << QPoint(0, 0) << QPoint(w / 2, h) << QPoint(w, 0);
        break;
    }
    p.drawPolygon(poly);
    return pm;
}

int DragPosition(int pos, int d, int lowEdge, int lowReach, int lowStop, int highEdge, int highReach,
                 int highStop) {
    // Only the side the move heads to is tested, so d of 0 returns pos even past an edge. Example:
    // pos 20, lowEdge 0, lowReach 6, lowStop 2. With d -15, 20-15+6 = 11 > 0, so the result is 5.
    // With d -26, 0 <= 0, so the result is 2.
    if (d < 0 && pos + d + lowReach <= lowEdge) return lowEdge + lowStop;
    if (d > 0 && pos + d + highReach >= highEdge) return highEdge + highStop;
    return pos + d;
}

QString ScaleLine(double value, int exponent, const char* unit, bool label) {
    // Formats with 15 significant digits, so 0.1 prints as 0.1 rather than with float noise.
    const QString v = QString::number(value, 'g', 15);
    // %1 appears twice, so the value fills both #v and #h, and the unit fills #d and the text
    // after #h. Example: ScaleLine(0.5, 0, "V", false) gives "#v=0.5 #e=0 #d=V #h=0.5 V #s #p".
    QString line = QStringLiteral("#v=%1 #e=%2 #d=%3 #h=%1 %3").arg(v).arg(exponent).arg(QLatin1String(unit));
    if (!label) line += QStringLiteral(" #s #p");
    return line;
}

void ShowRunButtons(const OscRunCycle& cycle, QAbstractButton* cyclic, QAbstractButton* single) {
    using M = MessageTextId;
    // Each button's cycle state with its idle text and hint, so both buttons go through one loop.
    struct Button {
        QAbstractButton* button;
        bool down, red, enabled;
        M idle, idleHint;
    };
    const Button buttons[] = {
        {cyclic, cycle.CyclicDown(), cycle.CyclicRed(), cycle.CyclicEnabled(), M::strRun, M::strRunHint},
        {single, cycle.SingleDown(), cycle.SingleRed(), cycle.SingleEnabled(), M::strRunSingle,
         M::strRunSingleHint},
    };
    for (const Button& b : buttons) {
        // Blocks the button's signals while its state is set, so setChecked sends no toggled
        // signal to the page's handlers.
        QSignalBlocker block(b.button);
        b.button->setChecked(b.down);
        b.button->setEnabled(b.enabled);
        // A red button reads Reset with the wait-reset hint. Otherwise it shows its own run text
        // and hint, in green (0,128,0).
        b.button->setText(Text(b.red ? M::strReset : b.idle));
        SetTextColor(b.button, b.red ? QColor(255, 0, 0) : QColor(0, 0x80, 0));
        const QString hint = Text(b.red ? M::strWaitReset : b.idleHint);
        b.button->setToolTip(hint);
        b.button->setStatusTip(hint);
    }
}

void ShowSignalParamLabels(const SignalParamLabels& labels, const std::array<bool, 2>& on,
                           const std::array<TRSignalParams, 2>& params) {
    using M = MessageTextId;
    for (size_t ch = 0; ch < 2; ++ch) {
        QLabel* uc = labels.uc[ch];
        QLabel* uv = labels.uv[ch];
        QLabel* f = labels.f[ch];
        // A channel that lacks any of its three labels is skipped and keeps whatever it showed.
        if (uc == nullptr || uv == nullptr || f == nullptr) continue;
        // An off channel's labels are emptied. RetranslateSignalParamLabels reads an empty
        // frequency label as off.
        if (!on[ch]) {
            uc->clear();
            uv->clear();
            f->clear();
            continue;
        }
        const QString& v = Text(M::strDim_V);
        const QString& mv = Text(M::strDim_mV);
        // The label's current text goes in with the value and the volt and millivolt unit names.
        uc->setText(FormatLevelReadout(params[ch].Uc, uc->text(), v, mv));
        uv->setText(FormatLevelReadout(params[ch].Uv, uv->text(), v, mv));
        f->setText(FormatFrequencyReadout(params[ch].F, Text(M::strDim_Hz), Text(M::strDim_KHz),
                                          Text(M::strNoSpecified)));
    }
}

void RetranslateSignalParamLabels(const SignalParamLabels& labels,
                                  const std::array<TRSignalParams, 2>& params) {
    // A channel counts as shown when its frequency label exists and is non-empty, the state
    // ShowSignalParamLabels leaves. The params passed in are reformatted, so they must be the ones
    // last shown.
    std::array<bool, 2> shown{};
    for (size_t ch = 0; ch < 2; ++ch)
        shown[ch] = labels.f[ch] != nullptr && !labels.f[ch]->text().isEmpty();
    ShowSignalParamLabels(labels, shown, params);
}

void ReserveSignalParamWidths(const SignalParamLabels& labels) {
    using M = MessageTextId;
    for (size_t ch = 0; ch < 2; ++ch) {
        // Level labels reserve room for -999.99 in both mV and V. The lambda calls Text(), so each
        // call takes the unit names of the language then in force.
        for (QLabel* l : {labels.uc[ch], labels.uv[ch]})
            if (l != nullptr)
                ReserveReadoutWidth(*l, [] {
                    return QStringList{QStringLiteral("-999.99") + Text(M::strDim_mV),
                                       QStringLiteral("-999.99") + Text(M::strDim_V)};
                });
        if (QLabel* f = labels.f[ch])
            ReserveReadoutWidth(*f, [] {
                // The frequency label may show the not-specified text, so that text is a sample
                // beside the widest kHz and Hz values.
                return QStringList{Text(M::strNoSpecified), QStringLiteral("9999.99") + Text(M::strDim_KHz),
                                   QStringLiteral("9999.9") + Text(M::strDim_Hz)};
            });
    }
}

void ReserveMarkerTimeWidth(QLabel& label) {
    using M = MessageTextId;
    ReserveReadoutWidth(label, [] {
        QStringList samples;
        // One sample per time unit: a space, a minus sign and five digits, then the unit's name.
        for (M unit : {M::strDim_sek, M::strDim_ms, M::strDim_us})
            samples << QStringLiteral(" -99999") + Text(unit);
        return samples;
    });
}

void ReserveMarkerVoltsWidth(QLabel& label) {
    using M = MessageTextId;
    ReserveReadoutWidth(label, [] {
        return QStringList{QStringLiteral(" -999.99") + Text(M::strDim_V),
                           QStringLiteral(" -999.99") + Text(M::strDim_mV)};
    });
}

QStringList OscVoltsScaleCode() {
    QStringList lines;
    for (double v : kOscVoltsPositions) {
        // Only these six positions get a label; every other position gets " #s #p". The exact
        // double comparison matches only when kOscVoltsPositions holds these same literals.
        const bool label = v == 0.1 || v == 0.5 || v == 1 || v == 5 || v == 10 || v == 20;
        lines << ScaleLine(v, 0, "V", label);
    }
    return lines;
}

} // namespace quarvel

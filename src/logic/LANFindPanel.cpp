/*
 * Runs the search panel of the logic-analyser page. Three edits (binary, hex and decimal) share
 * one byte, LANFindValue, and are brought into line by LANFindSyncEdits; LANFindLastEdit records
 * which edit the user typed in. Five exclusive radio buttons choose a bus pattern or a kind of
 * edge. The Forward and Back buttons call Prepare to build a TLANFindContext and a LanFindRequest.
 * The search starts from the page's last hit, or from marker 1 when there is none, and is handed
 * to LanFindForward or LanFindBackward. LANShowFound then moves the time window and marker 1 to
 * the hit and records it with the page's SetFindIndex.
 */
#include "logic/LANFindPanel.h"

#include "device/lan_capture_rules.h"
#include "device/usb_math.h"
#include "language/message_texts.h"
#include "logic/LANInstrumentPage.h"
#include "platform/chart/chart.h"
#include "platform/dialogs/dialogs.h"
#include "ui_LANInstrumentPage.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {

using M = MessageTextId;

// A small picture of a rising, falling or either edge.
QPixmap EdgePicture(int kind, const QColor& colour) {
    QPixmap pm(13, 13);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(colour, 1));
    // Kind 0 draws a rising step and kind 1 a falling step; kind 2 draws both, overlaid in one
    // 13×13 picture.
    if (kind == 0 || kind == 2)
        p.drawPolyline(QPolygon({QPoint(0, 11), QPoint(6, 11), QPoint(6, 1), QPoint(12, 1)}));
    if (kind == 1 || kind == 2)
        p.drawPolyline(QPolygon({QPoint(0, 1), QPoint(6, 1), QPoint(6, 11), QPoint(12, 11)}));
    return pm;
}

} // namespace

// BuildControls reads controls_, so it can only run after the initialiser list has set controls_
// to the page's ui.
LanFindPanel::LanFindPanel(LANInstrumentPage& page) : QObject(&page), page_(page), controls_(&page.ui()) {
    BuildControls();
}

LanFindPanel::~LanFindPanel() = default;

void LanFindPanel::BuildControls() {
    const Ui::LANInstrumentPage& u = page_.ui();
    Ui::LANInstrumentPage& c = *controls_;
    QGroupBox* group = c.grboxLANFind;
    // A hit is shown by marker 1: both markers are on the chart (the chart's after-draw places them).
    for (QLabel* marker : {u.imLANMarkerLine_1, u.imLANMarkerLine_2, u.imLANMarker_1, u.imLANMarker_2})
        marker->show();

    const QFontMetrics fm(group->font());
    // Each edit is sized for its widest value plus 10 px of padding: eight binary digits, two hex
    // digits or three decimal digits, each with one spare character.
    c.edLANFindBIN->setFixedWidth(fm.horizontalAdvance(QStringLiteral("000000000")) + 10);
    c.edLANFindHEX->setFixedWidth(fm.horizontalAdvance(QStringLiteral("000")) + 10);
    c.edLANFindDEC->setFixedWidth(fm.horizontalAdvance(QStringLiteral("0000")) + 10);
    for (QLineEdit* e : {c.edLANFindBIN, c.edLANFindHEX, c.edLANFindDEC})
        e->installEventFilter(this);

    // The pictures beside the edge buttons check them.
    QLabel* images[3] = {c.imLANFindSourceEdgeRising, c.imLANFindSourceEdgeFailling,
                         c.imLANFindSourceEdgeFall};
    QRadioButton* radios[3] = {c.rbLANFindSourceEdgeRising, c.rbLANFindSourceEdgeFailling,
                               c.rbLANFindSourceEdgeFall};
    // Index k pairs the picture of edge kind k with radios[k]. images_ keeps the labels so that
    // eventFilter can recognise clicks on them.
    for (int k = 0; k < 3; ++k) {
        QLabel* image = images[k];
        image->setPixmap(EdgePicture(k, group->palette().color(QPalette::WindowText)));
        image->setFixedSize(13, 13);
        image->setToolTip(radios[k]->toolTip());
        image->show();
        image->installEventFilter(this);
        images_[k] = image;
    }
    // The five choices are one choice, though the edge buttons sit beside their pictures.
    auto* sources = new QButtonGroup(group);
    for (QRadioButton* r : {c.rbLANFindSourceBusA, c.rbLANFindSourceBusB, c.rbLANFindSourceEdgeRising,
                            c.rbLANFindSourceEdgeFailling, c.rbLANFindSourceEdgeFall})
        sources->addButton(r);
    page_.LANFillChannelCombo(c.cbLANFindCh, false, false);

    connect(c.spbtOpenLANFindForward, &QAbstractButton::clicked, this,
            [this] { spbtOpenLANFindForwardClick(); });
    connect(c.spbtOpenLANFindBack, &QAbstractButton::clicked, this, [this] { spbtOpenLANFindBackClick(); });
}

bool LanFindPanel::eventFilter(QObject* watched, QEvent* event) {
    Ui::LANInstrumentPage& c = *controls_;
    if (event->type() == QEvent::KeyPress) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit == c.edLANFindBIN || edit == c.edLANFindHEX || edit == c.edLANFindDEC) {
            auto* key = static_cast<QKeyEvent*>(event);
            // A handler returns true to accept a key, so the filter returns the opposite: false
            // lets the edit receive the key, and true swallows it.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                return !FindEditKeyPress(edit, QChar(13));
            const QString text = key->text();
            // Keys that carry no text, or that are held with Control (arrows, Ctrl+V and the
            // like), skip the character check. They only mark this edit as the last one used.
            if (!text.isEmpty() && !(key->modifiers() & Qt::ControlModifier))
                return !FindEditKeyPress(edit, text.front());
            LANFindLastEdit = edit;
        }
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // A click on a picture is consumed, and it checks and focuses the matching radio button.
        if (watched == images_[0]) {
            imLANFindSourceEdgeRisingClick();
            return true;
        }
        if (watched == images_[1]) {
            imLANFindSourceEdgeFaillingClick();
            return true;
        }
        if (watched == images_[2]) {
            imLANFindSourceEdgeFallClick();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

namespace {
void SelectEdge(QRadioButton* radio) {
    radio->setChecked(true);
    radio->setFocus();
}
} // namespace

void LanFindPanel::imLANFindSourceEdgeRisingClick() {
    SelectEdge(controls_->rbLANFindSourceEdgeRising);
}

void LanFindPanel::imLANFindSourceEdgeFaillingClick() {
    SelectEdge(controls_->rbLANFindSourceEdgeFailling);
}

void LanFindPanel::imLANFindSourceEdgeFallClick() {
    SelectEdge(controls_->rbLANFindSourceEdgeFall);
}

bool LanFindPanel::FindEditKeyPress(QLineEdit* edit, QChar key) {
    Ui::LANInstrumentPage& c = *controls_;
    if (edit == c.edLANFindBIN) return edLANFindBINKeyPress(key);
    if (edit == c.edLANFindHEX) return edLANFindHEXKeyPress(key);
    // Any edit other than the binary and hex edits is handled as the decimal edit.
    return edLANFindDECKeyPress(key);
}

bool LanFindPanel::FindEditKey(QLineEdit* edit, QChar key, bool digit) {
    LANFindLastEdit = edit;
    // Enter copies the last-edited value into all three edits and is then swallowed.
    if (key == QChar(13)) {
        LANFindSyncEdits();
        return false;
    }
    // Control characters such as Backspace (8) are always accepted; any other key is accepted only
    // if it is a digit of the edit's base.
    if (key.unicode() < 32) return true;
    return digit;
}

bool LanFindPanel::edLANFindBINKeyPress(QChar key) {
    return FindEditKey(controls_->edLANFindBIN, key, key == QLatin1Char('0') || key == QLatin1Char('1'));
}

bool LanFindPanel::edLANFindHEXKeyPress(QChar key) {
    return FindEditKey(controls_->edLANFindHEX, key,
                       key.isDigit() ||
                           (key.toUpper() >= QLatin1Char('A') && key.toUpper() <= QLatin1Char('F')));
}

bool LanFindPanel::edLANFindDECKeyPress(QChar key) {
    return FindEditKey(controls_->edLANFindDEC, key, key >= QLatin1Char('0') && key <= QLatin1Char('9'));
}

void LanFindPanel::LANFindSyncEdits() {
    Ui::LANInstrumentPage& c = *controls_;
    std::int64_t v = 0;
    // The value is read only from the edit the user last typed in, so the other two edits, which
    // may be stale, are overwritten.
    if (LANFindLastEdit == c.edLANFindBIN) {
        v = BinStrToInt(c.edLANFindBIN->text());
    } else if (LANFindLastEdit == c.edLANFindHEX) {
        v = HexStrToInt(c.edLANFindHEX->text());
    } else if (LANFindLastEdit == c.edLANFindDEC) {
        bool ok = false;
        v = c.edLANFindDEC->text().trimmed().toLongLong(&ok);
        if (!ok) {
            dialogs::ShowMessage(tr("'%1' is not a valid integer value").arg(c.edLANFindDEC->text()),
                                 QString(), dialogs::Icon::Error);
            // A decimal text that cannot be parsed shows an error and keeps the previous byte.
            v = LANFindValue;
        }
    }
    // Only the low byte is kept. For example, a decimal 300 becomes 300 & 0xFF = 44, and the edits
    // then show the binary form, "2C" and "44".
    LANFindValue = static_cast<std::uint8_t>(v & 0xFF);
    LANFindLastEdit = nullptr;
    c.edLANFindBIN->setText(ByteToBinStr(LANFindValue, false));
    c.edLANFindHEX->setText(QStringLiteral("%1").arg(LANFindValue, 2, 16, QLatin1Char('0')).toUpper());
    c.edLANFindDEC->setText(QString::number(LANFindValue));
}

LanSearchData LanFindPanel::SearchData(bool onBusB) const {
    const LanCaptureStore& store = page_.Store();
    LanSource source = LanSource::BusA;
    // With sbLANModeBusG checked, a bus-B search runs over the generator's data.
    if (onBusB) source = page_.ui().sbLANModeBusG->isChecked() ? LanSource::Generator : LanSource::BusB;
    const LanBusSummary& s = store.Summary(source);
    // A source that has not been placed gives empty search data.
    if (!store.Placed(source)) return {};
    return {s.Samples(), &s};
}

TLANFindContext LanFindPanel::LANGetFindContext(std::int64_t StartIndex) {
    const Ui::LANInstrumentPage& c = *controls_;
    const LanCaptureStore& store = page_.Store();
    TLANFindContext ctx;
    ctx.IsPattern = c.rbLANFindSourceBusA->isChecked() || c.rbLANFindSourceBusB->isChecked();
    ctx.OnBusB =
        c.rbLANFindSourceBusB->isChecked() ||
        (!ctx.IsPattern && c.cbLANFindCh->currentIndex() + c.cbLANFindCh->property("Tag").toInt() >= 8);
    LanLineFacts ref;
    if (ctx.OnBusB) {
        ref = store.Line(8);
    } else {
        for (int i = 0; i < 8 && !ref.hasPoints; ++i)
            ref = store.Line(i);
    }
    if (ref.hasPoints) {
        ctx.Period = ref.step;
        ctx.FirstTime = ref.first;
        ctx.LastTime = ref.last;
        ctx.Count = ref.count;
    }
    // For example, a first time of 0.5 s, a period of 0.001 s and a StartIndex of 200 give a
    // StartTime of 0.7 s. The result is also stored in LANFindContext.
    ctx.StartTime = ctx.FirstTime + static_cast<double>(StartIndex) * ctx.Period;
    LANFindContext = ctx;
    return ctx;
}

std::int64_t LanFindPanel::MarkerIndex(const TLANFindContext& ctx) const {
    const Ui::LANInstrumentPage& u = page_.ui();
    // Marker 1's x position plus 8 px is mapped through the bottom axis to a time.
    const double t = u.chLAN->BottomAxis().ValueAt(u.imLANMarker_1->x() + 8);
    if (ctx.Period <= 0.0) return 0;
    // The time becomes a sample index by truncation and is clamped to ±kLanIndexBeyond. A period
    // of zero or less gives index 0.
    return TruncClamped((t - ctx.FirstTime) / ctx.Period, -kLanIndexBeyond, kLanIndexBeyond);
}

bool LanFindPanel::Prepare(TLANFindContext& ctx, LanFindRequest& request) {
    ctx = LANGetFindContext(0);
    // With no samples the search stops at a warning, and neither the request nor the edits are
    // touched.
    if (ctx.Count == 0) {
        dialogs::ShowMessage(Text(ctx.OnBusB ? M::strNoFindDataBusB : M::strNoFindDataBusA), QString(),
                             dialogs::Icon::Warning, dialogs::Yes);
        return false;
    }
    // A value that was typed but never confirmed with Enter is synced here, so the search uses
    // what the edit shows.
    if (LANFindLastEdit != nullptr) LANFindSyncEdits();
    const Ui::LANInstrumentPage& c = *controls_;
    request.pattern = ctx.IsPattern;
    request.value = LANFindValue;
    // The "& 7" gives the line within its bus: for example, index 3 with Tag 8 gives 11 & 7 = 3.
    request.line = (c.cbLANFindCh->currentIndex() + c.cbLANFindCh->property("Tag").toInt()) & 7;
    // When neither the rising nor the falling button is checked, the edge is Either; this also
    // holds when a bus button is chosen.
    request.edge = c.rbLANFindSourceEdgeRising->isChecked()     ? LanEdge::Rising
                   : c.rbLANFindSourceEdgeFailling->isChecked() ? LanEdge::Falling
                                                                : LanEdge::Either;
    return true;
}

void LanFindPanel::ReportNotFound(const LanFindRequest& request) {
    const Ui::LANInstrumentPage& c = *controls_;
    const QString text = request.pattern
                             ? FormatText(M::strNoFindMask, {c.edLANFindBIN->text(), c.edLANFindHEX->text()})
                             : Text(M::strNoFindEdge);
    dialogs::ShowMessage(text, QString(), dialogs::Icon::Question, dialogs::Yes);
}

void LanFindPanel::spbtOpenLANFindForwardClick() {
    TLANFindContext ctx;
    LanFindRequest request;
    if (!Prepare(ctx, request)) return;
    std::int64_t from = 0;
    bool skipping = false;
    if (page_.FindIndex() >= 0) {
        // An edge search looks at the pair (hit, hit + 1) first, so no edge is passed over.
        from = request.pattern ? page_.FindIndex() + 1 : page_.FindIndex();
        // Skipping is only requested for pattern searches, and only when the page's PassGroupFind
        // says so.
        skipping = request.pattern && page_.PassGroupFind();
    } else {
        from = MarkerIndex(ctx);
    }
    // A marker to the left of the data gives a negative index, which is raised to 0 here.
    from = std::max<std::int64_t>(from, 0);
    const std::int64_t hit = LanFindForward(SearchData(ctx.OnBusB), request, from, skipping);
    if (hit < 0)
        ReportNotFound(request);
    else
        LANShowFound(hit);
}

void LanFindPanel::spbtOpenLANFindBackClick() {
    TLANFindContext ctx;
    LanFindRequest request;
    if (!Prepare(ctx, request)) return;
    const LanSearchData data = SearchData(ctx.OnBusB);
    const auto n = static_cast<std::int64_t>(data.samples.size());
    std::int64_t from = 0;
    bool skipping = false;
    if (page_.FindIndex() >= 0) {
        from = page_.FindIndex() - 1;
        skipping = request.pattern && page_.PassGroupFind();
    } else {
        from = MarkerIndex(ctx);
    }
    // The start is clamped to 0..n-1; with no samples, n - 1 is negative and the start is 0.
    from = std::clamp<std::int64_t>(from, 0, std::max<std::int64_t>(n - 1, 0));
    const std::int64_t hit = LanFindBackward(data, request, from, skipping);
    if (hit < 0)
        ReportNotFound(request);
    else
        LANShowFound(hit);
}

void LanFindPanel::LANShowFound(std::int64_t Index) {
    // The context is built from the hit index, so StartTime is the hit's own time.
    TLANFindContext ctx = LANGetFindContext(Index);
    // The hit is recorded before the empty-data check, so the next search continues from it even
    // if nothing can be shown.
    page_.SetFindIndex(Index);
    if (ctx.Count == 0) return;
    page_.LANShowTimeWindow(ctx.StartTime, ctx.FirstTime, ctx.LastTime);
    // The hit's time is held within the data's first and last times before marker 1 is placed
    // there.
    const double t = std::clamp(ctx.StartTime, ctx.FirstTime, ctx.LastTime);
    ctx.StartTime = t;
    LANFindContext = ctx;
    page_.LANPutMarker(1, t);
    page_.SetFindIndex(Index);
    if (ctx.IsPattern) {
        // Marker 1 stands on the hit: its read-out of the searched bus is the pattern.
        const Ui::LANInstrumentPage& u = page_.ui();
        // The marker's read-out of the searched bus is set to the byte that was searched for,
        // since that is the bus value at the hit.
        page_.SetMarker1BusValue(ctx.OnBusB, LANFindValue);
        (ctx.OnBusB ? u.lbLANMarker1BusBBin : u.lbLANMarker1BusABin)->setText(LANBinText(LANFindValue));
        (ctx.OnBusB ? u.lbLANMarker1BusBHex : u.lbLANMarker1BusAHex)->setText(LANHexText(LANFindValue));
    }
}

} // namespace quarvel

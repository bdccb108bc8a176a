// The logic-analyser page's calls that other windows make: the page itself, channel lists after a rename
// and placing a marker on a time (the protocol windows' result grids, the search).
#include "logic/LANInstrumentPage.h"

#include "frame/TfmMain.h"
#include "frame/startup.h"
#include "frame/startup_window_steps.h"
#include "logic/LANChannelCaptions.h"
#include "logic/lan_channels.h"
#include "platform/chart/chart.h"
#include "ui_LANInstrumentPage.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>

#include <algorithm>
#include <utility>

namespace quarvel {

// Refills the search, trigger-edge and pulse-pass channel lists, each with its own bus flags, then
// emits ChannelNamesChanged so anything connected sees the new names.
void LANInstrumentPage::LANRefreshChannelCombos() {
    Ui::LANInstrumentPage& c = *ui_;
    LANFillChannelCombo(c.cbLANFindCh, false, false);
    LANFillChannelCombo(c.cbLANTriggerEdgeCh, LANEdgeChFromBusB, LANEdgeChBusAOnly);
    LANFillChannelCombo(c.cbLANPassImpulsCh, false, LANPassChBusAOnly);
    emit ChannelNamesChanged();
}

// Also false when the page's form has no bus-A mode button.
bool LANInstrumentPage::BusBIsInput() const {
    return ui_->sbLANModeBusA != nullptr && ui_->sbLANModeBusA->isChecked();
}

bool LANInstrumentPage::BusBCarriesData() const {
    return BusBIsGenerator() || BusBIsInput();
}

// The merge capture goes first. In generator mode the generator data is rebuilt, and the rate
// knob's handler runs last for the axis.
void LANInstrumentPage::EditClear() {
    LANClearMerge();
    if (ui_->sbLANModeBusG->isChecked()) spbtNewGeneratorDataClick();
    knLANFrecDivChange();
}

const TOscKnob* LANInstrumentPage::OptionsKnob() const {
    return ui_->knLANFrecDiv;
}

// Each step is registered under its id and captures this, so the page must outlive the sequence
// that runs the steps.
void LANInstrumentPage::AddStartupSteps(StartupSequence& sequence) {
    using S = StartupStepId;
    sequence.add(S::MarkerLines, [this] {
        DrawMarkerLine(ui_->imLANMarkerLine_1, QColor(128, 0, 128), Qt::SolidLine, true);
        DrawMarkerLine(ui_->imLANMarkerLine_2, QColor(0, 128, 0), Qt::SolidLine, true);
    });
    sequence.add(S::LanModeBusG, [this] { sbLANModeBusGClick(); });
    sequence.add(S::LanRateKnob, [this] { knLANFrecDivChange(); });
    sequence.add(S::GeneratorMarker, [this] {
        if (ui_->sbLANModeBusG->isChecked()) LANMarker2Time = 128.0;
    });
    sequence.add(S::ChannelCaptions, [this] { LANApplyChannelCaptions(); });
    sequence.add(S::NewGeneratorData, [this] {
        if (ui_->sbLANModeBusG->isChecked()) spbtNewGeneratorDataClick();
    });
    sequence.add(S::WireColours, [this] {
        const Ui::LANInstrumentPage& u = *ui_;
        // The sixteen colour panels take WireColours by index, and auto-fill makes Qt paint the
        // palette's Window colour.
        QFrame* const panels[16] = {u.pnlWireClr1,  u.pnlWireClr2,  u.pnlWireClr3,  u.pnlWireClr4,
                                    u.pnlWireClr5,  u.pnlWireClr6,  u.pnlWireClr7,  u.pnlWireClr8,
                                    u.pnlWireClr9,  u.pnlWireClr10, u.pnlWireClr11, u.pnlWireClr12,
                                    u.pnlWireClr13, u.pnlWireClr14, u.pnlWireClr15, u.pnlWireClr16};
        for (int i = 0; i < 16; ++i) {
            QPalette palette = panels[i]->palette();
            palette.setColor(QPalette::Window, WireColours()[static_cast<size_t>(i)]);
            panels[i]->setPalette(palette);
            panels[i]->setAutoFillBackground(true);
        }
    });
}

void LANInstrumentPage::LANApplyChannelCaptions() {
    captions_->LANApplyChannelCaptions();
}

void LANInstrumentPage::LANLayoutCaptions() {
    captions_->LANLayoutCaptions();
}

// Keeps the window width w and centres t where the line allows, otherwise pins the window to the
// line's start or end. With w=10, first=0 and last=100, t=3 gives 0..10, t=50 gives 45..55 and
// t=97 gives 90..100. Setting LANMarkersScrolled makes the next LANPutMarker re-read both markers
// from their lines.
void LANInstrumentPage::LANShowTimeWindow(double t, double first, double last) {
    ChartAxis& axis = ui_->chLAN->BottomAxis();
    const double w = axis.Maximum() - axis.Minimum();
    double lo = 0.0;
    if (w / 2.0 >= t - first)
        lo = first;
    else if (last - w > t)
        lo = t - w / 2.0;
    else
        lo = last - w;
    axis.SetMinMax(lo, lo + w);
    LANMarkersScrolled = true;
}

void LANInstrumentPage::LANPutMarker(int marker, double t) {
    const Ui::LANInstrumentPage& u = *ui_;
    Chart& chart = *u.chLAN;
    const QRect plot = chart.PlotRect();
    // Any marker number other than 1 moves marker 2. The handle sits 7 pixels left of its line and
    // 8 pixels above the plot.
    QLabel* line = marker == 1 ? u.imLANMarkerLine_1 : u.imLANMarkerLine_2;
    QLabel* handle = marker == 1 ? u.imLANMarker_1 : u.imLANMarker_2;
    line->move(chart.BottomAxis().PixelOf(t) - 1, plot.top());
    handle->move(line->x() - 7, plot.top() - 8);
    // The marker put keeps its time exactly (on its sample); the other is read from its line when the window
    // moved under it.
    if (LANMarkersUnplaced || LANMarkersScrolled) {
        LANMarker1Time = MarkerTimeAt(u.imLANMarkerLine_1);
        LANMarker2Time = MarkerTimeAt(u.imLANMarkerLine_2);
    }
    (marker == 1 ? LANMarker1Time : LANMarker2Time) = MarkerOnSample(t);
    LANMarkersUnplaced = false;
    LANMarkersScrolled = false;
    LANShowMarkerValues();
    chart.update();
}

void LANInstrumentPage::LANKeepMarkersInPlot(const QRect& plot) {
    // Axis labels that widen (a time unit or a zoom) move the plot's edges under the markers.
    const Ui::LANInstrumentPage& u = *ui_;
    const std::pair<QLabel*, QLabel*> markers[] = {{u.imLANMarkerLine_1, u.imLANMarker_1},
                                                   {u.imLANMarkerLine_2, u.imLANMarker_2}};
    for (const auto& [line, handle] : markers) {
        // Each line is kept between one pixel left of the plot's left edge and one pixel left of
        // its right edge. Only a line that had to move has its time re-read from its new pixel;
        // the other keeps its exact time.
        const int x = std::clamp(line->x(), plot.left() - 1, plot.right() - 1);
        if (x == line->x()) continue;
        line->move(x, line->y());
        handle->move(x - 7, handle->y());
        (line == u.imLANMarkerLine_1 ? LANMarker1Time : LANMarker2Time) = MarkerTimeAt(line);
    }
}

void LANInstrumentPage::LANGotoTime(int Ch, int Marker, double T) {
    // A channel outside the series, or a line with no points, leaves the view as it is.
    if (Ch < 0 || Ch >= kLANSeriesCount) return;
    const LanLineFacts line = store_.Line(Ch);
    if (!line.hasPoints) return;
    // T is in the display unit and becomes axis time through LANTimeUnit. The window is moved to
    // the unclamped time and the search index is reset, then the marker is placed on the time
    // clamped to the line.
    double t = T * LANTimeUnit;
    LANShowTimeWindow(t, line.first, line.last);
    LANFindIndex = -1;
    t = std::clamp(t, line.first, line.last);
    LANPutMarker(Marker == 1 ? 1 : 2, t);
}

} // namespace quarvel

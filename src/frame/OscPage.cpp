/*
 * Builds the oscilloscope page from its generated form and gives ModePage the page's chart, run
 * and coupling buttons. The constructor adds channel A and B series on separate axes plus the XY
 * series srAB, and sends clicks on the cyclic run button to the shared run handler. PageShown sets
 * the axis title weight from OscDisplayMode.
 */
#include "frame/OscPage.h"

#include "platform/chart/chart.h"
#include "ui_OscPage.h"

namespace quarvel {

OscPage::OscPage(QWidget* parent) : ModePage(parent), ui_(std::make_unique<Ui::OscPage>()) {
    // setupUi creates the widgets, so it must run before the presets, series and connection that
    // use them.
    ui_->setupUi(this);
    ApplyKnobPresets(*this);
    srOsc_Ch1 = AddChannelSeries(*ui_->chOsc, QStringLiteral("srOsc_Ch1"), AxisSide::Left, QColor(255, 0, 0));
    srOsc_Ch2 =
        AddChannelSeries(*ui_->chOsc, QStringLiteral("srOsc_Ch2"), AxisSide::Right, QColor(0, 0, 255));
    srAB = AddChannelSeries(*ui_->chOsc, QStringLiteral("srAB"), AxisSide::Left, QColor(0, 255, 0),
                            SeriesKind::Line);
    // Channel B's axis labels its scale; the grid is channel A's alone (a second grid at B's steps would
    // cross it).
    ui_->chOsc->RightAxis().SetGridVisible(false);
    connect(ui_->sbOscRun, &QAbstractButton::clicked, this, [this] { ClickCyclicRun(ui_->sbOscRun); });
}

OscPage::~OscPage() = default;

Chart* OscPage::PageChart() const {
    return ui_->chOsc;
}

QAbstractButton* OscPage::CyclicRunButton() const {
    return ui_->sbOscRun;
}

bool OscPage::RunButtonDown() const {
    // Either the cyclic or the single run button being checked counts as running.
    return ui_->sbOscRun->isChecked() || ui_->sbOscRunSingle->isChecked();
}

QAbstractButton* OscPage::CouplingButton(int channel) const {
    // Any channel other than 1 or 2 gets nullptr.
    return channel == 1 ? ui_->sbOscModeCh1 : channel == 2 ? ui_->sbOscModeCh2 : nullptr;
}

} // namespace quarvel

namespace quarvel {

void OscPage::PageShown() {
    const bool xy = OscDisplayMode == 1 || OscDisplayMode == 2;
    // Passing false in Y(t) mode also clears any bolding left from an XY mode.
    ui_->chOsc->BottomAxis().SetTitleBold(xy);
    ui_->chOsc->LeftAxis().SetTitleBold(xy);
}

} // namespace quarvel

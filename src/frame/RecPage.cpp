#include "frame/RecPage.h"

#include "platform/chart/chart.h"
#include "ui_RecPage.h"

namespace quarvel {

RecPage::RecPage(QWidget* parent) : ModePage(parent), ui_(std::make_unique<Ui::RecPage>()) {
    ui_->setupUi(this);
    ApplyKnobPresets(*this);
    srRec_Ch1 = AddChannelSeries(*ui_->chRec, QStringLiteral("srRec_Ch1"), AxisSide::Left, QColor(255, 0, 0));
    srRec_Ch2 =
        AddChannelSeries(*ui_->chRec, QStringLiteral("srRec_Ch2"), AxisSide::Right, QColor(0, 0, 255));
    // Channel B's axis labels its scale; the grid is channel A's alone (a second grid at B's steps would
    // cross it).
    ui_->chRec->RightAxis().SetGridVisible(false);
    connect(ui_->sbRecRun, &QAbstractButton::clicked, this, [this] { ClickCyclicRun(ui_->sbRecRun); });
}

RecPage::~RecPage() = default;

Chart* RecPage::PageChart() const {
    return ui_->chRec;
}

QAbstractButton* RecPage::CyclicRunButton() const {
    return ui_->sbRecRun;
}

bool RecPage::RunButtonDown() const {
    return ui_->sbRecRun->isChecked();
}

QAbstractButton* RecPage::CouplingButton(int channel) const {
    return channel == 1 ? ui_->sbRecModeCh1 : channel == 2 ? ui_->sbRecModeCh2 : nullptr;
}

} // namespace quarvel

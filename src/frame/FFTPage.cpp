#include "frame/FFTPage.h"

#include "platform/chart/chart.h"
#include "ui_FFTPage.h"

namespace quarvel {

FFTPage::FFTPage(QWidget* parent) : ModePage(parent), ui_(std::make_unique<Ui::FFTPage>()) {
    ui_->setupUi(this);
    ApplyKnobPresets(*this);
    srFFT_Ch1 = AddChannelSeries(*ui_->chFFT, QStringLiteral("srFFT_Ch1"), AxisSide::Left, QColor(255, 0, 0));
    srFFT_Ch2 =
        AddChannelSeries(*ui_->chFFT, QStringLiteral("srFFT_Ch2"), AxisSide::Right, QColor(0, 0, 255));
    // Channel B's axis labels its scale; the grid is channel A's alone (a second grid at B's steps would
    // cross it).
    ui_->chFFT->RightAxis().SetGridVisible(false);
    connect(ui_->sbFFTRun, &QAbstractButton::clicked, this, [this] { ClickCyclicRun(ui_->sbFFTRun); });
}

FFTPage::~FFTPage() = default;

Chart* FFTPage::PageChart() const {
    return ui_->chFFT;
}

QAbstractButton* FFTPage::CyclicRunButton() const {
    return ui_->sbFFTRun;
}

bool FFTPage::RunButtonDown() const {
    return ui_->sbFFTRun->isChecked() || ui_->sbFFTRunSingle->isChecked();
}

QAbstractButton* FFTPage::CouplingButton(int channel) const {
    return channel == 1 ? ui_->sbFFTModeCh1 : channel == 2 ? ui_->sbFFTModeCh2 : nullptr;
}

} // namespace quarvel

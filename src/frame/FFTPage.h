#pragma once

#include "frame/ModePage.h"

#include <memory>

namespace Ui {
class FFTPage;
}

namespace quarvel {

class ChartSeries;

// The page tsFFT: its controls come from FFTPage.ui, named as the window's controls are named.
class FFTPage : public ModePage {
    Q_OBJECT
public:
    explicit FFTPage(QWidget* parent = nullptr);
    ~FFTPage() override;

    Chart* PageChart() const override;
    QAbstractButton* CyclicRunButton() const override;
    bool RunButtonDown() const override;
    QAbstractButton* CouplingButton(int channel) const override;

    Ui::FFTPage& ui() const { return *ui_; }

    // The series of chFFT.
    ChartSeries* srFFT_Ch1 = nullptr;
    ChartSeries* srFFT_Ch2 = nullptr;

private:
    std::unique_ptr<Ui::FFTPage> ui_;
};

} // namespace quarvel

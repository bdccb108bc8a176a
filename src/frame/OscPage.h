#pragma once

#include "frame/ModePage.h"

#include <memory>

namespace Ui {
class OscPage;
}

namespace quarvel {

class ChartSeries;

// The page tsOsc: its controls come from OscPage.ui, named as the window's controls are named.
class OscPage : public ModePage {
    Q_OBJECT
public:
    explicit OscPage(QWidget* parent = nullptr);
    ~OscPage() override;

    Chart* PageChart() const override;
    QAbstractButton* CyclicRunButton() const override;
    bool RunButtonDown() const override;
    QAbstractButton* CouplingButton(int channel) const override;
    // The axis titles of chOsc are bold in the XY display modes.
    void PageShown() override;

    // Display mode: 0 Y(t), 1 A as X against B, 2 B as X against A.
    int OscDisplayMode = 0;

    Ui::OscPage& ui() const { return *ui_; }

    // The series of chOsc.
    ChartSeries* srOsc_Ch1 = nullptr;
    ChartSeries* srOsc_Ch2 = nullptr;
    ChartSeries* srAB = nullptr;

private:
    std::unique_ptr<Ui::OscPage> ui_;
};

} // namespace quarvel

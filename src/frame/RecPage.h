#pragma once

#include "frame/ModePage.h"

#include <memory>

namespace Ui {
class RecPage;
}

namespace quarvel {

class ChartSeries;

// The page tsRec: its controls come from RecPage.ui, named as the window's controls are named.
class RecPage : public ModePage {
    Q_OBJECT
public:
    explicit RecPage(QWidget* parent = nullptr);
    ~RecPage() override;

    Chart* PageChart() const override;
    QAbstractButton* CyclicRunButton() const override;
    bool RunButtonDown() const override;
    QAbstractButton* CouplingButton(int channel) const override;

    Ui::RecPage& ui() const { return *ui_; }

    // The series of chRec.
    ChartSeries* srRec_Ch1 = nullptr;
    ChartSeries* srRec_Ch2 = nullptr;

private:
    std::unique_ptr<Ui::RecPage> ui_;
};

} // namespace quarvel

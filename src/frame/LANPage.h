#pragma once

#include "frame/ModePage.h"

#include <array>
#include <memory>
#include <optional>

#include <QColor>
#include <QString>

namespace Ui {
class LANPage;
}

namespace quarvel {

class ChartSeries;

inline constexpr int kLANSeriesCount = 32;
inline constexpr int kGeneratorSteps = 1544;

// Base level of series i of chLAN: lines A.0-A.7 at 15..8, B.0-B.7 at 7..0; series 16-31 (the second
// capture of a merge) at the levels of series 0-15. A high sample is drawn 0.7 above it.
int LANSeriesBaseLevel(int series);

// The logic-analyser page tsLAN: its controls come from LANPage.ui.
class LANPage : public ModePage {
    Q_OBJECT
public:
    explicit LANPage(QWidget* parent = nullptr);
    ~LANPage() override;

    Chart* PageChart() const override;
    QAbstractButton* CyclicRunButton() const override;
    bool RunButtonDown() const override;
    // Ctrl+A: select all generator steps; Ctrl+D: back to selection mode.
    void PageKeyDown(QKeyEvent* event) override;

    Ui::LANPage& ui() const { return *ui_; }

    // The frequency/PWM generator's info label beside line B.k (k = 0..4): shown with the text, or hidden.
    void ShowGeneratorInfo(int channel, const std::optional<QString>& text);
    // The caption of a line (0-15: A.0-A.7, B.0-B.7) and the colour it is written in.
    QString LineCaption(int line) const;
    QColor LineCaptionColour(int line) const;

    // srLAN_Ch00..srLAN_Ch15, then srLAN_ChAdd00..srLAN_ChAdd15.
    std::array<ChartSeries*, kLANSeriesCount> srLAN{};

private:
    // Releases the generator grid's edit button (running its click handler) when it is down.
    void EndGeneratorEdit();
    void SelectAllGeneratorSteps();

    std::unique_ptr<Ui::LANPage> ui_;
};

} // namespace quarvel

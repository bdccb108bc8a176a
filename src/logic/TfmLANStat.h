#pragma once

#include "device/lan_store.h"
#include "logic/lan_stat.h"

#include <QAction>
#include <QDialog>
#include <QPointer>
#include <array>
#include <cstdint>
#include <memory>

class QLabel;

namespace Ui {
class TfmLANStat;
}

namespace quarvel {

class LANInstrumentPage;

// The statistics window: edges, pulse lengths and mean frequency of every logic line of the data shown.
// While it is shown it follows the logic-analyser page: new or changed data, the bus B mode and the line
// names.
class TfmLANStat : public QDialog {
    Q_OBJECT
public:
    explicit TfmLANStat(QWidget* parent = nullptr);
    ~TfmLANStat() override;

    Ui::TfmLANStat& ui() const { return *ui_; }

    // The page the window reads; by default the main window's logic-analyser page.
    void SetPage(LANInstrumentPage* page);
    // The main window's "on top" menu item, whose state the window takes when it is shown.
    void SetOnTopItem(QAction* item) { onTopItem_ = item; }
    LANInstrumentPage* Page() const;

    // Bus B's part, the captions and the figures before the window appears, on top when the main
    // window's miLANStatOnTop is checked.
    void FormShow();
    // Bus B's part is shown while bus B carries data: the generator's output or an input.
    void ShowBusB();
    // Names, colours and alignment of the page's sixteen line captions.
    void LANStatCopyCaptions();
    void RefreshStats();
    // The figures of one bus ('A' or 'B') into its labels.
    void ShowStats(QChar bus, const LANLineStats& stats);

    // How often a bus was measured (tests: the figures follow the page only while the window is shown).
    int Computations() const { return computations_; }

    void setVisible(bool visible) override;

private:
    struct LineLabels {
        QLabel* caption = nullptr;
        QLabel *tiMin = nullptr, *tpMin = nullptr, *tiMax = nullptr, *tpMax = nullptr;
        QLabel *ti = nullptr, *tp = nullptr, *fs = nullptr, *er = nullptr, *ef = nullptr;
    };
    // The last figures of a bus and what they were measured from: a bus whose samples did not change is
    // not measured again.
    struct Measured {
        bool valid = false;
        std::uint64_t stamp = 0;
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        double period = 0.0;
        LANLineStats stats{};
    };

    void ConnectPage();
    void QueueRefresh();
    bool GeneratorMode() const;
    bool OnTop() const;
    const LANLineStats& Measure(Measured& m, LanSource source);
    LineLabels& Line(QChar bus, int n) { return lines_[static_cast<size_t>((bus == u'B' ? 8 : 0) + n)]; }

    std::unique_ptr<Ui::TfmLANStat> ui_;
    std::array<LineLabels, 16> lines_{};
    LANInstrumentPage* page_ = nullptr;
    QPointer<QAction> onTopItem_;
    bool refreshQueued_ = false;
    int computations_ = 0;
    Measured busA_, busB_;
};

} // namespace quarvel

#pragma once

#include <QString>

#include <array>
#include <functional>

class QLabel;
class QWidget;

namespace quarvel {

class TfmMain;

// What the frame calls on the logic-analyser page; the page implements it (ModePage::LogicCalls hands it
// out), so the frame does not need the logic folder's headers.
class LogicPageCalls {
public:
    virtual ~LogicPageCalls() = default;
    // The pattern file a user setup names, and the reading of the one it names (the table is left alone
    // when the file cannot be read).
    virtual QString GeneratorFileName() const = 0;
    virtual void LoadGeneratorData(const QString& path) = 0;
    // Every channel list of the page anew, from the channel names just read.
    virtual void LANRefreshChannelCombos() = 0;
    // The file the generator's open dialog holds, and its reading without a dialog.
    virtual void SetGeneratorFileName(const QString& path) = 0;
    virtual void spbtOpenGeneratorDataClick() = 0;
    // The generator's selection label in the current language.
    virtual void GeneratorShowSelection() = 0;
    // Selects the generator steps between the markers.
    virtual void GeneratorSelectByMarkers() = 0;
    // A buffered capture is shown: merge mode has something to merge with.
    virtual bool LANHasData() const = 0;
    // The lines' caption labels A.0-A.7, B.0-B.7: they keep the names and colours of section ch.
    virtual const std::array<QLabel*, 16>& CaptionLabels() const = 0;
};

// The logic page of the main window; null without one.
LogicPageCalls* LogicPageOf(TfmMain* window);
LogicPageCalls* LogicPageOf(QWidget* window);

// What start-up, shutdown and the menus call in the logic windows, handed over by the program (src/app).
// A call that is not set (its window was not made) does nothing.
struct LogicWindowCalls {
    // fmTerminal.InitBufferGrids: the row offsets of both hex-dump grids.
    std::function<void()> initTerminalGrids;
    // A terminal transaction in progress is aborted, as its Reset button does.
    std::function<void()> abortTerminalTransaction;
    // With the generator window's cbOffAllCh checked: its Apply without a sender, which releases every
    // generator channel.
    std::function<void()> applyGeneratorOffAll;
    // The statistics window fmLANStat (null when it is not there).
    std::function<QWidget*()> statisticsWindow;
};

void SetLogicWindowCalls(LogicWindowCalls calls);
const LogicWindowCalls& LogicWindows();

// The calls above, doing nothing where no window is wired.
void InitTerminalGrids();
void ApplyGeneratorOffAll();
void AbortTerminalTransaction();

} // namespace quarvel

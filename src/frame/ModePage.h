#pragma once

#include "device/calibration.h"
#include "frame/options_table.h"
#include "frame/page_data_file.h"
#include "frame/settings.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QTableWidget;
class QKeyEvent;

namespace quarvel {

class LogicPageCalls;
class StartupSequence;
class TOscKnob;

// Index of a mode page in the page control (also the stored ActivePageIndex).
enum ModePageIndex : int { kPageOsc = 0, kPageFFT = 1, kPageRec = 2, kPageLAN = 3 };
inline constexpr int kModePageCount = 4;

// The places in the settings file's table where the pages' own rows go, in table order; at each place the
// pages follow in page order. The table's order is the file's key order and the read order within a step.
enum class PageSettingsPlace {
    System,       // section system
    ChannelKnobs, // section main: the channels' volts knobs
    Controls,     // axes, trigger levels, channel switches (before the coupling buttons)
    DisplayModes, // the display and bus modes (after the coupling buttons)
    AfterModes,   // the buttons read after the modes
    RateKnobs,    // the time-base and frequency knobs, read once the page handlers ran
};

// One mode page (tab sheet) of the main window: the page owns its controls and handlers; the frame reaches
// it only through these methods (the run lock, page switching, Space, the coupling buttons).
class ModePage : public QWidget {
    Q_OBJECT
public:
    explicit ModePage(QWidget* parent = nullptr);
    ~ModePage() override;

    // The page's chart (becomes ActiveChart while the page is shown).
    virtual Chart* PageChart() const = 0;
    // The series of analog channel 1 or 2 on the page's chart; null on pages without analog channels.
    virtual ChartSeries* ChannelSeries(int channel) const {
        (void)channel;
        return nullptr;
    }
    // The oscilloscope's XY series (channel A against B); null on the other pages.
    virtual ChartSeries* XYSeries() const { return nullptr; }
    // The page's grid with a fixed header row, which the frame fills (GridHeaders); null where none.
    virtual QTableWidget* HeaderedGrid() const { return nullptr; }
    // The cyclic Run button that Space toggles.
    virtual QAbstractButton* CyclicRunButton() const = 0;
    // True while one of the page's Run buttons is down, i.e. its mode runs.
    virtual bool RunButtonDown() const = 0;
    // Every Run button of the page, the cyclic one first (shutdown stops them in this order).
    virtual std::vector<QAbstractButton*> RunButtons() const { return {CyclicRunButton()}; }
    // Runs the cyclic Run button's click handler (Space runs it with the window as sender).
    void ClickCyclicRun(QObject* sender) { emit CyclicRunClicked(sender); }
    // The coupling button of channel 1 or 2; null on pages without analog channels.
    virtual QAbstractButton* CouplingButton(int channel) const {
        (void)channel;
        return nullptr;
    }
    // Page keys besides Space (the window's key handler sees every key first). The key goes on to the
    // focused control whatever this does.
    virtual void PageKeyDown(QKeyEvent* event) { (void)event; }
    // The page became the shown page (after the frame's own page-switch steps for menus and hints).
    virtual void PageShown() {}
    // Edit > Clear while the page is shown, after the frame has cleared the series of the page's chart: the
    // page sets its empty axes again and forgets what it keeps besides the series.
    virtual void EditClear() {}
    // The page's own start-up steps, added by step id.
    virtual void AddStartupSteps(StartupSequence& sequence) { (void)sequence; }
    // The logic-analyser page's calls for the frame; null on the other pages.
    virtual LogicPageCalls* LogicCalls() { return nullptr; }
    // A page whose chart holds logic lines names and tags them for a chart table and returns the series the
    // table leaves out; nullopt while the chart shows analog channels (the frame heads those itself).
    virtual std::optional<std::vector<const ChartSeries*>> LogicTableExclusions() { return std::nullopt; }
    // Sets again the texts the page's code shows for its state (run and trigger buttons), from the message
    // texts in use: a language load calls it once the new texts are in place.
    virtual void RefreshStateTexts() {}
    // The page shows its display mode again, its axes taking the chart colours in force.
    virtual void ShowDisplayModeAgain() {}
    // The page's options: section opt of the settings file and the page's tab of the options window, in the
    // file's order.
    virtual std::vector<OptionRow> Options() { return {}; }
    // The page's other rows of the settings file at one place of the table.
    virtual std::vector<SettingsRow> SettingsRows(PageSettingsPlace place) {
        (void)place;
        return {};
    }
    // The knob whose positions the options window lists for the page's reading limits; null where none.
    virtual const TOscKnob* OptionsKnob() const { return nullptr; }
    // The options window has closed: the page shows again what follows its options.
    virtual void OptionsClosed() {}
    // After the options window's dialog: the page's period or rate knob handler runs again, so that changed
    // reading limits take effect.
    virtual void ApplyOptionLimits() {}
    // Sets again the axis titles that name the page's units, from the texts in use (a language load).
    virtual void RefreshUnitTexts() {}
    // The narrowest the page's setup panel can be with the captions it shows now; 0 where the page does not
    // bound the window's width.
    virtual int MinimumSetupWidth() const { return 0; }
    // The unit the page's chart shows the channel's values in (volts unless the page says otherwise).
    virtual MessageTextId ChannelUnit(int channel) const {
        (void)channel;
        return MessageTextId::strDim_V;
    }
    // The page's share of the data files (Save data, Open); null while the page has none.
    PageDataFile* DataFile() const { return dataFile_.get(); }
    void SetDataFile(std::unique_ptr<PageDataFile> file);
    // The calibration the page's runs are built with: the main window's, handed over when the page joins
    // it; a page on its own works with the start values.
    const TRCalibration& Calibration() const { return *calibration_; }
    void SetCalibration(std::shared_ptr<const TRCalibration> calibration) {
        calibration_ = std::move(calibration);
    }

protected:
    // The page paints the page control's pane colour under its controls itself, so that a read-out changing
    // on it repaints the page, not the whole page control behind it.
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

signals:
    // The cyclic Run button was clicked (its down state already toggled); the mode's run handler
    // connects here.
    void CyclicRunClicked(QObject* sender);

private:
    std::unique_ptr<PageDataFile> dataFile_;
    // What the page control paints where the page lies (taken from it when first needed).
    std::optional<QColor> paneColour_;
    std::shared_ptr<const TRCalibration> calibration_ = std::make_shared<const TRCalibration>();
};

// Creates the page of an index, as a child of the page control. Supplied by the program (src/app), so
// that the frame knows the pages only as ModePage.
using ModePageFactory = std::function<ModePage*(ModePageIndex index)>;

} // namespace quarvel

namespace quarvel {

// Gives every knob on the page its main-window preset (by the knob's name).
void ApplyKnobPresets(QWidget& page);

// A read-out keeps the width of the widest text it can show (the widest of the samples, which are asked
// for again when the label's font changes or it is shown, so they follow the language), so that the layout
// does not move when a value arrives and the value is never cut.
void ReserveReadoutWidth(QLabel& label, std::function<QStringList()> samples);
// Sizes every such read-out under root again (after a language was applied).
void RefreshReadoutWidths(QWidget& root);

// Adds a named series of a channel to a page's chart: drawn against the given vertical axis in its colour.
ChartSeries* AddChannelSeries(Chart& chart, const QString& name, AxisSide axis, const QColor& color,
                              SeriesKind kind = SeriesKind::FastLine);

} // namespace quarvel

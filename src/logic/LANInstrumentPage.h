#pragma once

#include "device/lan_capture.h"
#include "device/lan_store.h"
#include "device/usb_params.h"
#include "device/usb_workers.h"
#include "frame/ModePage.h"
#include "frame/file_dialogs.h"
#include "frame/logic_window_calls.h"
#include "logic/lan_channels.h"

#include <QColor>
#include <QPoint>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

class QAction;
class QBoxLayout;
class QFrame;
class QGroupBox;
class QToolButton;
class QComboBox;
class QLabel;
class QTimer;
class QButtonGroup;
class QPainter;

namespace Ui {
class LANInstrumentPage;
}

namespace quarvel {

class TfmMain;
class TOscKnob;
class LanGeneratorEditor;
class LanFindPanel;
class LanChannelCaptions;
struct LANDataRecord;
struct LogicState;

class ChartSeries;

inline constexpr int kLANSeriesCount = 32;

// Base level of series i of chLAN: lines A.0-A.7 at 15..8, B.0-B.7 at 7..0; series 16-31 (the second
// capture of a merge) at the levels of series 0-15. A high sample is drawn 0.7 above it.
int LANSeriesBaseLevel(int series);

// What the page asks of the acquisition layer; the program uses the device's workers, tests may use fakes.
struct LanAcquisition {
    std::function<void(const LanPageSettings&, std::int32_t bufSize,
                       std::span<const std::uint8_t, GeneratorTableSize> table, LanDoneHandler done)>
        start;
    std::function<void()> stop;
    std::function<void(LanCapture&)> decode;
    std::function<void()> releaseOutputs;   // device request 9
    std::function<StreamSilence()> silence; // of the running stream
};
LanAcquisition DeviceLanAcquisition();

// The logic-analyser page tsLAN: capture settings and reading modes, the run, the chart with its store, time
// axis, markers and read-outs, and the merge of two captures. Its controls come from LANInstrumentPage.ui.
class LANInstrumentPage : public ModePage, public LogicPageCalls {
    Q_OBJECT
public:
    explicit LANInstrumentPage(QWidget* parent = nullptr);
    ~LANInstrumentPage() override;

    Ui::LANInstrumentPage& ui() const { return *ui_; }
    std::vector<OptionRow> Options() override;
    std::vector<SettingsRow> SettingsRows(PageSettingsPlace place) override;

    Chart* PageChart() const override;
    QAbstractButton* CyclicRunButton() const override;
    bool RunButtonDown() const override;
    // Ctrl+A: select all generator steps; Ctrl+D: back to selection mode.
    void PageKeyDown(QKeyEvent* event) override;
    // The frequency/PWM generator's info label beside line B.k (k = 0..4): shown with the text, or hidden.
    void ShowGeneratorInfo(int channel, const std::optional<QString>& text);
    // The caption of a line (0-15: A.0-A.7, B.0-B.7) and the colour it is written in.
    QString LineCaption(int line) const;
    QColor LineCaptionColour(int line) const;
    // The generator's info labels beside B.0-B.4, and the lines' caption labels A.0-A.7, B.0-B.7.
    const std::array<QLabel*, 5>& PCAInfoLabels() const { return pcaInfo_; }
    const std::array<QLabel*, 16>& CaptionLabels() const override { return captionLabels_; }

    // Bus B plays the generator's table (its mode button is down).
    bool BusBIsGenerator() const;
    // Bus B reads eight more input lines (its "16 lines" button is down).
    bool BusBIsInput() const;
    // Bus B carries data: the generator's output or an input.
    bool BusBCarriesData() const;
    LanCaptureStore& Store() { return store_; }
    const LanCaptureStore& Store() const { return store_; }
    // What a data file keeps of the page (the remark is the frame's), and a data file's record shown as the
    // page was when it was saved; the generator table is not in a file and stays.
    LogicState DataFileState() const;
    void ShowFileRecord(LANDataRecord record);
    void SetAcquisition(LanAcquisition acquisition) { acq_ = std::move(acquisition); }
    void PageShown() override;
    void RefreshStateTexts() override;
    // Edit > Clear: no merge capture, a new generator table in generator mode, the rate evaluated anew.
    void EditClear() override;
    void ApplyOptionLimits() override { knLANFrecDivChange(); }
    const TOscKnob* OptionsKnob() const override;
    // Bus B's mode and the rate as the settings left them, the captions and the lines' wire colours.
    void AddStartupSteps(StartupSequence& sequence) override;
    LogicPageCalls* LogicCalls() override { return this; }
    // The program's dialog folders, which the page's file dialogs (captions, generator table) start in and
    // remember (the wiring hands them over; a page on its own keeps its own).
    void SetDialogFolders(DialogFolders* folders) { folders_.Set(folders); }
    DialogFolders& Folders() { return *folders_; }
    QTableWidget* HeaderedGrid() const override;
    // Lines named and tagged with their base level; no merge capture; bus B only as a second input bus.
    std::optional<std::vector<const ChartSeries*>> LogicTableExclusions() override;

    // Capture settings.
    void knLANFrecDivChange();
    void sbLANModeBusGClick();
    void sbLANTriggerMaskOnBusAClick();
    void sbLANTriggerOnClick();
    void sbLANPassImpulsRisingClick();
    void udLANPassImpulsChanging();
    void timerChangeUpPassTimer();
    void sbLANExtSamplingClick();
    void sbLANExtFrecClick();
    // Returns whether the key goes into the edit.
    bool edLANExtFrecKeyPress(QChar key);
    void sbLANRunClick();
    void pnLANViewReadTypeDblClick();
    void lsbLANSetupHideClick();
    void lsbLANSetupShowClick();
    void LANClearSeries(int first, int last);
    void LANFillChannelCombo(QComboBox* combo, bool busB, bool eightOnly);
    LanPageSettings GatherSettings() const;

    // Run and display.
    void LANReadDone(std::shared_ptr<LanCapture> capture);
    // While a stream runs: the waiting text with the time read so far and the time the whole capture takes.
    QString LANRunProgressText() const;
    // Shows a capture: a new one (FromBusData false) as the run left it, decoded, joining the merge when
    // merge mode has a capture; a stored one (a data file's) always as the capture, from chart time Start
    // when UseStart.
    void LANShowData(std::shared_ptr<LanCapture> capture, bool UseStart, bool FromBusData, double Start);
    // The capture shown (null before the first): data files, exports and the logic windows read it.
    const LanCapture* ShownCapture() const { return shownCapture_.get(); }
    // A buffered capture is shown (merge mode has something to merge with).
    bool LANHasData() const override { return hasData_; }
    // Seconds per sample of the capture shown, and per step at the rate set now (the generator's).
    double LANSamplePeriod() const { return store_.LANSamplePeriod(); }
    double LANStepPeriod() const { return store_.LANStepPeriod(); }
    void LANSetAxes();
    double GetLANTimeUnit() const { return LANTimeUnit; }
    void SetLANTimeUnit(double unit);
    double LANMaxTime() const { return store_.MaxTime(); }
    double LANMinTime() const { return store_.MinTime(); }
    double LANBusAStartTime() const;
    qint64 LANBusAMaxPoints() const;
    qint64 LANBusASampleCount() const;
    void LANShowMarkerValues();
    void chLANAfterDraw(QPainter* painter = nullptr);
    void chLANResize();
    void imLANMarker_1MouseDown(QLabel* handle, QPoint p);
    void imLANMarker_1MouseMove(QLabel* handle, QPoint p);
    void imLANMarker_1MouseUp(QLabel* handle);
    void cbLANZoomChange();
    void sbLANZoomInClick();
    void sbLANZoomOutClick();
    void sbLANZoomUndoClick();
    void scbrLANScroll(int position);

    // Merge.
    bool MergeMode() const;
    void miLANPatchClick();
    void LANClearMerge();
    void LANShiftMerge(std::int64_t samples);
    void LANShiftMergeLeft();
    void LANShiftMergeRight();
    void spbtPatchClick();
    void spbtPatchShiftLeftMouseDown();
    void spbtPatchShiftRightMouseDown();
    void spbtPatchShiftLeftMouseUp();
    void timerRepeatPatchShiftTimer();
    std::int64_t MergeOffset() const { return mergeOffset_; }

    // Generator (the editor beside the page holds the grid and its operations).
    LanGeneratorEditor& Generator() const { return *generator_; }
    LanFindPanel& Find() const { return *find_; }
    LanChannelCaptions& Captions() const { return *captions_; }
    // Names from the captions the settings filled, lines in the captions' colours, every list refilled.
    void LANApplyChannelCaptions();
    void LANLayoutCaptions();
    // Copies steps First..Last into the editor's bus copy and shows them on bus B's lines.
    void GeneratorPlot(int First, int Last);
    // Rewrites the grid rows of steps First..Last and plots them; what writes GeneratorTable calls it.
    void GeneratorRefreshGrid(int First, int Last);
    void GeneratorSelectByMarkers() override;
    // The selection label in the current language.
    void GeneratorShowSelection() override;
    void spbtNewGeneratorDataClick();
    // Without a dialog: loads the file the open dialog holds (start-up, calibration mode).
    void spbtOpenGeneratorDataClick() override;
    void SetGeneratorFileName(const QString& path) override;
    // The pattern file a user setup names, and the reading of the one it names (the table is left alone
    // when the file cannot be read).
    QString GeneratorFileName() const override;
    void LoadGeneratorData(const QString& path) override;

    // Channel names: every channel list of the page anew; other windows follow ChannelNamesChanged.
    void LANRefreshChannelCombos() override;
    // srLAN_Ch00..srLAN_Ch15, then srLAN_ChAdd00..srLAN_ChAdd15.
    const std::array<ChartSeries*, kLANSeriesCount>& Series() const { return srLAN; }
    // A changed pulse count is applied once it has stood for a tick; a held shift button repeats its shift.
    const QTimer* ChangeUpPassTimer() const { return timerChangeUpPass; }
    const QTimer* RepeatPatchShiftTimer() const { return timerRepeatPatchShift; }
    // The generator's 1544 steps, bit n = output level of line B.n; the encoders' windows write them.
    std::array<std::uint8_t, GeneratorTableSize>& GeneratorSteps() { return GeneratorTable; }
    const std::array<std::uint8_t, GeneratorTableSize>& GeneratorSteps() const { return GeneratorTable; }
    // The lines' names (0-7 A.0-A.7, 8-15 B.0-B.7) as the captions give them.
    const QStringList& ChannelNames() const { return LANChannelNames; }
    void SetChannelName(int line, const QString& name) { LANChannelNames[line] = name; }

    // Options (options window, settings file).
    int LanIndexBuf() const { return lan_index_buf; }
    void SetLanIndexBuf(int position) { lan_index_buf = position; }
    int LanMemSizeIndex() const { return lan_mem_size_index; }
    void SetLanMemSizeIndex(int index) { lan_mem_size_index = index; }
    int LanChExtSmpl() const { return lan_ch_ext_smpl; }
    void SetLanChExtSmpl(int line) { lan_ch_ext_smpl = line; }
    int LanUseChMask() const { return lan_use_ch_mask; }
    // Only eight lines exist; an older file's 511 means all of them.
    void SetLanUseChMask(int mask) { lan_use_ch_mask = static_cast<std::uint8_t>(mask & 0xFF); }
    bool BusAInverse() const { return LanBusAInverse; }
    void SetBusAInverse(bool on) { LanBusAInverse = on; }
    // Whether a search skips a run of equal bytes.
    bool PassGroupFind() const { return f_lan_pass_group_find; }
    void SetPassGroupFind(bool skip) { f_lan_pass_group_find = skip; }

    // The capture the next run takes: its rate, reading mode, samples and pretrigger samples.
    double SampleRate() const { return LANFs; }
    bool BufferMode() const { return LANBufMode; }
    std::int64_t BufferSize() const { return LANBufSize; }
    std::int64_t PreTrigger() const { return LANPreTrg; }
    void SetCapture(double rate, bool buffered, std::int64_t samples, std::int64_t preTrigger) {
        LANFs = rate;
        LANBufMode = buffered;
        LANBufSize = samples;
        LANPreTrg = preTrigger;
    }
    // Marker 1 or 2's time in the page's time unit.
    double MarkerTime(int marker) const { return marker == 1 ? LANMarker1Time : LANMarker2Time; }
    void SetMarkerTime(int marker, double t) { (marker == 1 ? LANMarker1Time : LANMarker2Time) = t; }
    // The sample of the last search hit (-1: none), and whether the next search starts at the data's start.
    std::int64_t FindIndex() const { return LANFindIndex; }
    void SetFindIndex(std::int64_t index) { LANFindIndex = index; }
    void SetViewFromStart(bool fromStart) { LANViewFromStart = fromStart; }
    // The bus value marker 1 stands on (bus A or B), as a search found it.
    void SetMarker1BusValue(bool busB, std::uint8_t value) { (busB ? MarkerBusB1 : MarkerBusA1) = value; }
    // How often the rate evaluation ran.
    int RateEvaluations() const { return EvaluationCount; }

    // Puts marker 1 (Marker = 1) or marker 2 on time T (seconds) of series Ch and brings it into view.
    void LANGotoTime(int Ch, int Marker, double T);
    // The window that shows time t of data from first to last, keeping the current span.
    void LANShowTimeWindow(double t, double first, double last);
    // Moves marker 1 or 2 onto chart time t and re-reads both markers.
    void LANPutMarker(int marker, double t);

signals:
    // A channel was renamed: windows with channel lists refill them (LANFillChannelCombo keeps selections).
    void ChannelNamesChanged();
    // Bus B's mode changed: generator, input or off.
    void BusBModeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The generator table's selection label and hint, in the language in use.
    void ShowGeneratorTableTexts();
    // srLAN_Ch00..srLAN_Ch15, then srLAN_ChAdd00..srLAN_ChAdd15.
    std::array<ChartSeries*, kLANSeriesCount> srLAN{};
    // A changed pulse count is applied once it has stood for a tick; a held shift button repeats its shift.
    QTimer* timerChangeUpPass = nullptr;
    QTimer* timerRepeatPatchShift = nullptr;

    // The generator's 1544 steps, bit n = output level of line B.n.
    std::array<std::uint8_t, GeneratorTableSize> GeneratorTable{};
    // The lines' names (0-7 A.0-A.7, 8-15 B.0-B.7) as the captions give them.
    QStringList LANChannelNames = LANDefaultChannelNames();

    // Options (options window, settings file).
    int lan_index_buf = 24;
    int lan_pre_trg_buf = 32;
    int lan_mem_size_index = 4;
    int lan_pre_trg_pipe_pr = 10;
    bool lan_avto_on_trigger = true;
    int lan_ch_ext_smpl = 0;
    std::uint8_t lan_use_ch_mask = 0xFF;
    bool f_lan_pass_group_find = true;
    bool LanBusAInverse = true; // bus A's lines come in reverse bit order (the newer device)

    // Page state.
    double LANFs = 1000000.0;
    bool LANBufMode = true;
    std::int64_t LANBufSize = LanBufferSamples;
    std::int64_t LANPreTrg = 0;
    bool LANEdgeChFromBusB = false;
    bool LANEdgeChBusAOnly = true;
    bool LANPassChBusAOnly = true;
    double LANMergePeriod = 1e-6;
    double LANTimeUnit = 1000000.0;
    double LANZoomFactor = 1.0;
    double LANMarker1Time = 0.0;
    double LANMarker2Time = 1543.0;
    std::int64_t LANFindIndex = -1;
    bool LANViewFromStart = false;
    bool LANViewFromMerge = false;
    bool LANMarkersScrolled = false;
    bool LANResizePending = true;
    bool LANMarkersUnplaced = true;
    std::uint8_t MarkerBusA1 = 0, MarkerBusA2 = 0, MarkerBusB1 = 0, MarkerBusB2 = 0;
    int EvaluationCount = 0; // how often the rate evaluation ran

    // The run and trigger buttons as their state and the message texts say.
    void ShowRunButton();
    void ShowTriggerButton();
    TfmMain* Frame() const;
    void BuildControls();
    // Releases the generator grid's edit button (running its click handler) when it is down.
    void EndGeneratorEdit();
    void SelectAllGeneratorSteps();
    void ConnectHandlers();
    void SetViewReadType(bool buf);
    void ApplyTypedRate();
    void ShowStopCodeMessage(std::uint16_t code);
    void ShowBuffered(std::shared_ptr<LanCapture> capture, bool useStart, bool fromBusData, double start);
    void ReleaseButton(QAbstractButton* button, const std::function<void()>& handler);
    void ShowMergeButtons(bool on);
    void PlaceMergeButtons();
    bool PassActive() const;
    double MarkerTimeAt(QLabel* line) const;
    double MarkerOnSample(double t) const;
    // Puts a marker the plot's edges have moved past back onto the edge, with the time there.
    void LANKeepMarkersInPlot(const QRect& plot);

    std::unique_ptr<Ui::LANInstrumentPage> ui_;
    std::array<QLabel*, 5> pcaInfo_{};
    std::array<QLabel*, 16> captionLabels_{};
    LanCaptureStore store_;
    std::shared_ptr<LanCapture> shownCapture_; // its buses are the store's bus A and B
    std::shared_ptr<LanCapture> mergeCapture_; // its buses are the store's merge A and B
    bool hasData_ = false;
    LanAcquisition acq_;
    StreamSilence stopSilence_; // the stream's silence when the user pressed Stop
    QLabel* readType_ = nullptr;
    QAction* patchItem_ = nullptr;
    bool ownMergeMode_ = false;     // merge mode of a page without a frame
    bool running_ = false;          // the Run button shows its running state
    QTimer* runProgress_ = nullptr; // refreshes the status bar while a stream runs
    std::uint32_t runStartTick_ = 0;
    bool runTriggerOn_ = false;    // the running capture waits for its trigger condition
    bool stopRequested_ = false;   // the user pressed Run again to stop the capture
    std::int64_t mergeOffset_ = 0; // merge capture's first sample, in samples after bus A's first
    int shiftTag_ = 0;             // timerRepeatPatchShift's Tag: 0 none, 1 left, 2 right
    QLabel* dragged_ = nullptr;
    int dragOrigin_ = 0;
    int scrollPosition_ = 0;
    std::unique_ptr<LanGeneratorEditor> generator_;
    std::unique_ptr<LanFindPanel> find_;
    std::unique_ptr<LanChannelCaptions> captions_;
    WindowDialogFolders folders_;
};

} // namespace quarvel

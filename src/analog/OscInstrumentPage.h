#pragma once

#include "analog/analog_page_common.h"
#include "analog/osc_process.h"
#include "analog/osc_run_cycle.h"
#include "device/osc_capture.h"
#include "device/usb_params.h"
#include "frame/ModePage.h"

#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class QBoxLayout;
class QFrame;
class QLabel;
class QMenu;
class QTimer;

namespace Ui {
class OscInstrumentPage;
}

namespace quarvel {

class Chart;
class ChartAxis;
enum class OscAxisMode;
class ChartSeries;
class TOscKnob;
class TfmFiltr;
struct SignalParamLabels;
class TfmMain;
class TfmOSC_Buzzer;
class ValueList;
struct OscDataRecord;
struct OscState;

// What the page asks of the acquisition layer; the program uses the device's workers, tests fakes.
struct OscAcquisition {
    // Starts one worker with the settings into a capture (reuse's memory when given); done runs on the main
    // thread with it when the worker has ended. False when no worker was started.
    std::function<bool(const OscPageSettings&, std::shared_ptr<OscCapture> reuse, OscDoneHandler done)> start;
    std::function<void()> stop;
    // A worker exists whose completion has not run yet, and whether it reads the buffer.
    std::function<bool()> running;
    std::function<bool()> runningBuffered;
    // Buffered reading in flight: reset the device and send a block rebuilt from the settings.
    std::function<void(const OscPageSettings&)> resend;
    // Decodes a buffered capture into its sample arrays.
    std::function<void(OscCapture&, bool trimToPowerOfTwo, bool filterCh1, bool filterCh2)> decode;
};

// The page's controls its handlers use most.
struct OscFrameControls {
    Chart* chOsc = nullptr;
    QLabel* imOscMarkerLine_1 = nullptr;
    QLabel* imOscMarkerLine_2 = nullptr;
    QLabel* imOscMarker_1 = nullptr;
    QLabel* imOscMarker_2 = nullptr;
    QLabel* imOscTriggerMarkerCh1 = nullptr;
    QLabel* imOscTriggerMarkerCh2 = nullptr;
    QLabel* imOscTriggerMarkerLineCh1 = nullptr;
    QLabel* imOscTriggerMarkerLineCh2 = nullptr;
    QLabel* imOscZeroCh1 = nullptr;
    QLabel* imOscZeroCh2 = nullptr;
    QLabel* imOscZeroChAB = nullptr;
    QLabel* lbOscMarker1Time = nullptr;
    QLabel* lbOscMarker1VoltA = nullptr;
    QLabel* lbOscMarker1VoltB = nullptr;
    QLabel* lbOscMarker2Sub1Time = nullptr;
    QLabel* lbOscMarker2Sub1VoltA = nullptr;
    QLabel* lbOscMarker2Sub1VoltB = nullptr;
    QLabel* lbOscMarker2Time = nullptr;
    QLabel* lbOscMarker2VoltA = nullptr;
    QLabel* lbOscMarker2VoltB = nullptr;
    TOscKnob* knOscCh1 = nullptr;
    TOscKnob* knOscCh2 = nullptr;
    TOscKnob* knOscTimeDiv = nullptr;
    QAbstractButton* sbOscModeCh1 = nullptr;
    QAbstractButton* sbOscModeCh2 = nullptr;
    QAbstractButton* sbOscOnCh1 = nullptr;
    QAbstractButton* sbOscOnCh2 = nullptr;
    QAbstractButton* sbOscRun = nullptr;
    QAbstractButton* sbOscRunSingle = nullptr;
    QFrame* pnOscSetup = nullptr;
    QFrame* pnOscSetupIn = nullptr;
    QFrame* pnOscSetupShow = nullptr;
    QFrame* pnOscViewReadType = nullptr;
    QBoxLayout* layOscPage = nullptr;
    QBoxLayout* layOscSetup = nullptr;
};

// The oscilloscope page: its controls (OscInstrumentPage.ui), the run cycle, the
// processing and plotting of each acquisition, the chart's overlays, read-outs and display modes.
class OscInstrumentPage : public ModePage, private OscRunHost {
    Q_OBJECT
public:
    explicit OscInstrumentPage(QWidget* parent = nullptr);
    ~OscInstrumentPage() override;

    Ui::OscInstrumentPage& ui() const { return *ui_; }
    const OscFrameControls& frameControls() const { return f_; }
    // What a data file keeps of the page (the remark is the frame's), and a data file's record shown as the
    // page was when it was saved.
    OscState DataFileState() const;
    void ShowFileRecord(const OscDataRecord& record);
    // The zero handles' right-click menus (pmOscZeroCh1, pmOscZeroCh2).
    QMenu* ZeroMenu(int channel) const { return zeroMenus_[static_cast<size_t>(channel - 1)].get(); }
    void SetAcquisition(OscAcquisition acquisition) { acq_ = std::move(acquisition); }
    OscRunCycle& RunCycle() { return cycle_; }

    Chart* PageChart() const override;
    QAbstractButton* CyclicRunButton() const override;
    std::vector<QAbstractButton*> RunButtons() const override;
    bool RunButtonDown() const override;
    QAbstractButton* CouplingButton(int channel) const override;
    // Both channels' volts knobs onto one position (the calibration window's range).
    void SetVoltsKnobs(int position);
    // The signal view the buttons show: Y/T, A/B or B/A.
    OscAxisMode ShownAxisMode() const;
    // The hidden button that opens the test window.
    QAbstractButton* TestButton() const;
    // The axis titles of chOsc are bold in the XY display modes.
    void PageShown() override;
    void AddStartupSteps(StartupSequence& sequence) override;
    void EditClear() override;
    void ApplyOptionLimits() override { knOscTimeDivChange(); }
    std::vector<OptionRow> Options() override;
    std::vector<SettingsRow> SettingsRows(PageSettingsPlace place) override;
    const TOscKnob* OptionsKnob() const override { return f_.knOscTimeDiv; }
    void RefreshUnitTexts() override { SetOscTimeUnit(OscTimeUnit); }
    int MinimumSetupWidth() const override;
    void ShowDisplayModeAgain() override;
    void RefreshStateTexts() override;

    // Display mode: 0 Y(t), 1 A as X against B, 2 B as X against A.
    int DisplayMode() const { return OscDisplayMode; }
    // Sets the mode the next display-mode step shows (the mode buttons' handlers show it at once).
    void SetDisplayMode(int mode) { OscDisplayMode = mode; }
    // The series of chOsc: channel A or B against time, and A against B.
    ChartSeries* ChannelSeries(int channel) const override { return channel == 1 ? srOsc_Ch1 : srOsc_Ch2; }
    ChartSeries* XYSeries() const override { return srAB; }
    // The run cycle's timers: the restart of a streamed cyclic run, the re-send of a changed setting.
    const QTimer* RunOscTimer() const { return timerRunOsc; }
    const QTimer* ResetOscTriggerTimer() const { return timerResetOscTrigger; }
    // The last measurement of channel 1 or 2 of the shown capture (data files keep it).
    const TRSignalParams& SignalParams(int channel) const {
        return channel == 1 ? SignalParamsCh1 : SignalParamsCh2;
    }
    void SetSignalParams(int channel, const TRSignalParams& params) {
        (channel == 1 ? SignalParamsCh1 : SignalParamsCh2) = params;
    }
    // A channel's trigger level in volts, and whether it follows the signal (else the screen).
    double TriggerLevel(int channel) const { return channel == 1 ? OscTriggerLevelCh1 : OscTriggerLevelCh2; }
    void SetTriggerLevel(int channel, double volts) {
        (channel == 1 ? OscTriggerLevelCh1 : OscTriggerLevelCh2) = volts;
    }
    bool SnapTriggerLevel(int channel) const {
        return channel == 1 ? f_snap_trigger_level_ch1 : f_snap_trigger_level_ch2;
    }
    void SetSnapTriggerLevel(int channel, bool toSignal) {
        (channel == 1 ? f_snap_trigger_level_ch1 : f_snap_trigger_level_ch2) = toSignal;
    }
    // The two markers' times in the page's time unit.
    std::array<double, 2> MarkerTimes() const { return {OscMarker1Time, OscMarker2Time}; }
    void SetMarkerTimes(double first, double second) {
        OscMarker1Time = first;
        OscMarker2Time = second;
    }
    // The reading limits the options set: the threshold position of the period knob and the streamed depth.
    int CountOscIndexBuf() const { return count_osc_index_buf; }
    void SetCountOscIndexBuf(int position) { count_osc_index_buf = position; }
    int CountOscSamplePipe() const { return count_osc_sample_pipe; }
    void SetCountOscSamplePipe(int samples) { count_osc_sample_pipe = samples; }
    int CountOscPassSampleBuf() const { return count_osc_pass_sample_buf; }
    int CountOscPassSamplePipe() const { return count_osc_pass_sample_pipe; }
    // Whether channel A / B is switched on, and whether the next start reads the buffer.
    bool ChannelOn(int channel) const { return channel == 1 ? OscChOnCh1 : OscChOnCh2; }
    bool BufferMode() const { return OscBufMode; }
    void SetBufferMode(bool buffered) { OscBufMode = buffered; }
    double ZoomFactor() const { return OscZoomFactor; }
    // What the next repaint of chOsc is to place again (a loaded file asks for it).
    AnalogRelayoutFlags& RelayoutFlags() { return Flags; }

    // Run cycle.
    void sbOscRunClick();
    void sbOscRunSingleClick();
    void timerRunOscTimer();
    void timerResetOscTriggerTimer();
    // The completion of a worker with the capture it filled.
    void OscReadDone(std::shared_ptr<OscCapture> capture);
    void OscProcessAndPlot();
    // The capture the page shows: the last one a run delivered and plotted, or the one a data file gave
    // (parameters only). Null before either.
    std::shared_ptr<const OscCapture> ShownCapture() const { return shownCapture_; }
    // Makes capture the shown one; the previous one's memory serves the next run when nobody else holds it.
    void ShowCapture(std::shared_ptr<OscCapture> capture);
    // The sample period of the shown capture (0 without one).
    double ShownSamplePeriod() const { return shownCapture_ ? shownCapture_->params.OscSamplePeriod : 0.0; }
    // Whether channel A / B took part in the shown capture.
    std::array<bool, 2> ShownChannelsOn() const;
    // The filter curves of the two channels, shared with the spectrum page (the page's own until then).
    void SetFilterCurves(std::shared_ptr<TRFilterCurves> curves);
    TRFilterCurves& FilterCurves() const { return *curves_; }
    void OscAutoRangeCh1(const ValueList& values, ChartAxis& axis);
    void OscAutoRangeCh2(const ValueList& values, ChartAxis& axis);
    // The mean, AC level and frequency read-outs of the page, after the sound alarms have had their say.
    void ShowSignalParams();
    SignalParamLabels SignalLabels() const;
    // The window of the sound alarms and the filter-curve editor; either may be null.
    void SetAlarmWindow(TfmOSC_Buzzer* alarms);
    void SetFilterEditor(TfmFiltr* editor);
    void OscApplySettings(bool force);
    // The page's controls as the parameter-block builder reads them.
    OscPageSettings GatherSettings() const;

    // Controls.
    void knOscCh1Change();
    void knOscCh2Change();
    void knOscTimeDivChange();
    void sbOscOnCh1Click();
    void sbOscOnCh2Click();
    void cbOscZoomChange();
    void sbOscZoomInClick();
    void sbOscZoomOutClick();
    void sbOscZoomUndoClick();
    void scbrOscScroll(int scrollPos);
    void sbOscTriggerOnClick();
    void sbOscTriggerSourceCh1Click(QAbstractButton* sender);
    // Returns whether the key goes into the edit.
    bool edOscTriggerDifKeyPress(QChar key);
    void spbtOscFiltrationSetCh1Click();
    void spbtOscFiltrationSetCh2Click();
    void sbOscAvtoRangeCh1Click();
    void sbOscAvtoRangeCh2Click();
    void spbtnDPCH1Click();
    void spbtnDPCH2Click();
    void lsbOscSetupHideClick();
    void lsbOscSetupShowClick();
    void pnOscViewReadTypeDblClick();

    // Chart overlays, axes and display modes.
    void chOscAfterDraw();
    void chOscResize();
    void chOscMouseMove(int x, int y);
    void imOscZeroCh1MouseDown(QLabel* handle, QPoint p);
    void imOscZeroCh1MouseMove(QLabel* handle, QPoint p);
    void imOscZeroCh1MouseUp(QLabel* handle);
    void miOscZeroCh1_10Click(int tag);
    void miOscZeroCh2_10Click(int tag);
    void imOscTriggerMarkerCh1MouseDown(QLabel* head, QPoint p);
    void imOscTriggerMarkerCh1MouseMove(QLabel* head, QPoint p);
    void imOscTriggerMarkerCh1MouseUp(QLabel* head);
    void imOscMarker_1MouseDown(QLabel* head, QPoint p);
    void imOscMarker_1MouseMove(QLabel* head, QPoint p);
    void imOscMarker_1MouseUp(QLabel* head);
    void sbYtoTClick();
    void sbAtoBClick();
    void sbBtoAClick();
    void OscSetAxes();
    void OscShowMarkerValues();
    double GetOscTimeUnit() const { return OscTimeUnit; }
    void SetOscTimeUnit(double unit);
    double OscMaxX() const;
    double OscMinX() const;
    void CopyAxisSettings(const ChartAxis& source);
    // The Y/T time axis kept while an XY mode shows volts on the bottom axis (OscSavedTimeAxis).
    const ChartAxis& OscSavedTimeAxis() const { return *savedTimeAxis_; }

    int WaitResetTrigger() const { return cycle_.waitResetTrigger; }
    void SetWaitResetTrigger(int ms);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Display mode: 0 Y(t), 1 A as X against B, 2 B as X against A.
    int OscDisplayMode = 0;
    // The series of chOsc.
    ChartSeries* srOsc_Ch1 = nullptr;
    ChartSeries* srOsc_Ch2 = nullptr;
    ChartSeries* srAB = nullptr;

    // The run cycle's timers: the restart of a streamed cyclic run, the re-send of a changed setting.
    QTimer* timerRunOsc = nullptr;
    QTimer* timerResetOscTrigger = nullptr;

    // The last measurement of each channel of the shown capture (data files keep it).
    TRSignalParams SignalParamsCh1;
    TRSignalParams SignalParamsCh2;

    // Options (options window, settings file).
    int count_osc_index_buf = 0;
    int count_osc_sample_pipe = 8192;
    int count_osc_pass_sample_buf = 100;
    int count_osc_pass_sample_pipe = 100;
    bool f_snap_trigger_level_ch1 = false;
    bool f_snap_trigger_level_ch2 = false;
    bool osc_force_small_buf = false;
    bool osc_disable_average = true;
    bool osc_avto_on_flt = true;
    bool osc_avto_on_trigger = true;

    // Page state.
    bool OscChOnCh1 = true;
    bool OscChOnCh2 = false;
    double OscKnobPeriod = 5e-6;
    bool OscBufMode = false;
    int OscSampleCount = 8192;
    int OscPassCount = 100;
    double OscZoomFactor = 1.0;
    double OscTriggerDif = 0.5;
    std::uint8_t DPMode = 255;
    double OscTimeUnit = 1000.0;
    double OscPrevZoomFactor = 1.0;
    double OscMarker1Time = 0.0;
    double OscMarker2Time = 40.96;
    double OscTriggerLevelCh1 = 2.0;
    double OscTriggerLevelCh2 = -2.0;
    int OscPrevDisplayMode = 0;
    float OscCursorX = 0.0f;
    float OscCursorY = 0.0f;
    AnalogRelayoutFlags Flags;

    bool startRefused_ = false; // the last start found no device: the run's end says so
    // A triggered acquisition that has not completed well after its capture time waits for a trigger the
    // signal does not give: the status bar says so until the acquisition completes.
    QTimer* triggerWaitTimer_ = nullptr;
    bool waitingForTrigger_ = false;
    void TriggerWaitTimeout();
    QString RunStatus() const;
    // OscRunHost
    bool StartWorker() override;
    void StopWorker() override;
    bool WorkerRunning() const override;
    bool WorkerBuffered() const override;
    bool NextStartBuffered() const override { return OscBufMode; }
    bool TriggerOn() const override;
    std::uint32_t AcqStartTick() const override;
    void ResendParams() override;
    void DecodeBuffer() override;
    void ProcessAndPlot() override { OscProcessAndPlot(); }
    void LockUi() override;
    void UnlockUi() override;
    void ArmRunTimer(bool on) override;
    void ArmResetTimer(bool on) override;
    void RunStateChanged() override;

    // The main window holding the page; null for a page on its own.
    TfmMain* Frame() const;
    void FindFrameControls();
    void ShowRunButtons();
    void ShowTriggerButton();
    QTimer* RunTimer();
    QTimer* ResetTimer();
    void OscAutoRange(int channel, const ValueList& values, ChartAxis& axis);
    void ChannelSwitched(int channel);
    void PhosphorClicked(int channel);
    void ShowXYMode(int mode);
    void ZeroSplit(int channel, int tag);
    ChartAxis& ChannelAxis(int channel);
    void SetUpOverlays();
    void SetUpKnobs();
    void ConnectHandlers();
    void PlaceTriggerLine(QLabel* line, QLabel* head, double level, ChartAxis& axis);
    bool AnyRunRed() const;

    OscFrameControls f_;
    std::unique_ptr<Ui::OscInstrumentPage> ui_;
    QPointer<TfmOSC_Buzzer> alarms_;
    QPointer<TfmFiltr> filterEditor_;
    ReadingModeLabel readingMode_; // lbOscViewReadType
    OscRunCycle cycle_{*this};
    OscAcquisition acq_;
    std::shared_ptr<OscCapture> shownCapture_;   // plotted
    std::shared_ptr<OscCapture> arrivedCapture_; // delivered, not yet plotted
    std::shared_ptr<OscCapture> spareCapture_;   // memory for the next run
    std::uint32_t acqStartTick_ = 0;             // AcqStartTick of the last block built
    std::shared_ptr<TRFilterCurves> curves_ = std::make_shared<TRFilterCurves>();
    std::unique_ptr<ChartAxis> savedTimeAxis_;        // OscSavedTimeAxis
    std::array<std::unique_ptr<QMenu>, 2> zeroMenus_; // pmOscZeroCh1, pmOscZeroCh2
    bool workerLive_ = false;     // a worker was started and its completion has not run yet
    bool workerBuffered_ = false; // the reading mode that worker was started with
    int scrollPosition_ = 0;      // scbrOsc's position and page size (0 .. 10000)
    int scrollPage_ = 10000;
    // The overlay being dragged, from its press to its release (none otherwise), and where the press was.
    QLabel* dragged_ = nullptr;
    QPoint dragOrigin_;
};

// The period knob's positions as scale lines.
QStringList OscTimeDivScaleCode();

} // namespace quarvel

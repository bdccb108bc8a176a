#pragma once

#include "analog/rec_markers.h"
#include "device/rec_store.h"
#include "device/usb_params.h"
#include "device/usb_workers.h"
#include "frame/ModePage.h"
#include "platform/chart/chart.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <array>
#include <functional>
#include <memory>

class QAbstractButton;
class QBoxLayout;
class QFrame;
class QLabel;
class QTableWidget;
class QMenu;
class QTimer;

namespace Ui {
class RecInstrumentPage;
}

namespace quarvel {

class TfmMain;
class TOscKnob;
struct RecDataRecord;
struct RecorderState;

// The page's controls its handlers use most.
struct RecFrameControls {
    QLabel* imRecMarkerLine_1 = nullptr;
    QLabel* imRecMarkerLine_2 = nullptr;
    QLabel* imRecMarker_1 = nullptr;
    QLabel* imRecMarker_2 = nullptr;
    QLabel* imRecZeroCh1 = nullptr;
    QLabel* imRecZeroCh2 = nullptr;
    QLabel* lbRecMarker1Time = nullptr;
    QLabel* lbRecMarker1VoltA = nullptr;
    QLabel* lbRecMarker1VoltB = nullptr;
    QLabel* lbRecMarker2Sub1Time = nullptr;
    QLabel* lbRecMarker2Sub1VoltA = nullptr;
    QLabel* lbRecMarker2Sub1VoltB = nullptr;
    QLabel* lbRecMarker2Time = nullptr;
    QLabel* lbRecMarker2VoltA = nullptr;
    QLabel* lbRecMarker2VoltB = nullptr;
    QLabel* lbRecRunTime = nullptr;
    QLabel* lbRecUmaxCh1 = nullptr;
    QLabel* lbRecUmaxCh2 = nullptr;
    QLabel* lbRecUminCh1 = nullptr;
    QLabel* lbRecUminCh2 = nullptr;
    QLabel* lbRecUsrCh1 = nullptr;
    QLabel* lbRecUsrCh2 = nullptr;
    Chart* chRec = nullptr;
    TOscKnob* knRecCh1 = nullptr;
    TOscKnob* knRecCh2 = nullptr;
    TOscKnob* knRecTimeDiv = nullptr;
    QBoxLayout* layRecPage = nullptr;
    QBoxLayout* layRecSetup = nullptr;
    QFrame* pnRecSetup = nullptr;
    QFrame* pnRecSetupShow = nullptr;
    QAbstractButton* sbRecModeCh1 = nullptr;
    QAbstractButton* sbRecModeCh2 = nullptr;
    QAbstractButton* sbRecOnCh1 = nullptr;
    QAbstractButton* sbRecOnCh2 = nullptr;
    QAbstractButton* sbRecRun = nullptr;
    QTableWidget* sgRecMarker = nullptr;
};

// A started recording: the worker the page holds while it runs (none from a fake) and what the run was built
// with (RecFastMode, RecRealPeriod).
struct RecRun {
    TWaitRecPipeThread* worker = nullptr;
    RecParamsResult params;
};

// What the page asks of the acquisition layer; the program uses the device's recorder worker, tests fakes.
struct RecAcquisition {
    // Starts a recording into the store; progress and done (with RecStopCode) run on the main thread.
    std::function<RecRun(const RecPageSettings&, const RecRunOptions&, RecPointStore&,
                         std::function<void()> progress, RecDoneHandler done)>
        start;
    // Ends the running worker (null once it is gone).
    std::function<void(TWaitRecPipeThread*)> stop;
    // RecCaptureDone of the running worker (null once it is gone).
    std::function<bool(const TWaitRecPipeThread*)> captureDone;
    // How long the running worker's stream has brought nothing (null once it is gone).
    std::function<StreamSilence(const TWaitRecPipeThread*)> silence;
};

// One channel of the store as a chart series shows it: the points published to the main thread.
class RecSeriesSource final : public SeriesSource {
public:
    RecSeriesSource(const RecPointStore& store, int channel) : store_(store), channel_(channel) {}
    void SetShown(std::int64_t count) { shown_ = count; }
    std::int64_t Count() const override { return store_.ChannelOn(channel_) ? shown_ : 0; }
    double X0() const override { return store_.OffsetDays(channel_); }
    double Step() const override { return store_.StepDays(); }
    double Y(std::int64_t i) const override { return store_.Channel(channel_).Value(i); }
    void MinMax(std::int64_t first, std::int64_t last, double& minimum, double& maximum) const override {
        store_.Channel(channel_).MinMax(first, last, minimum, maximum);
    }

private:
    const RecPointStore& store_;
    int channel_;
    std::int64_t shown_ = 0;
};

// The recorder page: run cycle, knobs, time axis, overlays, read-outs and the user markers.
class RecInstrumentPage : public ModePage {
    Q_OBJECT
public:
    explicit RecInstrumentPage(QWidget* parent = nullptr);
    ~RecInstrumentPage() override;

    Ui::RecInstrumentPage& ui() const { return *ui_; }
    const RecFrameControls& frameControls() const { return f_; }
    // What a data file keeps of the page (the remark is the frame's), and a data file's record shown as the
    // page was when it was saved: the markers of the page go, the file's come.
    RecorderState DataFileState() const;
    void ShowFileRecord(const RecDataRecord& record);
    // The series of chRec.
    QTableWidget* HeaderedGrid() const override { return f_.sgRecMarker; }
    ChartSeries* ChannelSeries(int channel) const override { return channel == 1 ? srRec_Ch1 : srRec_Ch2; }
    // The run cycle's timers: the next step of a run, the check for a recording that stopped moving, and the
    // screen frame that new points wait for when the last ones were shown less than a frame ago.
    const QTimer* RunRecTimer() const { return timerRunRec; }
    const QTimer* RecStallPosTimer() const { return timerRecStallPos; }
    const QTimer* RecFrameTimer() const { return timerRecFrame; }
    // Whether channel A / B is switched on.
    bool ChannelOn(int channel) const { return channel == 1 ? RecChOnCh1 : RecChOnCh2; }
    // The period the points of the recording shown are apart, in seconds.
    double RealPeriod() const { return RecRealPeriod; }
    void SetRealPeriod(double seconds) { RecRealPeriod = seconds; }
    // The two markers' times (days).
    std::array<double, 2> MarkerTimes() const { return {RecMarker1Time, RecMarker2Time}; }
    // The next repaint places the axes and overlays again, the markers at the plot's edges.
    void RequestRelayout() { RecAxisChanged = RecMarkersToEdges = RecRelayout = true; }

    void SetAcquisition(RecAcquisition acquisition) { acq_ = std::move(acquisition); }
    // What the page last put in the frame's status bar about its run.
    const QString& RunStatusText() const { return runStatus_; }
    // Looks whether the running stream still brings data, and says so in the status bar when it does not.
    void WatchStreamSilence();
    Chart* PageChart() const override;
    std::vector<OptionRow> Options() override;
    std::vector<SettingsRow> SettingsRows(PageSettingsPlace place) override;
    QAbstractButton* CyclicRunButton() const override;
    bool RunButtonDown() const override;
    QAbstractButton* CouplingButton(int channel) const override;
    void AddStartupSteps(StartupSequence& sequence) override;
    void RefreshUnitTexts() override;
    const TOscKnob* OptionsKnob() const override { return f_.knRecTimeDiv; }
    // The marker times follow rec_time_in_us.
    void OptionsClosed() override;
    void ApplyOptionLimits() override { knRecTimeDivChange(); }
    // The recorder's series show its point store, which clearing the series alone leaves as it was.
    void EditClear() override;
    void PageShown() override;
    void RefreshStateTexts() override;

    // Run cycle.
    void sbRecRunClick();
    void timerRunRecTimer();
    void RecReadDone(const RecRunResult& result);
    // The worker published points: they are shown now, or at the end of the frame when points were shown
    // within it.
    void RecProgress();
    void timerRecFrameTimer();
    void SyncShowProgress();
    bool Recording() const { return workerLive_ || runPending_; }

    // Settings and time axis.
    void knRecTimeDivChange();
    void knRecCh1Change();
    void knRecCh2Change();
    void sbRecOnCh1Click();
    void sbRecOnCh2Click();
    void cbRecZoomChange();
    void sbRecZoomInClick();
    void sbRecZoomOutClick();
    void sbRecZoomUndoClick();
    void scbrRecScroll(int scrollPos);
    void timerRecStallPosTimer();
    void RecFollowTimeAxis(bool follow, bool restore);
    double RecDataEnd() const;

    // Overlays and read-outs. The scroll bar, the zero handles, the markers and their read-outs follow the
    // axes and the data where those change, never from within the chart's paint: moving a widget there would
    // paint the page a second time.
    void RecPlaceOverlays();
    void chRecAfterDraw();
    void chRecResize();
    void RecShowMarkerValues();
    void imRecZeroCh1MouseDown(QLabel* handle, QPoint p);
    void imRecZeroCh1MouseMove(QLabel* handle, QPoint p);
    void imRecZeroCh1MouseUp(QLabel* handle);
    void miRecZeroCh1_10Click(int tag);
    void miRecZeroCh2_10Click(int tag);
    void imRecMarker_1MouseDown(QLabel* head, QPoint p);
    void imRecMarker_1MouseMove(QLabel* head, QPoint p);
    void imRecMarker_1MouseUp(QLabel* head);
    void lsbRecSetupHideClick();
    void lsbRecSetupShowClick();
    void pnRecShowSignalDblClick();

    // User markers.
    RecMarkerTable& Markers() { return markers_; }
    void RecMarkerMouseDown(QLabel* head, QPoint p, Qt::MouseButton button);
    void RecMarkerMouseMove(QLabel* head, QPoint p);
    void RecMarkerMouseUp(QLabel* head);
    void sgRecMarkerClick();
    void sgRecMarkerDblClick();
    void sgRecMarkerKeyDown(int key);
    void sgRecMarkerMouseDown(QPoint p, Qt::MouseButton button);
    void miRecMarkerDelAllClick();
    void miRecMarkerAddClick();
    void miRecMarkerDelClick();
    void miRecMarkerRemClick();
    void miRecMarkerColorClick();
    void miMarkerDelClick();
    void miMarkerRemClick();
    void miMarkerColorClick();
    QMenu* MarkerGridMenu() const { return gridMenu_.get(); } // pmRecMarker
    QMenu* MarkerHeadMenu() const { return headMenu_.get(); } // pmMarker

    // The recording: the store, and the series' view of it (for data files and exports).
    RecPointStore& Store() { return store_; }
    // Shows what the store holds (after loading a file into it).
    void ShowStore(double realPeriod);
    void ClearRecording();

    int CountRecIndexDisable() const { return count_rec_index_disable; }
    void SetCountRecIndexDisable(int v);
    int CountRecIndexHide() const { return count_rec_index_hide; }
    void SetCountRecIndexHide(int v);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The series of chRec.
    ChartSeries* srRec_Ch1 = nullptr;
    ChartSeries* srRec_Ch2 = nullptr;
    // The run cycle's timers: the next step of a run, the check for a recording that stopped moving, and the
    // screen frame that new points wait for when the last ones were shown less than a frame ago.
    QTimer* timerRunRec = nullptr;
    QTimer* timerRecStallPos = nullptr;
    QTimer* timerRecFrame = nullptr;

    // Options.
    int count_rec_index_disable = 32;
    int count_rec_index_hide = 18;
    bool rec_disable_average = false;
    bool rec_scale_by_Td = true;
    bool rec_ask_marker_color = true;
    bool rec_ask_marker_coment = true;
    bool rec_fast_calc = true;
    bool rec_draw_no_all_points = true;
    bool rec_hide_time = false;
    bool rec_block_reading = true;
    bool rec_dynamic_mem = true;
    bool rec_time_in_us = false;

    // Page state.
    bool RecChOnCh1 = true;
    bool RecChOnCh2 = false;
    double RecSamplePeriod = 0.001;
    double RecRealPeriod = 0.001;
    // The rates above which points are averaged and above which a block is read (from the options).
    double RecRateThresholdAvg = 200000.0;
    double RecRateThresholdFast = 200000.0;
    double RecZoomFactor = 1.0;
    double RecMarker1Time = 0.0;
    double RecMarker2Time = 0.1 / 86400.0;
    double RecStallAxisMin = 0.0;
    double RecStallAxisMax = 0.0;
    bool RecAxisChanged = false;
    bool RecRelayout = true;
    bool RecZeroCh1Moved = false;
    bool RecZeroCh2Moved = false;
    bool RecMarkersToEdges = true;
    // The memory a recording may take (0: half of the physical memory).
    std::uint64_t memoryBudget = 0;

    TfmMain* Frame() const;
    void FindFrameControls();
    QTimer* RunTimer();
    QTimer* StallTimer();
    void SetUpControls();
    void SizeMarkerGrid();
    void SetUpOverlays();
    void SetUpMarkers();
    void ConnectHandlers();
    void ChannelSwitched(int channel);
    void ZeroSplit(int channel, int tag);
    void ShowRunButton(bool red);
    void EnableRunControls(bool on);
    void ShowStatistics();
    void EndRun();
    void UpdateShownCounts(std::int64_t count);
    QString TimeText(double days) const;
    RecPageSettings GatherSettings() const;
    RecRunOptions GatherRunOptions() const;
    ChartAxis& ChannelAxis(int channel);

    RecFrameControls f_;
    std::unique_ptr<Ui::RecInstrumentPage> ui_;
    RecAcquisition acq_;
    QPointer<TWaitRecPipeThread> worker_; // the running recording's, until its completion
    RecPointStore store_;
    RecSeriesSource source1_{store_, 1};
    RecSeriesSource source2_{store_, 2};
    RecMarkerTable markers_;
    QTimer* elapsedTimer_ = nullptr; // the wall-clock time while a fast block is read
    std::uint32_t elapsedStart_ = 0;
    QTimer* silenceTimer_ = nullptr; // looks at the running stream's silence
    StreamSilence stopSilence_;      // the stream's silence when the user pressed Stop
    QString runStatus_;
    void ShowRunStatus(const QString& text);
    std::array<std::unique_ptr<QMenu>, 2> zeroMenus_; // pmRecZeroCh1, pmRecZeroCh2
    std::unique_ptr<QMenu> gridMenu_;                 // pmRecMarker
    std::unique_ptr<QMenu> headMenu_;                 // pmMarker
    bool workerLive_ = false; // a worker was started and its completion has not run yet
    bool runPending_ = false; // Run pressed, the start timer not yet fired
    bool red_ = false;        // the Run button shows Stop
    int scrollPosition_ = 0;
    std::int64_t shownCount_ = 0;  // points per channel the series show
    bool progressWaiting_ = false; // points published while the frame timer ran
    // What the overlays were last placed for: a paint that finds the chart otherwise (a layout change no
    // handler saw) has them placed again after it.
    struct PlacedFor {
        QRect plot;
        double lo = 0.0, hi = 0.0, left = 0.0, right = 0.0;
        bool operator==(const PlacedFor&) const = default;
    };
    PlacedFor PlacedNow() const;
    PlacedFor placedFor_;
    bool placePending_ = false;
    QLabel* dragged_ = nullptr;
    QPoint dragOrigin_;
    bool gridGuard_ = false; // the grid's row changes from a drag: its click must not scroll the chart
};

} // namespace quarvel

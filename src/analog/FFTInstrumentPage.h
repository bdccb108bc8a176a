#pragma once

#include "analog/analog_page_common.h"
#include "analog/osc_run_cycle.h"
#include "device/fft_spectrum.h"
#include "device/osc_capture.h"
#include "device/spectrum_data.h"
#include "device/usb_params.h"
#include "frame/ModePage.h"
#include "language/message_texts.h"

#include <QPoint>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class QLabel;
class QTimer;

namespace Ui {
class FFTInstrumentPage;
}

namespace quarvel {

struct FFTDataRecord;
struct SpectrumState;
class ChartAxis;
class TOscKnob;
class TfmFiltr;
class TfmMain;
class TfmOSC_Buzzer;
struct SignalParamLabels;

// What the spectrum page asks of the acquisition layer; the program uses the device's workers, tests fakes.
struct FFTAcquisition {
    // Starts one worker with the settings into a capture (reuse's memory when given); done runs on the main
    // thread with it when the worker has ended. False when no worker was started.
    std::function<bool(const FFTPageSettings&, std::shared_ptr<OscCapture> reuse, OscDoneHandler done)> start;
    std::function<void()> stop;
    // The worker just started reads the buffer.
    std::function<bool()> runningBuffered;
    // Decodes a buffered capture into its sample arrays, each channel trimmed to a power of two.
    std::function<void(OscCapture&)> decode;
};

// The spectrum analyser page: its controls (FFTInstrumentPage.ui), the run cycle, the
// spectrum and its figures, the frequency axis, the markers and their read-outs.
class FFTInstrumentPage : public ModePage, private OscRunHost {
    Q_OBJECT
public:
    explicit FFTInstrumentPage(QWidget* parent = nullptr);
    ~FFTInstrumentPage() override;

    Ui::FFTInstrumentPage& ui() const { return *ui_; }
    // The series of chFFT.
    ChartSeries* ChannelSeries(int channel) const override { return channel == 1 ? srFFT_Ch1 : srFFT_Ch2; }
    // The restart of a streamed cyclic run.
    const QTimer* RunFFTTimer() const { return timerRunFFT; }
    // The linear amplitude spectrum of channel 1 or 2 in volts (SpectrumArraySize bins); bin i at i x Fs / N.
    // A loaded file writes it.
    std::vector<double>& Spectrum(int channel) { return channel == 1 ? SpectrumCh1 : SpectrumCh2; }
    const std::vector<double>& Spectrum(int channel) const {
        return channel == 1 ? SpectrumCh1 : SpectrumCh2;
    }
    // N of the spectrum each channel's array holds (0: none).
    const std::array<int, 2>& SpectrumCount() const { return FFTSpectrumCount; }
    void SetSpectrumCount(int channel, int n) { FFTSpectrumCount[static_cast<size_t>(channel - 1)] = n; }
    // The window function the shown spectra were computed with (item of cbFFTWinParam); none for a file's
    // spectra that do not say.
    std::optional<int> ShownSpectrumWindow() const { return SpectrumWindow; }
    void SetShownSpectrumWindow(std::optional<int> window) { SpectrumWindow = window; }
    // The figures of the spectra shown and the channels' measurement (data files keep them).
    const TRFFTResults& Results() const { return FFTResults; }
    void SetResults(const TRFFTResults& results) { FFTResults = results; }
    const TRSignalParams& SignalParams(int channel) const {
        return channel == 1 ? SignalParamsCh1 : SignalParamsCh2;
    }
    void SetSignalParams(int channel, const TRSignalParams& params) {
        (channel == 1 ? SignalParamsCh1 : SignalParamsCh2) = params;
    }
    bool DisableAverage() const { return fft_disable_average; }
    void SetDisableAverage(bool off) { fft_disable_average = off; }
    // Whether channel A / B is switched on; the reading mode and samples of the next start.
    bool ChannelOn(int channel) const { return channel == 1 ? FFTChOnCh1 : FFTChOnCh2; }
    bool BufferMode() const { return FFTBufMode; }
    int SampleCount() const { return FFTSampleCount; }
    // The fundamental's frequency the distortion figures take, in Hz.
    double KniFrequency() const { return FFTKNIFreq; }
    // The two markers' frequencies in the page's frequency unit.
    std::array<double, 2> MarkerFrequencies() const { return {FFTMarker1Freq, FFTMarker2Freq}; }
    void SetMarkerFrequencies(double first, double second) {
        FFTMarker1Freq = first;
        FFTMarker2Freq = second;
    }
    // The page as a data file keeps it, gathered from its controls, chart and spectra (the remark aside).
    SpectrumState DataFileState() const;
    // A data file's record shown as the page was when it was saved (the remark is the frame's).
    void ShowFileRecord(const FFTDataRecord& record);
    // What the next repaint of chFFT is to place again (a loaded file asks for it).
    AnalogRelayoutFlags& RelayoutFlags() { return Flags; }

    void SetAcquisition(FFTAcquisition acquisition) { acq_ = std::move(acquisition); }
    OscRunCycle& RunCycle() { return cycle_; }

    Chart* PageChart() const override;
    QAbstractButton* CyclicRunButton() const override;
    std::vector<QAbstractButton*> RunButtons() const override;
    bool RunButtonDown() const override;
    QAbstractButton* CouplingButton(int channel) const override;
    void AddStartupSteps(StartupSequence& sequence) override;
    void EditClear() override;
    void ApplyOptionLimits() override { knFFTFrecDivChange(); }
    std::vector<OptionRow> Options() override;
    std::vector<SettingsRow> SettingsRows(PageSettingsPlace place) override;
    const TOscKnob* OptionsKnob() const override;
    void RefreshUnitTexts() override { SetFFTFreqUnit(FFTFreqUnit); }
    MessageTextId ChannelUnit(int channel) const override { return ScaleUnit(channel); }
    void RefreshStateTexts() override;

    // The window of the sound alarms and the filter-curve editor; either may be null.
    void SetAlarmWindow(TfmOSC_Buzzer* alarms);
    void SetFilterEditor(TfmFiltr* editor);
    SignalParamLabels SignalLabels() const;

    // Run cycle.
    void sbFFTRunClick();
    void sbFFTRunSingleClick();
    void timerRunFFTTimer();
    // The completion of a worker with the capture it filled.
    void FFTReadDone(std::shared_ptr<OscCapture> capture);
    // The capture whose spectrum the page shows: the last one a run delivered, or one a data file gave
    // (parameters only). Null before either.
    std::shared_ptr<const OscCapture> ShownCapture() const { return shownCapture_; }
    // Makes capture the shown one; the previous one's memory serves the next run when nobody else holds it.
    void ShowCapture(std::shared_ptr<OscCapture> capture);
    // The sample rate of the shown capture (0 without one).
    double FFTSampleRate() const { return shownCapture_ ? shownCapture_->params.FFTSampleRate : 0.0; }
    // Whether channel A / B took part in the shown capture.
    std::array<bool, 2> ShownChannelsOn() const {
        if (!shownCapture_) return {false, false};
        return {shownCapture_->params.AcqCh1On, shownCapture_->params.AcqCh2On};
    }
    // The filter curves of the two channels, shared with the oscilloscope page (the page's own until then).
    void SetFilterCurves(std::shared_ptr<TRFilterCurves> curves);
    TRFilterCurves& FilterCurves() const { return *curves_; }
    // The page's controls as the parameter-block builder reads them.
    FFTPageSettings GatherSettings() const;

    // Spectrum: a full computation, a plot again only (redrawOnly), or the figures again over the kept
    // spectra (keepSpectrum). Public for the data-file reader.
    void FFTCalcSpectrum(bool redrawOnly, bool keepSpectrum);

    // Controls.
    void knFFTFrecDivChange();
    void knFFTCh1Change();
    void knFFTCh2Change();
    void sbFFTOnCh1Click();
    void sbFFTOnCh2Click();
    void cbFFTZoomChange();
    void sbFFTZoomInClick();
    void sbFFTZoomOutClick();
    void sbFFTZoomUndoClick();
    void scbrFFTScroll(int scrollPos);
    void sbFFTFrecLogClick();
    void spbtFFTCh1dBClick();
    void spbtFFTCh2dBClick();
    void spbtFFTCh10dBClick();
    void spbtFFTCh20dBClick();
    // Returns whether the key goes into the edit.
    bool edFFTKNIFKeyPress(QChar key);
    void cbFFTKNIMaxClick();
    void spbtFFTFiltrationSetCh1Click();
    void spbtFFTFiltrationSetCh2Click();
    void pnFFTViewReadTypeDblClick();
    void lsbFFTSetupHideClick();
    void lsbFFTSetupShowClick();

    // Chart, axis, markers.
    void FFTSetAxes();
    void chFFTResize();
    void chFFTAfterDraw();
    void imFFTMarker_1MouseDown(QLabel* head, QPoint p);
    void imFFTMarker_1MouseMove(QLabel* head, QPoint p);
    void imFFTMarker_1MouseUp(QLabel* head);
    void FFTShowMarkerValues();
    double GetFFTFreqUnit() const { return FFTFreqUnit; }
    void SetFFTFreqUnit(double unit);
    double FFTMaxX() const;
    // Raises both re-layout requests (a loaded file replaced the chart's contents).
    void RequestRelayout();

    int CountFftIndexBuf() const { return count_fft_index_buf; }
    void SetCountFftIndexBuf(int v) { count_fft_index_buf = FFTClampIndexBuf(v); }
    int CountFftSamplePipe() const { return count_fft_sample_pipe; }
    void SetCountFftSamplePipe(int v) { count_fft_sample_pipe = FFTClampPipeSize(v); }
    int FftCountKniHam() const { return fft_count_kni_ham; }
    void SetFftCountKniHam(int v) { fft_count_kni_ham = FFTClampHarmonics(v); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The series of chFFT.
    ChartSeries* srFFT_Ch1 = nullptr;
    ChartSeries* srFFT_Ch2 = nullptr;
    // The restart of a streamed cyclic run.
    QTimer* timerRunFFT = nullptr;
    // The linear amplitude spectrum of channel A and B in volts (SpectrumArraySize bins); bin i at i x Fs /
    // N.
    std::vector<double> SpectrumCh1 = std::vector<double>(SpectrumArraySize);
    std::vector<double> SpectrumCh2 = std::vector<double>(SpectrumArraySize);
    // The figures of the spectra shown and the channels' measurement (data files keep them).
    TRFFTResults FFTResults;
    TRSignalParams SignalParamsCh1;
    TRSignalParams SignalParamsCh2;
    // Options.
    int count_fft_index_buf = 0;
    int count_fft_sample_pipe = 8192;
    bool fft_disable_average = true;
    bool fft_avto_on_flt = true;
    int fft_count_kni_ham = 2;

    // Page state.
    bool FFTChOnCh1 = true;
    bool FFTChOnCh2 = false;
    double FFTKnobRate = 200000.0;
    bool FFTBufMode = false;
    int FFTSampleCount = 8192;
    double FFTFreqUnit = 1000.0;
    double FFTZoomFactor = 1.0;
    double FFTPrevZoomFactor = 1.0;
    double FFTMarker1Freq = 0.0;
    double FFTMarker2Freq = 100.0;
    double FFTKNIFreq = 800.0;
    // N of the spectrum each channel's array holds (0: none); a loaded file sets them.
    std::array<int, 2> FFTSpectrumCount{0, 0};
    // The window function the shown spectra were computed with (item of cbFFTWinParam); none for a file's
    // spectra that do not say.
    std::optional<int> SpectrumWindow;
    AnalogRelayoutFlags Flags;

    // OscRunHost
    bool StartWorker() override;
    void StopWorker() override;
    bool WorkerRunning() const override { return workerLive_; }
    bool WorkerBuffered() const override { return workerBuffered_; }
    bool NextStartBuffered() const override { return FFTBufMode; }
    bool TriggerOn() const override { return false; }
    std::uint32_t AcqStartTick() const override;
    // Nothing is re-sent during a spectrum run.
    void ResendParams() override {}
    void DecodeBuffer() override;
    void ProcessAndPlot() override;
    void LockUi() override;
    void UnlockUi() override;
    void ArmRunTimer(bool on) override;
    void ArmResetTimer(bool) override {}
    void RunStateChanged() override;

    TfmMain* Frame() const;
    QTimer* RunTimer();
    void DressControls();
    void SetUpKnobs();
    void SetUpOverlays();
    void ConnectHandlers();
    void ChannelSwitched(int channel);
    void EditFilterCurve(int channel);
    // The unit of a channel's scale: volts, dBu, or dB relative to the spectrum's maximum.
    MessageTextId ScaleUnit(int channel) const;
    void ShowScaleUnit(int channel);
    void DecibelClicked(int channel);
    void DecibelReferenceClicked(int channel);
    void SetVoltsAxis(int channel);
    void ShowReadingMode();
    TOscKnob* VoltsKnob(int channel) const;
    QAbstractButton* OnButton(int channel) const;
    QAbstractButton* DbButton(int channel) const;
    QAbstractButton* DbUmaxButton(int channel) const;
    ChartAxis& ChannelAxis(int channel) const;
    ChartSeries* Series(int channel) const;

    std::unique_ptr<Ui::FFTInstrumentPage> ui_;
    QPointer<TfmFiltr> filterEditor_;
    QPointer<TfmOSC_Buzzer> alarms_;
    OscRunCycle cycle_{*this};
    FFTAcquisition acq_;
    std::shared_ptr<OscCapture> shownCapture_;   // its spectrum is shown
    std::shared_ptr<OscCapture> arrivedCapture_; // delivered, not yet computed
    std::shared_ptr<OscCapture> spareCapture_;   // memory for the next run
    std::uint32_t acqStartTick_ = 0;             // AcqStartTick of the last block built
    std::shared_ptr<TRFilterCurves> curves_ = std::make_shared<TRFilterCurves>();
    QLabel* viewReadType_ = nullptr; // the text of pnFFTViewReadType
    ReadingModeLabel readingMode_;
    bool workerLive_ = false;
    bool workerBuffered_ = false;
    int scrollPosition_ = 0;
    int scrollPage_ = 10000;
    QLabel* dragged_ = nullptr;
    QPoint dragOrigin_;
};

// The rate knob's positions as scale lines.
QStringList FFTFrecDivScaleCode();

// The spectrum page's acquisition through the device's workers (FFTStart, FFTStop, OscDecodeBuffer), with
// the page's calibration.
FFTAcquisition DeviceFFTAcquisition(const ModePage& page);

} // namespace quarvel

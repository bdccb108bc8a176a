#include "analog/fft_data_file.h"

#include "analog/FFTInstrumentPage.h"
#include "device/fft_spectrum.h"
#include "device/spectrum_data.h"
#include "device/usb_decode.h"
#include "device/usb_math.h"
#include "device/usb_params.h"
#include "formats/spectrum_record.h"
#include "frame/OscKnob.h"
#include "frame/remarks.h"
#include "platform/chart/chart.h"
#include "ui_FFTInstrumentPage.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <array>

namespace quarvel {

namespace {

// The seven short texts in file order: the fundamental's edit, then the figure read-outs.
std::array<QLabel*, 6> FftFileFigureLabels(const Ui::FFTInstrumentPage& u) {
    return {u.lbFFTKNI1Ch1, u.lbFFTKNI3Ch1, u.lbFFTF1Ch1, u.lbFFTKNI1Ch2, u.lbFFTKNI3Ch2, u.lbFFTF1Ch2};
}

std::array<QAbstractButton*, 4> FftFileDecibelButtons(const Ui::FFTInstrumentPage& u) {
    return {u.spbtFFTCh1dB, u.spbtFFTCh10dB, u.spbtFFTCh2dB, u.spbtFFTCh20dB};
}

} // namespace

bool FFTDataFile::HasData() const {
    return page_.ChannelSeries(1)->Count() > 0 || page_.ChannelSeries(2)->Count() > 0;
}

DataRecord FFTDataFile::Gather() const {
    SpectrumState state = page_.DataFileState();
    state.remark = PageRemark(kPageFFT);
    return FFTRecordOf(state);
}

void FFTDataFile::Apply(DataRecord record) {
    FFTDataRecord& r = std::get<FFTDataRecord>(record);
    FFTInstrumentPage& p = page_;
    Chart& ch = *p.PageChart();

    // As Edit > Clear: the series go and the rate knob's handler sets the empty axis.
    p.ChannelSeries(1)->Clear();
    p.ChannelSeries(2)->Clear();
    p.knFFTFrecDivChange();
    ch.repaint();

    // The file's capture: its rate and channels; its spectra go into the page's arrays.
    auto capture = std::make_shared<OscCapture>();
    OscCapture& loaded = *capture;
    loaded.params.FFTSampleRate = r.FFTSampleRate;
    p.ShowCapture(std::move(capture));
    auto* zoom = p.ui().cbFFTZoom;
    if (r.cbFFTZoom < zoom->count()) zoom->setCurrentIndex(r.cbFFTZoom);
    p.ui().sbFFTOnCh1->setChecked(r.sbFFTOnCh1);
    p.ui().sbFFTOnCh2->setChecked(r.sbFFTOnCh2);
    SetLimits(ch.LeftAxis(), r.left);
    SetLimits(ch.RightAxis(), r.right);
    SetLimits(ch.BottomAxis(), r.bottom);
    p.SetSignalParams(1, r.SignalParamsCh1);
    p.SetSignalParams(2, r.SignalParamsCh2);
    p.SetResults({r.FFTResults[0], r.FFTResults[1], r.FFTResults[2], r.FFTResults[3], r.FFTResults[4],
                  r.FFTResults[5]});
    p.ui().cbFFTKNIMax->setChecked(r.cbFFTKNIMax);
    p.ui().edFFTKNIF->setText(ShortTextFromFile(r.texts[0]));
    const auto figures = FftFileFigureLabels(p.ui());
    for (size_t i = 0; i < figures.size(); ++i)
        figures[i]->setText(ShortTextFromFile(r.texts[i + 1]));
    p.SetSpectrumCount(1, 0);
    p.SetSpectrumCount(2, 0);
    for (QAbstractButton* b : FftFileDecibelButtons(p.ui()))
        b->setChecked(false);
    p.ui().knFFTCh1->SetIndexSelectData(r.knFFTCh1);
    p.ui().knFFTCh2->SetIndexSelectData(r.knFFTCh2);

    SetPageRemark(kPageFFT, RemarkFromFile(r.remark));
    // The window box shows what the spectra were taken with, or nothing when the file does not say.
    p.SetShownSpectrumWindow(r.window ? std::optional<int>(*r.window) : std::nullopt);
    p.ui().cbFFTWinParam->setCurrentIndex(p.ShownSpectrumWindow().value_or(-1));

    // A spectrum of n values came from (n - 1) x 2 samples.
    if (r.ch1) {
        std::copy(r.ch1->begin(), r.ch1->end(), p.Spectrum(1).begin());
        loaded.SampleCountCh1 = FFTSampleCountOf(r.ch1->size());
        p.SetSpectrumCount(1, loaded.SampleCountCh1);
        loaded.params.AcqCh1On = true;
    }
    if (r.ch2) {
        std::copy(r.ch2->begin(), r.ch2->end(), p.Spectrum(2).begin());
        loaded.SampleCountCh2 = FFTSampleCountOf(r.ch2->size());
        p.SetSpectrumCount(2, loaded.SampleCountCh2);
        loaded.params.AcqCh2On = true;
    }

    p.SetFFTFreqUnit(1.0);
    p.RequestRelayout();
    ch.repaint();
    p.cbFFTZoomChange();
    SetLimits(ch.BottomAxis(), r.bottom);
    p.RequestRelayout();
    ch.repaint();
    p.sbFFTOnCh1Click();
    p.sbFFTOnCh2Click();
    // The rate knob shows the rate the spectra were taken at (within the limit the switches just set); with
    // spectra on the chart its handler leaves the axis alone.
    p.ui().knFFTFrecDiv->SetIndexSelectData(FFTKnobPositionOf(r.FFTSampleRate));
    const bool decibels[4] = {r.spbtFFTCh1dB, r.spbtFFTCh10dB, r.spbtFFTCh2dB, r.spbtFFTCh20dB};
    const auto decibelButtons = FftFileDecibelButtons(p.ui());
    for (size_t i = 0; i < decibelButtons.size(); ++i)
        decibelButtons[i]->setChecked(decibels[i]);
    p.spbtFFTCh1dBClick();
    p.spbtFFTCh2dBClick();
    p.spbtFFTCh10dBClick();
    p.spbtFFTCh20dBClick();
    // The series are drawn from the loaded spectra.
    p.FFTCalcSpectrum(true, false);
    SetLimits(ch.RightAxis(), r.right);
    SetLimits(ch.BottomAxis(), r.bottom);
    if (r.markers) {
        // The markers go back to their frequencies at the next layout, not to the plot's edges.
        p.SetMarkerFrequencies((*r.markers)[0] / p.GetFFTFreqUnit(), (*r.markers)[1] / p.GetFFTFreqUnit());
        // Placed at the next layout; their frequencies already belong to the restored axis.
        p.RelayoutFlags().FFTMarkersToEdges = false;
        p.RelayoutFlags().FFTRelayout = true;
        p.RelayoutFlags().FFTAxisChanged = false;
    }
    ch.update();
}

} // namespace quarvel

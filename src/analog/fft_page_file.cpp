// The spectrum page's side of the data files: a file's record shown.

#include "analog/FFTInstrumentPage.h"
#include "device/fft_spectrum.h"
#include "device/spectrum_data.h"
#include "device/usb_decode.h"
#include "device/usb_params.h"
#include "formats/data_file.h"
#include "frame/OscKnob.h"
#include "frame/data_file.h"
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

// The six read-outs in file order after the fundamental's edit.
std::array<QLabel*, 6> FftFileFigureLabels(const Ui::FFTInstrumentPage& u) {
    return {u.lbFFTKNI1Ch1, u.lbFFTKNI3Ch1, u.lbFFTF1Ch1, u.lbFFTKNI1Ch2, u.lbFFTKNI3Ch2, u.lbFFTF1Ch2};
}

std::array<QAbstractButton*, 4> FftFileDecibelButtons(const Ui::FFTInstrumentPage& u) {
    return {u.spbtFFTCh1dB, u.spbtFFTCh10dB, u.spbtFFTCh2dB, u.spbtFFTCh20dB};
}

} // namespace

void FFTInstrumentPage::ShowFileRecord(const FFTDataRecord& r) {
    Chart& ch = *ui_->chFFT;

    // As Edit > Clear: the series go and the rate knob's handler sets the empty axis.
    ChannelSeries(1)->Clear();
    ChannelSeries(2)->Clear();
    knFFTFrecDivChange();
    ch.repaint();

    // The file's capture: its rate and channels; its spectra go into the page's arrays.
    auto capture = std::make_shared<OscCapture>();
    OscCapture& loaded = *capture;
    loaded.params.FFTSampleRate = r.FFTSampleRate;
    ShowCapture(std::move(capture));
    auto* zoom = ui_->cbFFTZoom;
    if (r.cbFFTZoom < zoom->count()) zoom->setCurrentIndex(r.cbFFTZoom);
    ui_->sbFFTOnCh1->setChecked(r.sbFFTOnCh1);
    ui_->sbFFTOnCh2->setChecked(r.sbFFTOnCh2);
    SetLimits(ch.LeftAxis(), r.left);
    SetLimits(ch.RightAxis(), r.right);
    SetLimits(ch.BottomAxis(), r.bottom);
    SetSignalParams(1, r.SignalParamsCh1);
    SetSignalParams(2, r.SignalParamsCh2);
    SetResults({r.FFTResults[0], r.FFTResults[1], r.FFTResults[2], r.FFTResults[3], r.FFTResults[4],
                r.FFTResults[5]});
    ui_->cbFFTKNIMax->setChecked(r.cbFFTKNIMax);
    ui_->edFFTKNIF->setText(ShortTextFromFile(r.texts[0]));
    const auto figures = FftFileFigureLabels(*ui_);
    for (size_t i = 0; i < figures.size(); ++i)
        figures[i]->setText(ShortTextFromFile(r.texts[i + 1]));
    SetSpectrumCount(1, 0);
    SetSpectrumCount(2, 0);
    for (QAbstractButton* b : FftFileDecibelButtons(*ui_))
        b->setChecked(false);
    ui_->knFFTCh1->SetIndexSelectData(r.knFFTCh1);
    ui_->knFFTCh2->SetIndexSelectData(r.knFFTCh2);

    // The window box shows what the spectra were taken with, or nothing when the file does not say.
    SetShownSpectrumWindow(r.window ? std::optional<int>(*r.window) : std::nullopt);
    ui_->cbFFTWinParam->setCurrentIndex(ShownSpectrumWindow().value_or(-1));

    // A spectrum of n values came from (n - 1) x 2 samples.
    if (r.ch1) {
        std::copy(r.ch1->begin(), r.ch1->end(), Spectrum(1).begin());
        loaded.SampleCountCh1 = FFTSampleCountOf(r.ch1->size());
        SetSpectrumCount(1, loaded.SampleCountCh1);
        loaded.params.AcqCh1On = true;
    }
    if (r.ch2) {
        std::copy(r.ch2->begin(), r.ch2->end(), Spectrum(2).begin());
        loaded.SampleCountCh2 = FFTSampleCountOf(r.ch2->size());
        SetSpectrumCount(2, loaded.SampleCountCh2);
        loaded.params.AcqCh2On = true;
    }

    SetFFTFreqUnit(1.0);
    RequestRelayout();
    ch.repaint();
    cbFFTZoomChange();
    SetLimits(ch.BottomAxis(), r.bottom);
    RequestRelayout();
    ch.repaint();
    sbFFTOnCh1Click();
    sbFFTOnCh2Click();
    // The rate knob shows the rate the spectra were taken at (within the limit the switches just set); with
    // spectra on the chart its handler leaves the axis alone.
    ui_->knFFTFrecDiv->SetIndexSelectData(FFTKnobPositionOf(r.FFTSampleRate));
    const bool decibels[4] = {r.spbtFFTCh1dB, r.spbtFFTCh10dB, r.spbtFFTCh2dB, r.spbtFFTCh20dB};
    const auto decibelButtons = FftFileDecibelButtons(*ui_);
    for (size_t i = 0; i < decibelButtons.size(); ++i)
        decibelButtons[i]->setChecked(decibels[i]);
    spbtFFTCh1dBClick();
    spbtFFTCh2dBClick();
    spbtFFTCh10dBClick();
    spbtFFTCh20dBClick();
    // The series are drawn from the loaded spectra.
    FFTCalcSpectrum(true, false);
    SetLimits(ch.RightAxis(), r.right);
    SetLimits(ch.BottomAxis(), r.bottom);
    if (r.markers) {
        // The markers go back to their frequencies at the next layout, not to the plot's edges.
        SetMarkerFrequencies((*r.markers)[0] / GetFFTFreqUnit(), (*r.markers)[1] / GetFFTFreqUnit());
        // Placed at the next layout; their frequencies already belong to the restored axis.
        RelayoutFlags().FFTMarkersToEdges = false;
        RelayoutFlags().FFTRelayout = true;
        RelayoutFlags().FFTAxisChanged = false;
    }
    ch.update();
}

} // namespace quarvel

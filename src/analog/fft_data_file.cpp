#include "analog/fft_data_file.h"

#include "analog/FFTInstrumentPage.h"
#include "analog/fft_spectrum.h"
#include "device/spectrum_data.h"
#include "device/usb_decode.h"
#include "device/usb_math.h"
#include "device/usb_params.h"
#include "frame/OscKnob.h"
#include "frame/remarks.h"
#include "platform/chart/chart.h"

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
constexpr std::array<const char*, 6> kFigureLabels = {"lbFFTKNI1Ch1", "lbFFTKNI3Ch1", "lbFFTF1Ch1",
                                                      "lbFFTKNI1Ch2", "lbFFTKNI3Ch2", "lbFFTF1Ch2"};
constexpr std::array<const char*, 4> kDecibelButtons = {"spbtFFTCh1dB", "spbtFFTCh10dB", "spbtFFTCh2dB",
                                                        "spbtFFTCh20dB"};

template <class T> T* Find(const QWidget& page, const char* name) {
    return page.findChild<T*>(QString::fromLatin1(name));
}

std::optional<std::vector<double>> SpectrumValues(const ChartSeries& series, const double* spectrum) {
    // The linear spectrum, as many values as the series shows; the plotted (decibel) values are not kept.
    const int n = std::min(series.Count(), SpectrumArraySize);
    if (n <= 0) return std::nullopt;
    return std::vector<double>(spectrum, spectrum + n);
}

} // namespace

bool FFTDataFile::HasData() const {
    return page_.srFFT_Ch1->Count() > 0 || page_.srFFT_Ch2->Count() > 0;
}

DataRecord FFTDataFile::Gather() const {
    const FFTInstrumentPage& p = page_;
    const Chart& ch = *p.PageChart();
    FFTDataRecord r;
    r.FFTSampleRate = FFTSampleRate;
    r.cbFFTZoom = static_cast<std::uint16_t>(std::max(0, Find<QComboBox>(p, "cbFFTZoom")->currentIndex()));
    r.sbFFTOnCh1 = Find<QAbstractButton>(p, "sbFFTOnCh1")->isChecked();
    r.sbFFTOnCh2 = Find<QAbstractButton>(p, "sbFFTOnCh2")->isChecked();
    bool* decibels[4] = {&r.spbtFFTCh1dB, &r.spbtFFTCh10dB, &r.spbtFFTCh2dB, &r.spbtFFTCh20dB};
    for (size_t i = 0; i < kDecibelButtons.size(); ++i)
        *decibels[i] = Find<QAbstractButton>(p, kDecibelButtons[i])->isChecked();
    r.knFFTCh1 = static_cast<std::uint16_t>(Find<TOscKnob>(p, "knFFTCh1")->IndexSelectData());
    r.knFFTCh2 = static_cast<std::uint16_t>(Find<TOscKnob>(p, "knFFTCh2")->IndexSelectData());
    r.left = LimitsOf(ch.LeftAxis());
    r.right = LimitsOf(ch.RightAxis());
    r.bottom = LimitsOf(ch.BottomAxis());
    r.SignalParamsCh1 = SignalParamsCh1;
    r.SignalParamsCh2 = SignalParamsCh2;
    r.FFTResults = {FFTResults.MaxCh1, FFTResults.MaxCh2, FFTResults.A1Ch1,
                    FFTResults.A1Ch2,  FFTResults.F1Ch1,  FFTResults.F1Ch2};
    r.cbFFTKNIMax = Find<QCheckBox>(p, "cbFFTKNIMax")->isChecked();
    r.texts[0] = ShortTextToFile(Find<QLineEdit>(p, "edFFTKNIF")->text(), datafile::kReadoutLength);
    for (size_t i = 0; i < kFigureLabels.size(); ++i)
        r.texts[i + 1] = ShortTextToFile(Find<QLabel>(p, kFigureLabels[i])->text(), datafile::kReadoutLength);
    r.remark = RemarkToFile(PageRemark(kPageFFT));
    r.markers =
        std::array<double, 2>{p.FFTMarker1Freq * p.GetFFTFreqUnit(), p.FFTMarker2Freq * p.GetFFTFreqUnit()};
    r.ch1 = SpectrumValues(*p.srFFT_Ch1, SpectrumCh1.data());
    r.ch2 = SpectrumValues(*p.srFFT_Ch2, SpectrumCh2.data());
    return r;
}

void FFTDataFile::Apply(DataRecord record) {
    FFTDataRecord& r = std::get<FFTDataRecord>(record);
    FFTInstrumentPage& p = page_;
    Chart& ch = *p.PageChart();

    // As Edit > Clear: the series go and the rate knob's handler sets the empty axis.
    p.srFFT_Ch1->Clear();
    p.srFFT_Ch2->Clear();
    p.knFFTFrecDivChange();
    ch.repaint();

    FFTSampleRate = r.FFTSampleRate;
    auto* zoom = Find<QComboBox>(p, "cbFFTZoom");
    if (r.cbFFTZoom < zoom->count()) zoom->setCurrentIndex(r.cbFFTZoom);
    Find<QAbstractButton>(p, "sbFFTOnCh1")->setChecked(r.sbFFTOnCh1);
    Find<QAbstractButton>(p, "sbFFTOnCh2")->setChecked(r.sbFFTOnCh2);
    SetLimits(ch.LeftAxis(), r.left);
    SetLimits(ch.RightAxis(), r.right);
    SetLimits(ch.BottomAxis(), r.bottom);
    SignalParamsCh1 = r.SignalParamsCh1;
    SignalParamsCh2 = r.SignalParamsCh2;
    FFTResults = {r.FFTResults[0], r.FFTResults[1], r.FFTResults[2],
                  r.FFTResults[3], r.FFTResults[4], r.FFTResults[5]};
    Find<QCheckBox>(p, "cbFFTKNIMax")->setChecked(r.cbFFTKNIMax);
    Find<QLineEdit>(p, "edFFTKNIF")->setText(ShortTextFromFile(r.texts[0]));
    for (size_t i = 0; i < kFigureLabels.size(); ++i)
        Find<QLabel>(p, kFigureLabels[i])->setText(ShortTextFromFile(r.texts[i + 1]));
    AcqCh1On = AcqCh2On = false;
    SampleCountCh1 = SampleCountCh2 = 0;
    p.FFTSpectrumCount = {0, 0};
    for (const char* name : kDecibelButtons)
        Find<QAbstractButton>(p, name)->setChecked(false);
    Find<TOscKnob>(p, "knFFTCh1")->SetIndexSelectData(r.knFFTCh1);
    Find<TOscKnob>(p, "knFFTCh2")->SetIndexSelectData(r.knFFTCh2);

    SetPageRemark(kPageFFT, RemarkFromFile(r.remark));

    // A spectrum of n values came from (n - 1) x 2 samples.
    if (r.ch1) {
        std::copy(r.ch1->begin(), r.ch1->end(), SpectrumCh1.begin());
        SampleCountCh1 = FFTSampleCountOf(r.ch1->size());
        p.FFTSpectrumCount[0] = SampleCountCh1;
        AcqCh1On = true;
    }
    if (r.ch2) {
        std::copy(r.ch2->begin(), r.ch2->end(), SpectrumCh2.begin());
        SampleCountCh2 = FFTSampleCountOf(r.ch2->size());
        p.FFTSpectrumCount[1] = SampleCountCh2;
        AcqCh2On = true;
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
    Find<TOscKnob>(p, "knFFTFrecDiv")->SetIndexSelectData(FFTKnobPositionOf(r.FFTSampleRate));
    const bool decibels[4] = {r.spbtFFTCh1dB, r.spbtFFTCh10dB, r.spbtFFTCh2dB, r.spbtFFTCh20dB};
    for (size_t i = 0; i < kDecibelButtons.size(); ++i)
        Find<QAbstractButton>(p, kDecibelButtons[i])->setChecked(decibels[i]);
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
        p.FFTMarker1Freq = (*r.markers)[0] / p.GetFFTFreqUnit();
        p.FFTMarker2Freq = (*r.markers)[1] / p.GetFFTFreqUnit();
        // Placed at the next layout; their frequencies already belong to the restored axis.
        p.Flags.FFTMarkersToEdges = false;
        p.Flags.FFTRelayout = true;
        p.Flags.FFTAxisChanged = false;
    }
    ch.update();
}

} // namespace quarvel

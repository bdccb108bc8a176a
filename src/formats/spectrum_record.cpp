/*
 * Turns a SpectrumState into the FFTDataRecord that the data file's writer takes. Settings,
 * figures, axis limits, markers and signal parameters are copied field by field. The seven texts
 * and the remark are cut to their file fields. Each channel's linear spectrum is kept only as far
 * as the chart shows it.
 */
#include "formats/spectrum_record.h"

#include <algorithm>
#include <cstddef>

namespace quarvel {

namespace {

// n is the least of the shown count, SpectrumArraySize and the spectrum's length, so a stale shown
// count never reads past the vector. A count of zero or below gives no spectrum for that channel.
std::optional<std::vector<double>> ShownSpectrum(const std::vector<double>& spectrum, int shown) {
    // The plotted (decibel) values are not kept: the linear spectrum, as many values as the chart shows.
    const int n = std::min({shown, SpectrumArraySize, static_cast<int>(spectrum.size())});
    if (n <= 0) return std::nullopt;
    return std::vector<double>(spectrum.begin(), spectrum.begin() + n);
}

// Clamps a negative item index (the state's -1 for none) to 0 before narrowing, so it never wraps
// to 65535.
std::uint16_t Index16(int index) {
    return static_cast<std::uint16_t>(std::max(0, index));
}

} // namespace

FFTDataRecord FFTRecordOf(const SpectrumState& s) {
    FFTDataRecord r;
    r.FFTSampleRate = s.sampleRate;
    r.cbFFTZoom = Index16(s.zoom);
    r.sbFFTOnCh1 = s.channelOn[0];
    r.sbFFTOnCh2 = s.channelOn[1];
    r.spbtFFTCh1dB = s.decibels[0];
    r.spbtFFTCh10dB = s.decibels[1];
    r.spbtFFTCh2dB = s.decibels[2];
    r.spbtFFTCh20dB = s.decibels[3];
    r.knFFTCh1 = static_cast<std::uint16_t>(s.scaleKnob[0]);
    r.knFFTCh2 = static_cast<std::uint16_t>(s.scaleKnob[1]);
    r.left = s.left;
    r.right = s.right;
    r.bottom = s.bottom;
    r.SignalParamsCh1 = s.signalParamsCh1;
    r.SignalParamsCh2 = s.signalParamsCh2;
    const TRFFTResults& f = s.results;
    r.FFTResults = {f.MaxCh1, f.MaxCh2, f.A1Ch1, f.A1Ch2, f.F1Ch1, f.F1Ch2};
    r.cbFFTKNIMax = s.kniMax;
    for (std::size_t i = 0; i < s.texts.size(); ++i)
        r.texts[i] = ShortTextToFile(s.texts[i], datafile::kReadoutLength);
    r.remark = RemarkToFile(s.remark);
    r.markers = s.markers;
    // The record's window keeps its default unless the state knows which window function the
    // spectra were taken with.
    if (s.window) r.window = static_cast<std::uint8_t>(*s.window);
    r.ch1 = ShownSpectrum(s.spectrumCh1, s.shownValues[0]);
    r.ch2 = ShownSpectrum(s.spectrumCh2, s.shownValues[1]);
    return r;
}

} // namespace quarvel

// The spectrum page's work per acquisition (two 65,536-sample channels: window, transform, curve, decibels,
// ten harmonics, plot on a linear or logarithmic frequency axis) and the redraw after a decibel button.
#include "analog/FFTInstrumentPage.h"
#include "device/fft_spectrum.h"
#include "device/spectrum_data.h"
#include "device/usb_decode.h"
#include "device/usb_params.h"
#include "platform/chart/chart.h"

#include <QAbstractButton>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <vector>

using namespace quarvel;

namespace {

constexpr int kN = 65536;
constexpr double kFs = 200000.0;

void Signals(std::vector<double>& a, std::vector<double>& b) {
    a.resize(kN);
    b.resize(kN);
    for (int i = 0; i < kN; ++i) {
        const double t = i / kFs;
        a[i] =
            std::sin(2 * std::numbers::pi * 1000.0 * t) + 0.01 * std::sin(2 * std::numbers::pi * 3000.0 * t);
        b[i] = (std::fmod(t * 1000.0, 1.0) < 0.5 ? 0.5 : -0.5) + 0.001 * ((i * 7919) % 13 - 6);
    }
}

TRFilterCurve Curve() {
    TRFilterCurve c;
    c.CountPoint = 3;
    c.Points[0] = {0.0, 1.0};
    c.Points[1] = {20000.0, 1.0};
    c.Points[2] = {100000.0, 0.1};
    return c;
}

void BM_FFTCalcSpectrum(benchmark::State& state, bool logarithmic) {
    std::vector<double> rawA, rawB;
    Signals(rawA, rawB);
    std::vector<double> a(kN), b(kN);
    const TRFilterCurve curve = Curve();
    Chart chart;
    chart.resize(1000, 400);
    ChartSeries* s1 = chart.AddSeries(SeriesKind::FastLine, "srFFT_Ch1");
    ChartSeries* s2 = chart.AddSeries(SeriesKind::FastLine, "srFFT_Ch2");
    s2->SetVerticalAxis(AxisSide::Right);
    chart.LeftAxis().SetMinMax(-60.1, 25.0);
    chart.RightAxis().SetMinMax(-60.1, 0.1);
    chart.BottomAxis().SetMinMax(0.0, 100.0);
    chart.BottomAxis().SetLogarithmic(logarithmic);
    QImage image(1000, 400, QImage::Format_RGB32);
    TRSignalParams p1, p2;
    std::vector<double> spectrumA(SpectrumArraySize), spectrumB(SpectrumArraySize);
    FFTCalcSettings s;
    s.fs = kFs;
    s.freqUnit = 1000.0;
    s.window = 4; // Blackman-Harris
    s.harmonics = 10;
    for (auto _ : state) {
        std::copy(rawA.begin(), rawA.end(), a.begin());
        std::copy(rawB.begin(), rawB.end(), b.begin());
        std::array<FFTChannelState, 2> st;
        st[0] = {a, kN, true, spectrumA, 0, &curve, true, true, false, &p1};
        st[1] = {b, kN, true, spectrumB, 0, &curve, true, true, true, &p2};
        const FFTCalcResult r = FFTCalcSpectrum(st, s);
        for (int ch = 0; ch < 2; ++ch) {
            ChartSeries* series = ch == 0 ? s1 : s2;
            const FFTChannelOutcome& o = r.channels[static_cast<size_t>(ch)];
            series->XValues().Assign(o.x.data(), static_cast<int>(o.x.size()));
            series->YValues().Assign(o.y.data(), static_cast<int>(o.y.size()));
            series->Changed();
        }
        QPainter painter(&image);
        chart.Draw(painter, image.rect());
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK_CAPTURE(BM_FFTCalcSpectrum, linear, false)
    ->Name("BM_FFTCalcSpectrum/linear")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FFTCalcSpectrum, log, true)
    ->Name("BM_FFTCalcSpectrum/log")
    ->Unit(benchmark::kMillisecond);

// A decibel button pressed with two 65,536-point spectra shown: plot again and paint.
void BM_FFTRedraw(benchmark::State& state) {
    std::vector<double> rawA, rawB;
    Signals(rawA, rawB);
    auto capture = std::make_shared<OscCapture>();
    capture->SamplesCh1 = rawA;
    capture->SamplesCh2 = rawB;
    capture->SampleCountCh1 = capture->SampleCountCh2 = kN;
    capture->params.AcqCh1On = capture->params.AcqCh2On = true;
    capture->params.FFTSampleRate = kFs;
    FFTInstrumentPage page;
    page.ShowCapture(capture);
    page.SetAcquisition({});
    page.resize(1000, 600);
    page.findChild<QAbstractButton*>("sbFFTOnCh2")->click();
    page.FFTCalcSpectrum(false, false);
    Chart* chart = page.findChild<Chart*>("chFFT");
    chart->resize(1000, 400);
    QAbstractButton* dB = page.findChild<QAbstractButton*>("spbtFFTCh1dB");
    QImage image(1000, 400, QImage::Format_RGB32);
    for (auto _ : state) {
        dB->click();
        QPainter painter(&image);
        chart->Draw(painter, image.rect());
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FFTRedraw)->Unit(benchmark::kMillisecond);

} // namespace

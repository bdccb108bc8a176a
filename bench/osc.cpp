// The oscilloscope's work per acquisition: processing (smoothing, filtering, measuring) and plotting of a
// streamed acquisition, and decoding, processing and plotting of one buffered capture.
#include "analog/osc_process.h"
#include "device/calibration.h"
#include "device/usb_decode.h"
#include "device/usb_params.h"
#include "platform/chart/chart.h"
#include "platform/usbkit/sim_capture.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <vector>

using namespace quarvel;

namespace {

// A single chart shared by both benchmarks. It holds two fast-line series for the channels, with
// the second read against the right axis, and a line series for the A-B plot, all drawn into a
// fixed 1000 x 400 image.
struct OscChart {
    Chart chart;
    ChartSeries* s1;
    ChartSeries* s2;
    ChartSeries* ab;
    QImage image{1000, 400, QImage::Format_RGB32};
    OscChart() {
        chart.resize(1000, 400);
        // Both vertical axes span -5 to 5, so channel 2 on the right axis is scaled the same as
        // channel 1 on the left.
        chart.LeftAxis().SetMinMax(-5, 5);
        chart.RightAxis().SetMinMax(-5, 5);
        chart.BottomAxis().SetTitle("Time, ms");
        s1 = chart.AddSeries(SeriesKind::FastLine, "srOsc_Ch1");
        s2 = chart.AddSeries(SeriesKind::FastLine, "srOsc_Ch2");
        s2->SetVerticalAxis(AxisSide::Right);
        ab = chart.AddSeries(SeriesKind::Line, "srAB");
    }
    // Paint sets the time window before each draw, and DoNotOptimize keeps the rendered pixels
    // from being discarded as unused.
    void Paint(double lo, double hi) {
        chart.BottomAxis().SetMinMax(lo, hi);
        QPainter painter(&image);
        chart.Draw(painter, image.rect());
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
};

// Gain 1 up to fs/20 and 0 from fs/10 to fs/2; at the 100 kHz rate used below that is 5 kHz, 10
// kHz and 50 kHz.
TRFilterCurve LowPass(double fs) {
    TRFilterCurve c;
    c.CountPoint = 4;
    c.Points[0] = {0.0, 1.0};
    c.Points[1] = {fs / 20, 1.0};
    c.Points[2] = {fs / 10, 0.0};
    c.Points[3] = {fs / 2, 0.0};
    return c;
}

void BM_OscProcessAndPlot(benchmark::State& state) {
    constexpr int n = 65536;
    const double period = 1e-5;
    std::vector<double> rawA(n), rawB(n), a(n), b(n);
    for (int i = 0; i < n; ++i) {
        // At 1e-5 s per sample, 1 kHz is 100 samples a cycle; (i*7919)%13-6 adds steps of -0.6 to
        // 0.6 V to channel A, and (i*31)%7-3 adds -0.15 to 0.15 V to channel B.
        rawA[i] = 2.0 * std::sin(2 * std::numbers::pi * 1000.0 * i * period) + 0.1 * ((i * 7919) % 13 - 6);
        rawB[i] = std::sin(2 * std::numbers::pi * 250.0 * i * period) + 0.05 * ((i * 31) % 7 - 3);
    }
    const TRFilterCurve curve = LowPass(1.0 / period);
    OscProcessSettings s;
    s.samplePeriod = period;
    // Both channels get the same smoothing and filter, and curve points to the local above, which
    // outlives the loop.
    for (OscChannelProcessing* c : {&s.ch1, &s.ch2}) {
        c->smoothingLevel = 3;
        c->smoothingOrder = 5;
        c->filterOn = true;
        c->curve = &curve;
    }
    OscChart view;
    TRSignalParams p1, p2;
    for (auto _ : state) {
        // Every pass starts from the same raw input, whatever the previous pass left in a and b.
        std::copy(rawA.begin(), rawA.end(), a.begin());
        std::copy(rawB.begin(), rawB.end(), b.begin());
        const OscChannelSamples ca{a, n, true, 0}, cb{b, n, true, 0};
        const OscProcessResult r = OscProcessSamples(ca, cb, s, p1, p2);
        OscFillSeries(ca, cb, r.halfOffset, kOscYT, period, 1000.0, *view.s1, *view.s2, *view.ab);
        // The window covers the whole acquisition in ms: 65536 samples x 1e-5 s x 1000 = 655.36,
        // matching the 1000.0 scale given to OscFillSeries.
        view.Paint(0.0, n * period * 1000.0);
    }
    benchmark::DoNotOptimize(p1);
}
BENCHMARK(BM_OscProcessAndPlot)->Unit(benchmark::kMillisecond);

// The simulated capture, a sine of 512 plus or minus 400 codes, is encoded and copied into the raw
// buffer once, so each iteration times only decode, processing, fill and paint.
void BM_OscBuffered(benchmark::State& state) {
    // Both channels at 10 us, trigger off: the default buffered acquisition.
    OscPageSettings page;
    page.timeDiv = 1e-5;
    page.bufMode = true;
    page.sampleCount = OscCaptureSamples;
    OscCapture c;
    c.params = OscSetParams(page, kStartCalibCoefs);
    std::vector<std::uint16_t> raw(usbkit::SimAnalogEncodeSamples);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<std::uint16_t>(512 + 400 * std::sin(i * 0.05));
    const auto capture = usbkit::SimEncodeAnalogCapture(raw, 0, false, 0);
    std::copy(capture.begin(), capture.begin() + OscCaptureBytes, c.RawAcqBuffer.begin());
    OscProcessSettings s;
    s.samplePeriod = c.params.OscSamplePeriod;
    OscChart view;
    TRSignalParams p1, p2;
    for (auto _ : state) {
        OscDecodeBuffer(c, false);
        const OscChannelSamples ca{c.SamplesCh1, c.SampleCountCh1, c.params.AcqCh1On, c.TriggerIndexCh1};
        const OscChannelSamples cb{c.SamplesCh2, c.SampleCountCh2, c.params.AcqCh2On, c.TriggerIndexCh2};
        const OscProcessResult r = OscProcessSamples(ca, cb, s, p1, p2);
        OscFillSeries(ca, cb, r.halfOffset, kOscYT, s.samplePeriod, 1e6, *view.s1, *view.s2, *view.ab);
        // The span follows the longer channel and is in microseconds, the same 1e6 scale passed to
        // OscFillSeries.
        view.Paint(0.0, std::max(c.SampleCountCh1, c.SampleCountCh2) * s.samplePeriod * 1e6);
    }
    benchmark::DoNotOptimize(p1);
}
BENCHMARK(BM_OscBuffered)->Unit(benchmark::kMicrosecond);

} // namespace

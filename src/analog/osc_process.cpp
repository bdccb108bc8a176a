/*
 * Processes one oscilloscope acquisition in place and puts the result into chart series.
 * OscProcessSamples inverts, applies the channel arithmetic, then lets ProcessChannel smooth,
 * filter and measure each channel. OscFillSeries afterwards turns the processed spans into
 * time-based or XY points, using the halfOffset the processing returned. Both work only on the
 * first `count` samples of each span.
 */
#include "analog/osc_process.h"

#include "device/WavUtils.h"
#include "device/spectrum_filter.h"
#include "platform/chart/chart.h"

#include <algorithm>

namespace quarvel {

namespace {

void Negate(std::span<double> v, int count) {
    for (int i = 0; i < count; ++i)
        v[static_cast<size_t>(i)] = -v[static_cast<size_t>(i)];
}

// Smoothing and filtering of one channel, with the measurement before or after them.
bool ProcessChannel(const OscChannelSamples& c, const OscChannelProcessing& p, bool measureAfter,
                    double samplePeriod, TRSignalParams& params) {
    // An off or empty channel is not measured, so its params keep the previous values.
    if (!c.on || c.count <= 0) return false;
    // A non-positive period gives fs 0 instead of dividing by zero.
    const double fs = samplePeriod > 0.0 ? 1.0 / samplePeriod : 0.0;
    double* data = c.samples.data();
    if (!measureAfter) MeasureSignal(data, c.count, params, fs);
    if (p.smoothingLevel > 0) {
        // Kept per thread: fresh arrays would fault in their pages at every acquisition.
        thread_local TVector signal, smoothed;
        // The samples are copied because the wavelet writes to a separate output, which is copied
        // back only when it succeeded and is long enough.
        signal.assign(data, data + c.count);
        // A signal too short for the wavelet is shown unsmoothed.
        if (WaveletSmooth(signal, p.smoothingOrder, p.smoothingLevel, smoothed) == WaveletStatus::Ok &&
            smoothed.size() >= static_cast<size_t>(c.count))
            std::copy_n(smoothed.begin(), c.count, data);
    }
    // A curve needs at least two points to define a response; otherwise filtering is skipped.
    if (p.filterOn && p.curve != nullptr && p.curve->CountPoint >= 2)
        SpectrumOrFilter(c.samples.first(static_cast<size_t>(c.count)), c.count, *p.curve, true, false, 0,
                         fs);
    if (measureAfter) MeasureSignal(data, c.count, params, fs);
    return true;
}

} // namespace

OscProcessResult OscProcessSamples(OscChannelSamples a, OscChannelSamples b, const OscProcessSettings& s,
                                   TRSignalParams& paramsCh1, TRSignalParams& paramsCh2) {
    // Counts are clamped to the span sizes, so a count that is too large can never index past the
    // arrays.
    a.count = std::clamp(a.count, 0, static_cast<int>(a.samples.size()));
    b.count = std::clamp(b.count, 0, static_cast<int>(b.samples.size()));
    OscProcessResult r;
    // Inversion first, so "A=A+B" with "B=-B" gives A - B.
    if (s.ch1.invert) Negate(a.samples, a.count);
    if (s.ch2.invert) Negate(b.samples, b.count);
    if (a.on && b.on) {
        // With both channels, B's time axis shifts half a sample period after A's.
        r.halfOffset = 0.5;
        // Only samples both channels hold are combined; beyond the shorter channel there is nothing to add.
        const int n = std::min(a.count, b.count);
        double* A = a.samples.data();
        double* B = b.samples.data();
        switch (s.math) {
        case OscMathOp::None:
            break;
        case OscMathOp::ApB:
            for (int i = 0; i < n; ++i)
                A[i] += B[i];
            break;
        case OscMathOp::AmB:
            for (int i = 0; i < n; ++i)
                A[i] -= B[i];
            break;
        case OscMathOp::BpA:
            for (int i = 0; i < n; ++i)
                B[i] += A[i];
            break;
        case OscMathOp::BmA:
            for (int i = 0; i < n; ++i)
                B[i] -= A[i];
            break;
        }
    }
    // Each channel is processed after the arithmetic, so a combined channel is smoothed, filtered
    // and measured as combined.
    r.measuredCh1 = ProcessChannel(a, s.ch1, s.measureAfter, s.samplePeriod, paramsCh1);
    r.measuredCh2 = ProcessChannel(b, s.ch2, s.measureAfter, s.samplePeriod, paramsCh2);
    return r;
}

int OscXYCount(const OscChannelSamples& a, const OscChannelSamples& b) {
    // XY needs both channels; otherwise no curve points.
    if (!a.on || !b.on) return 0;
    return std::max(0, std::min({a.count, b.count, static_cast<int>(a.samples.size()),
                                 static_cast<int>(b.samples.size())}));
}

void OscFillSeries(const OscChannelSamples& a, const OscChannelSamples& b, double halfOffset,
                   std::uint8_t displayMode, double samplePeriod, double timeUnit, ChartSeries& ch1Series,
                   ChartSeries& ch2Series, ChartSeries& abSeries) {
    ch1Series.Clear();
    ch2Series.Clear();
    abSeries.Clear();
    // Written in bulk and announced once: a change notice per point costs more than the point.
    if (displayMode == kOscYT) {
        auto fill = [&](const OscChannelSamples& c, double offset, ChartSeries& series) {
            if (!c.on || c.count <= 0) return;
            double* x = series.XValues().MutableData(c.count);
            double* y = series.YValues().MutableData(c.count);
            for (int i = 0; i < c.count; ++i) {
                // With i 10, trigger 4, offset 0.5, period 5e-6 and unit 1e6, x is (10 - 4 + 0.5)
                // × 5 = 32.5.
                x[i] = OscTimeX(i, c.triggerIndex, offset, samplePeriod, timeUnit);
                y[i] = c.samples[static_cast<std::size_t>(i)];
            }
            series.Changed();
        };
        fill(a, 0.0, ch1Series);
        fill(b, halfOffset, ch2Series);
        return;
    }
    const int n = OscXYCount(a, b);
    if (n <= 0) return;
    // In kOscAB, B supplies X and A is vertical; kOscBA swaps them.
    const std::span<const double> xs = displayMode == kOscAB ? b.samples : a.samples;
    const std::span<const double> ys = displayMode == kOscAB ? a.samples : b.samples;
    // Both arrays take n points, the shorter channel's count, so X and Y stay paired.
    std::copy_n(xs.begin(), n, abSeries.XValues().MutableData(n));
    std::copy_n(ys.begin(), n, abSeries.YValues().MutableData(n));
    abSeries.Changed();
}

} // namespace quarvel

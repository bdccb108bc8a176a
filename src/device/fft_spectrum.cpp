#include "device/fft_spectrum.h"

#include "device/osc_axes.h"
#include "device/capture_sizes.h"
#include "device/usb_math_window.h"
#include "platform/text/format.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quarvel {

namespace {

// Round to the nearest integer, halves to even.
double RoundEven(double x) {
    return std::nearbyint(x);
}

double RoundTo2(double x) {
    return RoundEven(x / 0.01) * 0.01;
}

// A bin index computed in floating point, or -1 when it is not a bin of 0 .. last.
long BinIndex(double position, long last) {
    const double r = RoundEven(position);
    if (!std::isfinite(r) || r < 0.0 || r > static_cast<double>(last)) return -1;
    return static_cast<long>(r);
}

void PlotChannel(const FFTChannelState& c, long half, double df, double nyquistX, double max,
                 FFTChannelOutcome& out) {
    out.x.resize(static_cast<size_t>(half) + 1);
    out.y.resize(static_cast<size_t>(half) + 1);
    const double* s = c.spectrum.data();
    if (c.dB) {
        const double ref = c.dBUmax ? max : kFFTDbuReference;
        if (ref <= 0.001) {
            std::fill(out.y.begin(), out.y.end(), kFFTDbFloor);
        } else {
            const double inv = 1.0 / ref;
            // dBu compare root-mean-square voltages: a bin above 0 holds a sine's peak amplitude, whose RMS
            // is that over the square root of 2; bin 0, the mean, is its own. "0 dB = Umax" is a plain ratio.
            const double rmsOfPeak = c.dBUmax ? 1.0 : std::numbers::sqrt2 / 2.0;
            for (long i = 0; i < half; ++i) {
                const double a = i == 0 ? s[i] : s[i] * rmsOfPeak;
                const double v = a > 0.0 ? 20.0 * std::log10(a * inv) : kFFTDbFloor;
                out.y[static_cast<size_t>(i)] = v > kFFTDbFloor ? v : kFFTDbFloor;
            }
        }
    } else {
        std::copy(s, s + half, out.y.begin());
    }
    for (long i = 0; i < half; ++i)
        out.x[static_cast<size_t>(i)] = static_cast<double>(i) * df;
    // One more point at the Nyquist frequency with the last value, so the curve reaches the axis' end.
    out.x[static_cast<size_t>(half)] = nyquistX;
    out.y[static_cast<size_t>(half)] = half > 0 ? out.y[static_cast<size_t>(half - 1)] : 0.0;
}

} // namespace

int FFTClampPipeSize(int value) {
    int size = kFFTPipeSizes.front();
    for (int s : kFFTPipeSizes)
        if (s <= value) size = s;
    return size;
}

int FFTClampIndexBuf(int value) {
    return std::clamp(value, 0, static_cast<int>(kFFTRatePositions.size()));
}

int FFTClampHarmonics(int value) {
    return std::clamp(value, 2, 10);
}

FFTReadingChoice FFTChooseReading(double knobValue, double thresholdKnobValue, bool bothChannels,
                                  int countSamplePipe) {
    double threshold = thresholdKnobValue > 0.0 ? SnapFrequency(thresholdKnobValue) : 0.0;
    if (bothChannels) threshold /= 2.0;
    FFTReadingChoice r;
    r.knobRate = SnapFrequency(knobValue);
    r.bufMode = r.knobRate > threshold;
    r.sampleCount = r.bufMode ? OscTrimmedSamples : FFTClampPipeSize(countSamplePipe);
    return r;
}

int FFTKnobPositionOf(double rate) {
    int best = static_cast<int>(kFFTRatePositions.size()) - 1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < kFFTRatePositions.size(); ++i) {
        const double distance = std::abs(SnapFrequency(kFFTRatePositions[i]) - rate);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

double FFTClampFundamental(double f, double knobRate) {
    // The upper end first: with a rate below 3 Hz the lower end wins.
    return std::max(1.0, std::min(f, knobRate / 3.0));
}

FFTFundamentalEntry FFTFundamentalEntered(const QString& text, double previous, double knobRate) {
    bool ok = false;
    double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) v = previous;
    FFTFundamentalEntry e;
    e.value = FFTClampFundamental(v, knobRate);
    e.text = QLocale().toString(e.value, 'g', 15);
    if (QLocale().groupSeparator().size() > 0) e.text.remove(QLocale().groupSeparator());
    return e;
}

double FFTUnitFor(double rate) {
    return rate > 10000.0 ? 1000.0 : 1.0;
}

FFTAxisSpan FFTEmptyAxis(double knobRate, double zoom) {
    FFTAxisSpan a;
    a.unit = FFTUnitFor(knobRate);
    const double span = knobRate / 2.0 / a.unit;
    const double mid = span / 2.0;
    const double half = span / 2.0;
    const double z = zoom > 0.0 ? zoom : 1.0;
    a.minimum = RoundTo3(mid - half / z);
    a.maximum = RoundTo3(mid + half / z);
    a.increment = (a.maximum - a.minimum) / 100.0;
    return a;
}

double FFTHarmonicPeak(std::span<const double> spectrum, int centre, int limit) {
    const long lo = std::max(0L, static_cast<long>(RoundEven(0.9 * centre)));
    long hi = std::min(static_cast<long>(RoundEven(1.1 * centre)), static_cast<long>(limit));
    hi = std::min(hi, static_cast<long>(spectrum.size()) - 1);
    double peak = 0.0;
    for (long i = lo; i <= hi; ++i)
        peak = std::max(peak, spectrum[static_cast<size_t>(i)]);
    return peak;
}

FFTPeak FFTPeakRead(std::span<const double> spectrum, long lo, long hi, long last, double floor,
                    std::uint8_t window, int count) {
    FFTPeak peak;
    lo = std::max(lo, 0L);
    hi = std::min({hi, last, static_cast<long>(spectrum.size()) - 1});
    long k = -1;
    double top = floor;
    for (long i = lo; i <= hi; ++i) {
        if (spectrum[static_cast<size_t>(i)] > top) {
            top = spectrum[static_cast<size_t>(i)];
            k = i;
        }
    }
    if (k < 0) return peak;
    peak.amplitude = top;
    peak.position = static_cast<double>(k);
    const auto at = [&](long i) {
        return i >= 1 && i <= last && i < static_cast<long>(spectrum.size())
                   ? std::max(0.0, spectrum[static_cast<size_t>(i)])
                   : 0.0;
    };
    const double left = at(k - 1), right = at(k + 1);
    const double side = right >= left ? 1.0 : -1.0;
    const double ratio = std::min(1.0, std::max(left, right) / top);
    if (!(ratio > 0.0) || count <= 0) return peak;
    // The neighbour's share grows with the tone's distance d from the bin: solve
    // response(1 - d) / response(d) = ratio for d in 0 .. 1/2.
    const auto n = static_cast<std::size_t>(count);
    double d0 = 0.0, d1 = 0.5;
    for (int step = 0; step < 60; ++step) {
        const double d = (d0 + d1) / 2.0;
        const double r = WindowResponse(window, 1.0 - d, n) / WindowResponse(window, d, n);
        (r < ratio ? d0 : d1) = d;
    }
    const double d = (d0 + d1) / 2.0;
    const double response = WindowResponse(window, d, n);
    if (response > 0.0) peak.amplitude = top / response;
    peak.position = static_cast<double>(k) + side * d;
    return peak;
}

QString FFTFundamentalText(double f1) {
    if (f1 > 9999.0) return text::Format(QStringLiteral("%-4.0f"), {f1 / 1000.0}) + QLatin1Char('K');
    return text::Format(QStringLiteral("%-4.0f"), {f1});
}

QString FFTRatioText(double ratio) {
    return text::Format(ratio > 1.0 ? QStringLiteral("%-5.1f") : QStringLiteral("%-5.2f"), {ratio});
}

FFTCalcResult FFTCalcSpectrum(std::array<FFTChannelState, 2>& channels, const FFTCalcSettings& s) {
    FFTCalcResult result;
    const bool fullComputation = !s.redrawOnly && !s.keepSpectrum;
    const bool figures = !s.redrawOnly || s.keepSpectrum;
    const double fu = s.freqUnit > 0.0 ? s.freqUnit : 1.0;
    double typed = s.fundamental;
    if (figures && !s.autoFundamental) {
        // The edit is read as Enter reads it: text typed without Enter gets the same clamp.
        result.fundamental = FFTFundamentalEntered(s.fundamentalText, s.fundamental, s.knobRate);
        result.fundamentalRead = true;
        typed = result.fundamental.value;
    }
    for (size_t ch = 0; ch < channels.size(); ++ch) {
        FFTChannelState& c = channels[ch];
        FFTChannelOutcome& out = result.channels[ch];
        if (fullComputation) {
            // Each channel's own count: never the other channel's, never one left from an earlier run.
            c.spectrumCount = 0;
            const int n = c.sampleCount;
            if (!c.acqOn || n <= 0 || !(s.fs > 0.0) || static_cast<size_t>(n) > c.samples.size() ||
                static_cast<size_t>(n) > c.spectrum.size())
                continue;
            if (c.params != nullptr) MeasureSignal(c.samples.data(), n, *c.params, s.fs);
            static const TRFilterCurve kNoCurve;
            out.status =
                SpectrumOrFilter(c.samples.first(static_cast<size_t>(n)), n,
                                 c.curve != nullptr ? *c.curve : kNoCurve, false, c.curveOn, s.window, s.fs);
            // A refused spectrum leaves the samples as they were: they are never shown as a spectrum.
            if (out.status != SpectrumStatus::Done) continue;
            std::copy(c.samples.begin(), c.samples.begin() + n, c.spectrum.begin());
            c.spectrumCount = n;
        }
        const int n = c.spectrumCount;
        if (n <= 0 || !(s.fs > 0.0) || static_cast<size_t>(n) > c.spectrum.size()) continue;
        const long half = n / 2;
        const double df = s.fs / n / fu;
        out.df = df;
        const double* sp = c.spectrum.data();
        double max = 0.0;
        for (long i = 0; i < half; ++i)
            max = std::max(max, sp[i]);
        out.max = max;
        if (figures) {
            out.figures = true;
            double a1 = 0.0;
            double f1 = 0.0;
            bool found = false;
            const std::span<const double> spectrum{sp, static_cast<size_t>(n)};
            if (s.autoFundamental) {
                // The first of equal peaks wins; DC counts for the maximum but is never the fundamental. A
                // bin within the transform's rounding noise of the largest one (a constant input) is no peak.
                // A tone between bins is read from its main lobe, not as the nearer bin.
                const FFTPeak peak =
                    FFTPeakRead(spectrum, 1, half - 1, half, max * kFFTRoundingNoise, s.window, n);
                if (peak.amplitude > 0.0) {
                    a1 = peak.amplitude;
                    f1 = peak.position * s.fs / n;
                    found = true;
                }
            } else {
                f1 = typed;
                // The bin nearest the typed frequency, found in floating point; DC is no fundamental.
                const long bin = BinIndex(f1 / (df * fu), half - 1);
                if (bin >= 1) a1 = sp[bin];
                found = true;
            }
            out.fundamental = found;
            if (!found) a1 = 0.0;
            out.a1 = a1;
            out.f1 = found ? f1 : 0.0;
            if (found) out.f1Text = FFTFundamentalText(f1);
            if (found && a1 != 0.0 && 3.0 * f1 < s.fs / 2.0) {
                double sum = 0.0;
                double a3 = 0.0;
                for (int k = 2; k <= s.harmonics + 1 && k * f1 < s.fs / 2.0; ++k) {
                    // The harmonic's largest bin within 0.9 .. 1.1 of where it should be, read from its lobe
                    // like the fundamental, so that the ratios do not depend on where the bins fall.
                    const long centre = BinIndex(k * f1 / (df * fu), half);
                    const double p =
                        centre < 0
                            ? 0.0
                            : FFTPeakRead(spectrum, static_cast<long>(RoundEven(0.9 * centre)),
                                          static_cast<long>(RoundEven(1.1 * centre)), half, 0.0, s.window, n)
                                  .amplitude;
                    sum += p * p;
                    if (k == 3) a3 = p;
                }
                out.hdText = FFTRatioText(RoundTo2(std::sqrt(sum) / a1));
                out.k3Text = FFTRatioText(RoundTo2(a3 / a1));
            }
        }
        out.computed = true;
        PlotChannel(c, half, df, s.fs / 2.0 / fu, max, out);
    }
    return result;
}

} // namespace quarvel

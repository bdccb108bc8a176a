#include "formats/record_exports.h"

#include "device/usb_math.h"

#include <cmath>
#include <numbers>

namespace quarvel {

namespace {

// The mode byte of a streamed capture.
constexpr std::uint8_t kLanStreamModeCode = 6;

using formats::AnalogChannel;
using formats::AnalogExport;
using formats::AnalogPage;

// 0 dBu: a root-mean-square voltage; a bin above 0 holds a sine's peak amplitude.
constexpr double kDbuReference = 0.775;
constexpr double kRmsOfPeak = std::numbers::sqrt2 / 2.0;

const char* ChannelName(int channel) {
    return channel == 1 ? "A" : "B";
}

void AddVolts(AnalogExport& trace, int channel, bool on, const std::optional<std::vector<double>>& values,
              std::int64_t offset = 0) {
    if (!on || !values || values->empty()) return;
    trace.channels.push_back(
        {QString::fromLatin1(ChannelName(channel)), QStringLiteral("V"), offset, *values});
}

// A spectrum channel in the unit the page shows: volts, dBu, or dB under the spectrum's maximum.
void AddSpectrum(AnalogExport& trace, int channel, bool on, const std::optional<std::vector<double>>& values,
                 bool dB, bool dBUmax, double maximum) {
    if (!on || !values || values->empty()) return;
    AnalogChannel c{QString::fromLatin1(ChannelName(channel)), QStringLiteral("V"), 0, *values};
    if (dB) {
        c.unit = dBUmax ? QStringLiteral("dB") : QStringLiteral("dBu");
        const double ref = dBUmax ? maximum : kDbuReference;
        for (size_t i = 0; i < c.values.size(); ++i) {
            const double a = dBUmax || i == 0 ? c.values[i] : c.values[i] * kRmsOfPeak;
            c.values[i] = 20.0 * std::log10(a / ref);
        }
    }
    trace.channels.push_back(std::move(c));
}

// A spectrum column back in linear volts; a relative scale comes back under a maximum of 1 V.
std::vector<double> LinearSpectrum(const AnalogChannel& c) {
    std::vector<double> v = c.values;
    if (c.unit == QLatin1String("V")) return v;
    const bool dbu = c.unit == QLatin1String("dBu");
    for (size_t i = 0; i < v.size(); ++i) {
        const double a = std::pow(10.0, v[i] / 20.0);
        v[i] = dbu ? (i == 0 ? a * kDbuReference : a * kDbuReference / kRmsOfPeak) : a;
    }
    return v;
}

const AnalogChannel* ChannelOf(const AnalogExport& trace, const char* name) {
    for (const AnalogChannel& c : trace.channels)
        if (c.name == QLatin1String(name)) return &c;
    return nullptr;
}

} // namespace

std::optional<AnalogExport> AnalogExportOf(const DataRecord& record) {
    AnalogExport trace;
    if (const auto* r = std::get_if<OscDataRecord>(&record)) {
        trace.page = AnalogPage::Oscilloscope;
        trace.step = r->OscSamplePeriod;
        const bool a = r->sbOscOnCh1 && r->ch1 && !r->ch1->empty();
        const bool b = r->sbOscOnCh2 && r->ch2 && !r->ch2->empty();
        // The rows start with the earlier channel. With both on, the device takes B half a period after A:
        // B's sample shares the row of A's sample before it (the row's time is A's).
        trace.first = a && b ? std::min(r->firstXCh1, r->firstXCh2) : a ? r->firstXCh1 : r->firstXCh2;
        const auto offset = [&](double x) {
            return trace.step > 0.0
                       ? static_cast<std::int64_t>(std::floor((x - trace.first) / trace.step + 1e-6))
                       : 0;
        };
        AddVolts(trace, 1, a, r->ch1, offset(r->firstXCh1));
        AddVolts(trace, 2, b, r->ch2, offset(r->firstXCh2));
    } else if (const auto* r = std::get_if<FFTDataRecord>(&record)) {
        trace.page = AnalogPage::Spectrum;
        const size_t n = r->ch1 ? r->ch1->size() : r->ch2 ? r->ch2->size() : 0;
        // A spectrum of n values came from (n - 1) x 2 samples.
        trace.step = n >= 2 ? r->FFTSampleRate / (2.0 * static_cast<double>(n - 1)) : 0.0;
        AddSpectrum(trace, 1, r->sbFFTOnCh1, r->ch1, r->spbtFFTCh1dB, r->spbtFFTCh10dB, r->FFTResults[0]);
        AddSpectrum(trace, 2, r->sbFFTOnCh2, r->ch2, r->spbtFFTCh2dB, r->spbtFFTCh20dB, r->FFTResults[1]);
    } else if (const auto* r = std::get_if<RecDataRecord>(&record)) {
        trace.page = AnalogPage::Recorder;
        trace.step = r->RecRealPeriod;
        AddVolts(trace, 1, r->sbRecOnCh1, r->ch1);
        AddVolts(trace, 2, r->sbRecOnCh2, r->ch2);
    } else {
        return std::nullopt;
    }
    if (trace.channels.empty()) return std::nullopt;
    return trace;
}

DataRecord WithTrace(DataRecord current, const AnalogExport& trace) {
    const AnalogChannel* a = ChannelOf(trace, "A");
    const AnalogChannel* b = ChannelOf(trace, "B");
    const auto values = [](const AnalogChannel* c) {
        return c ? std::optional<std::vector<double>>(c->values) : std::nullopt;
    };
    const auto firstX = [&](const AnalogChannel* c) {
        return c ? trace.first + static_cast<double>(c->offset) * trace.step : 0.0;
    };
    if (auto* r = std::get_if<OscDataRecord>(&current)) {
        r->OscSamplePeriod = trace.step;
        r->sbOscOnCh1 = a != nullptr;
        r->sbOscOnCh2 = b != nullptr;
        r->firstXCh1 = firstX(a);
        // Both channels: B half a period after A, as the device took them.
        r->firstXCh2 = firstX(b) + (a && b ? trace.step / 2.0 : 0.0);
        r->ch1 = values(a);
        r->ch2 = values(b);
        r->bottom = {};
        // The read-outs measure the table's samples, as a run measures its own.
        r->SignalParamsCh1 = {};
        r->SignalParamsCh2 = {};
        const double fs = trace.step > 0.0 ? 1.0 / trace.step : 0.0;
        if (a) MeasureSignal(a->values.data(), static_cast<int>(a->values.size()), r->SignalParamsCh1, fs);
        if (b) MeasureSignal(b->values.data(), static_cast<int>(b->values.size()), r->SignalParamsCh2, fs);
        r->markers.reset();
    } else if (auto* r = std::get_if<FFTDataRecord>(&current)) {
        const size_t n = a ? a->values.size() : b ? b->values.size() : 0;
        r->FFTSampleRate = trace.step * 2.0 * static_cast<double>(n > 0 ? n - 1 : 0);
        r->sbFFTOnCh1 = a != nullptr;
        r->sbFFTOnCh2 = b != nullptr;
        r->spbtFFTCh1dB = a && a->unit != QLatin1String("V");
        r->spbtFFTCh10dB = a && a->unit == QLatin1String("dB");
        r->spbtFFTCh2dB = b && b->unit != QLatin1String("V");
        r->spbtFFTCh20dB = b && b->unit == QLatin1String("dB");
        r->ch1 = a ? std::optional(LinearSpectrum(*a)) : std::nullopt;
        r->ch2 = b ? std::optional(LinearSpectrum(*b)) : std::nullopt;
        const auto largest = [](const std::optional<std::vector<double>>& v) {
            double m = 0.0;
            if (v)
                for (double x : *v)
                    m = std::max(m, x);
            return m;
        };
        r->FFTResults = {largest(r->ch1), largest(r->ch2), 0.0, 0.0, 0.0, 0.0};
        // The distortion figures belonged to the spectra replaced; the fundamental's edit is a setting.
        for (size_t i = 1; i < r->texts.size(); ++i)
            r->texts[i].clear();
        r->bottom = {};
        r->SignalParamsCh1 = {};
        r->SignalParamsCh2 = {};
        r->markers.reset();
    } else if (auto* r = std::get_if<RecDataRecord>(&current)) {
        r->RecRealPeriod = trace.step;
        r->sbRecOnCh1 = a != nullptr;
        r->sbRecOnCh2 = b != nullptr;
        // The recorder's channels start together.
        r->ch1 = values(a);
        r->ch2 = values(b);
        r->bottom = {};
        r->markers = {};
        // The read-outs and the run time told of the recording replaced.
        r->lbRecRunTime.clear();
        for (QByteArray& readout : r->readouts)
            readout.clear();
    }
    return current;
}

formats::LogicCaptureView LogicViewOf(const LANDataRecord& record) {
    formats::LogicCaptureView v;
    v.sampleRate = record.LANCaptureFs;
    if (record.busA) v.busA = std::span<const std::uint8_t>(record.busA->data(), record.busA->size());
    if (record.busB && record.busB->size() == v.busA.size())
        v.busB = std::span<const std::uint8_t>(record.busB->data(), record.busB->size());
    // A stream capture has the lines it was shown with; a buffered one every line of bus A (as the page).
    const std::uint8_t maskA = record.modeCode == kLanStreamModeCode ? record.lan_use_ch_mask : 0xFF;
    const auto name = [](int bus, int bit) {
        return QStringLiteral("%1.%2").arg(bus == 0 ? QLatin1Char('A') : QLatin1Char('B')).arg(bit);
    };
    for (int bit = 0; bit < 8; ++bit)
        if ((maskA >> bit) & 1) v.lines.push_back({0, bit, name(0, bit)});
    if (!v.busB.empty())
        for (int bit = 0; bit < 8; ++bit)
            v.lines.push_back({1, bit, name(1, bit)});
    // The trigger lies at time 0.
    const double step = record.timeUnit / record.LANCaptureFs;
    if (std::isfinite(step) && step > 0.0) {
        const double at = std::round(-record.busAStartTime / step);
        if (at >= 0.0 && at < static_cast<double>(v.Samples())) v.trigger = static_cast<std::int64_t>(at);
    }
    return v;
}

LANDataRecord LogicRecordOf(formats::LogicImport capture) {
    LANDataRecord r;
    r.LANCaptureFs = capture.sampleRate;
    r.timeUnit = 1000000.0;
    r.lan_use_ch_mask = 0xFF;
    r.sbLANModeBusA = !capture.busB.empty();
    const double step = r.timeUnit / capture.sampleRate;
    if (capture.trigger && std::isfinite(step))
        r.busAStartTime = -static_cast<double>(*capture.trigger) * step;
    const std::size_t n = capture.busA.size();
    if (std::isfinite(step)) r.bottom = {r.busAStartTime + static_cast<double>(n) * step, r.busAStartTime};
    r.busA = std::move(capture.busA);
    if (!capture.busB.empty()) r.busB = std::move(capture.busB);
    return r;
}

} // namespace quarvel

// capture osc|spectrum|rec|la: one capture on the device with the settings given as options, through the same
// builders, workers and decoders as the pages, written to the file -o names.
#include "cli/cli_args.h"
#include "cli/cli_common.h"
#include "cli/cli_device.h"
#include "cli/cli_output.h"
#include "cli/cli_settings.h"
#include "cli/cli_stop.h"
#include "cli/cli_units.h"
#include "device/fft_spectrum.h"
#include "device/generator_file.h"
#include "device/lan_capture_rules.h"
#include "device/osc_axes.h"
#include "device/osc_scale.h"
#include "device/rec_axes.h"
#include "device/rec_store.h"
#include "device/usb_decode.h"
#include "device/usb_math.h"
#include "device/usb_workers.h"
#include "formats/format_kind.h"
#include "formats/logic_record.h"
#include "formats/osc_record.h"
#include "formats/rec_record.h"
#include "formats/spectrum_record.h"
#include "language/message_texts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>

namespace quarvel::cli {

namespace {

// The help of capture, in the user's language: the modes' blocks one after the other.
QString CaptureHelp() {
    using M = MessageTextId;
    // The blocks are appended with nothing added between them, in the order listed.
    QString help;
    for (const M id : {M::strCliCaptureHelp, M::strCliCaptureHelpOsc, M::strCliCaptureHelpOscSamples,
                       M::strCliCaptureHelpSpectrum, M::strCliCaptureHelpRec, M::strCliCaptureHelpLa,
                       M::strCliCaptureHelpLaMore, M::strCliCaptureHelpEnd})
        help += Text(id);
    return help;
}

// Every option in the table takes a value. The only switches are --help and -h, which ParseArgs
// adds itself. The table serves all four modes, and RunCapture later refuses the options that do
// not belong to the chosen mode. "o" and "output" both name the output file; -o wins when both are
// given.
constexpr std::array<OptionRule, 18> kCaptureOptions{{{"o", true},
                                                      {"stream-from", true},
                                                      {"pre-trigger", true},
                                                      {"bus-a-inverse", true},
                                                      {"stream-max", true},
                                                      {"pattern", true},
                                                      {"output", true},
                                                      {"period", true},
                                                      {"rate", true},
                                                      {"channels", true},
                                                      {"range-a", true},
                                                      {"range-b", true},
                                                      {"trigger", true},
                                                      {"lines", true},
                                                      {"samples", true},
                                                      {"duration", true},
                                                      {"window", true},
                                                      {"unit", true}}};

// The oscilloscope's period knob runs from 5 us to 10 ms per point.
constexpr double kOscShortestPeriod = 5e-6;
// OscRequestOf compares against these limits with a relative slack of 1e-9. A "200kHz" turned into
// a period that lands a hair below 5e-6 still passes. The rate limits in its message, 100 Hz and
// 200 kHz, are the reciprocals of these two periods.
constexpr double kOscLongestPeriod = 1e-2;

// Holds the whole error line shown to the user. RunCapture default-constructs one as the
// placeholder in the request variants it does not compute.
struct Refusal {
    QString what;
};

// Builds the common message from the option's name, its value as typed and the reason.
QString BadValue(const char* option, const QString& value, const QString& why) {
    return FormatText(MessageTextId::strCliBadValue, {QString::fromLatin1(option), value, why});
}

// ---- Oscilloscope

// A volts knob's position in its page's table.
std::optional<int> VoltsPosition(const std::array<double, 29>& table, double volts) {
    // Returns the first index that matches within 1e-9 relative, or 1e-9 absolute below 1 V.
    // "--range-a 5V" finds a 5.0 entry, while "4.9V" matches nothing and yields nullopt.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (std::fabs(table[i] - volts) < 1e-9 * std::max(1.0, volts)) return static_cast<int>(i);
    return std::nullopt;
}

// --channels: which analog channels are on, where given.
std::optional<Refusal> ChannelsOf(const ParsedArgs& a, bool& ch1, bool& ch2) {
    // When the option is absent, ch1 and ch2 keep the caller's defaults. A value that switches
    // both channels off is refused like one that does not parse.
    if (!a.Has("channels")) return std::nullopt;
    const std::optional<AnalogChannels> c = ParseChannels(a.Value("channels"));
    if (!c || (!c->a && !c->b))
        return Refusal{BadValue("channels", a.Value("channels"), Text(MessageTextId::strCliWhyNoChannels))};
    ch1 = c->a;
    ch2 = c->b;
    return std::nullopt;
}

// --range-a and --range-b: the channels' volts knobs, where given.
std::optional<Refusal> RangesOf(const ParsedArgs& a, const std::array<double, 29>& table, int& ch1,
                                int& ch2) {
    // A refused range-a returns before range-b is read. The ternary below picks the output by
    // comparing the name's text.
    for (const char* name : {"range-a", "range-b"}) {
        if (!a.Has(name)) continue;
        const std::optional<double> v = ParseQuantity(a.Value(name), QStringLiteral("V"));
        const std::optional<int> position = v ? VoltsPosition(table, *v) : std::nullopt;
        if (!position) return Refusal{BadValue(name, a.Value(name), Text(MessageTextId::strCliWhyNoRange))};
        (name == std::string_view("range-a") ? ch1 : ch2) = *position;
    }
    return std::nullopt;
}

// The positions index the volts table the request was checked against. An empty samples keeps what
// the run delivers, and a value trims each channel to that many.
struct OscRequest {
    OscPageSettings settings;
    int positionCh1 = 0;
    int positionCh2 = 0;
    std::optional<int> samples; // --samples: what the capture keeps
};

// A longer capture than the device's buffer streams as the page's pipe reading does: its pre-trigger
// default, and the fastest raw rate of the page's threshold (the device's averaging aims at it).
constexpr double kOscStreamLimitPeriod = 2e-5;
// The largest --samples the oscilloscope accepts: one less than the sample array's size.
constexpr int kOscLongestStream = SampleArraySize - 1;

// Streams as the page does from the period the user's settings file (or --stream-from) names, and where
// --samples asks for more than the device's buffer.
std::optional<Refusal> OscStreamOf(const ParsedArgs& a, const UserOptions& user, OscRequest& r) {
    OscPageSettings& s = r.settings;
    // indexBuf 0 means no stream is set by period. Any other value is a 1-based position in
    // kOscPeriodPositions, which keeps 0 free for "none".
    int indexBuf = user.oscIndexBuf;
    if (a.Has("stream-from")) {
        const QString v = a.Value("stream-from");
        // "none", compared without regard to case, becomes 0.0 and so indexBuf 0. A parsed "0s"
        // takes the same path.
        const std::optional<double> t = v.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0
                                            ? std::optional<double>(0.0)
                                            : ParseQuantity(v, QStringLiteral("s"));
        // A period matches a knob position within 1e-6 relative. An unparsable value sets the
        // iterator to end, and the test below refuses it.
        const auto it = t ? std::find_if(kOscPeriodPositions.begin(), kOscPeriodPositions.end(),
                                         [&](double p) { return std::fabs(p - *t) <= p * 1e-6; })
                          : kOscPeriodPositions.end();
        if (!t || (*t != 0.0 && it == kOscPeriodPositions.end()))
            return Refusal{BadValue("stream-from", v, Text(MessageTextId::strCliWhyNotOscPeriod))};
        // If the period found is the third entry (index 2), indexBuf becomes 3.
        indexBuf = *t == 0.0 ? 0 : static_cast<int>(it - kOscPeriodPositions.begin()) + 1;
    }
    std::optional<std::int64_t> n;
    if (a.Has("samples")) {
        // ParseCount's nullopt and any count below 1 are refused alike.
        n = ParseCount(a.Value("samples"));
        if (!n || *n < 1)
            return Refusal{BadValue("samples", a.Value("samples"), Text(MessageTextId::strCliWhyNoCount))};
        // The limit is checked before the count is narrowed to int, so a very large count is
        // refused and does not wrap.
        if (*n > kOscLongestStream)
            return Refusal{
                BadValue("samples", a.Value("samples"),
                         FormatText(MessageTextId::strCliWhyTooMany, {QString::number(kOscLongestStream)}))};
        r.samples = static_cast<int>(*n);
    }
    // The page's reading: a stream from the threshold's period on (twice it with both channels).
    const double limit = indexBuf > 0 ? kOscPeriodPositions[static_cast<std::size_t>(indexBuf - 1)] : 0.0;
    // The threshold doubles when both channels are on: a 1 ms limit with channels A and B makes 2
    // ms, after SnapPeriod.
    const double threshold = SnapPeriod(limit) * (s.chOnCh1 && s.chOnCh2 ? 2.0 : 1.0);
    // The period streams when its snapped value is at the threshold or slower, and only while
    // indexBuf is set.
    const bool streamedPeriod = indexBuf > 0 && SnapPeriod(s.timeDiv) >= threshold;
    // Without --samples, a streamed period takes the user's pipe sample count.
    if (!n && streamedPeriod) r.samples = user.oscSamplePipe;
    // The capture stays buffered (bufMode as OscRequestOf set it) when no count is set, or when
    // the count fits OscCaptureSamples and the period does not stream. Otherwise the settings
    // below switch it to a stream.
    if (!r.samples || (*r.samples <= OscCaptureSamples && !streamedPeriod)) return std::nullopt;
    // The stream finds the trigger on the PC: it cannot see the external input.
    if (s.triggerOn && s.sourceExt)
        return Refusal{
            BadValue("trigger", a.Value("trigger"),
                     FormatText(MessageTextId::strCliWhyExtStreamed, {QString::number(OscCaptureSamples)}))};
    // countIndexBuf is never 0 in a stream, so a stream forced only by --samples, with streaming
    // off, runs at position 1 and with kOscStreamLimitPeriod as its limit.
    s.bufMode = false;
    s.sampleCount = r.samples.value();
    s.countIndexBuf = indexBuf > 0 ? indexBuf : 1;
    s.limitTimeDiv = indexBuf > 0 ? limit : kOscStreamLimitPeriod;
    return std::nullopt;
}

// The steps run in a fixed order. The trigger needs the channels and ranges. OscStreamOf needs
// triggerOn, sourceExt and the channels, and it may clear bufMode. The pre-trigger bounds then
// depend on that final bufMode.
std::variant<OscRequest, Refusal> OscRequestOf(const ParsedArgs& a) {
    OscRequest r;
    OscPageSettings& s = r.settings;
    // With neither --period nor --rate, the capture uses 10 us per point.
    double period = 1e-5;
    if (a.Has("period") && a.Has("rate"))
        return Refusal{FormatText(MessageTextId::strCliNotBoth, {"period", "rate"})};
    if (a.Has("period")) {
        const std::optional<double> t = ParseQuantity(a.Value("period"), QStringLiteral("s"));
        if (!t) return Refusal{BadValue("period", a.Value("period"), Text(MessageTextId::strCliWhyNoTime))};
        period = *t;
    } else if (a.Has("rate")) {
        const std::optional<double> f = ParseQuantity(a.Value("rate"), QStringLiteral("Hz"));
        if (!f || !(*f > 0.0))
            return Refusal{BadValue("rate", a.Value("rate"), Text(MessageTextId::strCliWhyNoFrequency))};
        // A zero, negative or NaN rate is refused above, before this division.
        period = 1.0 / *f;
    }
    // The negated test also refuses NaN, which fails every comparison.
    if (!(period >= kOscShortestPeriod * (1 - 1e-9) && period <= kOscLongestPeriod * (1 + 1e-9))) {
        const char* name = a.Has("rate") ? "rate" : "period";
        return Refusal{BadValue(name, a.Value(name),
                                a.Has("rate")
                                    ? FormatText(MessageTextId::strCliWhyOutside, {"100Hz ... 200kHz"})
                                    : FormatText(MessageTextId::strCliWhyOutside, {"5us ... 10ms"}))};
    }
    s.timeDiv = period;
    if (std::optional<Refusal> refused = ChannelsOf(a, s.chOnCh1, s.chOnCh2)) return *refused;
    // kOscVoltsPositions must hold 10 V: the optional is dereferenced without a check.
    r.positionCh1 = r.positionCh2 = *VoltsPosition(kOscVoltsPositions, 10.0);
    if (std::optional<Refusal> refused = RangesOf(a, kOscVoltsPositions, r.positionCh1, r.positionCh2))
        return *refused;
    s.voltsDivCh1 = kOscVoltsPositions[static_cast<std::size_t>(r.positionCh1)];
    s.voltsDivCh2 = kOscVoltsPositions[static_cast<std::size_t>(r.positionCh2)];
    if (a.Has("trigger")) {
        const std::optional<AnalogTrigger> t = ParseAnalogTrigger(a.Value("trigger"));
        if (!t)
            return Refusal{
                BadValue("trigger", a.Value("trigger"), Text(MessageTextId::strCliWhyNoAnalogTrigger))};
        s.triggerOn = true;
        // The trigger is always a level trigger. The edge comes from rising alone, so exactly one
        // of the two edge flags is set, and sourceCh1 picks channel A over B.
        s.sourceExt = t->external;
        s.sourceCh1 = t->channelA;
        s.edgeRising = t->rising;
        s.edgeFalling = !t->rising;
        s.levelTrigger = true;
        if (!t->external) {
            // An internal trigger must be on a channel that is on. An external one skips both this
            // check and the level check.
            if ((t->channelA && !s.chOnCh1) || (!t->channelA && !s.chOnCh2))
                return Refusal{
                    BadValue("trigger", a.Value("trigger"), Text(MessageTextId::strCliWhyChannelOff))};
            const double range = t->channelA ? s.voltsDivCh1 : s.voltsDivCh2;
            // The level must lie within ±range of its channel. At a 2 V range, a level of 2.5 V is
            // refused.
            if (std::fabs(t->level) > range)
                return Refusal{
                    BadValue("trigger", a.Value("trigger"), Text(MessageTextId::strCliWhyLevelOutside))};
            (t->channelA ? s.triggerLevelCh1 : s.triggerLevelCh2) = t->level;
        }
    }
    // Buffered unless OscStreamOf switches to a stream. It must be set before that call, which
    // leaves it as it is when the capture fits.
    s.bufMode = true;
    // Mode8Bit is read from the device link as it stands while the request is built.
    s.mode8Bit = DeviceLink().Mode8Bit;
    // The window's option, as its page hands it to the builder: a stream averages only where it allows.
    const UserOptions user = ReadUserOptions();
    s.disableAverage = user.oscDisableAverage;
    if (const std::optional<Refusal> refused = OscStreamOf(a, user, r)) return *refused;
    // The samples before the trigger: the user's settings file gives them for a buffer and for a stream,
    // --pre-trigger for this capture.
    s.passCount = s.bufMode ? user.oscPassSampleBuf : user.oscPassSamplePipe;
    if (a.Has("pre-trigger")) {
        const std::optional<std::int64_t> n = ParseCount(a.Value("pre-trigger"));
        // The bounds for --pre-trigger follow that same decision: a count valid for a buffer can
        // be refused once --samples has turned the capture into a stream.
        const int least = s.bufMode ? kOscPassSampleBufLeast : kOscPassSamplePipeLeast;
        const int most = s.bufMode ? kOscPassSampleBufMost : kOscPassSamplePipeMost;
        if (!n || *n < least || *n > most)
            return Refusal{BadValue("pre-trigger", a.Value("pre-trigger"),
                                    FormatText(s.bufMode ? MessageTextId::strCliWhyPreTriggerBuffer
                                                         : MessageTextId::strCliWhyPreTriggerStream,
                                               {least, most}))};
        s.passCount = static_cast<int>(*n);
    }
    return r;
}

// With no record and an empty fault, the run ended by the user's stop without data.
struct CaptureOutcome {
    std::optional<DataRecord> record;
    QString fault; // the device's message; the record then holds what was read before it, if anything
};

// Runs the event loop until the run's completion has come, asking stop() once a stop signal arrives;
// progress() is called twice a second.
template <class Running>
void RunUntilDone(const bool& done, const std::function<void()>& stop, Running running,
                  const std::function<void(double)>& progress) {
    // done is set by the start call's completion. A 20 ms timer polls it and the stop signal, and
    // quits the local loop when either ends the run.
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    bool stopping = false;
    qint64 stoppedAt = 0;
    qint64 lastProgress = 0;
    QTimer poll;
    poll.setInterval(20);
    // The lambda captures locals by reference. The loop runs and quits inside this function, so
    // they outlive it.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done) {
            loop.quit();
            return;
        }
        // stopping makes stop() run once, however long the stop signal stays set.
        if (StopRequested() && !stopping) {
            stopping = true;
            stoppedAt = clock.elapsed();
            stop();
        }
        // A stop waits for the worker's end (bounded): a completion that has not come well after it never
        // comes.
        if (stopping && (!running() || clock.elapsed() - stoppedAt > 2 * static_cast<qint64>(StopWaitMs)))
            loop.quit();
        // Progress is reported every 500 ms or later, in seconds: 0.5, 1.0, 1.5 and so on.
        if (clock.elapsed() - lastProgress >= 500) {
            lastProgress = clock.elapsed();
            progress(static_cast<double>(lastProgress) / 1000.0);
        }
    });
    poll.start();
    // The completion may already have run inside the start call. The loop is then never entered.
    if (!done) loop.exec();
    // The completion may be queued behind the stop.
    QCoreApplication::processEvents();
}

// Starts the oscilloscope run, waits for it, then turns the capture into an OscState laid out as
// the page would show it.
CaptureOutcome CaptureOsc(const OscRequest& request, const TRCalibration& calibration,
                          const std::function<void(double)>& progress) {
    std::shared_ptr<OscCapture> capture;
    bool done = false;
    OscStart(request.settings, calibration, nullptr, [&](std::shared_ptr<OscCapture> c) {
        capture = std::move(c);
        done = true;
    });
    RunUntilDone(
        done, [] { OscStop(); }, [] { return OscWorkerRunning(); }, progress);
    // A null capture counts as not streamed, so the branch below returns before capture is
    // dereferenced.
    const bool streamed = capture && capture->params.Streamed();
    QString fault;
    // The fault stays empty when the user stopped the run, so a stop reports no device error.
    if (!capture || !capture->AcqReady) {
        fault = StopRequested() ? QString() : DeviceFaultText();
        // A buffered run ended before the device answered has nothing to keep; a stream keeps what it read.
        if (!streamed || std::max(capture->SampleCountCh1, capture->SampleCountCh2) <= 0)
            return {std::nullopt, fault};
    }
    // Only a buffered capture goes through OscDecodeBuffer here.
    if (!streamed) OscDecodeBuffer(*capture, false);
    // Trims each channel to --samples. A stream that read 5000 points with --samples 4096 keeps
    // 4096, and a shorter count stays as it is.
    if (request.samples) {
        capture->SampleCountCh1 = std::min(capture->SampleCountCh1, *request.samples);
        capture->SampleCountCh2 = std::min(capture->SampleCountCh2, *request.samples);
    }
    const OscRunParams& p = capture->params;
    OscState s;
    s.samplePeriod = p.OscSamplePeriod;
    s.channelOn = {p.AcqCh1On, p.AcqCh2On};
    s.scaleKnob = {request.positionCh1, request.positionCh2};
    s.triggerLevel = {p.OscTriggerLevelCh1, p.OscTriggerLevelCh2};
    // As the page places them: sample i at (i - trigger index) periods, channel B half a period after A
    // when both were sampled in turn.
    const double half = p.AcqCh1On && p.AcqCh2On ? 0.5 : 0.0;
    // A zero sample period gives fs 0 rather than a division by zero.
    const double fs = p.OscSamplePeriod > 0.0 ? 1.0 / p.OscSamplePeriod : 0.0;
    auto channel = [&](const std::vector<double>& samples, std::int32_t count, bool on, std::int32_t trigger,
                       double offset, TRSignalParams& params,
                       double& firstX) -> std::optional<std::vector<double>> {
        // The count is clamped to [0, size of the sample vector], so a count above it never reads
        // past the data.
        const auto n = static_cast<std::size_t>(
            std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(samples.size())));
        if (!on || n == 0) return std::nullopt;
        MeasureSignal(samples.data(), static_cast<int>(n), params, fs);
        // With trigger index 100 and 1e-5 s per point, channel A starts at -1e-3 s. Channel B,
        // with both channels on, starts at -0.995e-3 s.
        firstX = (-trigger + offset) * p.OscSamplePeriod;
        return std::vector<double>(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n));
    };
    s.ch1 = channel(capture->SamplesCh1, capture->SampleCountCh1, p.AcqCh1On, capture->TriggerIndexCh1, 0.0,
                    s.signalParamsCh1, s.firstX[0]);
    s.ch2 = channel(capture->SamplesCh2, capture->SampleCountCh2, p.AcqCh2On, capture->TriggerIndexCh2, half,
                    s.signalParamsCh2, s.firstX[1]);
    // The time axis as the page lays it out over the capture: all of it, in the unit the page picks, which
    // the file's axis is read in.
    OscDataAxisInput axis;
    axis.timeUnit = 1.0; // the samples' X in seconds
    axis.samplePeriod = p.OscSamplePeriod;
    // The extremes make the first channel present set both ends.
    axis.minX = std::numeric_limits<double>::max();
    axis.maxX = std::numeric_limits<double>::lowest();
    for (std::size_t i = 0; i < 2; ++i) {
        const std::optional<std::vector<double>>& values = i == 0 ? s.ch1 : s.ch2;
        if (!values) continue;
        const auto n = static_cast<int>(values->size());
        axis.maxPointCount = std::max(axis.maxPointCount, n);
        axis.minX = std::min(axis.minX, s.firstX[i]);
        // The last point lies at firstX + (n - 1) periods. For 1000 points from -1e-3 s at 1e-5 s,
        // that is 8.99e-3 s.
        axis.maxX = std::max(axis.maxX, s.firstX[i] + (n - 1) * p.OscSamplePeriod);
    }
    const OscTimeAxis shown = OscDataTimeAxis(axis);
    // The axis limits are given maximum first, as the volts axes below are.
    s.bottom = {shown.maximum, shown.minimum};
    s.left = {request.settings.voltsDivCh1, -request.settings.voltsDivCh1};
    s.right = {request.settings.voltsDivCh2, -request.settings.voltsDivCh2};
    return {DataRecord(OscRecordOf(s)), fault};
}

// ---- Spectrum analyser

// The page's choices: its window functions (items of its window box) and the units of its amplitude axis.
constexpr std::array<const char*, 5> kSpectrumWindows{"none", "hamming", "hanning", "blackman", "harris"};
// Chosen with --unit V, dBu or dB, in any case.
enum class SpectrumUnit { Volts, Dbu, DbOfMaximum };
// The volts knob's design position: 20 V.
constexpr int kSpectrumVoltsDesign = 28;

// window is the index into kSpectrumWindows, with 0 for "none". The volts positions default to 20
// V.
struct SpectrumRequest {
    FFTPageSettings settings;
    FFTReadingChoice reading;
    int positionCh1 = kSpectrumVoltsDesign;
    int positionCh2 = kSpectrumVoltsDesign;
    std::uint8_t window = 0;
    SpectrumUnit unit = SpectrumUnit::Volts;
};

// Builds a spectrum request in a fixed order: the channels first, because they gate the rates;
// then the rate, ranges, window and unit; and last the reading that FFTChooseReading picks for the
// rate.
std::variant<SpectrumRequest, Refusal> SpectrumRequestOf(const ParsedArgs& a) {
    SpectrumRequest r;
    FFTPageSettings& s = r.settings;
    // Only channel A is on by default, unless --channels says otherwise.
    s.chOnCh1 = true;
    s.chOnCh2 = false;
    if (std::optional<Refusal> refused = ChannelsOf(a, s.chOnCh1, s.chOnCh2)) return *refused;
    if (a.Has("period") && a.Has("rate"))
        return Refusal{FormatText(MessageTextId::strCliNotBoth, {"period", "rate"})};
    // The last knob position is the default rate.
    double rate = kFFTRatePositions.back();
    const char* rateName = a.Has("period") ? "period" : "rate";
    if (a.Has("period")) {
        const std::optional<double> t = ParseQuantity(a.Value("period"), QStringLiteral("s"));
        if (!t || !(*t > 0.0))
            return Refusal{BadValue("period", a.Value("period"), Text(MessageTextId::strCliWhyNoTime))};
        // A period turns into its rate: 1 ms becomes 1000 Hz.
        rate = 1.0 / *t;
    } else if (a.Has("rate")) {
        const std::optional<double> f = ParseQuantity(a.Value("rate"), QStringLiteral("Hz"));
        if (!f || !(*f > 0.0))
            return Refusal{BadValue("rate", a.Value("rate"), Text(MessageTextId::strCliWhyNoFrequency))};
        rate = *f;
    }
    // A rate matches a knob position within 1e-3 relative, so 999.5 Hz finds a 1 kHz position.
    const auto it = std::find_if(kFFTRatePositions.begin(), kFFTRatePositions.end(), [&](double position) {
        return std::fabs(position - rate) <= position * 1e-3;
    });
    if (it == kFFTRatePositions.end())
        return Refusal{BadValue(rateName, a.Value(rateName), Text(MessageTextId::strCliWhyNotPageRate))};
    const bool both = s.chOnCh1 && s.chOnCh2;
    // With both channels on, every position from kFFTRateFirstDisabledWithBoth on is refused.
    if (both && it - kFFTRatePositions.begin() >= kFFTRateFirstDisabledWithBoth)
        return Refusal{BadValue(rateName, a.Value(rateName), Text(MessageTextId::strCliWhyAboveBoth))};
    // The spectrum reuses the oscilloscope's volts table.
    if (std::optional<Refusal> refused = RangesOf(a, kOscVoltsPositions, r.positionCh1, r.positionCh2))
        return *refused;
    if (a.Has("window")) {
        // The name is lowercased and its index taken: "Hanning" gives 2.
        const QString w = a.Value("window").toLower();
        const auto found = std::find_if(kSpectrumWindows.begin(), kSpectrumWindows.end(),
                                        [&](const char* name) { return w == QLatin1String(name); });
        if (found == kSpectrumWindows.end())
            return Refusal{BadValue("window", a.Value("window"), Text(MessageTextId::strCliWhyNoWindow))};
        r.window = static_cast<std::uint8_t>(found - kSpectrumWindows.begin());
    }
    if (a.Has("unit")) {
        const QString u = a.Value("unit");
        if (u.compare(QLatin1String("V"), Qt::CaseInsensitive) == 0)
            r.unit = SpectrumUnit::Volts;
        else if (u.compare(QLatin1String("dBu"), Qt::CaseInsensitive) == 0)
            r.unit = SpectrumUnit::Dbu;
        else if (u.compare(QLatin1String("dB"), Qt::CaseInsensitive) == 0)
            r.unit = SpectrumUnit::DbOfMaximum;
        else
            return Refusal{BadValue("unit", a.Value("unit"), Text(MessageTextId::strCliWhyNoUnit))};
    }
    // The page's default options: always buffered (no streamed rates), the streamed block's default size.
    constexpr int kIndexBuf = 0;
    constexpr int kSamplePipe = 8192;
    s.rate = *it;
    s.countIndexBuf = kIndexBuf;
    s.limitRate = 0.0;
    // The page's choice of buffer or stream and of sample count, for this rate, with both channels
    // taken into account.
    r.reading = FFTChooseReading(s.rate, 0.0, both, kSamplePipe);
    s.bufMode = r.reading.bufMode;
    s.sampleCount = r.reading.sampleCount;
    s.voltsDivCh1 = kOscVoltsPositions[static_cast<std::size_t>(r.positionCh1)];
    s.voltsDivCh2 = kOscVoltsPositions[static_cast<std::size_t>(r.positionCh2)];
    s.mode8Bit = DeviceLink().Mode8Bit;
    return r;
}

CaptureOutcome CaptureSpectrum(const SpectrumRequest& request, const TRCalibration& calibration,
                               const std::function<void(double)>& progress) {
    std::shared_ptr<OscCapture> capture;
    bool done = false;
    FFTStart(request.settings, calibration, nullptr, [&](std::shared_ptr<OscCapture> c) {
        capture = std::move(c);
        done = true;
    });
    // The worker that runs decides how its data are decoded, as on the page.
    const bool buffered = OscWorkerBuffered();
    RunUntilDone(
        done, [] { FFTStop(); }, [] { return OscWorkerRunning(); }, progress);
    // A spectrum keeps nothing from an unfinished run, even a stream's partial data.
    if (!capture || !capture->AcqReady)
        return {std::nullopt, StopRequested() ? QString() : DeviceFaultText()};
    if (buffered) OscDecodeBuffer(*capture, true);

    // The page's computation after a run, with its start-up settings: the fundamental found automatically,
    // no filter curve, two harmonics in the distortion.
    const bool dB = request.unit != SpectrumUnit::Volts;
    const bool dBUmax = request.unit == SpectrumUnit::DbOfMaximum;
    const OscRunParams& p = capture->params;
    SpectrumState state;
    state.spectrumCh1.assign(SpectrumArraySize, 0.0);
    state.spectrumCh2.assign(SpectrumArraySize, 0.0);
    // The channel states hold noCurve's address, and it lives until FFTCalcSpectrum has returned.
    const TRFilterCurve noCurve;
    std::array<FFTChannelState, 2> channels;
    channels[0] = {capture->SamplesCh1,
                   capture->SampleCountCh1,
                   p.AcqCh1On,
                   state.spectrumCh1,
                   0,
                   &noCurve,
                   false,
                   dB,
                   dBUmax,
                   &state.signalParamsCh1};
    channels[1] = {capture->SamplesCh2,
                   capture->SampleCountCh2,
                   p.AcqCh2On,
                   state.spectrumCh2,
                   0,
                   &noCurve,
                   false,
                   dB,
                   dBUmax,
                   &state.signalParamsCh2};
    FFTCalcSettings calc;
    calc.fs = p.FFTSampleRate;
    calc.freqUnit = FFTUnitFor(p.FFTSampleRate);
    calc.window = request.window;
    // "800" is the text the page starts with for the fundamental. It is also stored as texts[0]
    // below.
    calc.fundamentalText = QStringLiteral("800");
    calc.knobRate = request.reading.knobRate;
    const FFTCalcResult result = FFTCalcSpectrum(channels, calc);

    // The page as it then stands, as its data file keeps it.
    state.sampleRate = p.FFTSampleRate;
    state.channelOn = {p.AcqCh1On, p.AcqCh2On};
    state.decibels = {dB, dBUmax, dB, dBUmax};
    state.scaleKnob = {request.positionCh1, request.positionCh2};
    // In volts the axis runs from 0 up to the range. In decibels it has fixed ends, with a higher
    // top for dB of the maximum.
    const auto amplitudeAxis = [&](double volts) -> AxisLimits {
        if (!dB) return {volts, 0.0};
        return {dBUmax ? kFFTDbUmaxAxisMaximum : kFFTDbuAxisMaximum, kFFTDbAxisMinimum};
    };
    state.left = amplitudeAxis(request.settings.voltsDivCh1);
    state.right = amplitudeAxis(request.settings.voltsDivCh2);
    // The frequency axis ends at half the sample rate, in the chosen unit: 100 kHz with a unit of
    // 1000 gives 50.
    state.bottom = {p.FFTSampleRate / 2.0 / calc.freqUnit, 0.0};
    state.kniMax = true;
    state.texts[0] = calc.fundamentalText;
    // These pointer arrays let the loop write channel i's figures into the right fields.
    double* maxes[2] = {&state.results.MaxCh1, &state.results.MaxCh2};
    double* a1s[2] = {&state.results.A1Ch1, &state.results.A1Ch2};
    double* f1s[2] = {&state.results.F1Ch1, &state.results.F1Ch2};
    bool any = false;
    for (std::size_t i = 0; i < 2; ++i) {
        const FFTChannelOutcome& o = result.channels[i];
        if (!o.computed) continue;
        any = true;
        state.shownValues[i] = static_cast<int>(o.x.size());
        // A channel that was computed but has no figures keeps its point count, while its results
        // and texts stay at their defaults.
        if (!o.figures) continue;
        *maxes[i] = o.max;
        *a1s[i] = o.a1;
        *f1s[i] = o.f1;
        // lbFFTKNI1, lbFFTKNI3, lbFFTF1 of the channel.
        state.texts[1 + 3 * i] = o.hdText;
        // Channel 0 fills texts 1 to 3 and channel 1 fills texts 4 to 6.
        state.texts[2 + 3 * i] = o.k3Text;
        state.texts[3 + 3 * i] = o.f1Text;
    }
    // The markers on the axis' ends, as the page's first layout puts them.
    state.markers = {0.0, p.FFTSampleRate / 2.0};
    state.window = request.window;
    // When neither channel was computed there is no record to write, only the message.
    if (!any) return {std::nullopt, Text(MessageTextId::strCliNoSpectrumSamples)};
    return {DataRecord(FFTRecordOf(state)), QString()};
}

// ---- Recorder

struct RecRequest {
    RecPageSettings settings;
    RecRunOptions options;
    int positionTimeDiv = 0; // the period knob's position, which the window shows the recording with
    int positionCh1 = 0;
    int positionCh2 = 0;
};

// The page's default options: the fastest period the knob enables and the fastest one drawn while recording.
constexpr int kRecIndexDisable = 32;
// Passed to RecPeriodLimitsFor, which gives the enabled range and the averaging thresholds.
constexpr int kRecIndexHide = 18;

// Builds a recorder request. The channels come first because the period limits depend on both
// being on. A period must be one of the knob's enabled positions.
std::variant<RecRequest, Refusal> RecRequestOf(const ParsedArgs& a) {
    RecRequest r;
    RecPageSettings& s = r.settings;
    if (std::optional<Refusal> refused = ChannelsOf(a, s.chOnCh1, s.chOnCh2)) return *refused;
    const RecPeriodLimits limits =
        RecPeriodLimitsFor(kRecIndexDisable, kRecIndexHide, s.chOnCh1 && s.chOnCh2);
    // 1 s per point when no --period is given.
    double period = 1.0;
    // The recorder takes a period only. A --rate is refused whatever its value.
    if (a.Has("rate")) return Refusal{Text(MessageTextId::strCliRecTakesPeriod)};
    if (a.Has("period")) {
        const std::optional<double> t = ParseQuantity(a.Value("period"), QStringLiteral("s"));
        if (!t) return Refusal{BadValue("period", a.Value("period"), Text(MessageTextId::strCliWhyNoTime))};
        period = *t;
    }
    int position = -1;
    // Only the enabled positions are searched, and the last match is kept.
    for (int i = 0; i < limits.indexMaxEnable && i < static_cast<int>(kRecTimeDivPositions.size()); ++i)
        if (std::fabs(kRecTimeDivPositions[static_cast<std::size_t>(i)] - period) <= period * 1e-9)
            position = i;
    // The message names the period at the last enabled position (index 0 if none is enabled), with
    // the spaces taken out of its text.
    if (position < 0)
        return Refusal{BadValue(
            "period", a.Value("period"),
            FormatText(
                MessageTextId::strCliWhyNotRecPeriod,
                {QuantityText(
                     kRecTimeDivPositions[static_cast<std::size_t>(std::max(limits.indexMaxEnable - 1, 0))],
                     QStringLiteral("s"))
                     .remove(QLatin1Char(' '))}))};
    r.positionTimeDiv = position;
    s.timeDiv = period;
    // The period set on the knob is kept in timeDiv, and the snapped one is used for sampling.
    s.samplePeriod = SnapPeriod(period);
    s.thresholdAvg = limits.thresholdAvg;
    s.thresholdFast = limits.thresholdFast;
    r.positionCh1 = r.positionCh2 = *VoltsPosition(kRecVoltsPositions, 10.0);
    if (std::optional<Refusal> refused = RangesOf(a, kRecVoltsPositions, r.positionCh1, r.positionCh2))
        return *refused;
    s.voltsDivCh1 = kRecVoltsPositions[static_cast<std::size_t>(r.positionCh1)];
    s.voltsDivCh2 = kRecVoltsPositions[static_cast<std::size_t>(r.positionCh2)];
    if (a.Has("duration")) {
        const std::optional<double> t = ParseQuantity(a.Value("duration"), QStringLiteral("s"));
        if (!t || !(*t > 0.0))
            return Refusal{BadValue("duration", a.Value("duration"), Text(MessageTextId::strCliWhyNoTime))};
        // --duration makes the run stop itself after that many seconds.
        r.options.stopAtDuration = true;
        r.options.durationSeconds = *t;
    }
    return r;
}

CaptureOutcome CaptureRec(const RecRequest& request, const TRCalibration& calibration,
                          const std::function<void(double)>& progress) {
    RecPointStore store;
    bool done = false;
    RecRunResult result;
    // RecStart returns the worker. The empty callback leaves progress to RunUntilDone, and the
    // completion copies the result and sets done.
    TWaitRecPipeThread* worker = RecStart(
        request.settings, calibration, request.options, store, [] {},
        [&](const RecRunResult& r) {
            result = r;
            done = true;
        });
    // Read right after the start, while the worker is alive; it is freed after its completion.
    const double period = worker->Params().realPeriod;
    // The worker is freed after its completion: it is stopped only while that has not come.
    RunUntilDone(
        done,
        [&] {
            if (!done) RecStop(worker);
        },
        [&] { return !done; }, progress);
    using M = MessageTextId;
    // Stop codes 1 to 5 pick these texts in order. Code 1 uses the device's own fault text
    // instead.
    const M texts[] = {M::strRecErrRead, M::strRecErrOutMemAs, M::strRecErrOutMem, M::strRecErrOutMemShow,
                       M::strRecErrOutTime};
    const std::uint16_t code = result.RecStopCode;
    QString fault;
    // No completion and no user stop means the run was given up after the bounded wait.
    if (!done && !StopRequested()) fault = DeviceFaultText();
    if (code >= 1 && code <= 5) fault = code == 1 ? DeviceFaultText() : Text(texts[code - 1]);
    // Points the store has published are kept even with a fault, so a recording cut short is still
    // written.
    const std::int64_t n = store.Published();
    if (n <= 0) return {std::nullopt, fault};
    RecorderState s;
    s.realPeriod = period;
    s.channelOn = {store.ChannelOn(1), store.ChannelOn(2)};
    s.timeKnob = request.positionTimeDiv;
    s.scaleKnob = {request.positionCh1, request.positionCh2};
    auto values = [&](int channel) -> std::optional<std::vector<double>> {
        if (!store.ChannelOn(channel)) return std::nullopt;
        std::vector<double> v(static_cast<std::size_t>(n));
        const RecChannelStore& c = store.Channel(channel);
        for (std::int64_t i = 0; i < n; ++i)
            v[static_cast<std::size_t>(i)] = c.Value(i);
        return v;
    };
    s.ch1 = values(1);
    s.ch2 = values(2);
    s.left = {request.settings.voltsDivCh1, -request.settings.voltsDivCh1};
    s.right = {request.settings.voltsDivCh2, -request.settings.voltsDivCh2};
    // From the first point to the last, as the page's axis ends at its newest point.
    s.bottom = {static_cast<double>(n - 1) * RecSampleStepDays(period), 0.0};
    return {DataRecord(RecRecordOf(s)), fault};
}

// ---- Logic analyser

struct LanRequest {
    LanPageSettings settings;
    // The steps read from the --pattern file, played only when the pattern drives bus B.
    std::array<std::uint8_t, GeneratorTableSize> table{}; // --pattern's steps
    std::int64_t bufSize = LanBufferSamples;
    // The low byte of --lines, saved as the record's line mask.
    std::uint8_t busAMask = 0xFF;
};

std::variant<LanRequest, Refusal> LanRequestOf(const ParsedArgs& a) {
    // The user's options from the window's settings file: the fastest streamed rate's position (below it
    // the device streams; 0 never) and bus A's bit order.
    UserOptions user = ReadUserOptions();
    if (a.Has("bus-a-inverse")) {
        // Lowercased, so "YES" and "No" are accepted as well.
        const QString v = a.Value("bus-a-inverse").toLower();
        if (v != QLatin1String("yes") && v != QLatin1String("no"))
            return Refusal{
                BadValue("bus-a-inverse", a.Value("bus-a-inverse"), Text(MessageTextId::strCliWhyNotYesNo))};
        user.lanBusAInverse = v == QLatin1String("yes");
    }
    if (a.Has("stream-max")) {
        // The fastest rate that streams is a rate of the page's streamed ones, or none.
        constexpr int kFastestStreamed = 27;
        const QString v = a.Value("stream-max");
        if (v.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
            user.lanIndexBuf = 0;
        } else {
            const std::optional<double> f = ParseQuantity(v, QStringLiteral("Hz"));
            const auto& rates = LANKnobRates();
            // An unparsable value yields the same end mark as no match, and both are refused.
            const auto it = f ? std::find_if(rates.begin(), rates.begin() + kFastestStreamed,
                                             [&](double rate) { return std::fabs(rate - *f) <= rate * 1e-3; })
                              : rates.begin() + kFastestStreamed;
            if (it == rates.begin() + kFastestStreamed)
                return Refusal{BadValue("stream-max", v, Text(MessageTextId::strCliWhyNotStreamRate))};
            // 1-based, as for the oscilloscope: the rate at index 4 gives lanIndexBuf 5, and
            // "none" gives 0.
            user.lanIndexBuf = static_cast<int>(it - rates.begin()) + 1;
        }
    }
    LanRequest r;
    LanPageSettings& s = r.settings;
    int position = kLANKnobInitial;
    // The logic analyser takes a rate only. A --period is refused whatever its value.
    if (a.Has("period")) return Refusal{Text(MessageTextId::strCliLaTakesRate)};
    if (a.Has("rate")) {
        const std::optional<double> f = ParseQuantity(a.Value("rate"), QStringLiteral("Hz"));
        if (!f) return Refusal{BadValue("rate", a.Value("rate"), Text(MessageTextId::strCliWhyNoFrequency))};
        const auto& rates = LANKnobRates();
        // A rate matches a knob position within 1e-3 relative.
        const auto it = std::find_if(rates.begin(), rates.end(),
                                     [&](double rate) { return std::fabs(rate - *f) <= rate * 1e-3; });
        if (it == rates.end())
            return Refusal{BadValue("rate", a.Value("rate"), Text(MessageTextId::strCliWhyNotPageRate))};
        position = static_cast<int>(it - rates.begin());
    }
    // Without --lines, the 8 lines of bus A are used.
    std::uint16_t lines = 0x00FF;
    if (a.Has("lines")) {
        const std::optional<std::uint16_t> l = ParseLines(a.Value("lines"));
        if (!l)
            return Refusal{BadValue("lines", a.Value("lines"), Text(MessageTextId::strCliWhyNoLogicLines))};
        lines = *l;
    }
    // The low byte is bus A's mask. Any bit in the high byte sets modeBusA, which selects the
    // two-bus buffer size below. 0x0F0F gives mask 0x0F with modeBusA set.
    r.busAMask = static_cast<std::uint8_t>(lines & 0xFF);
    s.modeBusA = (lines & 0xFF00) != 0;
    // Bus B drives the pattern: it is no input then, and the device plays it from its buffered runs.
    s.modeBusG = a.Has("pattern");
    // Bus B cannot both play a pattern and be read.
    if (s.modeBusG && s.modeBusA)
        return Refusal{BadValue("lines", a.Value("lines"), Text(MessageTextId::strCliWhyBusBPattern))};
    if (a.Has("trigger")) {
        const std::optional<LogicTrigger> t = ParseLogicTrigger(a.Value("trigger"));
        if (!t)
            return Refusal{
                BadValue("trigger", a.Value("trigger"), Text(MessageTextId::strCliWhyNoLogicTrigger))};
        s.triggerOn = true;
        s.triggerEdgeCh = t->line;
        s.triggerEdgeRising = t->rising;
    }
    LanModeInputs in;
    in.position = position;
    in.modeBusA = s.modeBusA;
    in.modeBusG = s.modeBusG;
    in.triggerOn = s.triggerOn;
    in.lan_index_buf = user.lanIndexBuf;
    // LANModeFor gives the sample rate, buffer size and buffered mode for the knob position,
    // buses, trigger and streamed limit.
    LanMode mode = LANModeFor(in);
    // In a buffer the device keeps what it keeps; a longer capture streams where the rate allows.
    const std::int64_t buffer = LANHighRateSet.contains(position) ? mode.bufSize
                                : s.modeBusA                      ? LanTwoBusSamples
                                                                  : LanBufferSamples;
    std::optional<std::int64_t> samples;
    if (a.Has("samples") && a.Has("duration"))
        return Refusal{FormatText(MessageTextId::strCliNotBoth, {"samples", "duration"})};
    if (a.Has("samples")) {
        samples = ParseCount(a.Value("samples"));
        if (!samples || *samples < 1)
            return Refusal{BadValue("samples", a.Value("samples"), Text(MessageTextId::strCliWhyNoCount))};
    } else if (a.Has("duration")) {
        const std::optional<double> t = ParseQuantity(a.Value("duration"), QStringLiteral("s"));
        if (!t || !(*t > 0.0))
            return Refusal{BadValue("duration", a.Value("duration"), Text(MessageTextId::strCliWhyNoTime))};
        // The slack keeps an exact product from gaining a sample: 1 ms at 1 MHz gives 1000 rather
        // than 1001.
        samples = static_cast<std::int64_t>(std::ceil(*t * mode.fs - 1e-6));
    }
    bool stream = false;
    // Only a count above the buffer needs a stream. A smaller one keeps the mode's buffer size.
    if (samples && *samples > buffer) {
        // High rates and buffered modes cannot stream, so a count larger than the buffer is
        // refused.
        if (LANHighRateSet.contains(position) || mode.bufMode)
            return Refusal{FormatText(MessageTextId::strCliNotInBuffer,
                                      {QString::number(*samples), QString::number(buffer)})};
        // LANPipeSizeTable(16) is the ceiling for a streamed count.
        if (*samples > LANPipeSizeTable(16))
            return Refusal{BadValue(
                a.Has("samples") ? "samples" : "duration", a.Value(a.Has("samples") ? "samples" : "duration"),
                FormatText(MessageTextId::strCliWhyTooMany, {QString::number(LANPipeSizeTable(16))}))};
        stream = true;
    }
    s.busAInverse = user.lanBusAInverse;
    s.rateKnobPosition = position;
    s.fs = mode.fs;
    s.bufMode = !stream;
    // A stream asks for exactly the requested count, and a buffer asks for the mode's size.
    r.bufSize = stream ? *samples : mode.bufSize;
    // The pre-trigger is worked out from the final choice of buffer or stream and the final size.
    s.preTrg = static_cast<int>(LANPreTrigger(!stream, r.bufSize, in));
    return r;
}

CaptureOutcome CaptureLan(const LanRequest& request, const std::function<void(double)>& progress) {
    std::shared_ptr<LanCapture> capture;
    bool done = false;
    // All zeros, and used when no pattern plays. The static keeps it alive through the run.
    static const std::array<std::uint8_t, GeneratorTableSize> noTable{};
    LANStart(request.settings, static_cast<std::int32_t>(request.bufSize),
             request.settings.modeBusG ? std::span<const std::uint8_t, GeneratorTableSize>(request.table)
                                       : noTable,
             [&](std::shared_ptr<LanCapture> c) {
                 capture = std::move(c);
                 done = true;
             });
    // The run counts as running while any acquisition worker exists.
    RunUntilDone(
        done, [] { LANStop(); }, [] { return AcqWorker::Count() > 0; }, progress);
    if (!capture) return {std::nullopt, StopRequested() ? QString() : DeviceFaultText()};
    const bool stream = capture->Streamed();
    QString fault;
    // A buffered run the device ended has nothing; a stream keeps what it read before a read error.
    if (!capture->AcqReady && !stream) return {std::nullopt, StopRequested() ? QString() : DeviceFaultText()};
    // A stream's own stop code gives a specific text. Without one, an unfinished stream that the
    // user did not stop reports the device's fault.
    if (stream && capture->LanStopCode != 0)
        fault = StreamStopText(capture->LanStopCode);
    else if (stream && !capture->AcqReady && !StopRequested())
        fault = DeviceFaultText();
    LANDecodeBuffer(*capture);
    LogicState s;
    LanCapture& c = *capture;
    s.captureFs = c.params.LANCaptureFs;
    s.modeCode = c.params.block[0];
    s.modeBusA = request.settings.modeBusA;
    s.lineMask = request.busAMask;
    // Times are kept in microseconds, so step is the sample period in us.
    s.timeUnit = 1000000.0;
    const double step = c.params.LANSamplePeriod * s.timeUnit;
    // The sample that met the trigger is at time 0, as the page shows it.
    const std::int64_t before = stream ? std::max<std::int64_t>(c.LANPreTrgCount - 1, 0) : c.LANPreTrgCount;
    s.busAStartTime = -static_cast<double>(before) * step;
    const auto busA = static_cast<std::size_t>(
        std::clamp<std::int64_t>(c.BusACount, 0, static_cast<std::int64_t>(c.BusAData.size())));
    // A run with no bus A samples writes nothing, even if it has a fault.
    if (busA == 0) return {std::nullopt, fault};
    // The run has ended and its capture is ours alone: its buses are handed over, not copied (a long stream
    // would need twice its memory for a moment).
    c.BusAData.resize(busA);
    // BusAData is left empty after the move. From here on only s holds the samples.
    s.busA = std::move(c.BusAData);
    if (request.settings.modeBusA) {
        const auto busB = static_cast<std::size_t>(
            std::clamp<std::int64_t>(c.BusBCount, 0, static_cast<std::int64_t>(c.BusBData.size())));
        c.BusBData.resize(busB);
        s.busB = std::move(c.BusBData);
        // Bus B spans bus A's samples.
        s.busB.resize(busA, 0);
    }
    // The axis ends one step after the last sample: start + busA × step.
    s.bottom = {s.busAStartTime + static_cast<double>(busA) * step, s.busAStartTime};
    return {DataRecord(LANRecordOf(std::move(s))), fault};
}

} // namespace

// Checks the arguments in a fixed order: parse, help, mode, output, options foreign to the mode,
// the mode's own request, the pattern file. Each failure returns its exit code before the device
// is opened. Then it opens the device, runs the capture, writes what it got, and chooses the
// status.
int RunCapture(const QStringList& args, const CliStreams& io) {
    const ArgsRead read = ParseArgs(args, kCaptureOptions);
    if (!read.args) {
        SayError(io, read.error);
        return kExitUsage;
    }
    const ParsedArgs& a = *read.args;
    if (a.Has("help")) {
        Print(io.out, CaptureHelp());
        return kExitOk;
    }
    // Exactly one positional word is allowed: the mode.
    if (a.positional.size() != 1) {
        SayError(io, Text(MessageTextId::strCliCaptureArgs));
        return kExitUsage;
    }
    // The mode is compared lowercased, so "OSC" is accepted.
    const QString mode = a.positional.first().toLower();
    if (mode != QLatin1String("osc") && mode != QLatin1String("spectrum") && mode != QLatin1String("rec") &&
        mode != QLatin1String("la")) {
        SayError(io, FormatText(MessageTextId::strCliUnknownMode, {a.positional.first()}));
        return kExitUsage;
    }
    const QString output = a.Has("o") ? a.Value("o") : a.Value("output");
    if (output.isEmpty()) {
        SayError(io, Text(MessageTextId::strCliMissingOutput));
        return kExitUsage;
    }
    // The output is checked before any capture starts. The flag tells OutputRefusal the capture is
    // logic data.
    if (const QString refused = OutputRefusal(output, mode == QLatin1String("la")); !refused.isEmpty()) {
        SayError(io, refused);
        return kExitUsage;
    }
    // Options of another mode are refused rather than ignored.
    const bool osc = mode == QLatin1String("osc");
    const bool spectrum = mode == QLatin1String("spectrum");
    const bool rec = mode == QLatin1String("rec");
    // A spectrum is no sound.
    if (spectrum && formats::FormatForExtension(output) == formats::FormatKind::Wav) {
        SayError(io, FormatText(MessageTextId::strCliSpectrumFormats, {output}));
        return kExitUsage;
    }
    // The options each mode refuses. The first one found in list order is reported.
    static constexpr std::array<const char*, 7> oscNot{"lines",   "duration",      "window",    "unit",
                                                       "pattern", "bus-a-inverse", "stream-max"};
    static constexpr std::array<const char*, 9> fftNot{"stream-from", "lines",         "samples",
                                                       "duration",    "trigger",       "pattern",
                                                       "pre-trigger", "bus-a-inverse", "stream-max"};
    static constexpr std::array<const char*, 9> recNot{"stream-from", "lines",         "samples",
                                                       "window",      "unit",          "pattern",
                                                       "pre-trigger", "bus-a-inverse", "stream-max"};
    static constexpr std::array<const char*, 7> lanNot{"stream-from", "channels", "range-a",    "range-b",
                                                       "window",      "unit",     "pre-trigger"};
    const std::span<const char* const> notHere = osc        ? std::span<const char* const>(oscNot)
                                                 : spectrum ? std::span<const char* const>(fftNot)
                                                 : rec      ? std::span<const char* const>(recNot)
                                                            : std::span<const char* const>(lanNot);
    for (const char* other : notHere)
        if (a.Has(other)) {
            SayError(io,
                     FormatText(MessageTextId::strCliOptionNotOfMode, {QString::fromLatin1(other), mode}));
            return kExitUsage;
        }
    // Each variant starts as a placeholder Refusal. Only the chosen mode's is computed, and that
    // one is what the capture below reads.
    std::variant<OscRequest, Refusal> oscRequest = Refusal{};
    std::variant<SpectrumRequest, Refusal> spectrumRequest = Refusal{};
    std::variant<RecRequest, Refusal> recRequest = Refusal{};
    std::variant<LanRequest, Refusal> lanRequest = Refusal{};
    const Refusal* refusal = nullptr;
    if (osc) {
        oscRequest = OscRequestOf(a);
        refusal = std::get_if<Refusal>(&oscRequest);
    } else if (spectrum) {
        spectrumRequest = SpectrumRequestOf(a);
        refusal = std::get_if<Refusal>(&spectrumRequest);
    } else if (rec) {
        recRequest = RecRequestOf(a);
        refusal = std::get_if<Refusal>(&recRequest);
    } else {
        lanRequest = LanRequestOf(a);
        refusal = std::get_if<Refusal>(&lanRequest);
    }
    if (refusal != nullptr) {
        SayError(io, refusal->what);
        return kExitUsage;
    }
    // The pattern file is read before the device opens, and a bad or empty file ends with
    // kExitFile.
    if (LanRequest* lan = std::get_if<LanRequest>(&lanRequest); lan && lan->settings.modeBusG) {
        const GeneratorBytesRead read = GeneratorReadBytes(a.Value("pattern"), lan->table);
        if (!read.ok) {
            SayError(io,
                     QStringLiteral("%1: %2").arg(
                         a.Value("pattern"), read.empty ? Text(MessageTextId::strFileEmpty) : read.error));
            return kExitFile;
        }
    }

    // The device is opened only once every argument has passed.
    const OpenedDevice device = OpenDevice();
    if (!device.opened) {
        SayError(io, device.error);
        return kExitDevice;
    }
    InstallStopSignals();
    // Nothing for a capture that ends within a second.
    bool progressShown = false;
    // Nothing is shown before the first second. Each report starts with a carriage return so it
    // overwrites the last one.
    auto progress = [&io, &progressShown](double seconds) {
        if (!io.progress || seconds < 1.0) return;
        Print(io.err, QLatin1Char('\r') +
                          FormatText(MessageTextId::strCliCapturing, {QString::number(seconds, 'f', 1)}));
        progressShown = true;
    };
    const CaptureOutcome outcome =
        osc        ? CaptureOsc(std::get<OscRequest>(oscRequest), device.calibration, progress)
        : spectrum ? CaptureSpectrum(std::get<SpectrumRequest>(spectrumRequest), device.calibration, progress)
        : rec      ? CaptureRec(std::get<RecRequest>(recRequest), device.calibration, progress)
                   : CaptureLan(std::get<LanRequest>(lanRequest), progress);
    // Returns to the line's start and erases it, so later messages start on a clean line.
    if (progressShown) Print(io.err, QStringLiteral("\r\033[K"));
    int status = kExitOk;
    // A record is written even when the run had a fault. The fault then sets the exit to
    // kExitDevice whatever the write returned.
    if (outcome.record) status = WriteOutput(*outcome.record, output, io);
    if (!outcome.fault.isEmpty()) {
        SayError(io, outcome.fault);
        return kExitDevice;
    }
    // A user stop with nothing captured is said, but the exit status is still success.
    if (!outcome.record && StopRequested()) {
        SayError(io, Text(MessageTextId::strCliStoppedNothing));
        return kExitOk;
    }
    return status;
}

} // namespace quarvel::cli

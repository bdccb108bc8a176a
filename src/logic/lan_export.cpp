/*
 * Converts between the logic page's capture and the neutral logic-file forms. Export builds a view
 * whose spans point at the store's samples, or at padded copies when the buses differ in length.
 * It also lists the lines to write and the trigger sample. Import snaps the file's rate to a
 * device rate and builds a buffered-capture record with time 0 at the trigger.
 */
#include "logic/lan_export.h"

#include "device/lan_capture.h"
#include "device/lan_store.h"
#include "device/usb_math.h"
#include "logic/LANInstrumentPage.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {

std::span<const std::uint8_t> Samples(const LanCaptureStore& store, LanSource source) {
    if (!store.Placed(source)) return {};
    return store.Summary(source).Samples();
}

} // namespace

LanExport LANExportCapture(const LANInstrumentPage& page) {
    LanExport out;
    const LanCaptureStore& store = page.Store();
    const LanCapture* shown = page.ShownCapture();
    formats::LogicCaptureView& v = out.view;
    v.sampleRate = shown != nullptr ? shown->params.LANCaptureFs : 0.0;
    std::span<const std::uint8_t> a = Samples(store, LanSource::BusA);
    std::span<const std::uint8_t> b =
        page.BusBIsInput() ? Samples(store, LanSource::BusB) : std::span<const std::uint8_t>();
    // Unequal buses are zero-padded to the longer one, so 1000 and 800 samples both become 1000.
    // The spans must then point into out's vectors rather than the store.
    if (!b.empty() && a.size() != b.size()) {
        const std::size_t n = std::max(a.size(), b.size());
        out.paddedA.assign(a.begin(), a.end());
        out.paddedA.resize(n, 0);
        out.paddedB.assign(b.begin(), b.end());
        out.paddedB.resize(n, 0);
        a = out.paddedA;
        b = out.paddedB;
    }
    v.busA = a;
    v.busB = b;

    // A stream capture has the lines it was shown with; a buffered one every line of bus A.
    const bool stream = shown != nullptr && shown->Streamed();
    const std::uint8_t maskA = stream && store.Placed(LanSource::BusA) ? store.LineMask(LanSource::BusA)
                                                                       : static_cast<std::uint8_t>(0xFF);
    const QStringList& names = page.ChannelNames();
    for (int bit = 0; bit < 8; ++bit)
        if ((maskA >> bit) & 1) v.lines.push_back({0, bit, names.value(bit)});
    if (!b.empty())
        for (int bit = 0; bit < 8; ++bit)
            v.lines.push_back({1, bit, names.value(8 + bit)});

    // The trigger lies at time 0 of the chart.
    if (store.Placed(LanSource::BusA) && store.StepX(LanSource::BusA) > 0.0) {
        // The trigger is the number of steps from the first sample to time 0: FirstX -2 ms with
        // StepX 1 µs gives sample 2000. A trigger outside the samples is left unset.
        const double at = std::round(-store.FirstX(LanSource::BusA) / store.StepX(LanSource::BusA));
        if (at >= 0.0 && at < static_cast<double>(v.Samples())) v.trigger = static_cast<std::int64_t>(at);
    }
    return out;
}

double LANImportRate(double fileRate) {
    // Zero, negative, NaN and infinite rates pass through unchanged.
    if (!(fileRate > 0.0) || !std::isfinite(fileRate)) return fileRate;
    const double divisor = std::clamp(std::round(BaseClockHz / fileRate), 1.0, 65536.0);
    const double device = BaseClockHz / divisor;
    // The file's rate is kept unless it lies within 0.5 Hz of BaseClockHz divided by the nearest
    // whole divisor, which is clamped to 1..65536.
    return std::fabs(device - fileRate) <= 0.5 ? device : fileRate;
}

LANDataRecord LANImportRecord(const LANInstrumentPage& page, formats::LogicImport& capture) {
    LANDataRecord r;
    r.LANCaptureFs = LANImportRate(capture.sampleRate);
    r.sbLANModeBusG = page.BusBIsGenerator();
    r.sbLANModeBusA = !capture.busB.empty();
    r.modeCode = 0; // a buffered capture: every line of bus A shown
    r.lan_use_ch_mask = 0xFF;
    r.timeUnit = page.GetLANTimeUnit();
    const double step = r.timeUnit / r.LANCaptureFs;
    const double n = static_cast<double>(capture.busA.size());
    // Time 0 lies at the trigger, so a trigger at sample 100 starts bus A 100 steps before 0.
    // bottom holds the end time after n samples first, then the start.
    r.busAStartTime = capture.trigger ? -static_cast<double>(*capture.trigger) * step : 0.0;
    r.bottom = {r.busAStartTime + n * step, r.busAStartTime};
    r.busA = std::move(capture.busA);
    if (!capture.busB.empty()) r.busB = std::move(capture.busB);
    return r;
}

} // namespace quarvel

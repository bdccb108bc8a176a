#include "logic/lan_data_file.h"

#include "device/lan_capture.h"
#include "device/lan_capture_rules.h"
#include "device/usb_decode.h"
#include "device/usb_params.h"
#include "frame/lan_channel_settings.h"
#include "frame/remarks.h"
#include "logic/LANChannelCaptions.h"
#include "logic/LANInstrumentPage.h"
#include "logic/lan_export.h"
#include "platform/chart/chart.h"
#include "ui_LANInstrumentPage.h"

#include <QComboBox>
#include <QToolButton>

#include <algorithm>

namespace quarvel {

namespace {

constexpr std::uint8_t kStreamMode = 6;

TDataBus BusBytes(const LanCaptureStore& store, LanSource source) {
    if (!store.Placed(source)) return {};
    const std::span<const std::uint8_t> s = store.Summary(source).Samples();
    return TDataBus(s.begin(), s.end());
}

} // namespace

bool LANDataFile::HasData() const {
    // The capture itself, not what the chart happens to plot (a stream plots only changes, hidden lines
    // nothing at all).
    const LanCaptureStore& store = page_.Store();
    return store.Placed(LanSource::BusA) || store.Placed(LanSource::BusB);
}

DataRecord LANDataFile::Gather() const {
    const LANInstrumentPage& p = page_;
    const LanCaptureStore& store = p.Store();
    const Ui::LANInstrumentPage& u = p.ui();
    LANDataRecord r;
    // The capture shown says its rate and reading form; a merge joined into it took the same rate.
    const LanCapture* shown = p.ShownCapture();
    r.LANCaptureFs = shown != nullptr ? shown->params.LANCaptureFs : 0.0;
    r.cbLANZoom = static_cast<std::uint16_t>(LANZoomFileIndex(p.ui().cbLANZoom->currentIndex()));
    r.sbLANModeBusG = u.sbLANModeBusG->isChecked();
    r.sbLANModeBusA = u.sbLANModeBusA->isChecked();
    r.modeCode = shown != nullptr ? shown->params.block[0] : 0;
    // A stream capture shows the lines it was shown with; a buffered one shows every line whatever the mask.
    r.lan_use_ch_mask = r.modeCode == kStreamMode && store.Placed(LanSource::BusA)
                            ? store.LineMask(LanSource::BusA)
                            : p.LanUseChMask();
    r.timeUnit = p.GetLANTimeUnit();
    // Every line of a bus starts at the bus's first sample, hidden lines included.
    r.busAStartTime = store.Placed(LanSource::BusA) ? store.FirstX(LanSource::BusA) : p.LANBusAStartTime();
    r.bottom = {u.chLAN->BottomAxis().Maximum(), u.chLAN->BottomAxis().Minimum()};
    r.remark = RemarkToFile(PageRemark(kPageLAN));

    TDataBus a = BusBytes(store, LanSource::BusA);
    TDataBus b;
    if (r.sbLANModeBusA) b = BusBytes(store, LanSource::BusB);
    // Both buses of a file span the same samples. A join of a capture without bus B can leave bus B shorter:
    // the samples it never had are 0, as the join leaves a gap.
    if (!b.empty() && a.size() != b.size()) {
        const std::size_t n = std::max(a.size(), b.size());
        a.resize(n, 0);
        b.resize(n, 0);
    }
    r.busA = std::move(a);
    if (!b.empty()) r.busB = std::move(b);
    return r;
}

void LANDataFile::Apply(DataRecord record) {
    LANDataRecord& r = std::get<LANDataRecord>(record);
    LANInstrumentPage& p = page_;
    const Ui::LANInstrumentPage& u = p.ui();
    LanCaptureStore& store = p.Store();
    Chart& ch = *u.chLAN;

    // As Edit > Clear: the capture and a merge capture go, the rate knob's handler sets the empty axis. The
    // store lets go of the bus arrays before they are replaced. The generator table is not in the file and
    // stays as the user left it.
    for (LanSource s : {LanSource::BusA, LanSource::BusB, LanSource::MergeA, LanSource::MergeB})
        store.ClearSource(s);
    p.LANClearMerge();
    p.knLANFrecDivChange();
    ch.repaint();
    // The last search hit was a sample of the capture that goes: the next search starts at marker 1.
    p.SetFindIndex(-1);

    // The file's capture: its rate, reading form and buses.
    auto capture = std::make_shared<LanCapture>();
    capture->params.LANCaptureFs = r.LANCaptureFs;
    capture->params.LANSamplePeriod = 1.0 / r.LANCaptureFs;
    capture->params.LANStepPeriod = capture->params.LANSamplePeriod;
    capture->params.block[0] = r.modeCode;
    capture->AcqReady = true;
    QComboBox* zoom = p.ui().cbLANZoom;
    int zoomItem = LANZoomItemOfFile(r.cbLANZoom);
    // The file keeps "1:500" for the wider items too: the window it keeps tells which one it was.
    if (r.cbLANZoom == 0 && r.bottom.Usable() && r.timeUnit > 0.0 && r.LANCaptureFs > 0.0)
        zoomItem = LANZoomItemOfWindow((r.bottom.maximum - r.bottom.minimum) / r.timeUnit,
                                       capture->params.LANSamplePeriod);
    if (zoomItem < zoom->count()) {
        QSignalBlocker block(zoom);
        zoom->setCurrentIndex(zoomItem);
    }
    u.sbLANModeBusG->setChecked(r.sbLANModeBusG);
    u.sbLANModeBusA->setChecked(r.sbLANModeBusA);
    p.sbLANModeBusGClick();
    p.cbLANZoomChange();
    ch.repaint();

    PageRemark(kPageLAN) = RemarkFromFile(r.remark);

    if (r.busA) {
        capture->BusAData = std::move(*r.busA);
        capture->BusACount = static_cast<std::int32_t>(capture->BusAData.size());
    }
    if (r.busB) {
        capture->BusBData = std::move(*r.busB);
        capture->BusBCount = static_cast<std::int32_t>(capture->BusBData.size());
    }

    // The capture is shown with the lines and the unit it was saved with; the page's own mask stays.
    const std::uint8_t kept = p.LanUseChMask();
    p.SetLanUseChMask(r.lan_use_ch_mask);
    p.SetLANTimeUnit(r.timeUnit);
    p.LANShowData(std::move(capture), true, true, r.busAStartTime);
    p.SetLanUseChMask(kept);
    // The window in the unit the capture is shown in now, should the axes have chosen another.
    const double scale = r.timeUnit > 0.0 ? p.GetLANTimeUnit() / r.timeUnit : 1.0;
    if (r.bottom.Usable()) ch.BottomAxis().SetMinMax(r.bottom.minimum * scale, r.bottom.maximum * scale);
    ch.update();
}

std::optional<LogicCaptureHold> LANDataFile::LogicCapture() const {
    auto capture = std::make_shared<LanExport>(LANExportCapture(page_));
    return LogicCaptureHold{capture->view, capture};
}

bool LANDataFile::ApplyLogicImport(formats::LogicImport capture) {
    LanChannelSetup setup = page_.Captions().CurrentSetup();
    for (qsizetype i = 0; i < capture.names.size() && i < kLANChannels; ++i)
        setup.names[static_cast<size_t>(i)] = LANNameFromFile(capture.names[i]);
    Apply(LANImportRecord(page_, capture));
    page_.Captions().ApplySetup(setup);
    return true;
}

} // namespace quarvel

// The logic-analyser page's side of the data files: its shown state as a value, and a file's record shown.

#include "device/lan_capture.h"
#include "device/lan_capture_rules.h"
#include "device/usb_params.h"
#include "formats/logic_record.h"
#include "logic/LANInstrumentPage.h"
#include "platform/chart/chart.h"
#include "ui_LANInstrumentPage.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QToolButton>

#include <span>

namespace quarvel {

namespace {

constexpr std::uint8_t kStreamMode = 6;

TDataBus BusBytes(const LanCaptureStore& store, LanSource source) {
    if (!store.Placed(source)) return {};
    const std::span<const std::uint8_t> s = store.Summary(source).Samples();
    return TDataBus(s.begin(), s.end());
}

} // namespace

LogicState LANInstrumentPage::DataFileState() const {
    const Ui::LANInstrumentPage& u = *ui_;
    const LanCaptureStore& store = store_;
    LogicState s;
    // The capture shown says its rate and reading form; a merge joined into it took the same rate.
    const LanCapture* shown = ShownCapture();
    s.captureFs = shown != nullptr ? shown->params.LANCaptureFs : 0.0;
    s.zoom = u.cbLANZoom->currentIndex();
    s.modeBusG = u.sbLANModeBusG->isChecked();
    s.modeBusA = u.sbLANModeBusA->isChecked();
    s.modeCode = shown != nullptr ? shown->params.block[0] : 0;
    // A stream capture shows the lines it was shown with; a buffered one shows every line whatever the mask.
    s.lineMask = static_cast<std::uint8_t>(s.modeCode == kStreamMode && store.Placed(LanSource::BusA)
                                               ? store.LineMask(LanSource::BusA)
                                               : LanUseChMask());
    s.timeUnit = GetLANTimeUnit();
    // Every line of a bus starts at the bus's first sample, hidden lines included.
    s.busAStartTime = store.Placed(LanSource::BusA) ? store.FirstX(LanSource::BusA) : LANBusAStartTime();
    s.bottom = {u.chLAN->BottomAxis().Maximum(), u.chLAN->BottomAxis().Minimum()};
    s.busA = BusBytes(store, LanSource::BusA);
    if (s.modeBusA) s.busB = BusBytes(store, LanSource::BusB);
    return s;
}

void LANInstrumentPage::ShowFileRecord(LANDataRecord r) {
    const Ui::LANInstrumentPage& u = *ui_;
    LanCaptureStore& store = store_;
    Chart& ch = *u.chLAN;

    // As Edit > Clear: the capture and a merge capture go, the rate knob's handler sets the empty axis. The
    // store lets go of the bus arrays before they are replaced. The generator table is not in the file and
    // stays as the user left it.
    for (LanSource s : {LanSource::BusA, LanSource::BusB, LanSource::MergeA, LanSource::MergeB})
        store.ClearSource(s);
    LANClearMerge();
    knLANFrecDivChange();
    ch.repaint();
    // The last search hit was a sample of the capture that goes: the next search starts at marker 1.
    SetFindIndex(-1);

    // The file's capture: its rate, reading form and buses.
    auto capture = std::make_shared<LanCapture>();
    capture->params.LANCaptureFs = r.LANCaptureFs;
    capture->params.LANSamplePeriod = 1.0 / r.LANCaptureFs;
    capture->params.LANStepPeriod = capture->params.LANSamplePeriod;
    capture->params.block[0] = r.modeCode;
    capture->AcqReady = true;
    QComboBox* zoom = u.cbLANZoom;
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
    sbLANModeBusGClick();
    cbLANZoomChange();
    ch.repaint();

    if (r.busA) {
        capture->BusAData = std::move(*r.busA);
        capture->BusACount = static_cast<std::int32_t>(capture->BusAData.size());
    }
    if (r.busB) {
        capture->BusBData = std::move(*r.busB);
        capture->BusBCount = static_cast<std::int32_t>(capture->BusBData.size());
    }

    // The capture is shown with the lines and the unit it was saved with; the page's own mask stays.
    const std::uint8_t kept = static_cast<std::uint8_t>(LanUseChMask());
    SetLanUseChMask(r.lan_use_ch_mask);
    SetLANTimeUnit(r.timeUnit);
    LANShowData(std::move(capture), true, true, r.busAStartTime);
    SetLanUseChMask(kept);
    // The window in the unit the capture is shown in now, should the axes have chosen another.
    const double scale = r.timeUnit > 0.0 ? GetLANTimeUnit() / r.timeUnit : 1.0;
    if (r.bottom.Usable()) ch.BottomAxis().SetMinMax(r.bottom.minimum * scale, r.bottom.maximum * scale);
    ch.update();
}

} // namespace quarvel

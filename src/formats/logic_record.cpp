/*
 * Builds the data file's record from the logic page's state, taken by value so both buses are
 * moved, not copied.
 */
#include "formats/logic_record.h"

#include "device/lan_capture_rules.h"

#include <algorithm>
#include <utility>

namespace quarvel {

LANDataRecord LANRecordOf(LogicState s) {
    LANDataRecord r;
    r.LANCaptureFs = s.captureFs;
    r.cbLANZoom = static_cast<std::uint16_t>(LANZoomFileIndex(s.zoom));
    r.sbLANModeBusG = s.modeBusG;
    r.sbLANModeBusA = s.modeBusA;
    r.modeCode = s.modeCode;
    r.lan_use_ch_mask = s.lineMask;
    r.timeUnit = s.timeUnit;
    r.busAStartTime = s.busAStartTime;
    r.bottom = s.bottom;
    r.remark = RemarkToFile(s.remark);
    TDataBus& a = s.busA;
    // Bus B is kept only while modeBusA is down.
    TDataBus b = s.modeBusA ? std::move(s.busB) : TDataBus();
    // Unequal buses get zero padding, e.g. A 1000 and B 800 samples both become 1000.
    if (!b.empty() && a.size() != b.size()) {
        const std::size_t n = std::max(a.size(), b.size());
        a.resize(n, 0);
        b.resize(n, 0);
    }
    r.busA = std::move(a);
    if (!b.empty()) r.busB = std::move(b);
    return r;
}

} // namespace quarvel

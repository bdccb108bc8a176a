/*
 * Copies the oscilloscope page's state field by field into the record the data file writer takes,
 * converting the remark text to the file's ANSI, CR LF bytes.
 */
#include "formats/osc_record.h"

#include <algorithm>

namespace quarvel {

OscDataRecord OscRecordOf(const OscState& s) {
    OscDataRecord r;
    r.OscSamplePeriod = s.samplePeriod;
    // A zoom of -1 (none) is stored as item 0, since the field is unsigned.
    r.cbOscZoom = static_cast<std::uint16_t>(std::max(0, s.zoom));
    r.sbOscOnCh1 = s.channelOn[0];
    r.sbOscOnCh2 = s.channelOn[1];
    r.knOscCh1 = static_cast<std::uint16_t>(s.scaleKnob[0]);
    r.knOscCh2 = static_cast<std::uint16_t>(s.scaleKnob[1]);
    r.OscTriggerLevelCh1 = s.triggerLevel[0];
    r.OscTriggerLevelCh2 = s.triggerLevel[1];
    r.firstXCh1 = s.firstX[0];
    r.firstXCh2 = s.firstX[1];
    r.left = s.left;
    r.right = s.right;
    r.bottom = s.bottom;
    r.SignalParamsCh1 = s.signalParamsCh1;
    r.SignalParamsCh2 = s.signalParamsCh2;
    r.markers = s.markers;
    r.remark = RemarkToFile(s.remark);
    r.ch1 = s.ch1;
    r.ch2 = s.ch2;
    return r;
}

} // namespace quarvel

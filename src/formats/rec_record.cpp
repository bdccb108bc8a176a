/*
 * Copies the recorder page's state into the data file's recorder record field by field, cutting
 * each text to its fixed field length in the file.
 */
#include "formats/rec_record.h"

#include <algorithm>
#include <cstddef>

namespace quarvel {

RecDataRecord RecRecordOf(const RecorderState& s) {
    RecDataRecord r;
    r.RecRealPeriod = s.realPeriod;
    // A zoom of -1 (none) is written as 0.
    r.cbRecZoom = static_cast<std::uint16_t>(std::max(0, s.zoom));
    r.sbRecOnCh1 = s.channelOn[0];
    r.sbRecOnCh2 = s.channelOn[1];
    r.knRecTimeDiv = static_cast<std::uint16_t>(s.timeKnob);
    r.knRecCh1 = static_cast<std::uint16_t>(s.scaleKnob[0]);
    r.knRecCh2 = static_cast<std::uint16_t>(s.scaleKnob[1]);
    r.left = s.left;
    r.right = s.right;
    r.bottom = s.bottom;
    r.lbRecRunTime = ShortTextToFile(s.runTime, datafile::kRecRunTimeLength);
    for (std::size_t i = 0; i < s.readouts.size(); ++i)
        r.readouts[i] = ShortTextToFile(s.readouts[i], datafile::kReadoutLength);
    for (std::size_t i = 0; i < s.markers.size(); ++i) {
        // An empty slot keeps the record's default entry, so marker i still lands in slot i.
        if (!s.markers[i]) continue;
        const RecorderMarker& m = *s.markers[i];
        r.markers[i] = {true, ShortTextToFile(m.comment, datafile::kRecCommentLength), m.color, m.time};
    }
    r.remark = RemarkToFile(s.remark);
    r.ch1 = s.ch1;
    r.ch2 = s.ch2;
    return r;
}

} // namespace quarvel

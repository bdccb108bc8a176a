/*
 * Connects the recorder page to the data files: Gather turns its shown state and remark into a
 * record, and Apply shows a loaded record.
 */
#include "analog/rec_data_file.h"

#include "analog/RecInstrumentPage.h"
#include "formats/rec_record.h"
#include "frame/remarks.h"

namespace quarvel {

bool RecDataFile::HasData() const {
    const RecPointStore& store = page_.Store();
    // Something is saved only when there is a published point and at least one channel is switched
    // on.
    return store.Published() > 0 && (store.ChannelOn(1) || store.ChannelOn(2));
}

DataRecord RecDataFile::Gather() const {
    RecorderState state = page_.DataFileState();
    state.remark = PageRemark(kPageRec);
    return RecRecordOf(state);
}

QStringList RecDataFile::CodePageTexts() const {
    QStringList comments;
    const RecMarkerTable& markers = page_.Markers();
    for (int slot = 1; slot <= datafile::kRecMarkerSlots; ++slot)
        if (markers.Used(slot)) comments << markers.Comment(slot);
    return comments;
}

void RecDataFile::Apply(DataRecord record) {
    // std::get throws std::bad_variant_access if the record holds another alternative.
    const RecDataRecord& r = std::get<RecDataRecord>(record);
    SetPageRemark(kPageRec, RemarkFromFile(r.remark));
    page_.ShowFileRecord(r);
}

} // namespace quarvel

/*
 * Connects the oscilloscope page to the data-file machinery: it reports whether the page has data,
 * gathers the page state and remark into a record, and shows a loaded record.
 */
#include "analog/osc_data_file.h"

#include "analog/OscInstrumentPage.h"
#include "formats/osc_record.h"
#include "frame/remarks.h"
#include "platform/chart/chart.h"

namespace quarvel {

bool OscDataFile::HasData() const {
    return page_.ChannelSeries(1)->Count() > 0 || page_.ChannelSeries(2)->Count() > 0;
}

DataRecord OscDataFile::Gather() const {
    OscState state = page_.DataFileState();
    state.remark = PageRemark(kPageOsc);
    return OscRecordOf(state);
}

void OscDataFile::Apply(DataRecord record) {
    // std::get throws std::bad_variant_access unless the record holds an OscDataRecord.
    const OscDataRecord& r = std::get<OscDataRecord>(record);
    SetPageRemark(kPageOsc, RemarkFromFile(r.remark));
    page_.ShowFileRecord(r);
}

} // namespace quarvel

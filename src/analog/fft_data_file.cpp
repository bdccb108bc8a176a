/*
 * Links the spectrum page to the data files. It reports whether either channel series has points,
 * gathers the page's state and remark into a record, and shows a loaded record's remark and
 * contents.
 */
#include "analog/fft_data_file.h"

#include "analog/FFTInstrumentPage.h"
#include "formats/spectrum_record.h"
#include "frame/remarks.h"
#include "platform/chart/chart.h"

namespace quarvel {

bool FFTDataFile::HasData() const {
    return page_.ChannelSeries(1)->Count() > 0 || page_.ChannelSeries(2)->Count() > 0;
}

DataRecord FFTDataFile::Gather() const {
    SpectrumState state = page_.DataFileState();
    state.remark = PageRemark(kPageFFT);
    return FFTRecordOf(state);
}

void FFTDataFile::Apply(DataRecord record) {
    const FFTDataRecord& r = std::get<FFTDataRecord>(record);
    SetPageRemark(kPageFFT, RemarkFromFile(r.remark));
    page_.ShowFileRecord(r);
}

} // namespace quarvel

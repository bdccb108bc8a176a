/*
 * Connects the logic-analyser page to the data-file machinery. Gathering turns the page's state
 * and its remark into a record. Applying restores the remark and hands the record to the page. A
 * logic import first overlays the file's channel names, then applies the built record, then
 * installs the names.
 */
#include "logic/lan_data_file.h"

#include "formats/logic_record.h"
#include "frame/lan_channel_settings.h"
#include "frame/remarks.h"
#include "logic/LANChannelCaptions.h"
#include "logic/LANInstrumentPage.h"
#include "logic/lan_export.h"

#include <utility>

namespace quarvel {

bool LANDataFile::HasData() const {
    // The capture itself, not what the chart happens to plot (a stream plots only changes, hidden lines
    // nothing at all).
    const LanCaptureStore& store = page_.Store();
    return store.Placed(LanSource::BusA) || store.Placed(LanSource::BusB);
}

DataRecord LANDataFile::Gather() const {
    LogicState state = page_.DataFileState();
    state.remark = PageRemark(kPageLAN);
    return LANRecordOf(std::move(state));
}

void LANDataFile::Apply(DataRecord record) {
    // std::get throws if the record holds any other alternative, so only LAN records may reach
    // this method.
    LANDataRecord& r = std::get<LANDataRecord>(record);
    SetPageRemark(kPageLAN, RemarkFromFile(r.remark));
    page_.ShowFileRecord(std::move(r));
}

std::optional<LogicCaptureHold> LANDataFile::LogicCapture() const {
    // The shared export owns any padded sample arrays that the view's spans point into; the hold
    // keeps it alive as long as the view.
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

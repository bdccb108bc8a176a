#pragma once

#include "frame/page_data_file.h"

namespace quarvel {

class LANInstrumentPage;

// The logic-analyser page's share of the data files: the whole capture of both buses as the page keeps it,
// its rate, reading mode, time unit and position, and the shown time window.
class LANDataFile final : public PageDataFile {
public:
    explicit LANDataFile(LANInstrumentPage& page) : page_(page) {}

    bool HasData() const override;
    DataRecord Gather() const override;
    void Apply(DataRecord record) override;
    std::optional<LogicCaptureHold> LogicCapture() const override;
    // The file's lines take the first of the sixteen names; the other lines keep theirs.
    bool ApplyLogicImport(formats::LogicImport capture) override;

private:
    LANInstrumentPage& page_;
};

} // namespace quarvel

#pragma once

#include "frame/page_data_file.h"

namespace quarvel {

class OscInstrumentPage;

// The oscilloscope page's share of the data files.
class OscDataFile final : public PageDataFile {
public:
    explicit OscDataFile(OscInstrumentPage& page) : page_(page) {}

    bool HasData() const override;
    DataRecord Gather() const override;
    void Apply(DataRecord record) override;

private:
    OscInstrumentPage& page_;
};

} // namespace quarvel

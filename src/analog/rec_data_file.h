#pragma once

#include "frame/page_data_file.h"

namespace quarvel {

class RecInstrumentPage;

// The recorder page's share of the data files: its recording, settings, read-outs and the 99 marker slots.
class RecDataFile final : public PageDataFile {
public:
    explicit RecDataFile(RecInstrumentPage& page) : page_(page) {}

    bool HasData() const override;
    DataRecord Gather() const override;
    void Apply(DataRecord record) override;
    QStringList CodePageTexts() const override;

private:
    RecInstrumentPage& page_;
};

} // namespace quarvel

#pragma once

#include "frame/page_data_file.h"

namespace quarvel {

class FFTInstrumentPage;

// The spectrum page's share of the data files: the linear spectra, settings, figures and read-outs.
class FFTDataFile final : public PageDataFile {
public:
    explicit FFTDataFile(FFTInstrumentPage& page) : page_(page) {}

    bool HasData() const override;
    DataRecord Gather() const override;
    void Apply(DataRecord record) override;

private:
    FFTInstrumentPage& page_;
};

} // namespace quarvel

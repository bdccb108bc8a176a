#pragma once
// The logic-analyser page's capture as the outside formats write it (VCD, sigrok sessions, CSV).

#include "device/usb_decode.h"
#include "formats/logic_export.h"

namespace quarvel {

class LANInstrumentPage;

// The capture shown, as the writers take it: the page's bus arrays (not copied), the lines that are on with
// their names, the rate and the trigger's sample. A bus B shorter than bus A (a join of a capture without
// bus B) is written with 0 for the samples it never had, as Save data keeps it; only then are copies held.
struct LanExport {
    formats::LogicCaptureView view;
    TDataBus paddedA, paddedB;
    bool HasData() const { return view.Samples() > 0; }
};

LanExport LANExportCapture(const LANInstrumentPage& page);

} // namespace quarvel

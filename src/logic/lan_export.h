#pragma once
// The logic-analyser page's capture as the outside formats write it (VCD, sigrok sessions, CSV), and a
// capture read from one of them as the page takes it.

#include "device/usb_decode.h"
#include "formats/logic_export.h"
#include "frame/data_file.h"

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

// The rate a capture read from a file is shown at: the device's rate (its clock divided by 1 ... 65536) where
// the file's lies within half a hertz of one (a sigrok session keeps whole hertz), else the file's own.
double LANImportRate(double fileRate);

// A capture read from a file as the page's data-file record: its lines on A.0 ... B.7 in the file's order,
// bus B shown where the file has more than eight lines, its rate, the trigger at time 0 where the file has
// one, the whole capture in view; the page's time unit and generator display stay. The buses are moved.
LANDataRecord LANImportRecord(const LANInstrumentPage& page, formats::LogicImport& capture);

} // namespace quarvel

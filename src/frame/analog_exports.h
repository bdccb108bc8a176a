#pragma once
// The analog pages' data files as the outside formats take them, and back: a page's record turned into the
// trace a CSV or WAV writer takes (only the channels that are on, in the unit the page shows), and a trace
// read from a table laid over the page's record.

#include "formats/analog_export.h"
#include "frame/data_file.h"

#include <optional>

namespace quarvel {

// The trace of an oscilloscope, spectrum or recorder record; nothing for a logic-analyser record or a page
// without a channel that is on and holds values.
std::optional<formats::AnalogExport> AnalogExportOf(const DataRecord& record);

// The page a trace belongs to (kPageOsc, kPageFFT, kPageRec).
int PageOfTrace(const formats::AnalogExport& trace);

// `current` (the page's record as it stands, of the trace's page) with the trace's samples, rate and
// channels in place of its own; the measurements, markers and axis spans that belonged to the old samples
// are dropped, so the page works them out again.
DataRecord WithTrace(DataRecord current, const formats::AnalogExport& trace);

} // namespace quarvel

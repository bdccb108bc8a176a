#pragma once
// The data files' records as the outside formats take them, and back: an analog record as the trace a CSV
// or WAV writer takes (the channels that are on, in the unit the page shows), a trace laid over a record, a
// logic record as the capture the VCD, sigrok and CSV writers take, and a logic capture read from such a
// file as a record. The windows' exports and quarvel-cli share these.

#include "formats/analog_export.h"
#include "formats/data_file.h"
#include "formats/logic_export.h"

#include <optional>

namespace quarvel {

// The trace of an oscilloscope, spectrum or recorder record; nothing for a logic-analyser record or a page
// without a channel that is on and holds values.
std::optional<formats::AnalogExport> AnalogExportOf(const DataRecord& record);

// `current` (the page's record as it stands, of the trace's page) with the trace's samples, rate and
// channels in place of its own; the measurements, markers and axis spans that belonged to the old samples
// are dropped, so the page works them out again.
DataRecord WithTrace(DataRecord current, const formats::AnalogExport& trace);

// A logic record as the writers take it: its buses (not copied), the lines that are on, named "A.0" ...
// "B.7", the rate and the trigger's sample (time 0). A record must outlive its view.
formats::LogicCaptureView LogicViewOf(const LANDataRecord& record);

// A capture read from an outside file as a record: lines 1 ... 8 of the file on bus A, 9 ... 16 on bus B,
// the trigger's sample at time 0.
LANDataRecord LogicRecordOf(formats::LogicImport capture);

} // namespace quarvel

#pragma once
// The analog pages' data files as the outside formats take them, and back (formats/record_exports.h: a
// record turned into the trace a CSV or WAV writer takes, a trace laid over a record), and the page a trace
// belongs to.

#include "formats/record_exports.h"
#include "frame/data_file.h"

namespace quarvel {

// The page a trace belongs to (kPageOsc, kPageFFT, kPageRec).
int PageOfTrace(const formats::AnalogExport& trace);

} // namespace quarvel

#pragma once

#include "formats/format_kind.h"

namespace quarvel {

// Whether File > Export offers a format on a mode page (kPageOsc ... kPageLAN): CSV on every page, WAV for
// the oscilloscope's and recorder's traces, VCD and sigrok sessions for the logic analyser's lines.
bool ExportFits(formats::FormatKind kind, int page);

} // namespace quarvel

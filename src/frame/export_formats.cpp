/*
 * Decides, by format kind and page number, which export formats File > Export offers on each mode
 * page.
 */
#include "frame/export_formats.h"

#include "frame/ModePage.h"

namespace quarvel {

bool ExportFits(formats::FormatKind kind, int page) {
    using formats::FormatKind;
    switch (kind) {
    case FormatKind::Csv:
        // A range test that relies on the page constants kPageOsc through kPageLAN being in order.
        return page >= kPageOsc && page <= kPageLAN;
    case FormatKind::Wav:
        return page == kPageOsc || page == kPageRec;
    case FormatKind::Vcd:
    case FormatKind::SigrokSession:
        return page == kPageLAN;
    case FormatKind::Unknown:
        break;
    }
    return false;
}

} // namespace quarvel

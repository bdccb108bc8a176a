/*
 * Maps an analog trace's page kind to the main window's tab index for that page.
 */
#include "frame/analog_exports.h"

#include "frame/ModePage.h"

namespace quarvel {

using formats::AnalogExport;
using formats::AnalogPage;

int PageOfTrace(const AnalogExport& trace) {
    switch (trace.page) {
    case AnalogPage::Oscilloscope:
        return kPageOsc;
    case AnalogPage::Spectrum:
        return kPageFFT;
    case AnalogPage::Recorder:
        return kPageRec;
    }
    // Reached only for a page value outside the three named ones, which falls back to the
    // oscilloscope tab.
    return kPageOsc;
}

} // namespace quarvel

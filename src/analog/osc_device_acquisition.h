#pragma once

#include "analog/OscInstrumentPage.h"

namespace quarvel {

// The oscilloscope's acquisition through the device's workers (OscStart, OscStop, OscDecodeBuffer), with the
// page's calibration.
OscAcquisition DeviceOscAcquisition(const ModePage& page);

} // namespace quarvel

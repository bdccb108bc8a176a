#pragma once

#include "analog/OscInstrumentPage.h"

namespace quarvel {

// The oscilloscope's acquisition through the device's workers (OscStart, OscStop, OscDecodeBuffer).
OscAcquisition DeviceOscAcquisition();

} // namespace quarvel

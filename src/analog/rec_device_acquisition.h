#pragma once
// The recorder page's acquisition on the device: the recorder worker's start and stop and what it leaves.

#include "analog/RecInstrumentPage.h"

namespace quarvel {

// With the page's calibration.
RecAcquisition DeviceRecAcquisition(const ModePage& page);

} // namespace quarvel

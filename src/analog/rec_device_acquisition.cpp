#include "analog/rec_device_acquisition.h"

#include "device/usb_workers.h"

namespace quarvel {

RecAcquisition DeviceRecAcquisition(const ModePage& page) {
    RecAcquisition a;
    a.start = [&page](const RecPageSettings& s, const RecRunOptions& o, RecPointStore& store,
                      std::function<void()> progress, std::function<void()> done) {
        RecStart(s, page.Calibration(), o, store, std::move(progress), std::move(done));
    };
    a.stop = [] { RecStop(); };
    a.stopCode = [] { return RecStopCode; };
    a.captureDone = [] { return RecCaptureDone.load(); };
    a.fastMode = [] { return RecFastMode; };
    a.realPeriod = [] { return quarvel::RecRealPeriod; };
    return a;
}

} // namespace quarvel

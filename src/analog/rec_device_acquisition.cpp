#include "analog/rec_device_acquisition.h"

#include "device/usb_workers.h"

namespace quarvel {

RecAcquisition DeviceRecAcquisition() {
    RecAcquisition a;
    a.start = [](const RecPageSettings& s, const RecRunOptions& o, RecPointStore& store,
                 std::function<void()> progress,
                 std::function<void()> done) { RecStart(s, o, store, std::move(progress), std::move(done)); };
    a.stop = [] { RecStop(); };
    a.stopCode = [] { return RecStopCode; };
    a.captureDone = [] { return RecCaptureDone.load(); };
    a.fastMode = [] { return RecFastMode; };
    a.realPeriod = [] { return quarvel::RecRealPeriod; };
    return a;
}

} // namespace quarvel

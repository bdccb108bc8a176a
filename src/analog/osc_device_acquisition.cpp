#include "analog/osc_device_acquisition.h"

#include "device/usb_decode.h"
#include "device/usb_workers.h"

namespace quarvel {

OscAcquisition DeviceOscAcquisition() {
    OscAcquisition a;
    a.start = [](const OscPageSettings& s, std::shared_ptr<OscCapture> reuse, OscDoneHandler done) {
        OscStart(s, std::move(reuse), std::move(done));
        return OscWorkerRunning();
    };
    a.stop = [] { OscStop(); };
    a.runningBuffered = [] { return OscWorkerBuffered(); };
    // The running buffer worker keeps waiting and receives the capture made with the new block.
    a.resend = [](const OscPageSettings& s) { OscResend(s); };
    a.decode = [](OscCapture& capture, bool trim, bool filterCh1, bool filterCh2) {
        OscDecodeBuffer(capture, trim, filterCh1, filterCh2);
    };
    return a;
}

} // namespace quarvel

#include "analog/osc_device_acquisition.h"

#include "device/calibration.h"
#include "device/usb.h"
#include "device/usb_cmd.h"
#include "device/usb_decode.h"
#include "device/usb_params.h"
#include "device/usb_workers.h"

namespace quarvel {

OscAcquisition DeviceOscAcquisition(const ModePage& page) {
    OscAcquisition a;
    a.start = [&page](const OscPageSettings& s, std::function<void()> done) {
        OscStart(s, page.Calibration(), std::move(done));
        return WaitOscBufThread != nullptr || WaitOscPipeThread != nullptr;
    };
    a.stop = [] { OscStop(); };
    a.runningBuffered = [] { return WaitOscBufThread != nullptr; };
    a.resend = [&page](const OscPageSettings& s) {
        // The running buffer worker keeps waiting and receives the capture made with the new block.
        UsbReset();
        OscSetParams(s, page.Calibration());
        SendRequest(OscParamRequest.request, OscParamBlock.data(), OscParamBlockSize, OscParamRequest.value,
                    OscParamRequest.index);
    };
    a.decode = [&page](bool trim, bool filterCh1, bool filterCh2) {
        OscDecodeBuffer(page.Calibration().CurrentRangeCodes, trim, filterCh1, filterCh2);
    };
    a.ready = [] { return AcqReady; };
    a.settingsChanged = [](bool changed) { OscSettingsChanged = changed; };
    return a;
}

} // namespace quarvel

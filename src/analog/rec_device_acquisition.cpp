/*
 * Fills a RecAcquisition with callbacks that start, stop and query the recorder worker on the
 * device.
 */
#include "analog/rec_device_acquisition.h"

#include "device/usb_workers.h"

namespace quarvel {

RecAcquisition DeviceRecAcquisition(const ModePage& page) {
    RecAcquisition a;
    // The page is captured by reference, so it must outlive the returned callbacks.
    a.start = [&page](const RecPageSettings& s, const RecRunOptions& o, RecPointStore& store,
                      std::function<void()> progress, RecDoneHandler done) {
        RecRun run;
        run.worker = RecStart(s, page.Calibration(), o, store, std::move(progress), std::move(done));
        run.params = run.worker->Params();
        return run;
    };
    a.stop = [](TWaitRecPipeThread* worker) { RecStop(worker); };
    // With no worker, the capture counts as finished and the silence is the default one.
    a.captureDone = [](const TWaitRecPipeThread* worker) { return !worker || worker->CaptureDone(); };
    a.silence = [](const TWaitRecPipeThread* worker) { return worker ? worker->Silence() : StreamSilence{}; };
    return a;
}

} // namespace quarvel

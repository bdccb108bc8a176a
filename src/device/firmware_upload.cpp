#include "device/firmware_upload.h"

#include "device/usb.h"
#include "device/usb_cmd.h"
#include "platform/clock.h"
#include "platform/usbkit/sim_device.h"

#include <QFile>

#include <algorithm>

static void InitDeviceResources() {
    Q_INIT_RESOURCE(device);
}

namespace quarvel {

bool FirmwareImageCarried() {
    return dynamic_cast<usbkit::SimKit*>(&UsbKit()) != nullptr;
}

void ClearFirmwareImage() {
    auto& image = DeviceLink().FirmwareImage;
    std::fill(image.begin(), image.begin() + 65535, 0);
}

std::optional<FirmwareImageInfo> SetFirmwareImage(const uint8_t* bytes, uint32_t size) {
    TRDeviceLink& link = DeviceLink();
    ClearFirmwareImage();
    link.FirmwareSize = 0;
    if (size < 2 || size > kFirmwareMaxSize) return std::nullopt;
    std::copy_n(bytes, size, link.FirmwareImage.begin());
    link.FirmwareSize = size;
    return FirmwareImageInfo{size, link.FirmwareImage[size - 2], link.FirmwareImage[size - 1]};
}

std::optional<FirmwareImageInfo> LoadFirmwareImage() {
    if (!FirmwareImageCarried()) {
        ClearFirmwareImage();
        DeviceLink().FirmwareSize = 0;
        return std::nullopt;
    }
    InitDeviceResources();
    QFile file(QStringLiteral(":/firmware/firmware.bin"));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kFirmwareMaxSize) return std::nullopt;
    const QByteArray bytes = file.readAll();
    return SetFirmwareImage(reinterpret_cast<const uint8_t*>(bytes.constData()),
                            static_cast<uint32_t>(bytes.size()));
}

namespace {

// A pause of the upload; false when the upload was stopped instead.
bool UploadPause(const FirmwareUploadProgress& report, uint32_t ms) {
    if (report.stop == nullptr) {
        Pause(ms);
        return true;
    }
    return !report.stop->Wait(ms);
}

bool UploadStopped(const FirmwareUploadProgress& report) {
    return report.stop != nullptr && report.stop->IsSet();
}

} // namespace

bool WriteFirmwarePage(uint16_t pageOffset, int pageNumber, int pages, const FirmwareUploadProgress& report) {
    TRDeviceLink& link = DeviceLink();
    constexpr int loads = static_cast<int>(kFirmwarePage / kRequestChunkBytes);
    const int maximum = pages * loads;
    // The boot loader keeps the loaded page until the next load, so a failed program request is tried again
    // without loading the page anew.
    for (int i = 0; i < loads; ++i) {
        const auto slot = static_cast<uint16_t>(kRequestChunkBytes * i);
        const int32_t sent =
            SendRequest(cmdLoadPage, link.FirmwareImage.data() + pageOffset + slot, kRequestChunkBytes, slot);
        // A load that did not arrive leaves the previous page's bytes in the boot loader's buffer, which it
        // would program without a word: the page fails here.
        if (sent != static_cast<int32_t>(kRequestChunkBytes) ||
            link.LastWriteStatus != usbkit::kStatusSuccess)
            return false;
        // Pages go from the last to the first, so the bar fills as page numbers fall.
        if (report.progress)
            report.progress(std::min(maximum, loads * (pages - 1 - pageNumber) + i + 1), maximum);
        if (!UploadPause(report, 50)) return false;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        SendRequest(cmdProgramPage, nullptr, 0, pageOffset);
        const bool requested = link.LastWriteStatus == usbkit::kStatusSuccess;
        if (!UploadPause(report, 100)) return false;
        link.UsbInBuffer[0] = 0xFF;
        const int32_t n = UsbRead(link.UsbInBuffer.data(), 1);
        if (requested && n == 1 && link.LastReadStatus == usbkit::kStatusSuccess && link.UsbInBuffer[0] == 0)
            return true;
    }
    if (pageOffset == 0) {
        SendRequest(cmdBeginProgramming);
        UploadPause(report, 100);
    }
    return false;
}

FirmwareUploadResult UploadFirmware(const FirmwareUploadProgress& report) {
    if (report.progress) report.progress(0, 1);
    if (Identify() != kIdBootLoader) {
        SwitchToBootLoader();
        if (report.stage) report.stage(FirmwareUploadProgress::Stage::EnteringBootLoader);
        if (!UploadPause(report, 500)) return FirmwareUploadResult::Stopped;
        if (Identify() != kIdBootLoader) return FirmwareUploadResult::NoBootLoader;
    }
    SendRequest(cmdBeginProgramming);
    if (!UploadPause(report, 100)) return FirmwareUploadResult::Stopped;
    if (report.stage) report.stage(FirmwareUploadProgress::Stage::Writing);
    const int pages = static_cast<int>((DeviceLink().FirmwareSize + kFirmwarePage - 1) / kFirmwarePage);
    for (int page = pages - 1; page >= 0; --page)
        if (!WriteFirmwarePage(static_cast<uint16_t>(page * kFirmwarePage), page, pages, report))
            return UploadStopped(report) ? FirmwareUploadResult::Stopped : FirmwareUploadResult::PageFailed;
    SendRequest(cmdBootLoader); // in the boot loader: start the application
    // The boot loader starts only an application it finds sound; one that stays has not been written whole.
    // The device is given as long to leave as it was given to enter.
    if (!UploadPause(report, 500)) return FirmwareUploadResult::Stopped;
    return Identify() == kIdApplication ? FirmwareUploadResult::Done : FirmwareUploadResult::NotStarted;
}

void TFirmwareUploadThread::run() {
    FirmwareUploadProgress report;
    report.progress = [this](int position, int maximum) { emit progressed(position, maximum); };
    report.stage = [this](FirmwareUploadProgress::Stage stage) { emit staged(static_cast<int>(stage)); };
    report.stop = &stop_;
    emit uploaded(static_cast<int>(UploadFirmware(report)));
}

} // namespace quarvel

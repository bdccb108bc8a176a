#pragma once

#include "platform/clock.h"

#include <QThread>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace quarvel {

inline constexpr uint32_t kFirmwareMaxSize = 16384;
inline constexpr uint32_t kFirmwarePage = 512;

// The image the program carries is kept in the device link (FirmwareImage, FirmwareSize).

// Whether the program carries an image for the device in use: only the simulated device's image is built
// in; there is none for the real device.
bool FirmwareImageCarried();

struct FirmwareImageInfo {
    uint32_t size = 0;
    uint8_t major = 0;
    uint8_t minor = 0;
};
// Zeroes the image buffer and loads the built-in image into it. Nothing when no image is carried or its size
// is outside 2 .. 16384 (the version bytes would lie outside the image).
std::optional<FirmwareImageInfo> LoadFirmwareImage();
// Takes these bytes as the image (tests, and the loader above); same size rule.
std::optional<FirmwareImageInfo> SetFirmwareImage(const uint8_t* bytes, uint32_t size);
void ClearFirmwareImage();

// What an upload reports while it runs: the progress position (of `maximum`) and each stage.
struct FirmwareUploadProgress {
    std::function<void(int position, int maximum)> progress;
    enum class Stage { EnteringBootLoader, Writing };
    std::function<void(Stage)> stage;
    // Once signalled, the upload ends at its next step, and a pause at once: the device stays where it is
    // (in its boot loader once that was entered).
    ClockEvent* stop = nullptr;
};

// Loads the page at pageOffset (eight 64-byte loads) and programs it; up to five program requests, without
// loading the page again, since the boot loader keeps the loaded page. A load that fails fails the page; a
// try counts only when its request went out and exactly one status byte arrived and it is 0. After five
// failed tries at offset 0 the flash is erased again. True when the page was programmed; false also when
// stopped.
bool WriteFirmwarePage(uint16_t pageOffset, int pageNumber, int pages, const FirmwareUploadProgress& report);

// NotStarted: every page was written but the device stayed in its boot loader (it found the flash unsound).
enum class FirmwareUploadResult { Done, NoBootLoader, PageFailed, Stopped, NotStarted };
// The whole upload: into the boot loader (unless already there), erase, the pages from the last to the
// first, start the application and see it answer. Done only when it does.
FirmwareUploadResult UploadFirmware(const FirmwareUploadProgress& report);

// The upload on a thread of its own, so that the window keeps painting and answering for the 17 s it
// takes. Progress and stages reach the window by queued signals, the result by uploaded() as the body's
// last action. RequestStop() ends it within one transfer's time-out.
class TFirmwareUploadThread final : public QThread {
    Q_OBJECT
public:
    using QThread::QThread;
    void RequestStop() { stop_.Signal(); }

signals:
    void progressed(int position, int maximum);
    // A FirmwareUploadProgress::Stage.
    void staged(int stage);
    // A FirmwareUploadResult.
    void uploaded(int result);

protected:
    void run() override;

private:
    ClockEvent stop_;
};

} // namespace quarvel

// A firmware image taken for an upload.
#include "device/firmware_upload.h"
#include "device/usb.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The image is kept in the device link, which a program makes once.
    static quarvel::TRDeviceLink link;
    static const quarvel::ScopedDeviceLink installed(link);
    const auto info = quarvel::SetFirmwareImage(data, static_cast<std::uint32_t>(size));
    if (info && info->size != size) __builtin_trap();
    quarvel::ClearFirmwareImage();
    return 0;
}

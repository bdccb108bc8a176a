// A firmware image taken for an upload.
#include "device/firmware_upload.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto info = quarvel::SetFirmwareImage(data, static_cast<std::uint32_t>(size));
    if (info && info->size != size) __builtin_trap();
    quarvel::ClearFirmwareImage();
    return 0;
}

// A calibration point file.
#include "analog/clbr_points.h"
#include "fuzz_input.h"
#include "platform/ini/ini_file.h"

// The reader gets an empty second argument, and each returned row's two texts are parsed with
// their results thrown away, so only crashes and sanitizer reports count there.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quarvel::IniFile ini;
    ini.loadFromBytes(quarvel::fuzz::InputBytes(data, size));
    const quarvel::CalibPointFile points = quarvel::ReadCalibPointFile(ini, {});
    if (points.rows.size() > 18) __builtin_trap(); // the table's rows
    for (const auto& [measured, reference] : points.rows) {
        (void)quarvel::ParseClbrNumber(measured);
        (void)quarvel::ParseClbrNumber(reference);
    }
    return 0;
}

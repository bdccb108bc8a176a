// A filter curve file.
#include "analog/filtation.h"
#include "device/filter_curve.h"
#include "fuzz_input.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quarvel::fuzz::InstallMessageTexts();
    const QString path = quarvel::fuzz::InputFile(data, size, ".flt");
    // Nothing is loaded when the input could not be put into its file.
    if (path.isEmpty()) return 0;
    quarvel::TRFilterCurve current;
    // Each load starts from the default curve, so no earlier input can change what the next one
    // meets.
    quarvel::SetDefaultFilterCurve(current);
    // Without a returned curve, only the load itself is tested.
    const quarvel::CurveFileResult read = quarvel::LoadFilterCurveFile(path, current);
    // A curve taken has finite points.
    if (read.curve)
        for (int i = 0; i < read.curve->CountPoint; ++i)
            if (!std::isfinite(read.curve->Points[static_cast<std::size_t>(i)].F) ||
                !std::isfinite(read.curve->Points[static_cast<std::size_t>(i)].K))
                __builtin_trap();
    return 0;
}

// A value change dump opened as a logic capture.
#include "formats/vcd_file.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const formats::LogicImportResult r = formats::ParseVcd(quarvel::fuzz::InputBytes(data, size));
    if (r.capture) {
        // A capture read is one the page can hold: its lines, their buses and its samples agree.
        const auto& c = *r.capture;
        const auto lines = c.names.size();
        if (lines < 1 || lines > formats::kLogicImportMaxLines) __builtin_trap();
        if (c.busA.empty() || c.busA.size() > formats::kLogicImportMaxSamples) __builtin_trap();
        if ((lines > 8) != !c.busB.empty() || (!c.busB.empty() && c.busB.size() != c.busA.size()))
            __builtin_trap();
    } else if (r.fault == formats::LogicImportFault::None) {
        __builtin_trap();
    }
    return 0;
}

// A measurement data file as the program opens it.
#include "frame/data_file.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quarvel::fuzz::InstallMessageTexts();
    const quarvel::DataFileRead read = quarvel::ParseDataFile(quarvel::fuzz::InputBytes(data, size));
    // A refusal always says why.
    if (!read.record && read.refusal.isEmpty()) __builtin_trap();
    return 0;
}

// A pattern generator file.
#include "fuzz_input.h"
#include "logic/lan_generator.h"

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quarvel::fuzz::InstallMessageTexts();
    const QString path = quarvel::fuzz::InputFile(data, size, ".gen");
    if (path.isEmpty()) return 0;
    // The table is zeroed for every input, so nothing from an earlier read carries over; the
    // read's result is ignored, leaving crashes as the findings.
    std::array<std::uint8_t, quarvel::GeneratorTableSize> table{};
    (void)quarvel::GeneratorReadFile(path, table);
    return 0;
}

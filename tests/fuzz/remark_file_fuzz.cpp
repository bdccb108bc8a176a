// A remark text file.
#include "frame/remark_file.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = quarvel::RemarkFromFileBytes(quarvel::fuzz::InputBytes(data, size));
    // Line breaks of every kind arrive as "\n" alone.
    if (text.contains(QLatin1Char('\r'))) __builtin_trap();
    return 0;
}

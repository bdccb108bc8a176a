// A logic analyser channel setup file (names and colours).
#include "fuzz_input.h"
#include "logic/lan_channels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quarvel::fuzz::InstallMessageTexts();
    const QString path = quarvel::fuzz::InputFile(data, size, ".ini");
    if (path.isEmpty()) return 0;
    quarvel::LanChannelSetup setup;
    (void)quarvel::LANReadChannelSetup(path, setup);
    return 0;
}

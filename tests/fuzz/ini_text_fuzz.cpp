// INI text as the settings, setup and point files are read: every key of every section, as text, number
// and switch.
#include "fuzz_input.h"
#include "platform/ini/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quarvel::IniFile ini;
    ini.loadFromBytes(quarvel::fuzz::InputBytes(data, size));
    const QStringList sections = ini.readSections();
    for (qsizetype i = 0; i < sections.size() && i < 16; ++i)
        for (const QString& key : ini.readSection(sections[i])) {
            (void)ini.readString(sections[i], key, QString());
            (void)ini.readInteger(sections[i], key, 0);
            (void)ini.readReal(sections[i], key, 0.0);
            (void)ini.readBool(sections[i], key, false);
        }
    return 0;
}

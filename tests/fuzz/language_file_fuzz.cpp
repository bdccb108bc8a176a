// A language file: its sections, the message texts and the list sections of combo boxes and knobs.
#include "fuzz_input.h"
#include "language/language_ini.h"
#include "language/language_lists.h"
#include "language/string_section.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quarvel::TQvCustomIni ini = quarvel::TQvCustomIni::fromBytes(quarvel::fuzz::InputBytes(data, size));
    const QStringList sections = ini.ReadSections();
    for (qsizetype i = 0; i < sections.size() && i < 16; ++i) {
        for (const QString& key : ini.ReadSection(sections[i]))
            (void)ini.ReadInteger(sections[i], key, 0);
        (void)quarvel::ReadIniItemList(ini, sections[i]);
    }
    if (const auto strings = quarvel::ReadStringSection(ini)) (void)strings->value(u"strChOn");
    return 0;
}

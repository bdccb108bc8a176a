#pragma once

#include "platform/installed.h"
#include "platform/text/ansi_codec.h"

#include <atomic>

namespace quarvel::text {

// The program's text conventions: the ANSI code page of 8-bit texts and the decimal separator of formatted
// reals. main makes one (its code page from the system's language) and installs it for the program's life;
// each test installs a fresh one. With none installed the defaults hold: Windows-1251 and the system locale's
// separator. Read from any thread; set on the main thread.
struct TextConventions {
    std::atomic<CodePage> codePage{CodePage::Windows1251};
    std::atomic<char16_t> decimalSeparator{0}; // 0: not set, follow the system locale
};

// The installed conventions (null: none); installs others and returns the ones before.
TextConventions* InstalledTextConventions();
TextConventions* SetTextConventions(TextConventions* conventions);
using ScopedTextConventions = ScopedInstall<TextConventions, &SetTextConventions>;

} // namespace quarvel::text

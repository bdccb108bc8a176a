#pragma once

#include <array>

namespace quarvel {

class LanguageIni;
class TfmMain;

inline constexpr int kTranslatedWindowCount = 20;

// The windows a language translates, in the order a load applies them; absent windows are skipped.
const std::array<const char*, kTranslatedWindowCount>& TranslatedWindows();
// The same windows in the order the export writes them.
const std::array<const char*, kTranslatedWindowCount>& ExportedWindows();

// Applies an open language: the window texts, the keyed message texts, then the texts that code had copied
// into controls.
void ApplyLanguage(TfmMain& main, const LanguageIni& ini);

} // namespace quarvel

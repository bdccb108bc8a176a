#pragma once

#include <QStringList>

#include <array>

class QWidget;

namespace quarvel {

class TQvCustomIni;
class TfmMain;

inline constexpr int kTranslatedWindowCount = 20;

// The windows a language translates, in the order a load applies them; absent windows are skipped.
const std::array<const char*, kTranslatedWindowCount>& TranslatedWindows();
// The sections a language file may hold ("[string]", then each translated window's), one at least.
QStringList LanguageSections();
// The same windows in the order the export writes them.
const std::array<const char*, kTranslatedWindowCount>& ExportedWindows();

// What a load left alone because taking it would change meaning, not words: list sections of knobs and
// combo boxes that do not match their control, message texts whose placeholders differ from the default's.
// And the keys whose texts were longer than kLanguageTextLimit and were taken cut to that length.
struct LanguageLoadReport {
    QStringList refusedSections;
    QStringList refusedTexts;
    QStringList shortenedTexts;
    bool empty() const {
        return refusedSections.isEmpty() && refusedTexts.isEmpty() && shortenedTexts.isEmpty();
    }
};

// Applies an open language: the window texts, the keyed message texts, then the texts that code had copied
// into controls.
LanguageLoadReport ApplyLanguage(TfmMain& main, const TQvCustomIni& ini);

// Fills the header row and the row numbers of every grid that has a fixed header (the start-up's step).
void FillGridHeaders(TfmMain& main);

} // namespace quarvel

#pragma once

#include "language/language_choice.h"

#include <QString>

namespace quarvel {

// Qt's own translation of its dialogs for a chart language code, as the file name "qtbase_<x>.qm"; empty
// for codes that keep them English (EN, DE, small letters, anything else).
QString ChartTranslationFile(const QString& code);
// Installs the translation of that code from the folder (replacing the one installed before); without a
// file for the code the dialogs speak English. Returns the file loaded, or empty.
QString InstallChartTranslation(const QString& code, const QString& folder);
// Where Qt keeps its translations on this system.
QString QtTranslationsFolder();

} // namespace quarvel

namespace quarvel {

class StartupSequence;
struct SessionState;

// The language steps of the main window's start-up: the chart language from the stored code, then the
// language list, the stored choice and its load.
void AddLanguageSteps(StartupSequence& sequence, SessionState& session);

} // namespace quarvel

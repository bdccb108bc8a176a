#pragma once

#include "frame/settings.h"
#include "frame/startup.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quarvel {

class TfmMain;

// A user setup file: the instrument settings of every page under the settings file's own sections and keys
// (menu, ch, opt, main, misc, color), without what belongs to the machine or the session (folders, window
// places, couplings, display modes, the oscilloscope's time axis, the language), plus the generator file.

// Whether a settings row goes into a setup file.
bool SetupFileKeepsRow(const SettingsRow& row);

// The setup file's rows in the order written and read: the settings table's setup rows, each reading a
// value outside its range as absent (a setup file is any file the user picks), and `misc` `GeneratorData`.
std::vector<SettingsRow> SetupFileRows(TfmMain& window);

// The most a setup file may hold, in bytes (the program writes about 10 KiB).
inline constexpr qint64 kSetupFileLimit = qint64{1} << 20;

// The name written: ".ini" appended unless the name holds ".ini" in any case.
QString SetupFileName(const QString& chosen);

// Writes the rows into a new file that replaces any file of that name whole. The error text, or nothing.
std::optional<QString> WriteSetupFile(const QString& path, const std::vector<SettingsRow>& rows);

// Applies a setup file's values through the start-up's own steps (each guarded: a failing step shows its
// code and the next one runs). `extra` may add actions to the steps before they run. The figures the rows
// refused ("key = value": beyond what a page can show) are added to `refused`.
std::vector<StartupSequence::Trace> LoadSetupFile(TfmMain& window, IniFile& ini,
                                                  const std::function<void(StartupSequence&)>& extra = {},
                                                  QStringList* refused = nullptr);

// The steps that a setup file runs, in order.
const std::vector<StartupStepId>& SetupLoadSteps();

} // namespace quarvel

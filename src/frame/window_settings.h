#pragma once

#include "frame/settings.h"

#include <functional>
#include <vector>

class QObject;

namespace quarvel {

// Keys of the settings file that belong to windows above the frame (the terminal, the generator window):
// each such window adds the rows of its controls when it is made, and the session's table takes them in
// with the frame's own.
using SettingsRowsSource = std::function<std::vector<SettingsRow>()>;

// Adds a window's rows; they are dropped when the window is destroyed.
void AddWindowSettings(QObject* window, SettingsRowsSource source);
// The rows of every window that added some, in the order they were added.
std::vector<SettingsRow> WindowSettingsRows();

// Inserts the rows into the table, each before the first row of a later read step, so that every section
// is read in its step and written in its place.
void InsertSettingsRowsByStep(std::vector<SettingsRow>& table, std::vector<SettingsRow> rows);

} // namespace quarvel

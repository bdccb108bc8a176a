#pragma once
// Rows of the settings file that the mode pages make for their own controls and variables.

#include "frame/options_table.h"
#include "frame/settings.h"

#include <QString>

#include <utility>

class QAbstractButton;

namespace quarvel {

class ChartAxis;
class TOscKnob;

// A button's down state, under the button's name.
SettingsRow ButtonKey(SettingsStep step, const QString& section, QAbstractButton* button);
// A knob's position, section main, key "<knob>IndexSelectData".
SettingsRow KnobKey(SettingsStep step, TOscKnob* knob);
// An axis's minimum and maximum (section main, "<name>Minimum" and "<name>Maximum"), read as a pair and set
// together, and only when they make an axis: both finite, increasing, with a span that is itself finite.
// Otherwise the axis keeps its limits. A limit beyond what a data file may hold is refused by name.
std::pair<SettingsRow, SettingsRow> AxisKeys(const QString& name, ChartAxis& axis);
// An option's row of section opt, with its range.
SettingsRow OptionKey(const OptionRow& option);

} // namespace quarvel

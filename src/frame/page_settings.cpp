/*
 * Builds settings-file rows that are bound to a page's live controls and variables. Each row's
 * getter reads the control when the file is written, and its setter pushes a value read from the
 * file straight back into it. The axis limits are the one pair that shares state: the minimum's
 * setter only records a pending value, and the maximum's setter applies both. So the minimum row
 * must be read before the maximum row.
 */
#include "frame/page_settings.h"

#include "frame/OscKnob.h"
#include "frame/data_file.h"
#include "platform/chart/chart.h"

#include <QAbstractButton>

#include <memory>

namespace quarvel {

SettingsRow ButtonKey(SettingsStep step, const QString& section, QAbstractButton* button) {
    return BooleanKey(
        step, section, button->objectName(), [button] { return button->isChecked(); },
        [button](bool down) { button->setChecked(down); });
}

SettingsRow KnobKey(SettingsStep step, TOscKnob* knob) {
    return IntegerKey(
        step, "main", knob->objectName() + "IndexSelectData", [knob] { return knob->IndexSelectData(); },
        [knob](int v) { knob->SetIndexSelectData(v); });
}

std::pair<SettingsRow, SettingsRow> AxisKeys(const QString& name, ChartAxis& axis) {
    // Only the minimum's setter writes this, and only the maximum's setter applies it. It starts
    // as the axis's current minimum, so a maximum read on its own pairs with the lower limit the
    // axis already has.
    auto pending = std::make_shared<double>(axis.Minimum());
    SettingsRow minimum = RealKey(
        SettingsStep::MainFirst, "main", name + "Minimum", [&axis] { return axis.Minimum(); },
        [pending](double v) { *pending = v; });
    minimum.figure(datafile::kLargestAxisValue);
    SettingsRow maximum = RealKey(
        SettingsStep::MainFirst, "main", name + "Maximum", [&axis] { return axis.Maximum(); },
        [&axis, pending](double max) {
            // The pending value goes back to the axis's minimum before the check. This means a
            // refused pair leaves no stale minimum behind for a later maximum. For example,
            // Minimum 5 and Maximum 1 are not increasing, so neither limit is set and the axis
            // keeps both of its limits.
            const double min = *pending;
            *pending = axis.Minimum();
            if (!AxisLimitsUsable(min, max)) return;
            axis.SetMinimum(min);
            axis.SetMaximum(max);
        });
    maximum.figure(datafile::kLargestAxisValue);
    return {std::move(minimum), std::move(maximum)};
}

SettingsRow OptionKey(const OptionRow& option) {
    const QString key = QString::fromLatin1(option.key);
    // A switch option is kept as a boolean key. Any non-zero value from the option's getter is
    // written as true, and a value read back reaches the option's setter as 1 or 0.
    if (option.IsSwitch())
        return BooleanKey(
            SettingsStep::Opt, "opt", key, [get = option.get] { return get() != 0; },
            [set = option.set](bool on) { set(on ? 1 : 0); });
    SettingsRow row = IntegerKey(SettingsStep::Opt, "opt", key, option.get, option.set);
    switch (option.bounds) {
    case OptionBounds::None:
        break;
    case OptionBounds::Clamped:
        // A clamped option keeps an out-of-range figure from the file but pulls it to the nearer
        // bound of low..high.
        row.range(option.low, option.high);
        break;
    case OptionBounds::Refused:
        // A refused option drops an out-of-range figure from the file, and the row's default is
        // used instead.
        row.accept(option.low, option.high);
        break;
    }
    return row;
}

} // namespace quarvel

#pragma once
// Whether stored axis limits make an axis; QtCore only, so that readers of stored limits without a window
// (the data files) ask the same as the chart.

namespace quarvel {

// Whether a minimum and maximum make an axis: both finite, increasing, with a span that is itself finite.
// Every reader of stored limits (settings, setup files, data files) asks this before setting them.
bool AxisLimitsUsable(double minimum, double maximum);

} // namespace quarvel

#pragma once
// The data files as the windows use them: the records, writer and reader (formats/data_file.h), a chart
// axis's limits in and out of a record, and the words of a refused file.

#include "formats/data_file.h"

#include <QString>

namespace quarvel {

class ChartAxis;

// The limits an axis shows, and putting them back on it (a pair the page cannot show leaves it as it is).
AxisLimits LimitsOf(const ChartAxis& axis);
void SetLimits(ChartAxis& axis, const AxisLimits& limits);

// The message that a refused file gives, naming the file and why.
QString DataFileRefusalText(const QString& fileName, const DataFileRead& read);
// What an opened file held that was not read, in words; empty when it was read whole.
QString DataFileNotReadText(const QString& fileName, const DataFileRead& read);

} // namespace quarvel

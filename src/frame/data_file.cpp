/*
 * Turns chart axes into stored limits and back, and turns a data-file read result into the
 * messages the windows show. SetLimits writes only limits that report themselves usable. The two
 * text functions read the fault and the counters that the reader left in DataFileRead.
 */
#include "frame/data_file.h"

#include "language/file_refusal.h"
#include "language/message_texts.h"
#include "platform/chart/chart.h"

namespace quarvel {

AxisLimits LimitsOf(const ChartAxis& axis) {
    return {axis.Maximum(), axis.Minimum()};
}

void SetLimits(ChartAxis& axis, const AxisLimits& limits) {
    // An unusable pair leaves the axis's current range untouched rather than setting it.
    if (limits.Usable()) axis.SetMinMax(limits.minimum, limits.maximum);
}

QString DataFileRefusalText(const QString& fileName, const DataFileRead& read) {
    using M = MessageTextId;
    switch (read.fault) {
    case DataFileFault::Unreadable:
        return FileRefusalMessage(fileName, read.refusal);
    case DataFileFault::Empty:
        return FileRefusalMessage(fileName, Text(M::strFileEmpty));
    case DataFileFault::CutShort:
        return FileRefusalMessage(fileName, Text(M::strDataFileCut));
    case DataFileFault::Damaged:
        return FileRefusalMessage(fileName, Text(M::strDataFileDamaged));
    case DataFileFault::ImpossibleValue:
        return FileRefusalMessage(fileName, FormatText(M::strDataFileValue, {read.figure}));
    // No fault and an unknown format both fall through to the general could-not-load message.
    case DataFileFault::None:
    case DataFileFault::UnknownFormat:
        break;
    }
    return FormatText(M::strErrDataToLoad, {fileName});
}

QString DataFileNotReadText(const QString& fileName, const DataFileRead& read) {
    QStringList lines;
    // Each counter adds its own line only when it is positive, so a file read whole gives an empty
    // string.
    if (read.skippedBlocks > 0)
        lines << FormatText(MessageTextId::strDataFileUnknownBlocks, {fileName, read.skippedBlocks});
    if (read.bytesAfterEnd > 0)
        lines << FormatText(MessageTextId::strDataFileAfterEnd, {fileName, read.bytesAfterEnd});
    return lines.join(QLatin1Char('\n'));
}

} // namespace quarvel

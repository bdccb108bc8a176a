#pragma once
// Logic captures as sigrok sessions (.sr): a zip archive of a "version" file, a "metadata" INI text (sample
// rate, line names, bytes per sample) and the raw samples in chunks "logic-1-1", "logic-1-2", ... that
// sigrok-cli and PulseView read.

#include "formats/logic_export.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace formats {

// Samples per chunk entry: a chunk is what a reader holds at once.
inline constexpr std::size_t kSigrokChunkBytes = std::size_t{4} << 20;

// The bytes per sample: one for up to eight lines, two for more.
int SigrokUnitSize(const LogicCaptureView& capture);
// The "metadata" entry's text.
QByteArray SigrokMetadata(const LogicCaptureView& capture);
// Samples [from, to) as the chunk entries hold them: line i of the capture on bit i of a sample.
QByteArray SigrokSamples(const LogicCaptureView& capture, std::size_t from, std::size_t to);

// Writes the session through the program's one write path, the archive streamed to it chunk by chunk (a
// capture is not held twice). Empty, or the reason of a failure.
QString SaveSigrokSession(const QString& path, const LogicCaptureView& capture);

// Reads a session's logic lines (the first device's); nothing is kept of a session that is refused. Every
// count and size is checked before the samples are taken into memory.
LogicImportResult ParseSigrokSession(const QByteArray& bytes);
LogicImportResult LoadSigrokSession(const QString& path);

} // namespace formats

#pragma once

#include <QByteArray>
#include <QString>

namespace quarvel {

// Writes bytes to a file so that an existing file is replaced only by a complete new one: a regular file is
// written as a temporary file in its folder and renamed over the target; a target that is no regular file
// (a device) is written directly. A link is followed, not replaced. Returns the reason of a failure, empty
// on success; on failure no temporary file is left behind.
QString WriteFileReplacing(const QString& path, const QByteArray& bytes);

} // namespace quarvel

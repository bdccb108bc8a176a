/*
 * Appends a default extension to a save path unless its file name already holds one.
 */
#include "frame/default_extension.h"

namespace quarvel {

QString WithDefaultExtension(const QString& path, const QString& extension) {
    // With no slash, lastIndexOf gives -1 and the whole path is the name.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    const QString dotted = QLatin1Char('.') + extension;
    if (name.contains(dotted, Qt::CaseInsensitive)) return path;
    return path + dotted;
}

} // namespace quarvel

#pragma once

#include <QString>

namespace quarvel {

// The object name by which a file names a control or a window: a settings row's key, a setup file's, a
// language file's section or key. A look-up by name (findChild, an object name compared) takes its name
// through FileKey, which says that a file asks for it; everywhere else controls are held by type, so that a
// renamed control is a compile error. The source check refuses a look-up by name in any other form.
inline QString FileKey(const QString& name) {
    return name;
}

} // namespace quarvel

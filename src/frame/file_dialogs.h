#pragma once

#include "frame/handed_value.h"
#include "frame/settings.h"
#include "platform/dialogs/dialogs.h"

#include <QString>

class QObject;
class QWidget;

namespace quarvel {

// A file dialog as the program's windows open it: the filter of its language, the folder it starts in (from
// the folders the window was handed; made when missing, so the dialog never falls back to the process's
// working folder), the action as its title and the window it belongs to (null: the main window), which it
// then stays above.
dialogs::FileRequest FileDialogRequest(const DialogFolders& folders, const QString& dialog,
                                       const QString& title, QWidget* owner = nullptr);

// The folder a dialog starts in: the one it last used, made when missing; where that cannot be made, the
// dialog's working folder in the program folder.
QString DialogStartFolder(const DialogFolders& folders, const QString& dialog);

// The dialog folders a window keeps its dialogs' folders in: the program's (the session's), handed over by
// the wiring.
using WindowDialogFolders = HandedValue<DialogFolders>;

// A dialog's title from the command that opens it, in the language shown: a menu item's caption or a
// button's hint (its caption when it has none), without the accelerator mark and the closing dots.
QString CommandTitle(const QObject* command);

} // namespace quarvel

/*
 * Shows the language layer's refusal message for a file in an error message box.
 */
#include "frame/file_refusal_dialog.h"

#include "platform/dialogs/dialogs.h"

namespace quarvel {

void ShowFileRefusal(const QString& fileName, const QString& why) {
    dialogs::ShowMessage(FileRefusalMessage(fileName, why), QString(), dialogs::Icon::Error);
}

} // namespace quarvel

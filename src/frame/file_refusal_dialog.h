#pragma once
// A refused file shown to the user: the words come from the language layer, the message box from the
// dialog seam, which the language layer (also used without a display) does not link.

#include "language/file_refusal.h"

#include <QString>

namespace quarvel {

// Shows FileRefusalMessage as an error through the dialog seam.
void ShowFileRefusal(const QString& fileName, const QString& why);

} // namespace quarvel

#pragma once
// What the program says about the device itself: that it cannot be opened, and why a run ended. The
// windows and quarvel-cli say the same.

#include <QString>

namespace quarvel {

// What the start-up says when the device cannot be opened: the device's causes and those of Linux.
QString DeviceAbsentText();

// What a page says when the device ended its run: that no device is held (never plugged in, pulled out,
// or its interface refused), else that a transfer failed.
QString RunFailureText();

} // namespace quarvel

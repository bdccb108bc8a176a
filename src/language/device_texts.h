#pragma once
// What the program says about the device itself: that it cannot be opened, and why a run ended. The
// windows and quarvel-cli say the same.

#include <QString>

#include <cstdint>

namespace quarvel {

// What the start-up says when the device cannot be opened: the device's causes and those of Linux.
QString DeviceAbsentText();

// What a page says when the device ended its run: that no device is held (never plugged in, pulled out,
// or its interface refused), else that a transfer failed.
QString RunFailureText();
// What a stream run says of a device that has stopped sending: while it runs, and after the user stopped it
// then (whole seconds of silence).
QString StreamSilenceText(std::uint32_t silentMs);
QString StoppedInSilenceText(std::uint32_t silentMs);

} // namespace quarvel

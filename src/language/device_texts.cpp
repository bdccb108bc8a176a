/*
 * Builds the device messages from the loaded message texts.
 */
#include "language/device_texts.h"

#include "device/usb.h"
#include "language/message_texts.h"

#include <cmath>

namespace quarvel {

QString DeviceAbsentText() {
    return Text(MessageTextId::strErrorInit) + QStringLiteral("\n\n") +
           Text(MessageTextId::strErrorInitLinux);
}

QString RunFailureText() {
    // A UsbDevice() of 0 selects the no-device text.
    return Text(UsbDevice() == 0 ? MessageTextId::strNoDevice : MessageTextId::strRecErrRead);
}

QString StreamSilenceText(std::uint32_t silentMs) {
    // Silence is given in whole seconds, rounded down: 2500 ms reads as 2.
    return FormatText(MessageTextId::strStreamNoData, {std::floor(silentMs / 1000.0)});
}

QString StoppedInSilenceText(std::uint32_t silentMs) {
    return FormatText(MessageTextId::strStreamStoppedNoData, {std::floor(silentMs / 1000.0)});
}

} // namespace quarvel

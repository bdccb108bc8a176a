#include "language/device_texts.h"

#include "device/usb.h"
#include "language/message_texts.h"

namespace quarvel {

QString DeviceAbsentText() {
    return Text(MessageTextId::strErrorInit) + QStringLiteral("\n\n") +
           Text(MessageTextId::strErrorInitLinux);
}

QString RunFailureText() {
    return Text(UsbDevice() == 0 ? MessageTextId::strNoDevice : MessageTextId::strRecErrRead);
}

} // namespace quarvel

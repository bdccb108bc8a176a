#include "language/file_refusal.h"

#include "language/message_texts.h"

namespace quarvel {

QString FileRefusalMessage(const QString& fileName, const QString& why) {
    return FormatText(MessageTextId::strErrFileToLoad, {fileName, why});
}

QString FileFaultText(const text::FileBytes& read, qint64 limit) {
    using F = text::FileFault;
    switch (read.fault) {
    case F::None:
        return {};
    case F::Unreadable:
        return read.reason;
    case F::Empty:
        return Text(MessageTextId::strFileEmpty);
    case F::TooLarge:
        return FormatText(MessageTextId::strFileTooLarge, {QString::number(limit)});
    case F::NotText:
        return Text(MessageTextId::strFileNotText);
    case F::NotRegular:
        return Text(MessageTextId::strFileNotRegular);
    case F::BadEncoding:
        return FormatText(MessageTextId::strFileBadEncoding, {read.reason});
    }
    return {};
}

} // namespace quarvel

#include "language/ini_text.h"

#include "platform/text/ansi_codec.h"

namespace quarvel {

QString DecodeIniText(const QString& value) {
    QByteArray bytes = text::ToAnsi(value);
    bytes.replace("$13$", "\r");
    bytes.replace("$10$", "\n");
    QString result = text::FromAnsi(bytes);
    if (result.startsWith(u'$')) result[0] = u' ';
    return result;
}

QString EncodeIniText(const QString& text) {
    QString result = text;
    result.replace(u'\r', QStringLiteral("$13$"));
    result.replace(u'\n', QStringLiteral("$10$"));
    if (result.startsWith(u' ')) result[0] = u'$';
    return result;
}

} // namespace quarvel

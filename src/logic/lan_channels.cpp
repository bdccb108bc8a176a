/*
 * Provides the sixteen logic channels' default names, colours and key suffixes, and reads and
 * writes the channel setup INI file. Writing puts every name and colour into a new UTF-16LE
 * document. Reading needs section main and overlays only the keys it finds and the colour values
 * that parse, so every other entry keeps what the caller passed in.
 */
#include "logic/lan_channels.h"

#include "frame/colour_value.h"
#include "frame/lan_channel_settings.h"
#include "language/file_refusal.h"
#include "language/message_texts.h"
#include "platform/ini/ini_document.h"
#include "platform/ini/ini_file.h"
#include "platform/text/text_file.h"
#include "platform/whole_file.h"

namespace quarvel {

QStringList LANDefaultChannelNames() {
    QStringList names;
    for (int i = 0; i < kLANChannels; ++i)
        names << LANDefaultChannelName(i);
    return names;
}

QString LANDefaultChannelName(int channel) {
    // Channel 11 gives "B.3": the letter depends on whether the index is below 8, and the digit is
    // the index mod 8.
    return QStringLiteral("%1.%2").arg(QChar(channel < 8 ? u'A' : u'B')).arg(channel % 8);
}

QColor LANDefaultChannelColour(int channel) {
    return channel < 8 ? QColor(255, 0, 0) : QColor(0, 0, 255);
}

QString LANChannelKeySuffix(int channel) {
    return QStringLiteral("%1%2").arg(QChar(channel < 8 ? u'a' : u'b')).arg(channel % 8);
}

QColor LANColourOfText(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    // Hex needs the 0x prefix, which is cut off before parsing, so "0xFF0000" and "16711680" are
    // the same value. Text that parses in neither base gives an invalid colour.
    const qint64 v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toLongLong(&ok, 16)
                                                                            : t.toLongLong(&ok, 10);
    if (!ok) return {};
    // A number that ColourFromValue rejects also ends as an invalid QColor, which the reader
    // treats as no colour.
    return ColourFromValue(v).value_or(QColor());
}

LanSetupFileResult LANWriteChannelSetup(const QString& path, const LanChannelSetup& setup) {
    // The file is made anew: keys of an older file it replaces do not survive. A failure gives the system's
    // reason only: the caller's message names the file in the user's language.
    IniDocument doc;
    doc.setEncoding(IniEncoding::Utf16Le);
    for (int i = 0; i < kLANChannels; ++i) {
        doc.setValue(u"main", QStringLiteral("name%1").arg(i), setup.names[static_cast<size_t>(i)]);
        doc.setValue(u"main", QStringLiteral("color%1").arg(i),
                     QString::number(ColourValue(setup.colours[static_cast<size_t>(i)])));
    }
    const QString reason = WriteFileReplacing(path, doc.toBytes());
    // An empty reason means the write succeeded.
    if (!reason.isEmpty()) return {false, reason};
    return {true, {}};
}

LanSetupFileResult LANReadChannelSetup(const QString& path, LanChannelSetup& setup) {
    const text::FileBytes read = text::ReadTextFile(path, kLANSetupFileLimit);
    if (read.fault != text::FileFault::None) return {false, FileFaultText(read, kLANSetupFileLimit)};
    IniFile ini;
    ini.loadFromBytes(read.bytes);
    if (!ini.sectionExists(u"main"))
        return {false, FormatText(MessageTextId::strFileNoSections, {QStringLiteral("[main]")})};
    for (int i = 0; i < kLANChannels; ++i) {
        const auto k = static_cast<size_t>(i);
        setup.names[k] =
            LANNameFromFile(ini.readString(u"main", QStringLiteral("name%1").arg(i), setup.names[k]));
        const QString key = QStringLiteral("color%1").arg(i);
        // When the colour key is missing, the loop skips it so the colour already in setup stays;
        // a missing name falls back to the current name, passed as readString's default.
        if (!ini.keyExists(u"main", key)) continue;
        const QColor c = LANColourOfText(ini.readString(u"main", key, QString()));
        if (c.isValid()) setup.colours[k] = c;
    }
    return {true, {}};
}

} // namespace quarvel

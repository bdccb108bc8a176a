#pragma once
// The sixteen logic lines' names and colours: defaults, the keys they are kept under and the channel setup
// file (an INI file with section "main", keys name0..name15 and color0..color15).

#include <QColor>
#include <QString>
#include <QStringList>
#include <array>

namespace quarvel {

inline constexpr int kLANChannels = 16;

// Index 0-7: A.0-A.7, 8-15: B.0-B.7.
QString LANDefaultChannelName(int channel);
// The sixteen default names in line order.
QStringList LANDefaultChannelNames();
QColor LANDefaultChannelColour(int channel);
// "a0".."a7", "b0".."b7": the suffix of the settings file's keys of a channel.
QString LANChannelKeySuffix(int channel);

struct LanChannelSetup {
    std::array<QString, kLANChannels> names;
    std::array<QColor, kLANChannels> colours;
};

struct LanSetupFileResult {
    bool ok = false;
    QString error;
};
LanSetupFileResult LANWriteChannelSetup(const QString& path, const LanChannelSetup& setup);
// The most a channel setup file may hold, in bytes (the program writes about 1 KiB).
inline constexpr qint64 kLANSetupFileLimit = qint64{1} << 20;
// Reads over setup: a missing key, or a colour value that names no colour, keeps what setup holds; a name
// is cut to kLANNameLongest characters. A file that cannot be read, is no text or has no section "main"
// leaves setup as it was; error then says why in the program's words.
LanSetupFileResult LANReadChannelSetup(const QString& path, LanChannelSetup& setup);
// A colour value as text ("0x" prefix accepted); nullopt-like invalid QColor when it names no colour.
QColor LANColourOfText(const QString& text);

} // namespace quarvel

#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The five-channel frequency/PWM generator on lines B.0-B.4: the block the device takes with request 15 and
// the figures the configuration window shows. No window here, so the bytes are testable on their own.
namespace quarvel {

inline constexpr int kPcaChannels = 5;
inline constexpr int kPcaBlockSize = 30;

// The block sent with request 15 (the configuration window keeps it). Every byte keeps its contents between
// sends: a field a send does not rewrite goes out with its last value.
using PcaBlock = std::array<uint8_t, kPcaBlockSize>;

// What the window holds for one channel.
struct PcaChannelSettings {
    bool on = false;
    bool frequencyMode = true;                      // false: PWM
    QString frequencyText = QStringLiteral("1000"); // kHz
    QString dutyText = QStringLiteral("50");        // percent
};
using PcaSettings = std::array<PcaChannelSettings, kPcaChannels>;

// A number typed into one of the generator's edits, with the program's decimal separator; nothing for a
// text that is not a finite number (NaN and infinities included).
std::optional<double> ParseGeneratorNumber(const QString& text);

// Frequency mode: the divider 1..256 for a frequency in kHz (limited to 3.90625 .. 1000 kHz), and the
// frequency the device then makes, in kHz.
int PcaFrequencyValue(double kHz);
double PcaRealFrequencyKHz(int value);
// PWM mode: the value 0..255 for a duty figure in percent (limited to 0.39 .. 100), and the figure the
// device then makes, in percent.
int PcaDutyValue(double percent);
double PcaRealDuty(int value);

// The real-figure labels: " / %7.2f " (frequency) or " / %6.2f " (duty) followed by the unit text, or
// " / ?" for a text that is not a number.
QString PcaRealFrequencyText(const QString& frequencyText, const QString& unit);
QString PcaRealDutyText(const QString& dutyText, const QString& unit);

// Per channel the text of its info label on the logic-analyser page; nothing: the label is hidden.
using PcaInfoTexts = std::array<std::optional<QString>, kPcaChannels>;

// Writes the header and the five channel records into the block. fromWindow: the window's Apply or OK
// ("PCAOK"); else start-up or shutdown ("-----", which releases every channel). A channel that is off or
// whose figure is not a number is sent as "--" with its last mode and value bytes and shows no info label;
// after "-----" no label is shown.
PcaInfoTexts BuildPcaConfigBlock(PcaBlock& block, const PcaSettings& channels, bool fromWindow,
                                 const QString& frequencyUnit, const QString& dutyUnit);

} // namespace quarvel

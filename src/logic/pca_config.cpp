/*
 * Turns the generator window's typed figures into the bytes the device takes and back into the
 * figures the device will really make. ParseGeneratorNumber reads a text with the program's
 * decimal separator; PcaFrequencyValue and PcaDutyValue clamp and truncate it to a byte, and the
 * PcaReal functions invert that byte so labels show what the hardware gives. BuildPcaConfigBlock
 * writes a five-byte header, then five bytes per channel at 5 + 5k: status, mode letter, value,
 * and the value again.
 */
#include "logic/pca_config.h"

#include "language/message_texts.h"
#include "platform/text/format.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {

constexpr double kMinFrequencyHz = 3906.25;
constexpr double kMaxFrequencyHz = 1000000.0;
constexpr double kMinDuty = 0.39;
constexpr double kMaxDuty = 100.0;

// Copies exactly `length` characters with no terminator; the caller keeps at + length within the
// 30-byte block.
void Put(PcaBlock& block, int at, const char* text, int length) {
    for (int i = 0; i < length; ++i)
        block[static_cast<size_t>(at + i)] = static_cast<uint8_t>(text[i]);
}

// The real figure's text without its leading " / ", trimmed.
QString InfoFigure(const QString& realText) {
    QString figure = realText;
    if (figure.startsWith(QLatin1String(" / "))) figure.remove(0, 3);
    return figure.trimmed();
}

} // namespace

std::optional<double> ParseGeneratorNumber(const QString& text) {
    QString s = text.trimmed();
    const QChar separator = text::DecimalSeparatorChar();
    // With a comma separator a '.' is refused, so "1.5" is not read as a different number than the
    // user meant; the separator then becomes '.' for the C locale.
    if (separator != u'.') {
        if (s.contains(u'.')) return std::nullopt;
        s.replace(separator, u'.');
    }
    QLocale c = QLocale::c();
    // A group separator fails the parse, so "1,000" is not taken as 1000.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(s, &ok);
    // The conversion takes "nan" and "inf" as numbers; neither gives a generator setting.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The divider is 1 MHz over the frequency in Hz, truncated: 1000 kHz gives 1, 300 kHz gives 3
// (3.33), and 1 kHz is first raised to 3906.25 Hz and gives 256.
int PcaFrequencyValue(double kHz) {
    const double f = std::clamp(kHz * 1000.0, kMinFrequencyHz, kMaxFrequencyHz);
    return std::clamp(static_cast<int>(std::trunc(1000000.0 / f)), 1, 256);
}

// Expects a divider of 1..256 as PcaFrequencyValue returns; 3 gives 333.33 kHz.
double PcaRealFrequencyKHz(int value) {
    return 1000.0 / value;
}

int PcaDutyValue(double percent) {
    const double d = std::clamp(percent, kMinDuty, kMaxDuty);
    // 50 % gives 128, 100 % gives 0, and 0.39 % gives 255 (255.0016 truncated); PcaRealDuty(255)
    // is then 0.390625 %.
    return std::clamp(static_cast<int>(std::trunc(256.0 - 256.0 * d / 100.0)), 0, 255);
}

double PcaRealDuty(int value) {
    return (1.0 - value / 256.0) * 100.0;
}

QString PcaRealFrequencyText(const QString& frequencyText, const QString& unit) {
    const std::optional<double> kHz = ParseGeneratorNumber(frequencyText);
    if (!kHz) return QStringLiteral(" / ?");
    return text::Format(QStringLiteral(" / %7.2f "), {PcaRealFrequencyKHz(PcaFrequencyValue(*kHz))}) + unit;
}

QString PcaRealDutyText(const QString& dutyText, const QString& unit) {
    const std::optional<double> percent = ParseGeneratorNumber(dutyText);
    if (!percent) return QStringLiteral(" / ?");
    return text::Format(QStringLiteral(" / %6.2f "), {PcaRealDuty(PcaDutyValue(*percent))}) + unit;
}

PcaInfoTexts BuildPcaConfigBlock(PcaBlock& block, const PcaSettings& channels, bool fromWindow,
                                 const QString& frequencyUnit, const QString& dutyUnit) {
    PcaInfoTexts info;
    Put(block, 0, fromWindow ? "PCAOK" : "-----", 5);
    for (int k = 0; k < kPcaChannels; ++k) {
        const PcaChannelSettings& ch = channels[static_cast<size_t>(k)];
        const int at = 5 + 5 * k;
        if (!ch.on) {
            // Only the status is rewritten, so the mode and value bytes go out as they were last
            // sent.
            Put(block, at, "--", 2);
            continue;
        }
        std::optional<double> figure;
        QString infoText;
        if (ch.frequencyMode) {
            block[static_cast<size_t>(at + 2)] = 'F';
            figure = ParseGeneratorNumber(ch.frequencyText);
            if (figure) {
                // A divider of 256 lands in the byte as 0.
                block[static_cast<size_t>(at + 3)] = static_cast<uint8_t>(PcaFrequencyValue(*figure) & 0xFF);
                // The label reuses the real-frequency text without its " / ", so it shows the same
                // figure as the window.
                infoText = FormatText(MessageTextId::strPCAFrecGen,
                                      {InfoFigure(PcaRealFrequencyText(ch.frequencyText, frequencyUnit))});
            }
        } else {
            block[static_cast<size_t>(at + 2)] = 'B';
            figure = ParseGeneratorNumber(ch.dutyText);
            if (figure) {
                block[static_cast<size_t>(at + 3)] = static_cast<uint8_t>(PcaDutyValue(*figure));
                infoText = FormatText(MessageTextId::strPCADutyPWM,
                                      {InfoFigure(PcaRealDutyText(ch.dutyText, dutyUnit))});
            }
        }
        // Written after the mode branch so "OK" appears only when the figure was parsed and its
        // value byte written.
        Put(block, at, figure ? "OK" : "--", 2);
        // When the figure did not parse this copies the previous value byte.
        block[static_cast<size_t>(at + 4)] = block[static_cast<size_t>(at + 3)];
        // A channel sent as "--" is not driven: its label would claim a signal the device does not make.
        if (figure && fromWindow) info[static_cast<size_t>(k)] = infoText;
    }
    return info;
}

} // namespace quarvel

#pragma once
// 1-Wire traffic on one logic line: reset and presence pulses and bytes read from the master's time slots,
// with the thermometer chips' commands named. Plain code; the 1-Wire window copies the rows into its grid.

#include "device/lan_store.h"

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace quarvel {

inline constexpr int kOneWireMaxRows = 20001;

struct OneWireCommand {
    std::uint8_t code = 0;
    std::uint8_t dataBytes = 0;
    std::uint8_t direction = 0; // 1: the data bytes come from the device, 0: they go to it
    const char* text = "";      // name and, in parentheses, what it does
};
const std::array<OneWireCommand, 11>& OneWireCommandTable();
// The record of a code; nullptr when the thermometer has no such command.
const OneWireCommand* OneWireLookupCommand(std::uint8_t code);

enum class OneWireRowKind { Reset, Presence, Byte };
struct OneWireRow {
    OneWireRowKind kind = OneWireRowKind::Byte;
    std::uint8_t value = 0;
    double time = 0.0; // seconds: start of the pulse or of the byte's first slot
    // Thermometer reading of a byte: its command, or the data byte index under a pending command.
    const OneWireCommand* command = nullptr;
    int dataIndex = -1;
    int direction = 0;
};

// The shortest sample period the device has (8 MHz).
inline constexpr double kOneWireShortestPeriod = 1.0 / 8e6;
enum class OneWireDecodeOutcome { Decoded, PeriodTooLong, PeriodInvalid, NoData, NoReset };
struct OneWireDecode {
    OneWireDecodeOutcome outcome = OneWireDecodeOutcome::Decoded;
    std::vector<OneWireRow> rows; // at most kOneWireMaxRows
};
// Decodes from sample `start` (marker 1). With `thermometer` commands are named and change how the bytes
// after them are read (search: every third slot, power supply: one slot).
OneWireDecode OneWireDecodeLine(const LanChannelView& dq, std::int64_t start, bool thermometer);

// Column 1 and column 2 of a row; resetText / presenceText are the reset and presence descriptions and
// numberText the number sign of the language.
QString OneWireRowCode(const OneWireRow& row);
QString OneWireRowDescription(const OneWireRow& row, const QString& resetText, const QString& presenceText,
                              const QString& numberText);

} // namespace quarvel

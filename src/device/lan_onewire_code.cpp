#include "device/lan_onewire_code.h"

#include "device/lan_line_scan.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

const std::array<OneWireCommand, 11>& OneWireCommandTable() {
    static const std::array<OneWireCommand, 11> table = {{
        {0xF0, 8, 1, "SEARCH ROM (search all IDs)"},
        {0x33, 8, 1, "READ ROM (read the ID)"},
        {0x55, 8, 0, "MATCH ROM (select the device with this ID)"},
        {0xCC, 0, 1, "SKIP ROM (skip the ID comparison)"},
        {0xEC, 0, 1, "ALARM SEARCH (call all thermometers with T > Talarm)"},
        {0x44, 0, 1, "CONVERT T (start the temperature conversion)"},
        {0x4E, 2, 0, "WRITE SCRATCHPAD (write Th and Tl)"},
        {0xBE, 9, 1, "READ SCRATCHPAD (read the RAM)"},
        {0x48, 0, 1, "COPY SCRATCHPAD (write Th and Tl from RAM to EEPROM)"},
        {0xB8, 0, 1, "RECALL E (read Th and Tl from EEPROM into RAM)"},
        {0xB4, 1, 1, "READ POWER SUPPLY (parasite power on the line)"},
    }};
    return table;
}

const OneWireCommand* OneWireLookupCommand(std::uint8_t code) {
    for (const OneWireCommand& c : OneWireCommandTable())
        if (c.code == code) return &c;
    return nullptr;
}

namespace {

constexpr double kResetSearch = 400e-6;  // a reset found by searching
constexpr double kResetInByte = 450e-6;  // a pulse this long inside a byte restarts with a reset
constexpr double kOneSlot = 15e-6;       // a shorter low pulse is a 1
constexpr double kPresenceWait = 120e-6; // a presence pulse begins this soon after the reset ends

// Pulses are measured in whole samples and the limits converted to samples once: a difference of two
// times carries a rounding error that depends on where the pulse lies, which tips a pulse exactly on a
// limit either way. The tolerance absorbs the error of limit / period itself.
constexpr double kOneWireLimitTolerance = 1e-6;
// The fewest samples a pulse of at least `limit` seconds has (the limit rounded up).
std::int64_t OneWireAtLeastSamples(double limit, double period) {
    return static_cast<std::int64_t>(std::ceil(limit / period - kOneWireLimitTolerance));
}
// The most samples a gap of at most `limit` seconds has (the limit rounded down).
std::int64_t OneWireAtMostSamples(double limit, double period) {
    return static_cast<std::int64_t>(std::floor(limit / period + kOneWireLimitTolerance));
}

class OneWireReader {
public:
    OneWireReader(const LanChannelView& dq, std::int64_t N, std::int64_t start, bool thermometer,
                  OneWireDecode& r)
        : dq_(dq), line_(dq.data, dq.bit, N), N_(N), start_(start), thermometer_(thermometer), r_(r),
          resetSearch_(OneWireAtLeastSamples(kResetSearch, dq.period)),
          resetInByte_(OneWireAtLeastSamples(kResetInByte, dq.period)),
          zeroSlot_(OneWireAtLeastSamples(kOneSlot, dq.period)),
          presenceWait_(OneWireAtMostSamples(kPresenceWait, dq.period)) {
        pos = start;
    }

    // The next low pulse; false when no falling edge, or no rising edge after it, comes before the end (a
    // pulse cut by the end has no known width).
    bool OneWireReadPulse() {
        if (pos >= N_) return false;
        if (!(pos == start_ && !line_.At(pos))) {
            pos = line_.NextChange(pos, N_, true);
            if (pos >= N_) return false;
        }
        begin = pos;
        pos = line_.NextChange(pos, N_, false);
        if (pos >= N_) return false;
        pulseStart = dq_.IndexToTime(begin);
        width = pos - begin;
        return true;
    }

    void OneWireFindReset(bool search) {
        if (search) {
            bool found = false;
            while ((found = OneWireReadPulse()) && width < resetSearch_) {
            }
            if (!found) return;
        }
        if (pos >= N_) return;
        Add({OneWireRowKind::Reset, 0, pulseStart});
        presenceExpected_ = true;
        resetEnd_ = begin + width;
        pending_ = -1;
        expected_ = 0;
        searchMode_ = powerMode_ = false;
    }

    // Reads up to one byte; true when its 8 bits are in.
    bool OneWireReadByte() {
        int bits = 0, skip = 0;
        value = 0;
        while (bits < 8 && pos < N_ && !Full()) {
            if (!OneWireReadPulse()) return false;
            if (width >= resetInByte_) {
                bits = 0;
                value = 0;
                skip = 0;
                OneWireFindReset(false);
                continue;
            }
            if (presenceExpected_) {
                presenceExpected_ = false;
                // A pulse that begins late is the master's first slot: nobody answered.
                if (begin - resetEnd_ <= presenceWait_) {
                    Add({OneWireRowKind::Presence, 0, pulseStart});
                    continue;
                }
            }
            if (bits == 0 && skip == 0) byteStart = pulseStart;
            if (searchMode_) {
                if (skip == 0) skip = 3;
                if (--skip != 0) continue;
            }
            if (width < zeroSlot_) value |= static_cast<std::uint8_t>(1u << bits);
            bits = powerMode_ ? 8 : bits + 1;
        }
        return bits == 8;
    }

    void OneWireShowByte() {
        OneWireRow row{OneWireRowKind::Byte, value, byteStart};
        if (thermometer_) {
            if (pending_ < 0) {
                row.command = OneWireLookupCommand(value);
                if (row.command != nullptr) {
                    expected_ = row.command->dataBytes;
                    index_ = 0;
                    direction_ = row.command->direction;
                    if (expected_ > 0) pending_ = value;
                    searchMode_ = pending_ == 0xF0;
                    powerMode_ = pending_ == 0xB4;
                }
            } else {
                row.dataIndex = index_++;
                row.direction = direction_;
                if (index_ >= expected_) {
                    pending_ = -1;
                    expected_ = 0;
                    searchMode_ = powerMode_ = false;
                }
            }
        }
        Add(row);
    }

    bool Full() const { return static_cast<int>(r_.rows.size()) >= kOneWireMaxRows; }

    std::int64_t pos = 0;
    std::int64_t begin = 0, width = 0; // the last pulse, in samples
    double pulseStart = 0.0, byteStart = 0.0;
    std::uint8_t value = 0;

private:
    void Add(const OneWireRow& row) {
        if (!Full()) r_.rows.push_back(row);
    }

    const LanChannelView& dq_;
    LanLineScan line_;
    std::int64_t N_, start_;
    bool thermometer_;
    OneWireDecode& r_;
    bool presenceExpected_ = false;
    std::int64_t resetEnd_ = 0; // sample of the last reset's rising edge
    std::int64_t resetSearch_, resetInByte_, zeroSlot_, presenceWait_;
    int pending_ = -1, expected_ = 0, index_ = 0, direction_ = 0;
    bool searchMode_ = false, powerMode_ = false;
};

} // namespace

OneWireDecode OneWireDecodeLine(const LanChannelView& dq, std::int64_t start, bool thermometer) {
    OneWireDecode r;
    if (std::isfinite(dq.period) && dq.period > 5e-6 * (1.0 + 1e-9)) {
        r.outcome = OneWireDecodeOutcome::PeriodTooLong;
        return r;
    }
    const std::int64_t N = std::min(dq.count, static_cast<std::int64_t>(dq.data.size()));
    if (N <= 0 || dq.data.empty()) {
        r.outcome = OneWireDecodeOutcome::NoData;
        return r;
    }
    // The time limits are turned into sample counts: only a period the device can sample at (8 MHz at the
    // most) keeps them within range.
    if (!std::isfinite(dq.period) || !(dq.period >= kOneWireShortestPeriod * (1.0 - 1e-9))) {
        r.outcome = OneWireDecodeOutcome::PeriodInvalid;
        return r;
    }
    start = std::clamp<std::int64_t>(start, 0, N);
    OneWireReader reader(dq, N, start, thermometer, r);
    reader.OneWireFindReset(true);
    if (reader.pos >= N || r.rows.empty()) {
        r.outcome = OneWireDecodeOutcome::NoReset;
        r.rows.clear();
        return r;
    }
    while (reader.pos < N && !reader.Full())
        if (reader.OneWireReadByte() && !reader.Full()) reader.OneWireShowByte();
    return r;
}

QString OneWireRowCode(const OneWireRow& row) {
    switch (row.kind) {
    case OneWireRowKind::Reset:
        return QStringLiteral("Rst");
    case OneWireRowKind::Presence:
        return QStringLiteral("Prn");
    case OneWireRowKind::Byte:
        break;
    }
    return QStringLiteral("%1").arg(row.value, 2, 16, QLatin1Char('0')).toUpper();
}

QString OneWireRowDescription(const OneWireRow& row, const QString& resetText, const QString& presenceText,
                              const QString& numberText) {
    if (row.kind == OneWireRowKind::Reset) return resetText;
    if (row.kind == OneWireRowKind::Presence) return presenceText;
    if (row.command != nullptr) return QString::fromLatin1(row.command->text);
    if (row.dataIndex >= 0)
        return (row.direction == 1 ? QStringLiteral("WR byte ") : QStringLiteral("RD byte ")) + numberText +
               QLatin1Char(' ') + QString::number(row.dataIndex);
    return {};
}

} // namespace quarvel

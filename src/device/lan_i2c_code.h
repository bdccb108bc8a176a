#pragma once
// I2C traffic on two logic lines: the transfer table read from SCL and SDA, and the encoder that writes such
// a table into the generator table as a bus master's clock and data. Plain code; the I2C window copies the
// rows into its grid.

#include "device/lan_store.h"

#include <QString>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quarvel {

// A table cell without a time.
inline constexpr double kI2cNoTime = -1e10;
// Rows the time columns hold (rows 1..20001).
inline constexpr int kI2cMaxRows = 20001;
// Rows and quarter bits the encoder takes at most.
inline constexpr int kI2cEncodeMaxRows = 2048;
inline constexpr int kI2cEncodeMaxQuarters = 65536;

// Columns 1..7 of one grid row (index 0 unused): start, address, R/W, ACK, data, ACK, stop.
struct I2cRow {
    std::array<QString, 8> cells;
    std::array<double, 8> times;
    I2cRow() { times.fill(kI2cNoTime); }
};

enum class I2cDecodeOutcome { Decoded, NoData, StartBeyondData, NoStart };
struct I2cDecode {
    I2cDecodeOutcome outcome = I2cDecodeOutcome::Decoded;
    double quarter = 0.0; // seconds: a quarter of the mean clock period
    int outliers = 0;     // clock intervals outside the running band (one beep each)
    int rowCount = 0;     // counted rows
    // Grid rows 1.. as written; one more than rowCount when an address still waits for its data byte.
    std::vector<I2cRow> rows;
};
// Decodes from sample `start` (marker 1). Both lines are read up to the end of the shorter one; a byte or
// acknowledge cut by the end is not listed.
I2cDecode I2cDecodeLines(const LanChannelView& scl, const LanChannelView& sda, std::int64_t start);

// The clock estimate: mean interval between SCL changes with outliers left out, and how many there were.
struct I2cClock {
    double meanInterval = 0.0; // samples
    int outliers = 0;
    std::int64_t changes = 0; // SCL changes seen
};
I2cClock I2cEstimateClock(const LanChannelView& scl, std::int64_t N);

// Cells 2, 3 and 5 of a row the user typed.
struct I2cEntryRow {
    QString address, rw, data;
};
// Empty address and R/W cells take the row above's (or "0000000" / "W" on the first row).
void I2cFillEntryRows(std::vector<I2cEntryRow>& rows);

enum class I2cEncodeError {
    None,
    NoGenerator,
    SdaNotOnBusB,
    SclNotOnBusB,
    SameLine,
    NotInteger,
    OutOfRange,
    TooFewSteps,
    NoRows
};
struct I2cEncodeCheck {
    I2cEncodeError error = I2cEncodeError::None;
    int kbps = 0;
    int neededRate = 0; // TooFewSteps: 4 x speed, kHz
    double BitTime() const { return 0.001 / kbps; }
};
// What must hold before a table is encoded, in the order the window reports it.
I2cEncodeCheck I2cCheckEncode(bool generatorMode, int sdaLine, int sclLine, const QString& speedText,
                              double stepPeriod, std::size_t rowCount);

struct I2cEncode {
    int rowCount = 0;         // rows encoded (the table may hold more than fit)
    int quarters = 0;         // quarter bits of the waveform
    std::vector<I2cRow> rows; // grid rows 1..rowCount, columns 1..7; times absolute (origin added)
};
// Encodes rows (filled by I2cFillEntryRows) onto lines B.sclBit and B.sdaBit of table from step `start`,
// one bit per bitTime seconds; times of the rows count from originSeconds. Both lines idle high elsewhere.
I2cEncode I2cEncodeRows(std::span<std::uint8_t> table, int sclBit, int sdaBit,
                        const std::vector<I2cEntryRow>& rows, std::int64_t start, double bitTime,
                        double stepPeriod, double originSeconds);

} // namespace quarvel

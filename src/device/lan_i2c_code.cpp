#include "device/lan_i2c_code.h"

#include "device/lan_line_scan.h"
#include "device/usb_math.h"

#include <algorithm>

namespace quarvel {

namespace {

const QString kStartText = QStringLiteral("    Start");
const QString kStopText = QStringLiteral("    Stop");
const QString kAckText = QStringLiteral("ACK");
const QString kNackText = QStringLiteral("NACK");
const QString kReadText = QStringLiteral("R");
const QString kWriteText = QStringLiteral("W");

enum class BitStatus { Bit, Start, Stop, End };

// The binary texts of every byte and of every 7-bit address, made once: a row then shares them instead of
// building its own.
const std::array<QString, 256>& ByteTexts() {
    static const std::array<QString, 256> texts = [] {
        std::array<QString, 256> t;
        for (int v = 0; v < 256; ++v)
            t[static_cast<size_t>(v)] = ByteToBinStr(static_cast<std::uint8_t>(v), false);
        return t;
    }();
    return texts;
}
const std::array<QString, 128>& AddressTexts() {
    static const std::array<QString, 128> texts = [] {
        std::array<QString, 128> t;
        for (int v = 0; v < 128; ++v)
            t[static_cast<size_t>(v)] = ByteTexts()[static_cast<size_t>(v << 1)].left(7);
        return t;
    }();
    return texts;
}

// The clock estimate, fed with the SCL changes in order: the first 8 intervals count, later ones only
// within 0.6..1.4 of the mean so far.
class ClockEstimate {
public:
    void Feed(std::int64_t i) {
        ++changes_;
        if (previous_ >= 0) {
            const auto interval = static_cast<double>(i - previous_);
            if (summed_ < 8) {
                sum_ += interval;
                ++summed_;
            } else {
                const double mean = sum_ / static_cast<double>(summed_);
                if (interval >= 0.6 * mean && interval <= 1.4 * mean) {
                    sum_ += interval;
                    ++summed_;
                } else {
                    ++outliers_;
                }
            }
        }
        previous_ = i;
    }
    // Feeds the changes in [from, to).
    void FeedChanges(const LanLineScan& clock, std::int64_t from, std::int64_t to) {
        clock.ForEachChange(from, to, [this](std::int64_t i, bool) {
            Feed(i);
            return true;
        });
    }
    std::int64_t Last() const { return previous_; }
    I2cClock Result() const {
        I2cClock c;
        c.outliers = outliers_;
        c.changes = changes_;
        if (summed_ > 0) c.meanInterval = sum_ / static_cast<double>(summed_);
        return c;
    }

private:
    std::int64_t previous_ = -1, summed_ = 0, changes_ = 0;
    double sum_ = 0.0;
    int outliers_ = 0;
};

// Reads bits from `start` on. The clock estimate is made on the way: the reader passes every SCL change
// from `start` on in order and feeds it, so the capture is walked once; times are kept without the quarter
// bit, which the caller adds once the estimate is known.
class I2cReader {
public:
    I2cReader(const LanChannelView& scl, const LanChannelView& sda, std::int64_t N, std::int64_t start,
              I2cDecode& r)
        : scl_(scl), clockScan_(scl.data, scl.bit, N), dataScan_(sda.data, sda.bit, N), clock_(clockScan_),
          data_(dataScan_), N_(N), start_(start), r_(r) {
        pos = start;
        estimate.FeedChanges(clockScan_, 1, start + 1);
    }

    // One clock pulse. A start leaves pos after the rest of its SCL-high phase, so the next read begins at
    // the first address bit; a pulse the end of the data cuts is no bit.
    [[gnu::always_inline]] BitStatus I2CReadBit(int& bit) {
        if (pos >= N_) return BitStatus::End;
        const std::int64_t from = pos;
        pos = clock_.NextChange(pos, N_, false);
        if (pos >= N_) return BitStatus::End;
        const std::int64_t rise = pos;
        // SCL already high where the search began (after a stop, at the marker) is no new rise.
        if (rise > from && rise > estimate.Last()) estimate.Feed(rise);
        bit = data_.At(rise) ? 1 : 0;
        const std::int64_t fall = clock_.NextChange(rise, N_, true);
        if (fall < N_ && fall > estimate.Last()) estimate.Feed(fall);
        if (rise == start_ && bit == 0) {
            // The marker lies after a start's SDA fall.
            Mark(1, rise);
            pos = fall;
            return BitStatus::Start;
        }
        const std::int64_t change = data_.NextChange(rise + 1, fall, bit != 0);
        if (change < fall) {
            if (bit == 1) {
                Mark(1, change);
                pos = fall;
                return BitStatus::Start;
            }
            Mark(7, change);
            pos = change + 1;
            return BitStatus::Stop;
        }
        pos = fall;
        return fall >= N_ ? BitStatus::End : BitStatus::Bit;
    }

    BitStatus I2CReadByte() {
        value = 0;
        t1 = scl_.IndexToTime(pos);
        for (int k = 0; k < 8; ++k) {
            int b = 0;
            const BitStatus s = I2CReadBit(b);
            if (s != BitStatus::Bit) return s;
            value |= static_cast<std::uint8_t>(static_cast<unsigned>(b) << (7 - k));
        }
        t2 = scl_.IndexToTime(pos);
        // A start or stop on the acknowledge pulse is left to the next read.
        return I2CReadBit(ack) == BitStatus::End ? BitStatus::End : BitStatus::Bit;
    }

    bool I2CFindStart() {
        while (pos < N_) {
            int b = 0;
            const BitStatus s = I2CReadBit(b);
            if (s == BitStatus::Start) return true;
            if (s == BitStatus::End) return false;
        }
        return false;
    }

    void I2CShowByte(bool addressSeen) {
        I2cRow& row = Row(rowCount + 1);
        const QString& ackText = ack == 0 ? kAckText : kNackText;
        if (addressSeen) {
            row.cells[5] = ByteTexts()[value];
            row.times[5] = t1;
            row.cells[6] = ackText;
            row.times[6] = t2;
        } else {
            row.cells[2] = AddressTexts()[value >> 1];
            row.times[2] = t1;
            row.cells[3] = (value & 1) ? kReadText : kWriteText;
            row.times[3] = t2;
            row.cells[4] = ackText;
            row.times[4] = t2;
        }
    }

    // The rest of the capture's SCL changes, once the reading is over.
    I2cClock FinishEstimate() {
        estimate.FeedChanges(clockScan_, estimate.Last() + 1, N_);
        return estimate.Result();
    }

    ClockEstimate estimate;
    int rowCount = 0;
    std::int64_t pos = 0;
    std::uint8_t value = 0;
    int ack = 1;
    double t1 = 0.0, t2 = 0.0;

private:
    I2cRow& Row(int k) {
        if (static_cast<int>(r_.rows.size()) < k) r_.rows.resize(static_cast<size_t>(k));
        return r_.rows[static_cast<size_t>(k - 1)];
    }
    void Mark(int column, std::int64_t index) {
        // A start belongs to the row being written, a stop to the last counted one; a stop before the
        // first start ends a transfer that is not listed.
        if (column == 1)
            startSeen_ = true;
        else if (!startSeen_)
            return;
        const int k = column == 1 ? rowCount + 1 : std::max(rowCount, 1);
        I2cRow& row = Row(k);
        row.cells[static_cast<size_t>(column)] = column == 1 ? kStartText : kStopText;
        row.times[static_cast<size_t>(column)] = scl_.IndexToTime(index);
    }

    const LanChannelView& scl_;
    LanLineScan clockScan_, dataScan_;
    // One bit is a few samples: the cursors read each word of the lines once.
    LanLineCursor clock_, data_;
    std::int64_t N_, start_;
    I2cDecode& r_;
    bool startSeen_ = false;
};

} // namespace

I2cClock I2cEstimateClock(const LanChannelView& scl, std::int64_t N) {
    ClockEstimate e;
    e.FeedChanges(LanLineScan(scl.data, scl.bit, N), 1, N);
    return e.Result();
}

I2cDecode I2cDecodeLines(const LanChannelView& scl, const LanChannelView& sda, std::int64_t start) {
    I2cDecode r;
    // SDA is read at SCL's indexes: nothing past the shorter line.
    const std::int64_t shortest =
        std::min({scl.count, sda.count, static_cast<std::int64_t>(scl.data.size()) - 1,
                  static_cast<std::int64_t>(sda.data.size()) - 1});
    const std::int64_t N = shortest;
    if (N <= 0 || scl.data.empty() || sda.data.empty()) {
        r.outcome = I2cDecodeOutcome::NoData;
        return r;
    }
    if (start > N - 1) {
        r.outcome = I2cDecodeOutcome::StartBeyondData;
        return r;
    }
    start = std::max<std::int64_t>(start, 0);
    // A row holds at least two bytes of two samples a bit; rows are large, so their room is taken once.
    r.rows.reserve(static_cast<size_t>(std::min<std::int64_t>(N / 36 + 2, kI2cMaxRows + 1)));
    I2cReader reader(scl, sda, N, start, r);
    const bool started = reader.I2CFindStart() && reader.pos < N;
    bool addressSeen = false;
    while (started && reader.pos < N && reader.rowCount < kI2cMaxRows) {
        const BitStatus s = reader.I2CReadByte();
        if (s == BitStatus::End) break;
        if (s == BitStatus::Stop) reader.I2CFindStart();
        if (s != BitStatus::Bit) {
            addressSeen = false;
            continue;
        }
        reader.I2CShowByte(addressSeen);
        if (addressSeen)
            ++reader.rowCount;
        else
            addressSeen = true;
    }
    const I2cClock clock = reader.FinishEstimate();
    r.outliers = clock.outliers;
    r.quarter = clock.meanInterval * scl.period / 2.0;
    if (!started) {
        r.outcome = I2cDecodeOutcome::NoStart;
        r.rows.clear();
        return r;
    }
    // Bytes and acknowledges are timed a quarter bit into their first clock pulse; R/W three quarters before
    // the acknowledge.
    for (I2cRow& row : r.rows) {
        for (size_t col : {2, 4, 5, 6})
            if (row.times[col] != kI2cNoTime) row.times[col] += r.quarter;
        if (row.times[3] != kI2cNoTime) row.times[3] = (row.times[3] + r.quarter) - 4.0 * r.quarter;
    }
    r.rowCount = reader.rowCount;
    return r;
}

void I2cFillEntryRows(std::vector<I2cEntryRow>& rows) {
    for (size_t k = 0; k < rows.size(); ++k) {
        if (rows[k].address.trimmed().isEmpty())
            rows[k].address = k == 0 ? QStringLiteral("0000000") : rows[k - 1].address;
        if (rows[k].rw.trimmed().isEmpty()) rows[k].rw = k == 0 ? QStringLiteral("W") : rows[k - 1].rw;
    }
}

I2cEncodeCheck I2cCheckEncode(bool generatorMode, int sdaLine, int sclLine, const QString& speedText,
                              double stepPeriod, std::size_t rowCount) {
    I2cEncodeCheck c;
    auto onB = [](int line) { return line >= 8 && line <= 15; };
    bool ok = false;
    c.kbps = speedText.trimmed().toInt(&ok);
    if (!generatorMode)
        c.error = I2cEncodeError::NoGenerator;
    else if (!onB(sdaLine))
        c.error = I2cEncodeError::SdaNotOnBusB;
    else if (!onB(sclLine))
        c.error = I2cEncodeError::SclNotOnBusB;
    else if (sdaLine == sclLine)
        c.error = I2cEncodeError::SameLine;
    else if (!ok)
        c.error = I2cEncodeError::NotInteger;
    else if (c.kbps < 10 || c.kbps > 400)
        c.error = I2cEncodeError::OutOfRange;
    else if (!(c.BitTime() / stepPeriod > 4.0)) {
        c.error = I2cEncodeError::TooFewSteps;
        c.neededRate = 4 * c.kbps;
    } else if (rowCount == 0)
        c.error = I2cEncodeError::NoRows;
    return c;
}

I2cEncode I2cEncodeRows(std::span<std::uint8_t> table, int sclBit, int sdaBit,
                        const std::vector<I2cEntryRow>& rows, std::int64_t start, double bitTime,
                        double stepPeriod, double originSeconds) {
    I2cEncode e;
    std::vector<std::uint8_t> scl, sda; // one entry per quarter bit
    auto put = [&](std::initializer_list<int> c, std::initializer_list<int> d) {
        for (int v : c)
            scl.push_back(static_cast<std::uint8_t>(v));
        for (int v : d)
            sda.push_back(static_cast<std::uint8_t>(v));
    };
    auto now = [&] {
        return static_cast<double>(scl.size()) * bitTime / 4.0 + bitTime / 8.0 + originSeconds;
    };
    auto bit = [&](int b) { put({0, 1, 1, 0}, {b, b, b, b}); };
    auto byte = [&](int v, I2cRow& row, int firstColumn, int lastColumn) {
        for (int k = 7; k >= 0; --k) {
            if (k == 7) row.times[static_cast<size_t>(firstColumn)] = now();
            if (k == 0 && lastColumn > 0) row.times[static_cast<size_t>(lastColumn)] = now();
            bit((v >> k) & 1);
        }
    };

    int prevAddress = -1, prevRw = -1;
    const size_t n = std::min<size_t>(rows.size(), kI2cEncodeMaxRows);
    for (size_t k = 0; k < n; ++k) {
        const int address = BinStrToInt(rows[k].address.trimmed()) & 0x7F;
        const int rw = rows[k].rw.trimmed().toUpper() == QLatin1String("W") ? 0 : 1;
        const int data = BinStrToInt(rows[k].data.trimmed()) & 0xFF;
        const bool newAddress = k == 0 || address != prevAddress;
        const bool newTransfer = newAddress || rw != prevRw;
        // Only whole rows that leave room for the final stop.
        const size_t need = 36 + (k == 0 ? 39 : (newAddress && k > 0 ? 4 : 0) + (newTransfer ? 40 : 0));
        if (scl.size() + need + 3 > static_cast<size_t>(kI2cEncodeMaxQuarters)) break;

        I2cRow row;
        row.cells[5] = rows[k].data;
        if (k > 0 && newAddress) {
            I2cRow& previous = e.rows.back();
            previous.cells[7] = kStopText;
            previous.times[7] = now();
            put({0, 1, 1, 0}, {0, 0, 1, 1});
        }
        if (newTransfer) {
            row.cells[1] = kStartText;
            row.times[1] = now();
            if (k == 0)
                put({1, 1, 0}, {1, 0, 0});
            else
                put({0, 1, 1, 0}, {1, 1, 0, 0});
            row.cells[2] = rows[k].address;
            row.cells[3] = rows[k].rw;
            byte((address << 1) | rw, row, 2, 3);
            row.cells[4] = QStringLiteral("?ACK");
            row.times[4] = now();
            bit(1); // left to the slave
        }
        byte(data, row, 5, 0);
        row.cells[6] = rw ? QStringLiteral("ACK") : QStringLiteral("?ACK");
        row.times[6] = now();
        bit(rw ? 0 : 1); // the master acknowledges what it reads
        e.rows.push_back(row);
        prevAddress = address;
        prevRw = rw;
    }
    if (!e.rows.empty()) {
        e.rows.back().cells[7] = kStopText;
        e.rows.back().times[7] = now();
        put({0, 1, 1}, {0, 0, 1});
    }
    e.rowCount = static_cast<int>(e.rows.size());
    e.quarters = static_cast<int>(scl.size());

    const auto C = static_cast<std::uint8_t>(1u << (sclBit & 7));
    const auto D = static_cast<std::uint8_t>(1u << (sdaBit & 7));
    for (std::uint8_t& s : table)
        s |= static_cast<std::uint8_t>(C | D);
    const double advance = 4.0 * stepPeriod / bitTime;
    const auto last = static_cast<std::int64_t>(table.size()) - 1; // the last step keeps the idle level
    double phase = 0.0;
    for (std::int64_t step = std::max<std::int64_t>(start, 0);
         static_cast<std::int64_t>(phase) < e.quarters && step < last; ++step, phase += advance) {
        const auto q = static_cast<size_t>(phase);
        std::uint8_t& s = table[static_cast<size_t>(step)];
        if (scl[q] == 0) s &= static_cast<std::uint8_t>(~C);
        if (sda[q] == 0) s &= static_cast<std::uint8_t>(~D);
    }
    return e;
}

} // namespace quarvel

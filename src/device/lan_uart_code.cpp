#include "device/lan_uart_code.h"

#include "device/lan_line_scan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace quarvel {

namespace {

// Halves to even, as the rest of the program rounds; a value beyond int saturates.
int RoundEven(double v) {
    const double r = std::nearbyint(v);
    if (!(r > static_cast<double>(std::numeric_limits<int>::min()))) return std::numeric_limits<int>::min();
    if (!(r < static_cast<double>(std::numeric_limits<int>::max()))) return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

// The samples a bit takes: as many as are needed for their time to reach the bit time. The quotient must be
// a count a line can hold (the caller checks).
std::int64_t SamplesPerBit(double bitTime, double period) {
    auto k = static_cast<std::int64_t>(std::ceil(bitTime / period));
    while (k > 1 && static_cast<double>(k - 1) * period >= bitTime)
        --k;
    while (static_cast<double>(k) * period < bitTime)
        ++k;
    return k;
}

} // namespace

const std::vector<int>& UartBaudItems() {
    static const std::vector<int> items = {1200,  2400,  4800,  9600,  14400, 19200,
                                           28800, 38400, 57600, 76800, 115200};
    return items;
}

UartSpeed ParseUartSpeed(const QString& text) {
    UartSpeed s;
    bool ok = false;
    s.baud = text.trimmed().toInt(&ok);
    if (!ok)
        s.error = UartSpeedError::NotInteger;
    else if (s.baud < 300 || s.baud > 115200)
        s.error = UartSpeedError::OutOfRange;
    return s;
}

UartLineDecode UartDecodeLine(const LanChannelView& line, std::int64_t start, double bitTime,
                              const UartFraming& framing) {
    UartLineDecode r;
    const double P = line.period;
    const double T = bitTime;
    if (!(T / P > 2.0)) {
        r.tooFewSamples = true;
        r.neededRate = RoundEven(2.0 / T);
        return r;
    }
    const std::int64_t N = std::min<std::int64_t>(line.count, static_cast<std::int64_t>(line.data.size()));
    if (N <= 0 || start >= N || start < 0) return r;
    // A bit longer than the whole line holds no frame (and its sample count may be beyond any integer).
    if (!(T / P <= static_cast<double>(N))) return r;
    const LanLineScan scan(line.data, line.bit, N);

    const std::int64_t k = SamplesPerBit(T, P);
    const int D = framing.dataBits;
    std::int64_t pos = 0, S = 0, K = 0;
    // A bit is the vote of its samples (a tie reads 0); the frame steps back a sample whenever its samples
    // run ahead of the ideal bit boundaries. -1: the bit would need samples past the line's end.
    auto UARTReadBit = [&]() -> int {
        if (pos + k > N) return -1;
        const std::int64_t ones = scan.CountHigh(pos, pos + k);
        pos += k;
        S += k;
        K += 1;
        if (static_cast<double>(S) * P > static_cast<double>(K) * T) {
            --S;
            --pos;
        }
        return 2 * ones > k ? 1 : 0;
    };
    // Frames from sample `from` on (exactly there, or by the start rule below); f(first sample, value) for
    // each frame whose stop bit reads 1, while it returns true.
    auto UARTReadFrames = [&](std::int64_t from, bool exact, auto&& f) {
        // The start: the first low sample after idle, or the last idle sample before a low run.
        pos = from;
        if (!exact)
            pos = scan.At(pos) ? scan.NextChange(pos, N, true)
                               : std::max<std::int64_t>(scan.PreviousChange(pos, false), 0);
        while (pos < N) {
            S = 0;
            K = 0;
            const std::int64_t frameStart = pos;
            const int startBit = UARTReadBit();
            if (startBit < 0) return;
            if (startBit == 1) {
                pos = scan.NextChange(pos, N, true);
                continue;
            }
            int value = 0;
            bool cut = false;
            for (int d = 0; d < D && !cut; ++d) {
                const int b = UARTReadBit();
                cut = b < 0;
                if (b > 0) value |= 1 << d;
            }
            if (cut) return;
            if (framing.parity > 0 && UARTReadBit() < 0) return;
            const int stop = UARTReadBit();
            if (stop < 0) return;
            if (stop == 0) {
                pos = frameStart;
                if (UARTReadBit() < 0) return;
                pos = scan.NextChange(pos, N, true);
                continue;
            }
            const std::int64_t after = pos;
            if (!f(frameStart, value)) return;
            pos = scan.NextChange(after, N, true);
        }
    };

    // A low level at the marker may be a start bit or any 0 inside a frame, and a high level a 1 inside a
    // frame as well as idle. Frames are therefore found from the last idle stretch before the marker that
    // is at least a frame long (after it the next falling edge is surely a start bit), or from the line's
    // first sample; the marker only chooses the first frame listed: the one whose start bit ends after it.
    // Two decoders of one line then read the same frames wherever their markers lie.
    const std::int64_t frameBits = 1 + D + (framing.parity > 0 ? 1 : 0) + framing.stopBits;
    const auto idleSamples = static_cast<std::int64_t>(std::ceil(static_cast<double>(frameBits) * T / P));
    std::int64_t sync = 0;
    for (std::int64_t p = std::min(start, N - 1); p > 0;) {
        // The high run at or before p: [runStart, runEnd).
        const std::int64_t runEnd =
            scan.At(p) ? scan.NextChange(p, N, true) : scan.PreviousChange(p, false) + 1;
        if (runEnd <= 0) break;
        const std::int64_t runStart = scan.PreviousChange(runEnd - 1, true) + 1;
        if (runEnd - runStart >= idleSamples) {
            sync = runStart;
            break;
        }
        p = runStart - 1;
    }
    std::int64_t from = start;
    bool exact = false;
    if (sync < start) {
        from = -1;
        UARTReadFrames(sync, false, [&](std::int64_t frameStart, int) {
            // The frame's first low sample: a frame found after idle begins on it, else one sample later.
            const std::int64_t low = scan.At(frameStart) ? frameStart + 1 : frameStart;
            if (low + k <= start) return true;
            // The marker inside this start bit keeps its own start rule; before it the frame is read from
            // its first low sample.
            exact = low > start;
            from = exact ? low : start;
            return false;
        });
        if (from < 0) return r;
    }

    // Room for as many frames as the line can hold, so that the list grows without copying.
    r.bytes.reserve(static_cast<size_t>(
        std::min<std::int64_t>(kLanDecodeMaxRows, (N - from) / (k * (D + 2) - (D + 2)) + 1)));
    UARTReadFrames(from, exact, [&](std::int64_t frameStart, int value) {
        r.bytes.push_back({static_cast<std::uint8_t>(value), frameStart, line.IndexToTime(frameStart)});
        return r.bytes.size() < static_cast<size_t>(kLanDecodeMaxRows);
    });
    return r;
}

UartEstimate UartEstimateSpeed(const LanChannelView& line) {
    UartEstimate e;
    const std::int64_t N = std::min<std::int64_t>(line.count, static_cast<std::int64_t>(line.data.size()));
    if (N <= 0) {
        e.error = UartEstimateError::NoData;
        return e;
    }
    const LanLineScan scan(line.data, line.bit, N);
    std::int64_t shortest = N, pulses = 0;
    std::int64_t previous = -1;
    scan.ForEachChange(1, N, [&](std::int64_t i, bool level) {
        if (previous >= 0 && level) {
            shortest = std::min(shortest, i - previous);
            ++pulses;
        }
        previous = i;
        return true;
    });
    if (pulses < 5) {
        e.error = UartEstimateError::TooFewPulses;
        return e;
    }
    if (static_cast<double>(shortest) < 2.0) {
        e.error = UartEstimateError::TooFewSamples;
        return e;
    }
    double lowSum = 0.0, highSum = 0.0;
    std::int64_t lowCount = 0, highCount = 0;
    previous = -1;
    scan.ForEachChange(1, N, [&](std::int64_t i, bool level) {
        if (previous >= 0) {
            const auto length = static_cast<double>(i - previous);
            if (length / static_cast<double>(shortest) < 1.4) {
                (level ? lowSum : highSum) += length;
                ++(level ? lowCount : highCount);
            }
        }
        previous = i;
        return true;
    });
    // Without a high pulse of about a bit (0xFE traffic) there is nothing to average: ask for more data.
    if (lowCount == 0 || highCount == 0) {
        e.error = UartEstimateError::TooFewPulses;
        return e;
    }
    const double bitLength =
        (lowSum / static_cast<double>(lowCount) + highSum / static_cast<double>(highCount)) / 2.0;
    double rate = 1.0 / (bitLength * line.period);
    for (int v : UartBaudItems()) {
        if (std::abs(v - rate) / rate < 0.05) {
            rate = v;
            break;
        }
    }
    e.rate = std::nearbyint(rate);
    return e;
}

QString UartRateText(double rate) {
    // Far above any capture rate, and exact in a double.
    constexpr double largest = 1e15;
    if (!(rate >= 0.0 && rate <= largest)) return {};
    return QString::number(static_cast<qint64>(std::nearbyint(rate)));
}

UartEncodeCheck UartCheckEncode(bool generatorMode, int txdLine, const UartSpeed& speed, double stepPeriod,
                                std::size_t byteCount) {
    UartEncodeCheck c;
    if (!generatorMode)
        c.error = UartEncodeError::NoGenerator;
    else if (txdLine < 8 || txdLine > 15)
        c.error = UartEncodeError::TxdNotOnBusB;
    else if (speed.error != UartSpeedError::None)
        c.error = UartEncodeError::Speed;
    else if (!(speed.BitTime() / stepPeriod > 2.0)) {
        c.error = UartEncodeError::TooFewSteps;
        c.neededRate = 2 * speed.baud;
    } else if (byteCount == 0)
        c.error = UartEncodeError::NoBytes;
    return c;
}

std::vector<std::int64_t> UartEncode(std::span<std::uint8_t> table, int lineBit,
                                     std::span<const std::uint8_t> bytes, std::int64_t start, double bitTime,
                                     double stepPeriod, const UartFraming& framing) {
    bytes = bytes.first(std::min<std::size_t>(bytes.size(), kLanEncodeMaxBytes));
    const int D = framing.dataBits;
    const bool parity = framing.parity > 0;
    const std::int64_t L = D + 2 + (framing.stopBits == 2 ? 1 : 0) + (parity ? 1 : 0);
    const std::int64_t bits = L * static_cast<std::int64_t>(bytes.size());
    // Bit b of the frames without gaps: start 0, data least significant first, parity, stop bits 1.
    auto bitAt = [&](std::int64_t b) -> int {
        const std::uint8_t value = bytes[static_cast<size_t>(b / L)];
        const std::int64_t p = b % L;
        if (p == 0) return 0;
        if (p <= D) return (value >> (p - 1)) & 1;
        if (parity && p == D + 1) {
            const int ones = std::popcount(static_cast<unsigned>(value & ((1u << D) - 1)));
            return framing.parity == 1 ? ones & 1 : (ones & 1) ^ 1;
        }
        return 1;
    };
    const auto M = static_cast<std::uint8_t>(1u << (lineBit & 7));
    for (std::uint8_t& step : table)
        step |= M;
    std::vector<std::int64_t> frames;
    const auto size = static_cast<std::int64_t>(table.size());
    const double advance = stepPeriod / bitTime;
    double phase = 0.0;
    std::int64_t previous = -1;
    for (std::int64_t step = start; static_cast<std::int64_t>(phase) < bits && step < size && step >= 0;
         ++step) {
        const auto b = static_cast<std::int64_t>(phase);
        if (bitAt(b) == 0) table[static_cast<size_t>(step)] &= static_cast<std::uint8_t>(~M);
        if (b % L == 0 && b != previous) frames.push_back(step);
        previous = b;
        phase += advance;
    }
    return frames;
}

} // namespace quarvel

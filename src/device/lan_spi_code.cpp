#include "device/lan_spi_code.h"

#include "device/lan_line_scan.h"

#include <algorithm>

namespace quarvel {

SpiDecode SpiDecodeLines(const LanChannelView& sck, const LanChannelView& mosi, const LanChannelView& miso,
                         std::int64_t start, const SpiFraming& framing) {
    SpiDecode r;
    // The three lines share one time base; nothing is read past the shortest.
    std::int64_t shortest = sck.count;
    for (const LanChannelView* v : {&sck, &mosi, &miso})
        shortest = std::min({shortest, v->count, static_cast<std::int64_t>(v->data.size()) - 1});
    const std::int64_t N = shortest - 1;
    if (N <= 0 || sck.data.empty() || mosi.data.empty() || miso.data.empty()) {
        r.outcome = SpiDecodeOutcome::NoData;
        return r;
    }
    if (start > N) {
        r.outcome = SpiDecodeOutcome::StartBeyondData;
        return r;
    }
    start = std::max<std::int64_t>(start, 0);
    const LanLineScan clock(sck.data, sck.bit, N + 1);
    const LanLineScan out(mosi.data, mosi.bit, N + 1);
    const LanLineScan in(miso.data, miso.bit, N + 1);

    // The intervals between clock changes add up to the span from the first change to the last.
    const std::int64_t changes = clock.CountChanges(1, N + 1);
    if (changes >= 2) {
        const std::int64_t first = clock.NextChange(1, N + 1, clock.At(0));
        const std::int64_t last = clock.PreviousChange(N, clock.At(N)) + 1;
        r.halfPeriod = static_cast<double>(last - first) / static_cast<double>(changes - 1) * sck.period;
    }

    // Without chip select, bytes are framed by counting sampling edges from the start of a transfer: the
    // first clock change after a pause. A marker inside a running clock is taken back to the last pause
    // before it, and the bytes that begin after the marker are listed; with no pause between the line's
    // start and the marker the count begins at the marker, and the result says so.
    std::int64_t quickest = 0, previousChange = -1;
    clock.ForEachChange(1, N + 1, [&](std::int64_t i, bool) {
        if (previousChange >= 0 && (quickest == 0 || i - previousChange < quickest))
            quickest = i - previousChange;
        previousChange = i;
        return true;
    });
    std::int64_t from = start + 1;
    if (quickest > 0) {
        const std::int64_t pause = 4 * quickest; // a clock held this long is between transfers
        const std::int64_t before = clock.PreviousChange(start, clock.At(start)) + 1; // 0: no change yet
        const std::int64_t after = clock.NextChange(start + 1, N + 1, clock.At(start));
        // Before the line's first change only a clock away from its idle level shows a transfer under way.
        const bool running =
            after <= N && (before > 0 ? after - before < pause : clock.At(start) != (framing.polarity != 0));
        if (running) {
            std::int64_t transfer = -1, last = 0;
            clock.ForEachChange(1, start + 1, [&](std::int64_t i, bool) {
                if (i - last >= pause) transfer = i;
                last = i;
                return true;
            });
            if (transfer > 0)
                from = transfer;
            else
                r.framingUnknown = true;
        }
    }

    const bool rising = framing.RisingSamples();
    r.pairs.reserve(static_cast<size_t>(std::min<std::int64_t>(kLanDecodeMaxRows, changes / 16 + 1)));
    int bit = 0;
    std::uint8_t inByte = 0, outByte = 0;
    SpiDecodedPair pair;
    clock.ForEachChange(from, N + 1, [&](std::int64_t i, bool level) {
        if (level != rising) return true;
        if (bit == 0) {
            pair = {};
            pair.index = i;
            // The byte's first bit began half a clock before this edge: the byte's own half period, which
            // the mean over all changes (pauses between transfers included) can exceed many times over.
            const std::int64_t next = clock.NextChange(i + 1, N + 1, level);
            const double half = next <= N ? static_cast<double>(next - i) * sck.period : r.halfPeriod;
            pair.misoTime = miso.IndexToTime(i) - half;
            pair.mosiTime = mosi.IndexToTime(i) - half;
            inByte = outByte = 0;
        }
        const int place = framing.lsbFirst ? bit : 7 - bit;
        if (in.At(i)) inByte |= static_cast<std::uint8_t>(1u << place);
        if (out.At(i)) outByte |= static_cast<std::uint8_t>(1u << place);
        if (++bit < 8) return true;
        pair.miso = inByte;
        pair.mosi = outByte;
        bit = 0;
        // A byte begun before the marker is only counted.
        if (pair.index <= start) return true;
        r.pairs.push_back(pair);
        return r.pairs.size() < static_cast<size_t>(kLanDecodeMaxRows);
    });
    return r;
}

SpiRate ParseSpiRate(const QString& text) {
    SpiRate r;
    bool ok = false;
    r.kHz = text.trimmed().toInt(&ok);
    if (!ok)
        r.error = SpiRateError::NotInteger;
    else if (r.kHz < 5 || r.kHz > 1000)
        r.error = SpiRateError::OutOfRange;
    return r;
}

SpiEncodeCheck SpiCheckEncode(bool generatorMode, int mosiLine, int sckLine, const SpiRate& rate,
                              double stepPeriod, std::size_t byteCount) {
    SpiEncodeCheck c;
    auto onB = [](int line) { return line >= 8 && line <= 15; };
    if (!generatorMode)
        c.error = SpiEncodeError::NoGenerator;
    else if (!onB(mosiLine))
        c.error = SpiEncodeError::MosiNotOnBusB;
    else if (!onB(sckLine))
        c.error = SpiEncodeError::SckNotOnBusB;
    else if (mosiLine == sckLine)
        c.error = SpiEncodeError::SameLine;
    else if (rate.error != SpiRateError::None)
        c.error = SpiEncodeError::Rate;
    else if (!(rate.ClockPeriod() / stepPeriod > 2.0)) {
        c.error = SpiEncodeError::TooFewSteps;
        c.neededRate = 2 * rate.kHz;
    } else if (byteCount == 0)
        c.error = SpiEncodeError::NoBytes;
    return c;
}

std::vector<std::int64_t> SpiEncode(std::span<std::uint8_t> table, int sckBit, int mosiBit,
                                    std::span<const std::uint8_t> bytes, std::int64_t start,
                                    double clockPeriod, double stepPeriod, const SpiFraming& framing) {
    bytes = bytes.first(std::min<std::size_t>(bytes.size(), kLanEncodeMaxBytes));
    const auto C = static_cast<std::uint8_t>(1u << (sckBit & 7));
    const auto D = static_cast<std::uint8_t>(1u << (mosiBit & 7));
    for (std::uint8_t& step : table) {
        step |= D;
        step = framing.polarity ? static_cast<std::uint8_t>(step | C) : static_cast<std::uint8_t>(step & ~C);
    }
    // The clock's first half of a bit: its level before the middle of the bit.
    const int X = framing.polarity ^ framing.phase;
    const std::int64_t halves = 16 * static_cast<std::int64_t>(bytes.size());
    const auto size = static_cast<std::int64_t>(table.size());
    const double advance = 2.0 * stepPeriod / clockPeriod;
    std::vector<std::int64_t> starts;
    double phase = 0.0;
    std::int64_t previous = -1;
    for (std::int64_t step = start; static_cast<std::int64_t>(phase) < halves && step < size && step >= 0;
         ++step) {
        const auto h = static_cast<std::int64_t>(phase);
        const std::uint8_t value = bytes[static_cast<size_t>(h / 16)];
        const int k = static_cast<int>(h % 16) / 2;
        const int bit = (value >> (framing.lsbFirst ? k : 7 - k)) & 1;
        const int clockLevel = h % 2 == 0 ? X : 1 - X;
        std::uint8_t& s = table[static_cast<size_t>(step)];
        if (bit == 0) s &= static_cast<std::uint8_t>(~D);
        s = clockLevel ? static_cast<std::uint8_t>(s | C) : static_cast<std::uint8_t>(s & ~C);
        if (h % 16 == 0 && h != previous) starts.push_back(step);
        previous = h;
        phase += advance;
    }
    return starts;
}

} // namespace quarvel

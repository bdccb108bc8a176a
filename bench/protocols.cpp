// The protocol decoders and the line statistics on a long capture: they run on the main thread over up to
// 268 M samples, so they must walk a line far faster than sample by sample. BM_LanChangeScan is the
// yardstick: a plain loop that looks at every sample of the bus once.
#include "device/lan_i2c_code.h"
#include "device/lan_onewire_code.h"
#include "device/lan_spi_code.h"
#include "device/lan_uart_code.h"
#include "logic/lan_stat.h"
#include "platform/usbkit/sim_signals.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr std::int64_t kSamples = 16777216; // at 1 MHz
constexpr double kRate = 1e6;

// 9600 baud 8N1 without pauses on line 0, a counter's bytes; the other lines carry a slow clock.
const std::vector<std::uint8_t>& UartCapture() {
    static const std::vector<std::uint8_t> v = [] {
        std::vector<std::uint8_t> d(static_cast<size_t>(kSamples));
        const double bit = kRate / 9600.0;
        for (std::int64_t i = 0; i < kSamples; ++i) {
            const auto k = static_cast<std::int64_t>(static_cast<double>(i) / bit);
            const std::int64_t frame = k / 10, p = k % 10;
            const auto value = static_cast<std::uint8_t>(frame * 37 + 11);
            const int level = p == 0 ? 0 : p == 9 ? 1 : (value >> (p - 1)) & 1;
            d[static_cast<size_t>(i)] = static_cast<std::uint8_t>(level | (((i / 5000) & 1) << 7));
        }
        return d;
    }();
    return v;
}

// 100 kHz mode 0, eight-byte bursts every 8 ms: clock on line 2, MOSI 3, MISO 4.
const std::vector<std::uint8_t>& SpiCapture() {
    static const std::vector<std::uint8_t> v = [] {
        std::vector<std::uint8_t> d(static_cast<size_t>(kSamples));
        for (std::int64_t i = 0; i < kSamples; ++i) {
            const std::int64_t burst = i / 8000, at = i % 8000 - 100;
            std::uint8_t b = 0x18; // data lines idle high
            if (at >= 0 && at < 640) {
                const std::int64_t bitIndex = at / 10;
                const auto mosi = static_cast<std::uint8_t>(burst * 8 + bitIndex / 8);
                const auto miso = static_cast<std::uint8_t>(~mosi);
                const int place = 7 - static_cast<int>(bitIndex % 8);
                b = static_cast<std::uint8_t>((at % 10 >= 5 ? 0x04 : 0) | (((mosi >> place) & 1) << 3) |
                                              (((miso >> place) & 1) << 4));
            }
            d[static_cast<size_t>(i)] = b;
        }
        return d;
    }();
    return v;
}

// 100 kHz I2C, ten samples a bit: every 3 ms a start, an address, three data bytes and a stop. SCL on line 5,
// SDA on line 6.
const std::vector<std::uint8_t>& I2cCapture() {
    static const std::vector<std::uint8_t> v = [] {
        // One transfer as SCL, SDA levels of each sample.
        std::vector<std::uint8_t> t;
        auto put = [&](int scl, int sda, int samples) {
            for (int k = 0; k < samples; ++k)
                t.push_back(static_cast<std::uint8_t>((scl << 5) | (sda << 6)));
        };
        auto bit = [&](int b) {
            put(0, b, 3);
            put(1, b, 5);
            put(0, b, 2);
        };
        auto byte = [&](int value, int ack) {
            for (int k = 7; k >= 0; --k)
                bit((value >> k) & 1);
            bit(ack);
        };
        put(1, 1, 20);
        put(1, 0, 5);
        put(0, 0, 5);
        const std::vector<int> bytes = {0x48 << 1, 0x01, 0x5A, 0xC3};
        for (size_t k = 0; k < bytes.size(); ++k)
            byte(bytes[k], k + 1 == bytes.size() ? 1 : 0);
        put(0, 0, 3);
        put(1, 0, 5);
        put(1, 1, 5);
        std::vector<std::uint8_t> d(static_cast<size_t>(kSamples), 0x60);
        for (std::int64_t at = 0; at < kSamples; at += 3000)
            for (size_t k = 0; k < t.size() && at + static_cast<std::int64_t>(k) < kSamples; ++k)
                d[static_cast<size_t>(at) + k] = t[k];
        return d;
    }();
    return v;
}

// The simulated device's thermometer session (two resets, four commands, a scratchpad read) every 20 ms on
// line 7.
const std::vector<std::uint8_t>& OneWireCapture() {
    static const std::vector<std::uint8_t> v = [] {
        const quarvel::usbkit::SimDigitalLine dq{quarvel::usbkit::SimLinePattern::OneWire};
        std::vector<std::uint8_t> d(static_cast<size_t>(kSamples));
        for (std::int64_t i = 0; i < kSamples; ++i) {
            const double t = std::fmod(static_cast<double>(i) / kRate, 0.02);
            d[static_cast<size_t>(i)] = quarvel::usbkit::SimLineValue(dq, t, 0) ? 0x80 : 0x00;
        }
        return d;
    }();
    return v;
}

quarvel::LanChannelView Line(const std::vector<std::uint8_t>& d, int bit) {
    quarvel::LanChannelView v;
    v.data = d;
    v.bit = bit;
    v.count = static_cast<std::int64_t>(d.size()) - 1;
    v.period = 1.0 / kRate;
    return v;
}

void BM_UartDecode(benchmark::State& state) {
    const auto line = Line(UartCapture(), 0);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto d = quarvel::UartDecodeLine(line, 0, 1.0 / 9600.0, {});
        bytes = d.bytes.size();
        benchmark::DoNotOptimize(d.bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_UartDecode)->Unit(benchmark::kMillisecond);

void BM_SpiDecode(benchmark::State& state) {
    const auto& d = SpiCapture();
    std::size_t pairs = 0;
    for (auto _ : state) {
        const auto r = quarvel::SpiDecodeLines(Line(d, 2), Line(d, 3), Line(d, 4), 0, {});
        pairs = r.pairs.size();
        benchmark::DoNotOptimize(r.pairs.data());
    }
    state.counters["bytes"] = static_cast<double>(pairs);
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_SpiDecode)->Unit(benchmark::kMillisecond);

void BM_I2cDecode(benchmark::State& state) {
    const auto& d = I2cCapture();
    int rows = 0;
    for (auto _ : state) {
        const auto r = quarvel::I2cDecodeLines(Line(d, 5), Line(d, 6), 0);
        rows = r.rowCount;
        benchmark::DoNotOptimize(r.rows.data());
    }
    state.counters["rows"] = rows;
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_I2cDecode)->Unit(benchmark::kMillisecond);

void BM_OneWireDecode(benchmark::State& state) {
    const auto& d = OneWireCapture();
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto r = quarvel::OneWireDecodeLine(Line(d, 7), 0, true);
        rows = r.rows.size();
        benchmark::DoNotOptimize(r.rows.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_OneWireDecode)->Unit(benchmark::kMillisecond);

void BM_LanChangeScan(benchmark::State& state) {
    const auto& d = UartCapture();
    for (auto _ : state) {
        std::int64_t changes = 0;
        for (std::size_t i = 1; i < d.size(); ++i)
            changes += d[i] != d[i - 1];
        benchmark::DoNotOptimize(changes);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_LanChangeScan)->Unit(benchmark::kMillisecond);

// The simulated device's bus A at 1 MHz: a 100 kHz counter on lines 0-5 (a change every 10 samples), a
// 1 kHz clock on line 6 and a 50 Hz clock on line 7. Built from one counter period laid end to end.
std::vector<std::uint8_t> StatCapture(std::int64_t samples) {
    constexpr std::int64_t kPeriod = 20000; // common period of all eight lines
    std::vector<std::uint8_t> d(static_cast<size_t>(samples));
    for (std::int64_t i = 0; i < std::min(samples, kPeriod); ++i)
        d[static_cast<size_t>(i)] =
            static_cast<std::uint8_t>(((i / 10) & 0x3F) | (((i / 500) & 1) << 6) | (((i / 10000) & 1) << 7));
    for (std::int64_t i = kPeriod; i < samples; i += kPeriod)
        std::copy_n(d.begin(), std::min(kPeriod, samples - i), d.begin() + i);
    return d;
}

// The statistics window recomputes every capture while it is shown: 16 M samples (the largest buffered
// capture) and 268 M (the largest stream).
void BM_LanStatCompute(benchmark::State& state) {
    const std::int64_t samples = state.range(0);
    const auto d = StatCapture(samples);
    std::int64_t edges = 0;
    for (auto _ : state) {
        const quarvel::LANLineStats s = quarvel::LANStatCompute(d, samples, 1e-6);
        edges = 0;
        for (const auto& line : s)
            edges += line.rising + line.falling;
        benchmark::DoNotOptimize(edges);
    }
    state.counters["edges"] = static_cast<double>(edges);
    state.SetItemsProcessed(state.iterations() * samples);
}
BENCHMARK(BM_LanStatCompute)->Arg(16777216)->Arg(268435456)->Unit(benchmark::kMillisecond);

} // namespace

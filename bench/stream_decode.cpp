// Speed of the analog stream worker's decoding: one second of the device's two-channel stream at 200 kS/s
// (both channels together), averaged and searched for a level trigger, against the second the device takes
// to produce it. The counter realtime_x is how many seconds of stream one second of decoding handles.
#include "device/calibration.h"
#include "device/rec_core.h"
#include "device/usb_decode.h"
#include "device/usb_params.h"
#include "device/usb_stream.h"
#include "platform/usbkit/sim_capture.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace quarvel;
using namespace quarvel::usbkit;

namespace {

constexpr double StreamRate = 200000.0; // samples per second, both channels together
constexpr int PacketBytes = 512;

// One second of packets as the simulated device sends them: a 1.3 kHz sine on A, a square on B.
std::vector<std::vector<std::uint8_t>> OneSecondOfPackets() {
    SimAnalogSetup setup;
    setup.streamed = true;
    setup.channelOn = {true, true};
    setup.rate = StreamRate;
    SimSignals inputs = SimSignals::Defaults();
    inputs.analog[0] = {SimWaveform::Sine, 1.0, 0.0, 1300.0};
    inputs.analog[1] = {SimWaveform::Square, 0.5, 0.0, 1300.0};
    SimAnalogStream stream(inputs, SimTrueCalibration::Defaults(), setup, 0.0);
    const int bytes = static_cast<int>(StreamRate * 5 / 4);
    std::vector<std::vector<std::uint8_t>> packets;
    for (int at = 0; at < bytes; at += PacketBytes)
        packets.push_back(stream.Next(PacketBytes));
    return packets;
}

void BM_StreamDecode(benchmark::State& state) {
    const auto packets = OneSecondOfPackets();
    OscStreamSetup setup;
    setup.ch1On = setup.ch2On = true;
    setup.avgCount = 2;
    setup.targetCount = 65536; // more points than a second gives: the run does not end on the way
    setup.passCount = 1000;
    setup.triggerOn = true;
    setup.rising = true;
    setup.threshold = 0.0;
    setup.calibration = {kStartCalibCoefs.Ch1Kx10_U0, kStartCalibCoefs.Ch1Kx10_K, kStartCalibCoefs.Ch2Kx10_U0,
                         kStartCalibCoefs.Ch2Kx10_K};
    std::vector<double> ch1(SampleArraySize), ch2(SampleArraySize);
    for (auto _ : state) {
        OscStreamDecoder decoder(setup, ch1, ch2);
        for (const auto& packet : packets)
            decoder.Feed(packet);
        benchmark::DoNotOptimize(decoder.Triggered());
        benchmark::DoNotOptimize(ch1.data());
        benchmark::DoNotOptimize(ch2.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(packets.size()) * PacketBytes);
    state.counters["realtime_x"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StreamDecode)->Unit(benchmark::kMicrosecond);

// The recorder's decoding of the same second: every sample pair becomes a stored point of both channels (no
// averaging at the fastest streamed rate), published after each packet.
void BM_RecStreamDecode(benchmark::State& state) {
    const auto packets = OneSecondOfPackets();
    RecCoreSetup setup;
    setup.ch1On = setup.ch2On = true;
    setup.avgCount = 1;
    setup.calibration = {kStartCalibCoefs.Ch1Kx10_U0, kStartCalibCoefs.Ch1Kx10_K, kStartCalibCoefs.Ch2Kx10_U0,
                         kStartCalibCoefs.Ch2Kx10_K};
    setup.periodSeconds = 2.0 / StreamRate;
    setup.sampleRate = StreamRate;
    setup.budgetBytes = std::uint64_t{1} << 30;
    RecPointStore store;
    for (auto _ : state) {
        RecWorkerCore core(setup, store);
        core.Size();
        for (const auto& packet : packets) {
            core.Feed(packet);
            core.Publish();
        }
        benchmark::DoNotOptimize(store.Published());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(packets.size()) * PacketBytes);
    state.counters["realtime_x"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RecStreamDecode)->Unit(benchmark::kMicrosecond);

} // namespace

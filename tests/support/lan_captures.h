#pragma once
// Logic-analyser captures built by hand, as the page gets them from a run or a data file.

#include "device/lan_capture.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace lan_test {

// A capture as a run leaves it decoded, or as a data file hands it over: bus A (and bus B when given) at
// `rate`, read as a stream or a buffer, with `pre` samples before the trigger.
// The bytes come as a bus or as any other array of bytes.
template <class Bytes = quarvel::TDataBus>
std::shared_ptr<quarvel::LanCapture> MakeCapture(bool stream, Bytes busA, double rate, std::int32_t pre = 0,
                                                 Bytes busB = {}) {
    auto c = std::make_shared<quarvel::LanCapture>();
    c->params.block[0] = stream ? 6 : 5;
    c->params.LANCaptureFs = rate;
    c->params.LANSamplePeriod = c->params.LANStepPeriod = 1.0 / rate;
    c->AcqReady = true;
    c->LANPreTrgCount = pre;
    c->BusACount = static_cast<std::int32_t>(busA.size());
    c->BusBCount = static_cast<std::int32_t>(busB.size());
    if constexpr (std::is_same_v<Bytes, quarvel::TDataBus>) {
        c->BusAData = std::move(busA);
        c->BusBData = std::move(busB);
    } else {
        c->BusAData.assign(busA.begin(), busA.end());
        c->BusBData.assign(busB.begin(), busB.end());
    }
    return c;
}

} // namespace lan_test

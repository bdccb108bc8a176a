#pragma once
// One logic-analyser capture: what a run read (raw bytes of a buffered reading, the bus samples after the
// decoding), where its trigger lies, how it ended, and the parameters it ran with. The start routine creates
// it, the run's worker alone writes it while the run lasts, and the completion hands it to the page, which
// keeps the capture it shows; a data file's capture is built the same way.

#include "device/usb_decode.h"
#include "device/usb_params.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace quarvel {

struct LanCapture {
    LanParamsResult params;      // the block, request and rates the run was built with
    bool LanBusAInverse = false; // bus A's lines came in reverse bit order (the decoding reverses them)
    // A buffered reading as the device sent it (bytes 0-136 and 512-1919); unused by a stream.
    std::array<std::uint8_t, RawAcqBufferSize> RawAcqBuffer{};
    bool AcqReady = false; // the reading completed
    TDataBus BusAData;
    TDataBus BusBData;
    std::int32_t BusACount = 0;
    std::int32_t BusBCount = 0;
    std::int32_t LANPreTrgCount = 0;
    std::int32_t LanTriggerIndex = 0;
    std::uint16_t LanStopCode = 0; // 0 complete, 1 read error, 2 no capture memory, 3 no scratch memory

    // The mode byte of the block: 6 reads a stream, below 6 a buffer.
    bool Streamed() const { return params.block[0] == 6; }
};

// The logic analyser's completion handler: the capture of the run that ended (main thread).
using LanDoneHandler = std::function<void(std::shared_ptr<LanCapture>)>;

} // namespace quarvel

#pragma once
// The search over a bus's samples: the next sample equal to a bit pattern or the next edge on one line,
// forward or backward. Blocks whose summary rules a hit out (the line does not change, the pattern does not
// lie between the block's AND and OR) are passed over whole, so a quiet line of any length answers at once.

#include "device/lan_store.h"

#include <cstdint>
#include <span>

namespace quarvel {

enum class LanEdge { Rising, Falling, Either };

struct LanFindRequest {
    bool pattern = true;
    std::uint8_t value = 0; // the pattern
    LanEdge edge = LanEdge::Rising;
    int line = 0; // the edge's line, 0-7 on its bus
};

// The samples searched and their summary (built over the same samples); without one every sample is read.
struct LanSearchData {
    std::span<const std::uint8_t> samples;
    const LanBusSummary* summary = nullptr;
};

// Forward from sample `from`: an edge is the first sample after `from` whose line differs from the sample
// before it in the asked direction; a pattern is the first sample at or after `from` that equals it. With
// skipping the run of equal samples at `from` (the previous hit's) is passed over first. -1: none.
std::int64_t LanFindForward(const LanSearchData& data, const LanFindRequest& request, std::int64_t from,
                            bool skipping);
// Backward from sample `from`: an edge reports the first sample after the edge (as forward does), at most
// `from`; a pattern the last equal sample at or before `from`, with skipping as forward.
std::int64_t LanFindBackward(const LanSearchData& data, const LanFindRequest& request, std::int64_t from,
                             bool skipping);

} // namespace quarvel

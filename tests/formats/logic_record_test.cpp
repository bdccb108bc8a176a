#include "formats/logic_record.h"

#include "device/lan_capture_rules.h"

#include <gtest/gtest.h>

#include <optional>

namespace quarvel {
namespace {

TDataBus Bytes(int n, std::uint8_t first) {
    TDataBus bus(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        bus[static_cast<size_t>(i)] = static_cast<std::uint8_t>(first + i);
    return bus;
}

// Both buses of a file span the same samples: the shorter one is filled with 0 after its own samples; bus B
// has no block when it holds nothing or when bus A reads alone.
TEST(LogicRecord, BothBusesSpanTheSameSamples) {
    struct Case {
        const char* name;
        bool modeBusA;
        int lengthA, lengthB;
        int keptA;
        std::optional<int> keptB;
    };
    const Case cases[] = {
        {"bus A alone", false, 4, 0, 4, std::nullopt},
        {"bus B's samples while bus A reads alone", false, 4, 6, 4, std::nullopt},
        {"equal buses", true, 4, 4, 4, 4},
        {"bus B shorter", true, 6, 4, 6, 6},
        {"bus A shorter", true, 3, 5, 5, 5},
        {"bus B empty", true, 4, 0, 4, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogicState s;
        s.modeBusA = c.modeBusA;
        s.busA = Bytes(c.lengthA, 1);
        s.busB = Bytes(c.lengthB, 101);
        const LANDataRecord r = LANRecordOf(s);
        ASSERT_TRUE(r.busA.has_value());
        TDataBus a = Bytes(c.lengthA, 1);
        a.resize(static_cast<size_t>(c.keptA), 0);
        EXPECT_EQ(*r.busA, a);
        ASSERT_EQ(r.busB.has_value(), c.keptB.has_value());
        if (!c.keptB) continue;
        TDataBus b = Bytes(c.lengthB, 101);
        b.resize(static_cast<size_t>(*c.keptB), 0);
        EXPECT_EQ(*r.busB, b);
    }
}

// The file keeps the zoom box's item without the items wider than "1:500": those are kept as it.
TEST(LogicRecord, ZoomItemsWiderThanOneToFiveHundredAreKeptAsIt) {
    const struct {
        int item;
        std::uint16_t kept;
    } cases[] = {{0, 0}, {kLANZoomWider - 1, 0}, {kLANZoomWider, 0}, {kLANZoomWider + 3, 3}};
    for (const auto& c : cases) {
        LogicState s;
        s.zoom = c.item;
        EXPECT_EQ(LANRecordOf(s).cbLANZoom, c.kept) << "item " << c.item;
    }
}

} // namespace
} // namespace quarvel

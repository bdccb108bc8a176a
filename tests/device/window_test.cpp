#include "device/usb_math_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace quarvel;

namespace {

struct WindowReference {
    int Kind;
    int Count;
    std::vector<double> Values;
};

const WindowReference WindowReferences[] = {
#include "device/data/window_reference.inc"
};

} // namespace

// The four windows against scipy's periodic windows (get_window(..., fftbins=True)).
TEST(ApplyWindowTest, MatchesPeriodicReferenceWindows) {
    for (const WindowReference& ref : WindowReferences) {
        SCOPED_TRACE(testing::Message() << "kind " << ref.Kind << ", count " << ref.Count);
        std::vector<double> data(ref.Count, 2.0);
        ApplyWindow(data, static_cast<std::uint8_t>(ref.Kind));
        for (int i = 0; i < ref.Count; ++i)
            EXPECT_NEAR(data[i], 2.0 * ref.Values[i], 1e-15) << "sample " << i;
    }
}

// The factors of the last window are reused: a change of kind at the same size must not reuse them, nor a
// change of size with the same kind.
TEST(ApplyWindowTest, ReferencesHoldWhenKindsAlternateAtOneSize) {
    std::vector<const WindowReference*> order;
    for (const WindowReference& ref : WindowReferences)
        order.push_back(&ref);
    std::stable_sort(order.begin(), order.end(),
                     [](const WindowReference* a, const WindowReference* b) { return a->Count < b->Count; });
    for (int round = 0; round < 2; ++round)
        for (const WindowReference* ref : order) {
            SCOPED_TRACE(testing::Message() << "kind " << ref->Kind << ", count " << ref->Count);
            std::vector<double> data(ref->Count, 2.0);
            ApplyWindow(data, static_cast<std::uint8_t>(ref->Kind));
            for (int i = 0; i < ref->Count; ++i)
                ASSERT_NEAR(data[i], 2.0 * ref->Values[i], 1e-15) << "sample " << i;
        }
}

TEST(ApplyWindowTest, OtherKindsLeaveTheDataUnchanged) {
    const std::vector<double> original{0.5, -1.0, 3.0, 7.25};
    for (int kind : {0, 5, 255}) {
        std::vector<double> data = original;
        ApplyWindow(data, static_cast<std::uint8_t>(kind));
        EXPECT_EQ(data, original) << "kind " << kind;
    }
    std::vector<double> empty;
    ApplyWindow(empty, WindowHann); // nothing to do, nothing to break
    EXPECT_TRUE(empty.empty());
}

TEST(ApplyWindowTest, OnlyTheGivenSamplesAreWindowed) {
    std::vector<double> data(8, 1.0);
    ApplyWindow(std::span(data).first(4), WindowHann);
    EXPECT_DOUBLE_EQ(data[0], 0.0);
    EXPECT_DOUBLE_EQ(data[2], 1.0); // the middle of a 4-sample periodic Hann window
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(data[i], 1.0);
}

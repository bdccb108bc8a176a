#include "platform/usbkit/sim_stand.h"

#include "device/usb_cmd.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

using namespace quarvel;
using namespace quarvel::usbkit;

namespace {

class CalibrationStand : public SimDeviceTest {
protected:
    double Reference() { return SimStandReference(sim().Device().State()); }
};

TEST_F(CalibrationStand, EachSelectMovesToTheNextReferenceOfItsRange) {
    const std::span<const double> k = SimStandReferences(2);
    const std::span<const double> kx10 = SimStandReferences(1);
    ASSERT_EQ(k.size(), 18u);
    ASSERT_EQ(kx10.size(), 10u);
    EXPECT_EQ(SimStandInputs(sim().Device().State()).analog[0].wave, SimWaveform::Sine); // not selected yet
    CalibSelect(2);
    EXPECT_EQ(Reference(), k[0]);
    CalibSelect(2 + 4); // the sign bit does not move the stand differently
    EXPECT_EQ(Reference(), k[1]);
    for (size_t i = 2; i < k.size(); ++i)
        CalibSelect(2);
    EXPECT_EQ(Reference(), k.back());
    CalibSelect(2);
    EXPECT_EQ(Reference(), k[0]); // after the last the list starts again
    CalibSelect(1);
    EXPECT_EQ(Reference(), kx10[0]); // the other range starts its own list
    const SimSignals inputs = SimStandInputs(sim().Device().State());
    for (const SimAnalogSignal& channel : inputs.analog) {
        EXPECT_EQ(channel.wave, SimWaveform::DC);
        EXPECT_EQ(channel.offset, kx10[0]);
    }
}

} // namespace

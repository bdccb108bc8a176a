// The simulated device's fault plan, as taken from the environment.
#include "fuzz_input.h"
#include "platform/usbkit/sim_faults.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quarvel::usbkit::SimFaultPlan plan =
        quarvel::usbkit::ParseSimFaults(QString::fromUtf8(quarvel::fuzz::InputBytes(data, size)));
    for (const quarvel::usbkit::SimFaultEvent& event : plan.events)
        if (event.n < 0) __builtin_trap(); // no moment before the start
    return 0;
}

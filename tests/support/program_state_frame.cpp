// The frame's program-wide state of a test or benchmark program (session, wired windows, remarks, skin ...).
#include "frame/frame_state.h"
#include "support/program_state.h"

namespace {

struct InstalledFrameState {
    quarvel::FrameState state;
    quarvel::ScopedFrameState installed{state};
};

const bool frameStateAdded = quarvel::testing::AddProgramState(
    quarvel::testing::StateLayer::Frame, [] { return std::make_shared<InstalledFrameState>(); });

} // namespace

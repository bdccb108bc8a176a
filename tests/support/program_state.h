#pragma once

#include <functional>
#include <memory>
#include <vector>

// The program-wide objects of a test or benchmark program (the text conventions, the device link, the
// message texts, the frame's state), made and installed as the program's main makes and installs its own.
// Each layer's support source (tests/support/program_state_<layer>.cpp) adds its maker; the CMake file links
// those of the folders the program links. A test program makes a fresh set for every test, so nothing carries
// over from one test to the next whatever their order; one more set stays installed underneath, for what runs
// between the tests.
namespace quarvel::testing {

// Makes a layer's objects and installs them; they stay installed while the returned holder lives.
using ProgramStateMaker = std::function<std::shared_ptr<void>()>;

// Layers are made from the lowest up and dropped in the reverse order.
enum class StateLayer { Platform, Device, Language, Frame };

// Called at static initialisation; returns true.
bool AddProgramState(StateLayer layer, ProgramStateMaker maker);

// One set of every added layer's objects, installed while it lives.
class ProgramState {
public:
    ProgramState();
    ~ProgramState();
    ProgramState(const ProgramState&) = delete;
    ProgramState& operator=(const ProgramState&) = delete;

private:
    std::vector<std::shared_ptr<void>> held_;
};

} // namespace quarvel::testing

/*
 * Collects each layer's maker at static initialisation; every ProgramState runs them in layer
 * order and holds what they return.
 */
#include "support/program_state.h"

#include <map>

namespace quarvel::testing {

namespace {

// A function-local static, so makers added from other sources' static initialisers always find it
// built.
std::multimap<StateLayer, ProgramStateMaker>& Makers() {
    static std::multimap<StateLayer, ProgramStateMaker> makers;
    return makers;
}

} // namespace

bool AddProgramState(StateLayer layer, ProgramStateMaker maker) {
    Makers().emplace(layer, std::move(maker));
    return true;
}

ProgramState::ProgramState() {
    for (const auto& [layer, make] : Makers())
        held_.push_back(make());
}

// Popping from the back drops the layers newest first.
ProgramState::~ProgramState() {
    while (!held_.empty())
        held_.pop_back();
}

} // namespace quarvel::testing

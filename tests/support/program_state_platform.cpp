// The text conventions of a test or benchmark program (code page, decimal separator).
#include "platform/text/conventions.h"
#include "support/program_state.h"

namespace {

struct InstalledConventions {
    quarvel::text::TextConventions conventions;
    quarvel::text::ScopedTextConventions installed{conventions};
};

const bool conventionsAdded = quarvel::testing::AddProgramState(
    quarvel::testing::StateLayer::Platform, [] { return std::make_shared<InstalledConventions>(); });

} // namespace

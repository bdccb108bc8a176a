// The message texts of a test or benchmark program: every text at its compiled-in default, as a test run
// alone finds them.
#include "language/message_texts.h"
#include "support/program_state.h"

namespace {

struct InstalledMessages {
    quarvel::MessageTexts texts;
    quarvel::ScopedMessages installed{texts};
};

const bool messagesAdded = quarvel::testing::AddProgramState(
    quarvel::testing::StateLayer::Language, [] { return std::make_shared<InstalledMessages>(); });

} // namespace

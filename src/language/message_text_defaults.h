#pragma once

#include "language/message_texts.h"

#include <array>

namespace quarvel::detail {

struct DefaultMessageText {
    MessageTextId id;
    const char16_t* text;
};

// In table order; each entry names its text so a slip in the order cannot go unnoticed.
extern const std::array<DefaultMessageText, kMessageTextCount> kDefaultMessageTexts;
extern const char16_t* const kEnglishNoFindRecentFile;

} // namespace quarvel::detail

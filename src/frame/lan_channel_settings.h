#pragma once

#include "frame/settings.h"

#include <vector>

namespace quarvel {

class TfmMain;

// Section `ch`: the logic lines' names and colours, kept in the captions beside the logic-analyser chart
// (the page applies them to its lines and lists once they are read). Empty without a logic-analyser page.
std::vector<SettingsRow> LanChannelSettingsRows(TfmMain* window);

} // namespace quarvel

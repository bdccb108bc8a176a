#pragma once

#include "frame/settings.h"

#include <QString>

#include <vector>

namespace quarvel {

class TfmMain;

// The most characters a logic line's name keeps from a file: the dialog takes 12, and a name of megabytes
// would hold the window up for seconds in every caption and list. The cut part is trimmed as a file keeps
// it, so that a name whose cut ends in a blank reads back the same after a save.
inline constexpr int kLANNameLongest = 64;
inline QString LANNameFromFile(const QString& name) {
    return name.trimmed().left(kLANNameLongest).trimmed();
}

// Section `ch`: the logic lines' names and colours, kept in the captions beside the logic-analyser chart
// (the page applies them to its lines and lists once they are read). Empty without a logic-analyser page.
std::vector<SettingsRow> LanChannelSettingsRows(TfmMain* window);

} // namespace quarvel

#pragma once

namespace quarvel {

class StartupSequence;

// The start-up steps of the options, colours and skins windows: the options window shows the variables
// read from the settings file, the skins are loaded and applied, the colours go onto the charts.
void AddToolWindowSteps(StartupSequence& sequence);

} // namespace quarvel

#pragma once

namespace quarvel {

class StartupSequence;
class TfmMain;

// The start-up steps of the options, colours and skins windows: the options window shows the variables
// read from the settings file, the skins are loaded and applied (to the main window's knobs too; null: no
// main window), the colours go onto the charts.
void AddToolWindowSteps(StartupSequence& sequence, TfmMain* main);

} // namespace quarvel

#pragma once

#include <QColor>
#include <QString>

#include <array>

class QWidget;

namespace quarvel {

class StartupSequence;

// The start-up steps that prepare the windows' own controls (reached by name; missing ones are skipped):
// the oscilloscope On buttons, the recorder chart, the grid headers, the marker-line pictures and the wire
// colours of the logic-analyser lines.
void AddWindowSteps(StartupSequence& sequence, QWidget& window);

// The fixed colours of the wire panels pnlWireClr1 .. pnlWireClr16.
const std::array<QColor, 16>& WireColours();

// The grid header rows, by grid: the grid's window (empty: the main window), its name, the header texts.
struct GridHeader {
    const char* window;
    const char* grid;
    std::array<QString, 8> cells; // left to right; empty cells end the row
};
std::vector<GridHeader> GridHeaders();

} // namespace quarvel

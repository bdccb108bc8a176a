#pragma once

#include "frame/frame_windows.h"

#include <QColor>
#include <QString>

#include <array>

class QLabel;
class QWidget;

namespace quarvel {

class StartupSequence;

// The start-up steps of the main window: the grid headers, then each mode page's own steps (by step id).
void AddWindowSteps(StartupSequence& sequence, QWidget& window);

// Draws a marker line's picture once, on a transparent canvas of the label's size.
void DrawMarkerLine(QLabel* label, const QColor& colour, Qt::PenStyle style, bool vertical);

// The fixed colours of the wire panels pnlWireClr1 .. pnlWireClr16.
const std::array<QColor, 16>& WireColours();

// The grid header rows, by grid: the grid's window (empty: a page of the main window), the grid (the page's,
// or another window's as the wiring hands it over), the header texts.
struct GridHeader {
    const char* window;
    int page; // the page whose grid it is, or -1
    QPointer<QTableWidget> FrameWindows::HeaderedGrids::*grid;
    std::array<QString, 8> cells; // left to right; empty cells end the row
};
std::vector<GridHeader> GridHeaders();

} // namespace quarvel

#pragma once
// Where a stored window geometry may be applied. The settings file is outside input: a size larger than
// the screen, a position that puts the title bar on no screen, or numbers near the integer limits must
// never reach the window (Qt's rectangle arithmetic overflows on them) nor be written back.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace quarvel {

// The height of the strip at a window's top edge that must lie on a screen for the user to grab it.
inline constexpr int kTitleStripHeight = 24;

struct PlacementRequest {
    int left = 0;   // frame's left edge
    int top = 0;    // frame's top edge
    int width = 0;  // client width
    int height = 0; // client height
};

struct PlacementResult {
    QPoint framePosition;
    QSize clientSize;
    bool positionKept = false; // false: the stored position was refused and the window is centred
    bool sizeKept = false;     // false: the stored size was refused and `current` stays
};

// Pure rule: a stored size within [minimum, the primary screen's available size] is kept, else the current
// size (fitted to that screen) stays; a stored position whose title strip lies on one of the screens'
// available areas is kept, else the window is centred on the primary screen.
PlacementResult PlaceWindow(const PlacementRequest& stored, QSize current, QSize minimum,
                            const std::vector<QRect>& screens, QRect primary);

// Applies a stored geometry to a top-level window through the rule above, against the screens Qt reports.
// The position is the frame's, as the window reports it back through pos().
void ApplyWindowPlacement(QWidget& window, const PlacementRequest& stored);

} // namespace quarvel

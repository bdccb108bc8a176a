#include "frame/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>

namespace quarvel {
namespace {

// The visible part of the title strip must be wide enough to grab (or the whole strip for a narrow window).
constexpr std::int64_t kGrabWidth = 64;

bool TitleStripOnAScreen(std::int64_t left, std::int64_t top, std::int64_t width,
                         const std::vector<QRect>& screens) {
    const std::int64_t right = left + std::max<std::int64_t>(width, 1);
    const std::int64_t need = std::min(kGrabWidth, right - left);
    for (const QRect& s : screens) {
        const std::int64_t sLeft = s.left(), sTop = s.top();
        const std::int64_t sRight = sLeft + s.width(), sBottom = sTop + s.height();
        if (top < sTop || top + kTitleStripHeight > sBottom) continue;
        if (std::min(right, sRight) - std::max(left, sLeft) >= need) return true;
    }
    return false;
}

} // namespace

PlacementResult PlaceWindow(const PlacementRequest& stored, QSize current, QSize minimum,
                            const std::vector<QRect>& screens, QRect primary) {
    PlacementResult r;
    const QSize area = primary.size();
    const bool widthOk = stored.width >= std::max(1, minimum.width()) && stored.width <= area.width();
    const bool heightOk = stored.height >= std::max(1, minimum.height()) && stored.height <= area.height();
    r.sizeKept = widthOk && heightOk;
    r.clientSize = r.sizeKept ? QSize(stored.width, stored.height)
                              : QSize(std::clamp(current.width(), 1, std::max(1, area.width())),
                                      std::clamp(current.height(), 1, std::max(1, area.height())));
    r.positionKept = TitleStripOnAScreen(stored.left, stored.top, r.clientSize.width(), screens);
    if (r.positionKept) {
        r.framePosition = QPoint(stored.left, stored.top);
    } else {
        // Integer halves, truncated toward zero, as the start-up centres a window without stored geometry.
        // A window larger than the screen keeps its top-left corner (and title) on it.
        r.framePosition = QPoint(primary.left() + std::max(0, (area.width() - r.clientSize.width()) / 2),
                                 primary.top() + std::max(0, (area.height() - r.clientSize.height()) / 2));
    }
    return r;
}

void ApplyWindowPlacement(QWidget& window, const PlacementRequest& stored) {
    std::vector<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens())
        screens.push_back(s->availableGeometry());
    const QScreen* primaryScreen = QGuiApplication::primaryScreen();
    if (primaryScreen == nullptr) return;
    const PlacementResult r =
        PlaceWindow(stored, window.size(), window.minimumSize(), screens, primaryScreen->availableGeometry());
    window.resize(r.clientSize);
    // The stored edge is the frame's. A window that already has its native window gets the frame position
    // directly: moving the widget would place the client area there while the window manager has not
    // framed it yet, and every start would creep by the frame's size.
    window.move(r.framePosition);
    if (QWindow* handle = window.windowHandle()) handle->setFramePosition(r.framePosition);
}

} // namespace quarvel

/*
 * Keeps each mode page's remark in the installed FrameState. An out-of-range page index is clamped
 * to the first or last page, both for the text and for the page number passed to the listener, so
 * any int selects a real page.
 */
#include "frame/remarks.h"

#include "frame/ModePage.h"
#include "frame/frame_state.h"

#include <algorithm>
#include <array>

namespace quarvel {

namespace {

std::function<void(int)>& Listener() {
    return InstalledFrameState().remarkListener;
}

} // namespace

QString& PageRemark(int page) {
    return InstalledFrameState().pageRemarks[static_cast<size_t>(std::clamp(page, 0, kModePageCount - 1))];
}

void SetPageRemark(int page, const QString& text) {
    PageRemark(page) = text;
    if (Listener()) Listener()(std::clamp(page, 0, kModePageCount - 1));
}

void SetPageRemarkListener(std::function<void(int page)> listener) {
    Listener() = std::move(listener);
}

} // namespace quarvel

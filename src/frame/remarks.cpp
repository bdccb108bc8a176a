#include "frame/remarks.h"

#include "frame/ModePage.h"

#include <algorithm>
#include <array>

namespace quarvel {

QString& PageRemark(int page) {
    static std::array<QString, kModePageCount> remarks;
    return remarks[static_cast<size_t>(std::clamp(page, 0, kModePageCount - 1))];
}

} // namespace quarvel

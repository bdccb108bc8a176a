#pragma once

#include <QString>

namespace quarvel {

// The remark of each mode page (index as the page control's), lines separated by "\n". The data files keep
// the remark of their page; the remarks window edits these texts.
QString& PageRemark(int page);

} // namespace quarvel

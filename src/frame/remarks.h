#pragma once

#include "formats/data_file.h"

#include <QString>

#include <functional>

namespace quarvel {

// The remark of each mode page (index as the page control's), lines separated by "\n". The data files keep
// the remark of their page; the remarks window edits these texts. Kept in the installed FrameState.
QString& PageRemark(int page);

// Sets a page's remark and tells the remarks window, which then shows it.
void SetPageRemark(int page, const QString& text);

// Who is told when SetPageRemark changes a remark (the remarks window); null: nobody.
void SetPageRemarkListener(std::function<void(int page)> listener);

} // namespace quarvel

#pragma once

#include "formats/logic_export.h"
#include "frame/data_file.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace quarvel {

// A logic capture ready for the outside formats' writers: the view, and what it points into kept alive
// while they write.
struct LogicCaptureHold {
    formats::LogicCaptureView view;
    std::shared_ptr<const void> keep;
};

// A mode page's share of the measurement data files. The frame's Save and Open commands reach a page only
// through this: it gathers the page into a record, and applies a record that the reader has already
// checked in full, so nothing on the page changes for a file that is refused.
class PageDataFile {
public:
    virtual ~PageDataFile() = default;
    // The page holds data that a file can keep (its measured series or capture, not just settings).
    virtual bool HasData() const = 0;
    // The page as a record of its own kind.
    virtual DataRecord Gather() const = 0;
    // Restores the page from a checked record of its own kind, as a load does: the page's series,
    // settings, read-outs, remark and markers are replaced; no acquisition starts.
    virtual void Apply(DataRecord record) = 0;
    // Texts besides the page's remark that a file keeps in the 8-bit code page (the recorder's marker
    // comments): a save refuses them as it refuses a remark the code page cannot hold.
    virtual QStringList CodePageTexts() const { return {}; }
    // The logic analyser's capture as the outside formats write it; nothing on the analog pages, whose
    // traces come from Gather().
    virtual std::optional<LogicCaptureHold> LogicCapture() const { return std::nullopt; }
    // Replaces the page's capture by one read from an outside file, as a load does (the logic-analyser page;
    // false elsewhere). The capture was checked in full: nothing is refused here.
    virtual bool ApplyLogicImport(formats::LogicImport) { return false; }
};

} // namespace quarvel

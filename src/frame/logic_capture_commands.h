#pragma once
// The logic captures File > Open takes from outside files (value change dumps, sigrok sessions, logic tables).

#include "formats/format_kind.h"
#include "formats/logic_export.h"

#include <QString>

#include <optional>

namespace quarvel {

// The file's format where its content makes it a logic capture of an outside format; none for any other
// file (the data-file reader then takes it).
std::optional<formats::FormatKind> LogicCaptureFormat(const QString& name);
// The message a refused capture gives, naming the file and why.
QString LogicImportRefusalText(const QString& fileName, const formats::LogicImportResult& read);

} // namespace quarvel

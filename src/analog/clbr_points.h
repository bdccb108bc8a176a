#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace quarvel {

class IniFile;

// The calibration point table's data rows.
inline constexpr int kClbrRows = 18;
// The most a point file may hold, in bytes (the program writes under 1 KiB), and the most characters a text
// of it keeps: a cell or edit holds a number.
inline constexpr qint64 kClbrPointFileLimit = qint64{64} << 10;
inline constexpr int kClbrTextLongest = 64;

// A calibration point file: INI text, section "main": "count", then "uiz"+i and "ue"+i (the texts of the
// measured and the reference column of row i), and the texts of the four pair edits.
struct CalibPointFile {
    std::vector<std::pair<QString, QString>> rows; // (uiz, ue) of rows 1..count
    QString u0, u0_, k, k_;
};

// Reads a point file; the edits' texts are the defaults of the four pair keys. "count" gives at most 18 rows
// (the table has no more); a missing or negative count gives none. Every text is cut to kClbrTextLongest.
CalibPointFile ReadCalibPointFile(const IniFile& file, const CalibPointFile& defaults);
// Writes the rows as points (the rows given are the point rows) and the four edit texts. False with the
// file's error when a write failed.
bool WriteCalibPointFile(IniFile& file, const CalibPointFile& points);

// A number typed by the user: in the locale's notation, or with a decimal point.
std::optional<double> ParseClbrNumber(const QString& text);
// The text a number takes in an edit or a cell (15 significant digits, the locale's separator).
QString ClbrNumberText(double value);
// Rounded to 3 decimals, as the table's computed columns show it.
QString ClbrRoundedText(double value, int decimals);

} // namespace quarvel
